/*
 * Decodes a stored stream name, checks its form and appends it to the host's path. Decode must run
 * first, since a fresh name has no units and is refused. BuildStreamPath makes the check itself
 * and leaves Out empty on a refusal.
 */
#include "extract/stream_name.h"

namespace {

constexpr WideChar DATA_SUFFIX[] = u":$DATA";
constexpr size_t DATA_SUFFIX_LENGTH = 6;

bool EndsWithDataSuffix(const WideChar* Name, size_t Count) {
  if (Count < DATA_SUFFIX_LENGTH) return false;
  const WideChar* Tail = Name + Count - DATA_SUFFIX_LENGTH;
  for (size_t I = 0; I < DATA_SUFFIX_LENGTH; I++)
    if (Tail[I] != DATA_SUFFIX[I]) return false;
  return true;
}

} // namespace

size_t BareStreamNameLength(const WideChar* Name, size_t Count) {
  if (Count == 0 || Name[0] != u':') return 0;
  size_t Length = Count - 1;
  // The suffix counts only when a name is left before it: ":$DATA" alone is a name.
  if (Length > DATA_SUFFIX_LENGTH && EndsWithDataSuffix(Name, Count)) Length -= DATA_SUFFIX_LENGTH;
  // ":s:$DATA" has 8 units: 7 after the colon, less 6, leave 1.
  return Length;
}

bool IsSafeStreamName(const WideChar* Name, size_t Count) {
  if (Count < 2 || Name[0] != u':') return false;
  const size_t Length = BareStreamNameLength(Name, Count);
  if (Length == 0 || Length > MAX_STREAM_NAME) return false;
  for (size_t I = 1; I <= Length; I++) {
    const WideChar C = Name[I];
    // "::$DATA" is refused here: its length of 6 keeps the suffix, so the second colon is seen.
    if (C == 0 || C == u'\\' || C == u'/' || C == u':') return false;
  }
  return true;
}

void StoredStreamName::Decode(const uint8_t* Bytes, size_t Size) {
  // The full count is kept even when units are dropped, so IsSafe refuses an overlong name instead
  // of accepting its cut form.
  UnitCount = Size / 2;
  const size_t Kept = UnitCount < MAX_STORED_STREAM_NAME ? UnitCount : MAX_STORED_STREAM_NAME;
  for (size_t I = 0; I < Kept; I++)
    Units[I] = WideChar(Bytes[2 * I] | (Bytes[2 * I + 1] << 8));
  Units[Kept] = 0;
}

bool StoredStreamName::IsSafe() const {
  // The count is tested first because Units holds no more than that.
  return UnitCount <= MAX_STORED_STREAM_NAME && IsSafeStreamName(Units, UnitCount);
}

StreamPathResult BuildStreamPath(const WideChar* Host, const StoredStreamName& Name,
                                 StreamPathBuffer& Out) {
  Out.Clear();
  const size_t HostLength = BoundedLength(Host, MAX_STREAM_PATH);
  if (HostLength == 0 || !Name.IsSafe()) return StreamPathResult::UNSAFE_NAME;
  if (HostLength == 1) Out.Assign(u".\\");
  // A host of 1000 units takes a name of 25, not 26.
  if (Out.Length() + HostLength + Name.UnitCount >= MAX_STREAM_PATH)
    return StreamPathResult::TOO_LONG;
  (void)Out.Append(Host);
  (void)Out.Append(Name.Units);
  return StreamPathResult::READY;
}
