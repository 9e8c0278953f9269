/*
 * Connects the prompt to the extraction, discarding whatever the installing call returns.
 */
#include "ui/next_volume_prompt.h"

#include "extract/volume_switch.h"

void InstallNextVolumePrompt() {
  (void)InstallNextVolumeQuestion(ShowNextVolumePrompt);
}
