/*
 * Finishes an Install in one of two ways: EndDialog closes the dialog once the handler returns, or
 * the dialog stays open with its log.
 */
#include "ui/end_of_run.h"

#include "base/format.h"
#include "base/globals.h"
#include "base/report.h"
#include "base/report_sink.h"

void ShowEndOfRunSummary(DialogHost& Host) {
  RunGlobals& G = Globals();
  if (G.ErrorCount == 0) {
    Host.EndDialog(1);
    return;
  }
  G.RunFinished = true;
  Host.SetItemText(ITEM_INSTALL, LoadMessage(MSG_CLOSE));
  MessageId Text = MSG_ERRORS_ENCOUNTERED;
  // The exit code only picks the wording: any other code, such as EXIT_WARNING, keeps the general
  // text.
  if (G.ExitState.Code == EXIT_CREATE_FAILED)
    Text = MSG_FILES_NOT_CREATED;
  else if (G.ExitState.Code == EXIT_BAD_DATA)
    Text = MSG_FILES_CORRUPT;
  ActiveReportSink().ShowMessageBox(LoadMessage(Text), LoadMessage(MSG_ERROR_CAPTION),
                                    BOX_ICON_WARNING | BOX_OK);
}

void ReportFolderNotAccessible(DialogHost& Host, const char* Folder) {
  // A 1,023-character folder leaves 253 characters for the message, after two quotes, the line
  // feed and the terminator.
  char Text[1280];
  FormatText(Text, sizeof Text, "\"%s\"\n%s", Folder, LoadMessage(MSG_FOLDER_NOT_ACCESSIBLE));
  RecordExitCode(EXIT_WARNING);
  ActiveReportSink().ShowMessageBox(Text, LoadMessage(MSG_ERROR_CAPTION),
                                    BOX_ICON_WARNING | BOX_OK);
  Globals().ErrorCount++;
  Host.EndDialog(0);
}
