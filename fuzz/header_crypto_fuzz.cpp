// Key set-up and the encrypted-header path with the real cipher: the password (any bytes, up
// to 127) is widened, the key derived from it and each header's salt (through the key cache),
// and every block header after the main header decrypted and checked. Input: a byte whose
// bits 0-6 give the password length and whose bit 7 asks for a second read with the portable
// SHA-1 and AES paths (the cache wiped), which must see the same headers; the password; the
// archive.
#include "archive/archive_reader.h"
#include "archive/header_crypto.h"
#include "base/crc32.h"
#include "crypt/cpu_features.h"
#include "crypt/key_cache.h"
#include "crypt/key_derivation.h"
#include "fs/charset.h"
#include "fuzz_support.h"

#include <cstring>
#include <vector>

namespace {

// The reader's header seam over the real cipher, as the program installs it.
class AesHeaderCipher final : public HeaderDecryptor {
public:
  void PrepareKey(const char* Password, const uint8_t* Salt, bool PreserveInput) override {
    ::PrepareKey(Decryptor, Password, Salt, PreserveInput, false, ToWide);
  }
  size_t DecryptBlocks(uint8_t* Data, size_t Length) override {
    return Decryptor.DecryptBlocks(Data, Length);
  }
  AesDecryptor Decryptor;
};

// What the reader saw, one value per block and one for the end.
std::vector<uint32_t> ReadHeaders(const char* Name, const char* Password) {
  std::vector<uint32_t> Seen;
  AesHeaderCipher Cipher;
  HeaderDecryptor* Previous = InstallHeaderDecryptor(&Cipher);
  ArchiveOptions Options;
  (void)Options.Password.Assign(Password);
  ArchiveReader Reader(&Options);
  if (Reader.Open(Name) && Reader.RecognizeArchive(true)) {
    while (Reader.IsOpen() && Reader.ReadBlockHeader() != 0) {
      FuzzCheck(Reader.NextBlockStart > Reader.BlockStart, "a block header did not move forward");
      const EntryHeader& Entry =
          Reader.CurrentBlockType == SUB_BLOCK ? Reader.SubHeader : Reader.FileHeader;
      Seen.push_back(Reader.CurrentBlockType | uint32_t(Reader.CurrentHeader.Flags) << 8);
      Seen.push_back(Crc32(uint32_t(Reader.NextBlockStart), Entry.Name.Data(),
                           std::strlen(Entry.Name.Data())));
      if (Reader.CurrentBlockType == END_BLOCK) break;
      if (Reader.NextBlockStart >= SEEK_LIMIT) break;
      Reader.SkipToNextBlock();
    }
  }
  Seen.push_back(uint32_t(Reader.LastFault));
  (void)InstallHeaderDecryptor(Previous);
  return Seen;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  BeginFuzzInput();
  FuzzInput In;
  if (!SplitInput(Data, Size, 0, 1, In)) return 0;
  const size_t Length = In.Data[0] & 0x7F;
  const bool ComparePortable = (In.Data[0] & 0x80) != 0;
  // An empty password would be asked for; without an answer the run ends as cancelled.
  if (Length == 0 || In.Data.size() < 1 + Length) return 0;
  char Password[PASSWORD_CAPACITY] = {};
  std::memcpy(Password, In.Data.data() + 1, Length);
  if (Password[0] == 0) return 0;
  const ByteVector Archive(In.Data.begin() + std::ptrdiff_t(1 + Length), In.Data.end());
  const char* Name = WriteScratchFile("header_crypto", Archive);

  const std::vector<uint32_t> Seen = ReadHeaders(Name, Password);
  if (ComparePortable) {
    WipeKeyCache();
    AllowCryptAcceleration(false);
    const std::vector<uint32_t> Portable = ReadHeaders(Name, Password);
    AllowCryptAcceleration(true);
    WipeKeyCache();
    FuzzCheck(Portable == Seen, "the portable cipher paths read other headers");
  }
  return 0;
}
