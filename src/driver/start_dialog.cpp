#include "driver/start_dialog.h"

#include "base/globals.h"
#include "base/heap.h"
#include "base/message_id.h"
#include "base/report.h"
#include "driver/run_flow.h"
#include "driver/script_commands.h"
#include "driver/script_phase.h"
#include "driver/shell.h"
#include "fs/folders.h"
#include "ui/end_of_run.h"

void BuildDefaultInfoText(BoundedString<char, 2048>& Text) {
  Text.Clear();
  for (MessageId Id = MSG_DEFAULT_INFO_1; Id <= MSG_DEFAULT_INFO_6; Id++) {
    Text.Append(' ');
    Text.Append(LoadMessage(Id));
  }
}

namespace {

// The licence dialog's initialization: the script's License command sets the caption and the
// text; without a text the dialog ends at once as accepted, unseen.
class LicensePass final : public LicenseDialogHandlers {
public:
  void OnInit(DialogHost& LicenseHost) override {
    RunGlobals& G = Globals();
    RunScriptPass(&LicenseHost, Script().Text, PHASE_LICENSE_DIALOG);
    if (G.LicenseText == nullptr) {
      LicenseHost.EndDialog(1);
      return;
    }
    // The viewer keeps its own copy of the text.
    LicenseHost.ShowViewerText(G.LicenseText);
    FreeMemory(G.LicenseText);
    G.LicenseText = nullptr;
  }
};

} // namespace

void StartDialog::OnInit(DialogHost& Host) {
  RunGlobals& G = Globals();
  SfxScript& S = Script();
  G.LogShown = false;
  ReadScript(G.ModulePath, S);
  if (S.Length > 0) RunScriptPass(&Host, S.Text, PHASE_SETTINGS);

  // Nothing logged while the script was read (message 120 would be): show the default text.
  if (!G.LogShown) {
    BoundedString<char, 2048> Text;
    BuildDefaultInfoText(Text);
    if (G.SilentMode == 0) Host.ShowViewerText(Text);
  }
  if (S.Length > 0) {
    RunScriptPass(&Host, S.Text, PHASE_DIALOG_INIT);
    // The script's Text replaces the default text.
    if (G.InfoText != nullptr) {
      if (G.SilentMode == 0) Host.ShowViewerText(G.InfoText);
      FreeMemory(G.InfoText);
      G.InfoText = nullptr;
    }
    if (G.SilentMode != 1) {
      LicensePass License;
      if (Host.RunLicenseDialog(License) == 0) {
        G.RunState = RUN_CANCELLED;
        Host.EndDialog(1);
        return;
      }
    }
    RunScriptPass(&Host, S.Text, PHASE_AFTER_LICENSE);
  }
  if (G.SilentMode == 2) Host.EnableItem(ITEM_DESTINATION, false);
  if (G.TempModeActive) {
    Host.EnableItem(ITEM_BROWSE, false);
    Host.EnableItem(ITEM_DESTINATION, false);
  }
  if (G.SilentMode != 0 && G.RunState == RUN_ACTIVE) {
    // A hidden run extracts now, before the dialog has ever been shown; the other silent
    // modes let the dialog appear first.
    if (G.SilentMode == 1)
      Host.SendInstall();
    else
      Host.PostInstall();
  }
}

void StartDialog::OnInstall(DialogHost& Host) {
  RunGlobals& G = Globals();
  PathBuffer Destination;
  Host.GetItemText(ITEM_DESTINATION, Destination);
  if (G.RunFinished) {
    if (G.FatalExitPending) G.RunState = RUN_CLOSED;
    Host.EndDialog(1);
    return;
  }
  if (G.ErrorCount == 0) Host.ClearLog();
  Host.FocusItem(ITEM_LOG);

  // Failures here show up as the folder not being accessible just below.
  CreateFolderPath(Destination, nullptr, false);
  if (!SetCurrentFolder(Destination)) {
    ReportFolderNotAccessible(Host, Destination);
    return;
  }
  StoreSavedPath(Destination);

  G.ExtractRunning = true;
  Host.EnableItem(ITEM_BROWSE, false);
  Host.EnableItem(ITEM_DESTINATION, false);
  Host.EnableItem(ITEM_INSTALL, false);
  const SfxScript& S = Script();
  RunScriptPass(&Host, S.Text, PHASE_PRESETUP);
  RunScriptPass(&Host, S.Text, PHASE_BEFORE_EXTRACT);
  RunExtraction(G.ModulePath);
  RunScriptPass(&Host, S.Text, PHASE_AFTER_EXTRACT);
  Host.EnableItem(ITEM_INSTALL, true);
  G.ExtractRunning = false;
  ShowEndOfRunSummary(Host);
}

void StartDialog::OnCancel(DialogHost& Host) {
  RunGlobals& G = Globals();
  if (G.ExtractRunning) G.RunState = RUN_CANCELLED;
  // With errors already logged the dialog stays, so that the user can read the log.
  if (!G.ExtractRunning || G.ErrorCount == 0) {
    G.RunState = RUN_CLOSED;
    Host.EndDialog(0);
  }
}

void StartDialog::OnBrowse(DialogHost& Host) {
  PathBuffer Folder;
  if (Host.BrowseForFolder(LoadMessage(MSG_SELECT_DEST_FOLDER), Folder))
    Host.SetItemText(ITEM_DESTINATION, Folder);
}
