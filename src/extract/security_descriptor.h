#pragma once
// The shape check of a security descriptor read from an archive, before any system call sees
// it. The system's own validation walks the owner, group and access-control lists by the
// offsets and counts the descriptor holds, without knowing how many bytes it came in; this
// check makes sure that every byte such a walk touches lies within those bytes.
//
// Self-relative layout (little-endian): revision (1), a pad byte, control (2), then the
// offsets of owner, group, system list and discretionary list (4 each, 0: absent). A
// security identifier is revision (1), count n (at most 15), a 6-byte authority and n 32-bit
// parts. A list is revision (2 to 4), a pad byte, its size (2), its entry count (2), 2 pad
// bytes, then its entries, each starting with type (1), flags (1) and its size (2).

#include <cstddef>
#include <cstdint>

constexpr size_t DESCRIPTOR_HEADER_SIZE = 20;
constexpr size_t MAX_SID_PARTS = 15;
constexpr size_t MAX_SID_SIZE = 8 + 4 * MAX_SID_PARTS;
// Two identifiers and two lists of at most 65,535 bytes each: no valid descriptor is longer.
constexpr size_t MAX_DESCRIPTOR_SIZE = DESCRIPTOR_HEADER_SIZE + 2 * MAX_SID_SIZE + 2 * 0xFFFF;

constexpr uint16_t DESCRIPTOR_SELF_RELATIVE = 0x8000;
constexpr uint16_t DESCRIPTOR_DACL_PRESENT = 0x0004;
constexpr uint16_t DESCRIPTOR_SACL_PRESENT = 0x0010;

// Whether the Size bytes at Data are a self-relative descriptor whose parts all lie within
// them. Size 0 (or a null Data) is not a descriptor.
[[nodiscard]] bool IsWellFormedDescriptor(const uint8_t* Data, size_t Size);
