#pragma once
// The start dialog's logic: its initialization reads the script and runs the phases before
// extraction; Install creates and enters the destination and extracts; Cancel stops a running
// extraction or ends the dialog. ui/ runs the dialog and calls these handlers with its host.

#include "ui/dialog_host.h"

class StartDialog final : public StartDialogHandlers {
public:
  void OnInit(DialogHost& Host) override;
  void OnInstall(DialogHost& Host) override;
  void OnCancel(DialogHost& Host) override;
  void OnBrowse(DialogHost& Host) override;
};

// The information text shown when the script gives none: messages 150 to 155, each after one
// blank.
void BuildDefaultInfoText(BoundedString<char, 2048>& Text);
