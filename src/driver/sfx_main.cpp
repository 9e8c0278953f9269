#include "driver/sfx_main.h"

#include "base/globals.h"
#include "base/report.h"
#include "base/report_sink.h"
#include "base/system.h"
#include "driver/command_line.h"
#include "driver/run_flow.h"
#include "driver/script_phase.h"
#include "driver/shell.h"
#include "driver/start_dialog.h"
#include "extract/run_password.h"
#include "fs/charset.h"
#include "ui/dialog_host.h"
#include "ui/message_table.h"
#include "ui/next_volume_prompt.h"
#include "ui/password_prompt.h"
#include "ui/ui_setup.h"

void SfxMain(const char* CommandLine) {
  RunGlobals& G = Globals();
  InitLeadBytes();
  ScanCommandLine(CommandLine);
  GetModulePath(G.ModulePath, G.ModulePathW);
  PublishModulePath(G.ModulePath);
  InstallUiReportSink();
  InstallPasswordPrompt();
  InstallNextVolumePrompt();
  RegisterRemoveTempFolder(RemoveTempFolder);
  LoadUiLibraries();
  // Translations stored in the module, before the archive.
  LoadMessageTable(G.ModulePath, G.ModulePathW);

  // The whole run up to the end of extraction happens inside the dialog.
  StartDialog Dialog;
  // Without its dialog (no display, say) the run has done nothing: it must not end as a success.
  if (RunStartDialog(Dialog) == -1) RecordExitCode(EXIT_FATAL);

  SfxScript& S = Script();
  if (G.RunState == RUN_ACTIVE && G.ErrorCount == 0)
    RunScriptPass(nullptr, S.Text, PHASE_AFTER_CLOSE);
  UnloadUiLibraries();
  if (G.TempModeActive) RemoveTempFolder();
  // The stored password, the key cache and every live password and key buffer.
  WipeRunSecrets();
  FreeScript(S);

  // A run that was cancelled without any error code ends with 255.
  if (G.ExitState.Code == EXIT_OK && G.RunState != RUN_ACTIVE) RecordExitCode(EXIT_CANCELLED);
  G.RunState = RUN_CLOSED;
  ActiveReportSink().ExitProcess(G.ExitState.Code);
  EndProcess(G.ExitState.Code); // a sink's ExitProcess never returns; this keeps the promise
}
