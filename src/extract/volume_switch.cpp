#include "extract/volume_switch.h"

#include "base/message_id.h"
#include "base/report.h"

// Volume naming and opening are not built yet: the next volume is always reported absent, so
// an archive split over volumes ends after its first one.
bool SwitchToNextVolume(ArchiveReader&, DataPipe*, char) {
  ReportError("%s", LoadMessage(MSG_VOLUME_ABSENT));
  return false;
}
