#include "unpack/lz_window.h"

#include "base/heap.h"
#include "base/report.h"

LzWindow::~LzWindow() {
  FreeLarge(Data, WINDOW_SIZE + WINDOW_SLACK);
}

void LzWindow::Allocate() {
  if (Data != nullptr) return;
  // Zeroed: a damaged stream may read positions it never wrote, and zeros keep its output
  // deterministic. Every extraction writes through it, so its page faults count.
  Data = static_cast<uint8_t*>(AllocateLargeZeroed(WINDOW_SIZE + WINDOW_SLACK));
  if (Data == nullptr) ReportMemoryError();
}
