#pragma once
// The two boxes that end an Install: the end-of-run summary and the destination check.

#include "ui/dialog_host.h"

// After the extraction and the phases that follow it. Without logged errors the dialog ends
// with result 1 and no box is shown. Otherwise the run is finished: button 1 reads "Close",
// RunFinished is set, and a warning box names the outcome (files not created, corrupt files, or
// errors in general); the dialog stays open with the log until the user presses Close.
void ShowEndOfRunSummary(DialogHost& Host);

// The destination folder cannot be made the current folder: records EXIT_WARNING, shows the
// box naming the folder in double quotes, counts one error and ends the dialog with result 0.
void ReportFolderNotAccessible(DialogHost& Host, const char* Folder);
