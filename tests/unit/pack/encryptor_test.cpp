/*
 * Checks AES-CBC encryption in three stages: the cipher alone against published vectors, the
 * password-based encryptor against the extractor's decryption, and a whole archive written to disk
 * and opened again by the reader. The vector tests run with acceleration allowed and refused, and
 * another test compares the two block routines directly. State outlives single tests here: the
 * acceleration switch, the key cache, the globals and the installed header decryptor. The fixtures
 * and tests therefore set or wipe what they depend on and put it back afterwards. Salts travel
 * from the writing side to the reading side, either handed over directly or through the archive's
 * headers.
 */
#include "archive/archive_reader.h"
#include "archive/header_crypto.h"
#include "base/crc32.h"
#include "base/globals.h"
#include "crypt/cpu_features.h"
#include "crypt/data_decryption.h"
#include "fs/charset.h"
#include "pack/archive_writer.h"
#include "pack/byte_source.h"
#include "pack/encryptor.h"
#include "pack/system_random.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

// Consumes two digits per byte, so "6bc1" gives 0x6b, 0xc1. An odd digit at the end is dropped,
// and a pair that does not start with a number makes stoi throw.
std::vector<uint8_t> FromHex(const char* Text) {
  std::vector<uint8_t> Bytes;
  for (; Text[0] != 0 && Text[1] != 0; Text += 2)
    Bytes.push_back(uint8_t(std::stoi(std::string(Text, 2), nullptr, 16)));
  return Bytes;
}

// Returns false when the text was cut to fit. With Capacity 4, "abc" fills three places and
// returns true, while "abcd" stores "abc" and returns false because 'd' is still unread. Capacity
// must be at least 1, since the terminator is written even when no character fits.
bool WidenLatin1(const char* Narrow, WideChar* Wide, size_t Capacity) {
  size_t I = 0;
  // The cast through unsigned char keeps bytes from 0x80 up at their Latin-1 value; where char is
  // signed, 0xE9 would otherwise widen as a negative number.
  for (; I + 1 < Capacity && Narrow[I] != 0; I++)
    Wide[I] = WideChar(static_cast<unsigned char>(Narrow[I]));
  Wide[I] = 0;
  return Narrow[I] == 0;
}

class BothPaths : public testing::TestWithParam<bool> {
protected:
  // The switch is not part of the fixture object, so TearDown has to allow acceleration again or
  // the portable run would slow or alter the tests after it.
  void SetUp() override { AllowCryptAcceleration(GetParam()); }
  void TearDown() override { AllowCryptAcceleration(true); }
};

} // namespace

TEST_P(BothPaths, EncryptsFips197AppendixC1) {
  const auto Key = FromHex("000102030405060708090a0b0c0d0e0f");
  // CBC XORs the first block with the IV, so a zero IV leaves the plaintext as it is and the
  // result is the bare block cipher's output that the standard lists.
  const uint8_t Iv[16] = {};
  auto Block = FromHex("00112233445566778899aabbccddeeff");
  AesEncryptor Cipher;
  Cipher.SetKey(Key.data(), Iv);
  EXPECT_EQ(Cipher.EncryptBlocks(Block.data(), Block.size()), 16u);
  EXPECT_EQ(Block, FromHex("69c4e0d86a7b0430d8cdb78070b4c55a"));
}

// NIST SP 800-38A, F.2.1 CBC-AES128.Encrypt, in two calls that continue one chain.
TEST_P(BothPaths, EncryptsCbcVector) {
  const auto Key = FromHex("2b7e151628aed2a6abf7158809cf4f3c");
  const auto Iv = FromHex("000102030405060708090a0b0c0d0e0f");
  auto Buffer = FromHex("6bc1bee22e409f96e93d7e117393172a"
                        "ae2d8a571e03ac9c9eb76fac45af8e51"
                        "30c81c46a35ce411e5fbc1191a0a52ef"
                        "f69f2445df4f9b17ad2b417be66c3710");
  AesEncryptor Cipher;
  Cipher.SetKey(Key.data(), Iv.data());
  // Of 24 bytes only the one whole block is encrypted; the other 8 must stay plaintext, because
  // the next call starts again at offset 16 and covers the remaining 48. That call gets no IV, so
  // the cipher has to keep the last ciphertext block itself.
  EXPECT_EQ(Cipher.EncryptBlocks(Buffer.data(), 24), 16u);
  EXPECT_EQ(Cipher.EncryptBlocks(Buffer.data() + 16, 48), 48u);
  EXPECT_EQ(Buffer, FromHex("7649abac8119b246cee98e9b12e9197d"
                            "5086cb9b507219ee95db113a917678b2"
                            "73bed6b8e3c1743b7116e69e22229516"
                            "3ff1caa1681fac09120eca307586e1a7"));
}

INSTANTIATE_TEST_SUITE_P(Paths, BothPaths, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& Info) {
                           return Info.param ? "Fast" : "Portable";
                         });

TEST(Encryptor, AcceleratedEqualsPortableOnRandomData) {
  // The test calls AesCbcEncryptNi directly, with no dispatch in between, so on a processor
  // lacking these instructions it would crash instead of failing.
  if (!CryptFeatures().HasAesNi) GTEST_SKIP() << "no AES-NI on this processor";
  std::mt19937 Random(31337);
  for (size_t Count : {1, 2, 5, 16, 31}) {
    uint8_t Key[16], Chain[16];
    for (auto& B : Key)
      B = uint8_t(Random());
    for (auto& B : Chain)
      B = uint8_t(Random());
    // The spare byte lets the blocks start at data() + 1, an unaligned address, so neither routine
    // may assume aligned data. Byte 0 lies outside the blocks and is still compared.
    std::vector<uint8_t> A(Count * 16 + 1);
    for (auto& B : A)
      B = uint8_t(Random());
    std::vector<uint8_t> B = A;
    alignas(16) AesRoundKeys RoundKeys;
    ExpandAesKey(Key, RoundKeys);
    // Each routine gets its own copy of the chain, so the second starts from the same value
    // whatever the first leaves behind. The copies are compared at the end because a later call
    // would continue from them.
    uint8_t ChainB[16];
    memcpy(ChainB, Chain, 16);
    AesCbcEncryptPortable(RoundKeys, Chain, A.data() + 1, Count);
    AesCbcEncryptNi(RoundKeys, ChainB, B.data() + 1, Count);
    EXPECT_EQ(A, B) << Count << " blocks";
    EXPECT_EQ(0, memcmp(Chain, ChainB, 16));
  }
}

// What the archiver writes, the extractor's SetDecryption and DecryptBlocks read back: short
// and long passwords (the variant writes into long password blocks), both hash forms, data
// that is not a multiple of 16, decrypted in uneven pieces.
TEST(Encryptor, RoundTripsThroughTheExtractorsDecryption) {
  struct Case {
    const char* Password;
    uint32_t Version;
  };
  const Case Cases[] = {{"s3cret", 29},
                        {"s3cret", 36},
                        {"a password of forty-five characters, or more", 29},
                        {"a password of forty-five characters, or more", 36}};
  std::mt19937 Random(7);
  for (const Case& C : Cases) {
    WipeKeyCache();
    std::vector<uint8_t> Plain(1000 + Random() % 100);
    for (auto& B : Plain)
      B = uint8_t(Random());
    // The same flag goes to Begin and SetDecryption, since both sides must hash the password in
    // the same form to reach the same key.
    const bool Preserve = C.Version >= PRESERVE_INPUT_VERSION;
    Encryptor Writer(C.Password, SaltPolicy::PER_STREAM, WidenLatin1);
    ASSERT_TRUE(Writer.Valid());
    uint8_t Salt[8];
    Writer.MakeSalt(Salt);
    Writer.Begin(Salt, Preserve);
    std::vector<uint8_t> Data = Plain;
    Writer.EncryptPadded(Data);
    ASSERT_EQ(Data.size(), PaddedSize(Plain.size()));

    WipeKeyCache(); // the reader derives on its own
    DataDecryption Reader;
    SetDecryption(Reader, C.Version, C.Password, Salt, Preserve, WidenLatin1);
    ASSERT_TRUE(Reader.Active());
    size_t Done = 0;
    while (Done < Data.size()) {
      // Pieces run from 16 to 144 bytes in steps of 16, because the decryptor works on whole
      // blocks. The last is cut to what remains, which is still whole blocks as the data was
      // padded.
      const size_t Piece = std::min(Data.size() - Done, size_t(16 * (1 + Random() % 9)));
      ASSERT_EQ(DecryptBlocks(Reader.Decryptor, Data.data() + Done, Piece), Piece);
      Done += Piece;
    }
    EXPECT_TRUE(std::equal(Plain.begin(), Plain.end(), Data.begin())) << C.Password;
    // The comparison above stops at the plaintext's length; this one covers the padding, which
    // must decrypt to zeros.
    EXPECT_TRUE(std::all_of(Data.begin() + std::ptrdiff_t(Plain.size()), Data.end(),
                            [](uint8_t B) { return B == 0; }));
  }
  WipeKeyCache();
}

TEST(Encryptor, WrongPasswordGivesOtherBytes) {
  WipeKeyCache();
  Encryptor Writer("right", SaltPolicy::PER_ARCHIVE, WidenLatin1);
  uint8_t Salt[8];
  Writer.MakeSalt(Salt);
  Writer.Begin(Salt, true);
  std::vector<uint8_t> Data(64, 0x41);
  Writer.EncryptPadded(Data);
  DataDecryption Reader;
  // The cache is deliberately left unwiped here: the salt is the same, so a lookup that ignored
  // the password could return the writer's key and fail the test.
  SetDecryption(Reader, 36, "wrong", Salt, true, WidenLatin1);
  (void)DecryptBlocks(Reader.Decryptor, Data.data(), Data.size());
  // CBC carries no integrity check, so a wrong key shows only in the bytes that come out, not in a
  // reported error.
  EXPECT_NE(Data, std::vector<uint8_t>(64, 0x41));
  WipeKeyCache();
}

TEST(Encryptor, SaltPolicies) {
  Encryptor PerArchive("pw", SaltPolicy::PER_ARCHIVE, WidenLatin1);
  Encryptor PerStream("pw", SaltPolicy::PER_STREAM, WidenLatin1);
  uint8_t A[8], B[8], C[8], D[8];
  PerArchive.MakeSalt(A);
  PerArchive.MakeSalt(B);
  PerStream.MakeSalt(C);
  PerStream.MakeSalt(D);
  // One salt per archive means repeated calls return the same 8 bytes; per stream, each call must
  // give new ones.
  EXPECT_EQ(0, memcmp(A, B, 8));
  EXPECT_NE(0, memcmp(C, D, 8));
  EXPECT_TRUE(PerArchive.Valid());
  EXPECT_TRUE(PerStream.Valid());
}

TEST(Encryptor, SystemRandomFillsLargeRequests) {
  std::vector<uint8_t> A(100000), B(100000);
  ASSERT_TRUE(FillSystemRandom(A.data(), A.size()));
  ASSERT_TRUE(FillSystemRandom(B.data(), B.size()));
  EXPECT_NE(A, B);
  // Every byte value turns up in 100000 random bytes.
  std::vector<bool> Seen(256);
  // Each value is expected about 390 times (100000 / 256), so a missing one points to the source
  // and not to chance.
  for (uint8_t V : A)
    Seen[V] = true;
  EXPECT_TRUE(std::all_of(Seen.begin(), Seen.end(), [](bool S) { return S; }));
}

namespace {

// The reader's header seam over the real cipher, as the program installs it.
class AesHeaderDecryptor : public HeaderDecryptor {
public:
  // The leading :: is needed to reach the free function, as the plain name would find this member.
  // The key stays in Decryptor, so this must run before DecryptBlocks.
  void PrepareKey(const char* Password, const uint8_t* Salt, bool PreserveInput) override {
    ::PrepareKey(Decryptor, Password, Salt, PreserveInput, false, ToWide);
  }
  size_t DecryptBlocks(uint8_t* Data, size_t Length) override {
    return Decryptor.DecryptBlocks(Data, Length);
  }
  AesDecryptor Decryptor;
};

struct ArchiveCase {
  // Becomes part of the test's name and of the temporary file's, so it must be unique and hold
  // only letters and digits.
  const char* Name;
  const char* Password;
  uint8_t EncryptionVersion; // 36 on: headers use plain SHA-1
};

class EncryptedArchive : public testing::TestWithParam<ArchiveCase> {
protected:
  void SetUp() override {
    ResetGlobals();
    WipeKeyCache();
    Previous = InstallHeaderDecryptor(&Headers);
    Path = (std::filesystem::temp_directory_path() /
            ("vok-encryptor-test-" + std::string(GetParam().Name) + "-" +
             std::to_string(std::random_device{}()) + ".vok"))
               .string();
  }
  void TearDown() override {
    // Headers dies with the fixture, so the earlier decryptor must go back in or the reader would
    // keep a dangling pointer.
    InstallHeaderDecryptor(Previous);
    std::error_code Ignored;
    std::filesystem::remove(Path, Ignored);
    WipeKeyCache();
  }

  // An archive with encrypted headers and one encrypted stored entry holding Data.
  void Write(const std::vector<uint8_t>& Data) {
    MemorySink Sink;
    ArchiveWriter Writer(Sink);
    Encryptor HeaderCipher(GetParam().Password, SaltPolicy::PER_ARCHIVE, ToWide);
    Encryptor DataCipher(GetParam().Password, SaltPolicy::PER_STREAM, ToWide);
    // A failing ASSERT leaves only Write, not the calling test. The file is written last, so the
    // test then finds nothing to open.
    ASSERT_TRUE(HeaderCipher.Valid() && DataCipher.Valid());
    Writer.EncryptHeaders(&HeaderCipher);
    MainFields Main;
    Main.Flags = MAIN_HAS_ENCRYPTION_VERSION;
    Main.EncryptionVersion = GetParam().EncryptionVersion;
    ASSERT_TRUE(Writer.WriteMainHeader(Main));
    EntryFields Fields;
    Fields.Name = "secret.bin";
    Fields.Attributes = 0x20;
    Fields.UnpackedSize = Data.size();
    EntryOptions Options;
    Options.Cipher = &DataCipher;
    MemorySource Source(Data.data(), Data.size());
    ASSERT_TRUE(Writer.AddEntry(std::move(Fields), &Source, Options));
    ASSERT_TRUE(Writer.WriteEndBlock({}));
    // The stream's destructor flushes and closes the file when Write returns, before the reader
    // opens it.
    std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
    Out.write(reinterpret_cast<const char*>(Sink.Bytes.data()), std::streamsize(Sink.Bytes.size()));
  }

  AesHeaderDecryptor Headers;
  HeaderDecryptor* Previous = nullptr;
  std::string Path;
};

} // namespace

// What the writer seals with a real cipher, the reader opens: headers (plain SHA-1 from
// version 36, the variant before) and the entry's data (version 29: the variant), with long
// passwords, whose blocks the variant writes into.
TEST_P(EncryptedArchive, ReadsBackWithThePassword) {
  // 5000 is 312 blocks of 16 and 8 bytes over, so the entry's last block is partly padding.
  std::vector<uint8_t> Data(5000);
  std::mt19937 Random(5);
  for (auto& B : Data)
    B = uint8_t(Random());
  Write(Data);
  ArchiveReader Reader;
  (void)Reader.Options.Password.Assign(GetParam().Password);
  ASSERT_TRUE(Reader.Open(Path.c_str()));
  ASSERT_TRUE(Reader.RecognizeArchive(false));
  EXPECT_TRUE(Reader.HeadersEncrypted);
  ASSERT_NE(0u, Reader.ReadBlockHeader());
  const EntryHeader& H = Reader.FileHeader;
  EXPECT_STREQ(H.Name, "secret.bin");
  ASSERT_NE(0, H.Flags & FILE_ENCRYPTED);
  EXPECT_EQ(H.PackedSize, PaddedSize(Data.size()));

  std::vector<uint8_t> Packed(H.PackedSize);
  // The packed data ends where the next block starts, so its beginning is found by stepping back
  // PackedSize bytes from there.
  ASSERT_TRUE(Reader.Seek(Reader.NextBlockStart - int64_t(H.PackedSize), SEEK_FROM_BEGIN));
  ASSERT_EQ(int32_t(Packed.size()), Reader.Read(Packed.data(), int32_t(Packed.size())));
  DataDecryption Decryption;
  SetDecryption(Decryption, H.UnpackVersion, GetParam().Password,
                (H.Flags & FILE_SALT) != 0 ? H.Salt : nullptr,
                H.UnpackVersion >= PRESERVE_INPUT_VERSION, ToWide);
  EXPECT_EQ(DecryptBlocks(Decryption.Decryptor, Packed.data(), Packed.size()), Packed.size());
  EXPECT_TRUE(std::equal(Data.begin(), Data.end(), Packed.begin()));
  // The stored checksum covers the plaintext without padding, in the usual CRC-32 form: start from
  // all ones, invert the result.
  EXPECT_EQ(~Crc32(0xFFFFFFFFu, Data.data(), Data.size()), H.DataCrc);

  Reader.SkipToNextBlock();
  ASSERT_NE(0u, Reader.ReadBlockHeader());
  EXPECT_EQ(uint32_t(END_BLOCK), Reader.CurrentBlockType);
}

TEST_P(EncryptedArchive, WrongPasswordFailsTheHeaderCheck) {
  Write(std::vector<uint8_t>(100, 0x42));
  ArchiveReader Reader;
  (void)Reader.Options.Password.Assign("not the password");
  ASSERT_TRUE(Reader.Open(Path.c_str()));
  (void)Reader.RecognizeArchive(false);
  // The comment scan already read the first encrypted header, failed and closed the file.
  EXPECT_FALSE(Reader.IsOpen());
  EXPECT_EQ(Reader.LastFault, ReaderFault::ENCRYPTED_CHECK);
  // SetUp reset the globals, so this code can only come from the failed header.
  EXPECT_EQ(Globals().ExitState.Code, EXIT_BAD_DATA);
}

INSTANTIATE_TEST_SUITE_P(
    Passwords, EncryptedArchive,
    testing::Values(ArchiveCase{"Short36", "s3cret", 36}, ArchiveCase{"Short29", "s3cret", 29},
                    ArchiveCase{"Long36", "a password of forty-five characters, or more", 36},
                    ArchiveCase{"Long29", "a password of forty-five characters, or more", 29}),
    [](const testing::TestParamInfo<ArchiveCase>& Info) { return std::string(Info.param.Name); });
