#pragma once
// SHA-1 (FIPS 180), plain and in the variant the key derivation was defined with.

#include <cstddef>
#include <cstdint>

constexpr size_t SHA1_BLOCK_SIZE = 64;
constexpr size_t SHA1_DIGEST_SIZE = 20;
inline constexpr uint32_t SHA1_INITIAL_STATE[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu,
                                                   0x10325476u, 0xC3D2E1F0u};

// One SHA-1 computation. With PreserveInput set it is plain SHA-1 and never writes the bytes
// it is given. With PreserveInput clear, a 64-byte block that is compressed straight from the
// caller's bytes serves as the message-schedule workspace and is left holding W[64..79], each
// word stored low byte first; hashing the same bytes again then sees the altered block. Bytes
// that pass through the computation's own buffer (the head and tail of an update that do not
// form a block of their own, and the padding) are never written back.
class Sha1 {
public:
  explicit Sha1(bool PreserveInput);
  Sha1(const Sha1&) = default;
  Sha1& operator=(const Sha1&) = default;
  ~Sha1();

  void Update(uint8_t* Data, size_t Size);
  // For bytes that must not change: only for a computation with PreserveInput set.
  void Update(const uint8_t* Data, size_t Size);
  // Pads and yields the five state words. The computation is wiped and starts again.
  void Finish(uint32_t Words[5]);
  // Finish, as the usual 20-byte big-endian digest.
  void FinishDigest(uint8_t Digest[SHA1_DIGEST_SIZE]);

private:
  void Start();

  uint32_t State[5];
  uint64_t BitCount;
  uint8_t Buffer[SHA1_BLOCK_SIZE];
  bool PreserveInput;
};

// Plain SHA-1 of Size bytes.
void Sha1Digest(const void* Data, size_t Size, uint8_t Digest[SHA1_DIGEST_SIZE]);

// Compresses Count consecutive 64-byte blocks into State; with WriteBack set, each block is
// left holding its schedule words W[64..79], low byte first. The accelerated form exists only
// where CryptFeatures().HasSha1Ni is set; both give identical results.
using Sha1CompressFunction = void (*)(uint32_t State[5], uint8_t* Blocks, size_t Count,
                                      bool WriteBack);
void Sha1CompressPortable(uint32_t State[5], uint8_t* Blocks, size_t Count, bool WriteBack);
void Sha1CompressNi(uint32_t State[5], uint8_t* Blocks, size_t Count, bool WriteBack);
// The fastest of the two that this processor runs.
Sha1CompressFunction ChooseSha1Compress();

// The padding and last compressions for a computation kept outside a Sha1 object: State after
// the whole blocks, the Used (< 64) bytes hashed since in Tail, TotalBytes hashed in all.
// State and Tail are left as they were.
void Sha1FinishRaw(const uint32_t State[5], const uint8_t* Tail, size_t Used, uint64_t TotalBytes,
                   uint32_t Words[5]);
