/*
 * Checks that passwords and key material are overwritten with zeros when a run is terminated, when
 * the objects holding them are destroyed, and when a password buffer gets a new text. Each test
 * first puts a secret in place, then triggers the wipe, then inspects the raw bytes with one
 * helper. The termination test needs a sink that jumps back, because its objects must still be
 * alive on the stack when they are inspected.
 */
#include "base/globals.h"
#include "base/report.h"
#include "base/report_sink.h"
#include "crypt/aes128.h"
#include "crypt/key_derivation.h"
#include "crypt/password.h"
#include "crypt/sha1.h"
#include "test_widener.h"

#include <csetjmp>
#include <cstring>
#include <gtest/gtest.h>
#include <new>

namespace {

const uint8_t SALT[8] = {9, 8, 7, 6, 5, 4, 3, 2};

// A Size of zero counts as all zero, so the callers pass a size that covers the secret.
bool AllZero(const void* Data, size_t Size) {
  const uint8_t* P = static_cast<const uint8_t*>(Data);
  return std::all_of(P, P + Size, [](uint8_t B) { return B == 0; });
}

// TerminateRun never returns; this sink jumps back into the test instead of exiting.
std::jmp_buf ExitJump;
struct JumpingSink : ReportSink {
  // Adding 1 keeps exit code 0 distinguishable, since longjmp turns a value of 0 into 1. The jump
  // is valid only while the function that called setjmp is still running.
  [[noreturn]] void ExitProcess(int Code) override { std::longjmp(ExitJump, Code + 1); }
};

} // namespace

TEST(Wipe, TerminateRunWipesPasswordsCacheAndLiveKeys) {
  ResetGlobals();
  // Empties the cache that an earlier test may have filled, so the check for a filled cache below
  // proves that PrepareKey filled it.
  WipeKeyCache();
  AesDecryptor Decryptor;
  PasswordBuffer RunPassword;
  RunPassword.Assign("hunter2");
  Globals().StoredPassword.Assign("hunter2");
  PrepareKey(Decryptor, RunPassword, SALT, true, false, WidenLatin1);
  // Without these two checks the wipe checks at the end would also pass on memory that had never
  // held a key.
  ASSERT_FALSE(AllZero(&GlobalKeyCache(), sizeof(KeyCache)));
  ASSERT_FALSE(AllZero(Decryptor.Key(), 16));

  JumpingSink Sink;
  ReportSink* Previous = InstallReportSink(&Sink);
  // setjmp returns 0 the first time, which starts the termination. The jump makes it return Code +
  // 1, so the call is skipped and the test goes on.
  if (setjmp(ExitJump) == 0) TerminateRun(EXIT_BAD_DATA);
  // Sink is a local object, so the previous sink must be back before this function ends.
  InstallReportSink(Previous);

  EXPECT_TRUE(AllZero(Globals().StoredPassword.Data(), 128));
  EXPECT_TRUE(AllZero(&GlobalKeyCache(), sizeof(KeyCache)));
  EXPECT_TRUE(AllZero(RunPassword.Data(), PASSWORD_CAPACITY));
  EXPECT_TRUE(AllZero(Decryptor.Key(), 16));
  EXPECT_TRUE(AllZero(Decryptor.Iv(), 16));
  EXPECT_TRUE(AllZero(Decryptor.ChainingBlock(), 16));
  EXPECT_TRUE(AllZero(Decryptor.RoundKeys(), sizeof(AesRoundKeys)));
  ResetGlobals();
}

TEST(Wipe, DestructorsLeaveNoKeyBehind) {
  // Each object is built in storage of our own, so its bytes can be read after it is gone.
  alignas(AesDecryptor) unsigned char DecryptorStorage[sizeof(AesDecryptor)];
  auto* Decryptor = new (DecryptorStorage) AesDecryptor;
  const uint8_t Key[16] = {0x11, 0x22, 0x33}, Iv[16] = {0x44};
  Decryptor->SetKey(Key, Iv);
  // The offsets are taken while the object lives, because its accessors may not be called once the
  // destructor has run.
  const size_t KeyOffset = size_t(Decryptor->Key() - DecryptorStorage);
  const size_t RoundKeysOffset =
      size_t(reinterpret_cast<const unsigned char*>(Decryptor->RoundKeys()) - DecryptorStorage);
  Decryptor->~AesDecryptor();
  EXPECT_TRUE(AllZero(DecryptorStorage + KeyOffset, 16));
  EXPECT_TRUE(AllZero(DecryptorStorage + RoundKeysOffset, sizeof(AesRoundKeys)));

  alignas(PasswordBuffer) unsigned char PasswordStorage[sizeof(PasswordBuffer)];
  auto* Password = new (PasswordStorage) PasswordBuffer;
  Password->Assign("correct horse");
  const size_t TextOffset =
      size_t(reinterpret_cast<unsigned char*>(Password->Data()) - PasswordStorage);
  Password->~PasswordBuffer();
  EXPECT_TRUE(AllZero(PasswordStorage + TextOffset, PASSWORD_CAPACITY));

  alignas(Sha1) unsigned char HashStorage[sizeof(Sha1)] = {}; // padding stays zero
  auto* Hash = new (HashStorage) Sha1(true);
  // The 13 bytes are the text without its terminator. They are fewer than SHA-1's 64-byte block,
  // so no full block replaces them before the destructor runs.
  Hash->Update(reinterpret_cast<const uint8_t*>("correct horse"), 13);
  Hash->~Sha1();
  // The state, the count and the buffer: everything but the flag.
  EXPECT_TRUE(AllZero(HashStorage, sizeof(Sha1) - 8));
}

TEST(Wipe, PasswordBufferWipesWhenReassigned) {
  PasswordBuffer Password;
  Password.Assign("a much longer password");
  Password.Assign("short");
  EXPECT_STREQ(Password, "short");
  // "short" and its terminator take bytes 0 to 5. The earlier text had 22 characters, so bytes 6
  // to 21 would still show its end if Assign merely copied.
  EXPECT_TRUE(AllZero(Password.Data() + 6, PASSWORD_CAPACITY - 6));
  Password.Wipe();
  EXPECT_TRUE(Password.Empty());
}
