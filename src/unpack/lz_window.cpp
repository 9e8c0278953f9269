#include "unpack/lz_window.h"

#include "base/heap.h"
#include "base/report.h"

LzWindow::~LzWindow() {
  FreeMemory(Data);
}

void LzWindow::Allocate() {
  if (Data != nullptr) return;
  Data = static_cast<uint8_t*>(AllocateMemory(WINDOW_SIZE + WINDOW_SLACK));
  if (Data == nullptr) ReportMemoryError();
  // A damaged stream may read positions it never wrote; zeros keep its output deterministic.
  std::memset(Data, 0, WINDOW_SIZE + WINDOW_SLACK);
}
