#pragma once
// The name of an alternate data stream as an "STM" sub-block stores it, and the path the
// stream is written to: the host file's path with the stored name appended. A stored name is
// used only in the one form that names a stream of the host itself: ":" followed by 1 to
// MAX_STREAM_NAME units, none of them "\", "/", ":" or 0, optionally followed by ":$DATA".
// Anything else (":x\..\..\e.exe", "\..\x", "::$INDEX_ALLOCATION", ...) could name another
// file or another kind of stream once the system resolves the path, and is refused.

#include "base/bounded_string.h"
#include "base/wide.h"

#include <cstddef>
#include <cstdint>

// The stream path holds fewer units than this: the host path plus the stored name.
constexpr size_t MAX_STREAM_PATH = 1026;
// The longest stream name, without its ":" and ":$DATA".
constexpr size_t MAX_STREAM_NAME = 255;
// The longest stored name that can pass the check: ":" + name + ":$DATA".
constexpr size_t MAX_STORED_STREAM_NAME = 1 + MAX_STREAM_NAME + 6;

using StreamPathBuffer = BoundedString<WideChar, MAX_STREAM_PATH>;

// Whether the Count units of Name are a stream name of the accepted form.
[[nodiscard]] bool IsSafeStreamName(const WideChar* Name, size_t Count);

// The length of the bare stream name within an accepted Name: the units after the leading
// ":" and before a trailing ":$DATA".
[[nodiscard]] size_t BareStreamNameLength(const WideChar* Name, size_t Count);

// The stored name decoded from Size bytes of little-endian pairs (an odd last byte is
// ignored). Holds at most MAX_STORED_STREAM_NAME units; UnitCount is the number stored,
// which may be more.
struct StoredStreamName {
  void Decode(const uint8_t* Bytes, size_t Size);
  [[nodiscard]] bool IsSafe() const;

  WideChar Units[MAX_STORED_STREAM_NAME + 1] = {};
  size_t UnitCount = 0;
};

enum class StreamPathResult {
  READY,
  // The stored name is not of the accepted form.
  UNSAFE_NAME,
  // The host path and the name together reach MAX_STREAM_PATH units.
  TOO_LONG,
};

// The path of stream Name of the file at Host: Host followed by the name, with ".\" before a
// Host of one character (so that "a" and ":s" do not make a drive "a:"). An empty Host gives
// UNSAFE_NAME: the name would then address the current folder.
[[nodiscard]] StreamPathResult BuildStreamPath(const WideChar* Host, const StoredStreamName& Name,
                                               StreamPathBuffer& Out);
