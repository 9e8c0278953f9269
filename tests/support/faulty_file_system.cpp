/*
 * Turns a request counted from the present moment into absolute call numbers in the plan shared
 * with the platform's replaced calls.
 */
#include "support/faulty_file_system.h"

FaultPlan ActiveFaultPlan;

void FaultyFileSystem::FailCall(FileCall Call, int Nth, int Count, uint32_t PartialBytes) {
  const int I = int(Call);
  ActiveFaultPlan.FailFrom[I] = ActiveFaultPlan.Calls[I] + Nth;
  ActiveFaultPlan.FailCount[I] = Count;
  if (Call == FileCall::WRITE) ActiveFaultPlan.PartialBytes = PartialBytes;
}

int FaultyFileSystem::CallCount(FileCall Call) const {
  return ActiveFaultPlan.Calls[int(Call)];
}
