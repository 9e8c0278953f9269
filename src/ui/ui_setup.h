#pragma once
// Start-up and shut-down of the user interface, called once each by the driver.

// Installs the platform's report sink: the start dialog's log, progress bar, message pump and
// message boxes on Windows; the terminal on Linux, where Ctrl-C then acts as the start dialog's
// Cancel. Messages load from the program's string table.
void InstallUiReportSink();

// Windows: loads the rich-edit and common-controls libraries by their full paths in the system
// folder and initializes the common controls; call it after library loading has been limited
// to the system folder and before any dialog. Nothing to load on Linux.
void LoadUiLibraries();
void UnloadUiLibraries();
