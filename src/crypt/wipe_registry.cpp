/*
 * Keeps a doubly linked list of live nodes, so that one walk can zero every registered buffer;
 * nodes enter at the head when constructed and unlink themselves when destroyed.
 */
#include "crypt/wipe_registry.h"

#include "base/report_sink.h"
#include "base/secure_wipe.h"
#include "crypt/key_cache.h"

namespace {
WipeOnExit* LiveNodes = nullptr;
}

void RegisterCryptWipe() {
  RegisterWipeSecrets(&WipeCryptSecrets);
}

WipeOnExit::WipeOnExit(void* Bytes, size_t Length)
    : Data(Bytes), Size(Length), Previous(nullptr), Next(LiveNodes) {
  if (LiveNodes != nullptr) LiveNodes->Previous = this;
  LiveNodes = this;
  RegisterCryptWipe();
}

WipeOnExit::~WipeOnExit() {
  // Without a predecessor this node is the head, so LiveNodes itself must advance.
  if (Previous != nullptr)
    Previous->Next = Next;
  else
    LiveNodes = Next;
  if (Next != nullptr) Next->Previous = Previous;
}

void WipeCryptSecrets() {
  WipeKeyCache();
  for (WipeOnExit* Node = LiveNodes; Node != nullptr;) {
    WipeOnExit* Following = Node->Next;
    SecureWipe(Node->Data, Node->Size);
    Node = Following;
  }
}
