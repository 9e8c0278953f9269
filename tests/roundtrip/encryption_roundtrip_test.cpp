// Archives the writer encrypts (the data, and with it the headers) extracted by the extraction
// run with the password typed once at the prompt, and the run's secrets after it: every
// password buffer, the stored password and the key cache are zero once the run has ended.

#include "archive/header_crypto.h"
#include "base/globals.h"
#include "crypt/key_cache.h"
#include "extract/extract_options.h"
#include "extract/extract_session.h"
#include "extract/run_password.h"
#include "fs/charset.h"
#include "pack/archive_sink.h"
#include "pack/archive_writer.h"
#include "pack/encryptor.h"
#include "pack/lz_encoder.h"
#include "support/recording_sink.h"
#include "support/temp_folder.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr const char* PASSWORD = "a password of more than 28 units, so the variant counts";

struct Sample {
  std::string Name;
  std::string Data;
};

std::vector<Sample> Samples() {
  std::mt19937 Random(11);
  std::string Noise(70000, '\0');
  for (char& C : Noise)
    C = char(Random());
  std::string Text;
  while (Text.size() < 50000)
    Text += "Encrypted text compresses before it is encrypted. ";
  return {{"noise.bin", Noise}, {"text.txt", Text}, {"tiny.txt", "x"}};
}

bool AllZero(const void* Data, size_t Size) {
  const auto* P = static_cast<const uint8_t*>(Data);
  return std::all_of(P, P + Size, [](uint8_t B) { return B == 0; });
}

// The prompt the user interface installs, answering with what the test says.
int Asked = 0;
std::string Answer;
bool TypePassword(const char*, PasswordBuffer& Password) {
  Asked++;
  (void)Password.Assign(Answer.c_str());
  return true;
}

struct Layout {
  const char* Name;
  bool Headers; // -hp: the headers are encrypted too
  int Level;    // 0 stores, 1 to 5 compress
  bool Solid;
};
void PrintTo(const Layout& L, std::ostream* Out) {
  *Out << L.Name;
}

class EncryptedRunTest : public testing::TestWithParam<Layout> {
protected:
  void SetUp() override {
    WipeKeyCache();
    Asked = 0;
    Answer = PASSWORD;
    Previous = InstallPasswordQuestion(TypePassword);
  }
  void TearDown() override {
    InstallPasswordQuestion(Previous);
    WipeKeyCache();
  }

  // Writes the samples as vok a -p (or -hp) with the layout's method would.
  void WriteArchive() {
    MemorySink Sink;
    ArchiveWriter Writer(Sink);
    Encryptor Data(PASSWORD, SaltPolicy::PER_ARCHIVE, ToWide);
    Encryptor Headers(PASSWORD, SaltPolicy::PER_ARCHIVE, ToWide);
    MainFields Main;
    if (GetParam().Solid) Main.Flags |= MAIN_SOLID;
    if (GetParam().Headers) {
      Writer.EncryptHeaders(&Headers);
      Main.Flags |= MAIN_HAS_ENCRYPTION_VERSION;
      Main.EncryptionVersion = 36;
    }
    ASSERT_TRUE(Writer.WriteMainHeader(Main));
    std::unique_ptr<LzEncoder> Encoder;
    if (GetParam().Level != 0) Encoder = std::make_unique<LzEncoder>(GetParam().Level);
    bool First = true;
    for (const Sample& S : Samples()) {
      EntryFields Fields;
      Fields.Name = S.Name;
      Fields.Attributes = 0x20;
      Fields.UnpackedSize = S.Data.size();
      if (GetParam().Solid && !First) Fields.Flags |= FILE_SOLID;
      First = false;
      EntryOptions Options;
      Options.Encoder = Encoder.get();
      Options.Cipher = &Data;
      MemorySource Source(reinterpret_cast<const uint8_t*>(S.Data.data()), S.Data.size());
      ASSERT_TRUE(Writer.AddEntry(std::move(Fields), &Source, Options)) << Writer.Error();
    }
    ASSERT_TRUE(Writer.WriteEndBlock({}));
    std::ofstream Out(Folder.Native("archive.vok"), std::ios::binary);
    Out.write(reinterpret_cast<const char*>(Sink.Bytes.data()), std::streamsize(Sink.Bytes.size()));
  }

  // One extraction run into the folder "out", as the stub's RunExtraction makes it. The
  // session is handed back as it is after the run.
  std::unique_ptr<ExtractSession> Extract(ExtractOptions& Options) {
    SetUpSfxOptions(Options, Folder.Path("archive.vok").c_str());
    Options.ExtractPath.Assign((Folder.Path("out") + "\\").c_str());
    auto Session = std::make_unique<ExtractSession>();
    Session->Run(Options);
    return Session;
  }

  TempFolder Folder;
  PasswordQuestion Previous = nullptr;
};

TEST_P(EncryptedRunTest, AsksOnceAndExtractsEveryEntry) {
  RecordingSink Sink;
  WriteArchive();
  {
    ExtractOptions Options;
    (void)Extract(Options);
  }
  for (const Sample& S : Samples())
    EXPECT_EQ(Folder.ReadFile("out\\" + S.Name), S.Data) << S.Name;
  EXPECT_EQ(Asked, 1) << "the stored password serves every header and entry";
  EXPECT_EQ(Globals().ExitState.Code, EXIT_OK);
}

TEST_P(EncryptedRunTest, WrongPasswordLeavesNoFile) {
  RecordingSink Sink;
  Sink.Texts[MSG_CRC_FAILED_ENCRYPTED] = "CRC failed in the encrypted file %s (wrong password ?)";
  WriteArchive();
  Answer = "not the password";
  {
    ExtractOptions Options;
    (void)Extract(Options);
  }
  for (const Sample& S : Samples())
    EXPECT_FALSE(Folder.Exists("out\\" + S.Name)) << S.Name;
  EXPECT_EQ(Asked, 1) << "a wrong password is not asked again";
  EXPECT_EQ(Globals().ExitState.Code, EXIT_BAD_DATA);
  const std::string Named = GetParam().Headers ? Folder.Path("archive.vok") : "noise.bin";
  EXPECT_TRUE(std::any_of(Sink.Log.begin(), Sink.Log.end(), [&](const RecordingSink::LogEntry& E) {
    return E.Text == "CRC failed in the encrypted file " + Named + " (wrong password ?)";
  }));
}

// What the stubs and vok do at the end of a run: nothing that held the password or a key
// derived from it keeps a byte of it, including buffers that are still alive.
TEST_P(EncryptedRunTest, RunSecretsAreZeroAfterTheRun) {
  RecordingSink Sink;
  WriteArchive();
  ExtractOptions Options;
  const std::unique_ptr<ExtractSession> Session = Extract(Options);
  ASSERT_EQ(Folder.ReadFile("out\\tiny.txt"), "x");
  ASSERT_STREQ(Session->Password, PASSWORD);
  RunGlobals& G = Globals();
  ASSERT_STREQ(G.StoredPassword, PASSWORD);
  ASSERT_FALSE(AllZero(&GlobalKeyCache(), sizeof(KeyCache)));
  if (GetParam().Headers)
    ASSERT_FALSE(AllZero(BuiltInHeaderDecryptor().Decryptor.Key(), AES_KEY_SIZE));

  WipeRunSecrets();

  EXPECT_TRUE(AllZero(G.StoredPassword.Data(), sizeof G.StoredPassword));
  EXPECT_TRUE(AllZero(G.StoredPasswordW.Data(), sizeof G.StoredPasswordW));
  EXPECT_TRUE(AllZero(&GlobalKeyCache(), sizeof(KeyCache)));
  EXPECT_TRUE(AllZero(Session->Password.Data(), PASSWORD_CAPACITY));
  EXPECT_TRUE(AllZero(Options.Password.Data(), PASSWORD_CAPACITY));
  const AesDecryptor& Headers = BuiltInHeaderDecryptor().Decryptor;
  EXPECT_TRUE(AllZero(Headers.Key(), AES_KEY_SIZE));
  EXPECT_TRUE(AllZero(Headers.Iv(), AES_BLOCK_SIZE));
  EXPECT_TRUE(AllZero(Headers.ChainingBlock(), AES_BLOCK_SIZE));
  EXPECT_TRUE(AllZero(Headers.RoundKeys(), sizeof(AesRoundKeys)));
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, EncryptedRunTest,
    testing::Values(Layout{"Stored", false, 0, false}, Layout{"SolidLz", false, 3, true},
                    Layout{"HeadersStored", true, 0, false}, Layout{"HeadersLz", true, 3, false}),
    [](const testing::TestParamInfo<Layout>& Info) { return std::string(Info.param.Name); });

} // namespace
