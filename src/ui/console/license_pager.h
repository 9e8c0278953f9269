#pragma once
// The licence dialog on the terminal: the script's licence pass runs with a host of the
// licence's own (caption and text), the text is shown page by page, and a question with the
// dialog's buttons Accept and Decline follows. Without a terminal the licence is declined at
// once; a pass that ends the dialog by itself shows nothing.

#include "ui/console/console_ui.h"
#include "ui/dialog_host.h"

#include <cstddef>

// 1 when the licence was accepted, 0 when it was declined (also by Ctrl-C or end of input).
[[nodiscard]] int RunLicensePager(ConsoleUi& Ui, LicenseDialogHandlers& Handlers);

// The end of the page of wrapped Text (lines end with "\n") that starts at Start and holds
// Lines lines (at least one).
[[nodiscard]] size_t PageEnd(const char* Text, size_t Start, size_t Lines);
