// The stored name of an alternate data stream and the path built from it. The property that
// keeps a stream on its host file: a path that BuildStreamPath makes READY is the host's path
// (".\" before a one-unit host) followed by ":", a bare name of 1 to MAX_STREAM_NAME units with
// no "\", "/", ":" or 0, and at most the suffix ":$DATA"; and it is refused exactly when the
// name or the host fails the rules.
//
// Input: the host path as little-endian UTF-16 units (up to its first 0 unit or the knob's
// count), then the stored name bytes. Knobs: the host's unit count (16-bit little-endian,
// taken modulo 1100 so that both sides of MAX_STREAM_PATH are reached).
#include "base/byte_order.h"
#include "extract/stream_name.h"
#include "fuzz_support.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr size_t HOST_UNITS_MODULO = 1100;
constexpr WideChar DATA_SUFFIX[] = u":$DATA";
constexpr size_t DATA_SUFFIX_LENGTH = 6;

[[nodiscard]] bool IsNameUnit(WideChar C) {
  return C != 0 && C != u'\\' && C != u'/' && C != u':';
}

// The stored name read by the rules in the header's words, independently of the code.
[[nodiscard]] bool AcceptedForm(const std::vector<WideChar>& Name) {
  if (Name.size() < 2 || Name[0] != u':') return false;
  size_t Bare = Name.size() - 1;
  if (Bare > DATA_SUFFIX_LENGTH &&
      std::equal(DATA_SUFFIX, DATA_SUFFIX + DATA_SUFFIX_LENGTH, Name.end() - DATA_SUFFIX_LENGTH))
    Bare -= DATA_SUFFIX_LENGTH;
  if (Bare == 0 || Bare > MAX_STREAM_NAME) return false;
  return std::all_of(Name.begin() + 1, Name.begin() + 1 + std::ptrdiff_t(Bare), IsNameUnit);
}

void CheckReadyPath(const std::vector<WideChar>& Host, const StoredStreamName& Name,
                    const StreamPathBuffer& Out) {
  std::vector<WideChar> Expected;
  if (Host.size() == 1) Expected = {u'.', u'\\'};
  Expected.insert(Expected.end(), Host.begin(), Host.end());
  const size_t HostEnd = Expected.size();
  Expected.insert(Expected.end(), Name.Units, Name.Units + Name.UnitCount);
  FuzzCheck(Expected.size() < MAX_STREAM_PATH, "a ready path reaches the limit");
  FuzzCheck(Out.Length() == Expected.size() &&
                std::equal(Expected.begin(), Expected.end(), Out.Data()),
            "the path is not the host followed by the stored name");
  // What follows the host: ":" and name units, then at most ":$DATA".
  const WideChar* Tail = Out.Data() + HostEnd;
  const size_t TailLength = Out.Length() - HostEnd;
  FuzzCheck(TailLength >= 2 && Tail[0] == u':', "the stream part does not start with \":\"");
  size_t Bare = 0;
  while (1 + Bare < TailLength && IsNameUnit(Tail[1 + Bare]))
    Bare++;
  FuzzCheck(Bare >= 1 && Bare <= MAX_STREAM_NAME, "the bare name is empty or too long");
  const size_t Rest = TailLength - 1 - Bare;
  FuzzCheck(Rest == 0 ||
                (Rest == DATA_SUFFIX_LENGTH &&
                 std::equal(DATA_SUFFIX, DATA_SUFFIX + DATA_SUFFIX_LENGTH, Tail + 1 + Bare)),
            "the stream part goes on after its name");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  BeginFuzzInput();
  FuzzInput In;
  if (!SplitInput(Data, Size, 2, 0, In)) return 0;
  const size_t HostUnits =
      std::min(ReadLe16(In.Knobs.data()) % HOST_UNITS_MODULO, In.Data.size() / 2);
  std::vector<WideChar> Host;
  for (size_t I = 0; I < HostUnits; I++) {
    const WideChar C = WideChar(In.Data[2 * I] | In.Data[2 * I + 1] << 8);
    if (C == 0) break;
    Host.push_back(C);
  }
  // The stored name in a block of its exact size, so that a read past it is an ASan finding.
  const size_t NameSize = In.Data.size() - 2 * HostUnits;
  const std::unique_ptr<uint8_t[]> Stored(new uint8_t[NameSize + 1]);
  std::copy(In.Data.begin() + std::ptrdiff_t(2 * HostUnits), In.Data.end(), Stored.get());

  const auto Name = std::make_unique<StoredStreamName>();
  Name->Decode(Stored.get(), NameSize);
  FuzzCheck(Name->UnitCount == NameSize / 2, "the unit count is not half the bytes");
  std::vector<WideChar> Units;
  for (size_t I = 0; I < Name->UnitCount; I++)
    Units.push_back(WideChar(Stored[2 * I] | Stored[2 * I + 1] << 8));
  const bool Safe = Name->IsSafe();
  FuzzCheck(Safe == AcceptedForm(Units), "the stored name is judged against its rules");
  if (Safe)
    FuzzCheck(std::equal(Units.begin(), Units.end(), Name->Units) && Name->Units[Units.size()] == 0,
              "a safe name was not kept whole");

  Host.push_back(0);
  const auto Out = std::make_unique<StreamPathBuffer>();
  const StreamPathResult Result = BuildStreamPath(Host.data(), *Name, *Out);
  Host.pop_back();
  const size_t Prefix = Host.size() == 1 ? 2 : 0;
  if (Host.empty() || !Safe) {
    FuzzCheck(Result == StreamPathResult::UNSAFE_NAME, "an unsafe name or no host was taken");
  } else if (Prefix + Host.size() + Name->UnitCount >= MAX_STREAM_PATH) {
    FuzzCheck(Result == StreamPathResult::TOO_LONG, "a path at the limit was not refused");
  } else {
    FuzzCheck(Result == StreamPathResult::READY, "a safe name on a host was refused");
    CheckReadyPath(Host, *Name, *Out);
  }
  return 0;
}
