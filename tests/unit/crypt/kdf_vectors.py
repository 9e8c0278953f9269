#!/usr/bin/env python3
"""Computes the key-derivation vectors of key_derivation_test.cpp, slowly and plainly.

SHA-1 is written out here with its buffer handling as the archive's key derivation defines
it, including the variant in which a block compressed straight from the caller's bytes is
left holding the message schedule words W[64..79]. For the plain form it is checked against
hashlib first. Run once; the output is pasted into the test as constants:

    python3 tests/unit/crypt/kdf_vectors.py
"""
import hashlib
import struct

MASK = 0xFFFFFFFF


def rol(v, n):
    return ((v << n) | (v >> (32 - n))) & MASK


def compress(state, data, offset, write_back):
    w = list(struct.unpack(">16I", bytes(data[offset:offset + 64])))
    for t in range(16, 80):
        w.append(rol(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1))
    a, b, c, d, e = state
    for t in range(80):
        if t < 20:
            f, k = (b & c) | (~b & d), 0x5A827999
        elif t < 40:
            f, k = b ^ c ^ d, 0x6ED9EBA1
        elif t < 60:
            f, k = (b & c) | (b & d) | (c & d), 0x8F1BBCDC
        else:
            f, k = b ^ c ^ d, 0xCA62C1D6
        a, b, c, d, e = (rol(a, 5) + f + e + k + w[t]) & MASK, a, rol(b, 30), c, d
    if write_back:
        data[offset:offset + 64] = struct.pack("<16I", *w[64:80])
    return [(x + y) & MASK for x, y in zip(state, (a, b, c, d, e))]


class Sha1:
    def __init__(self, preserve):
        self.preserve = preserve
        self.state = [0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0]
        self.count = 0  # bits
        self.buffer = bytearray(64)

    def copy(self):
        other = Sha1(self.preserve)
        other.state = list(self.state)
        other.count = self.count
        other.buffer = bytearray(self.buffer)
        return other

    def update(self, data):
        """data is a bytearray; the variant may write into it."""
        j = (self.count // 8) % 64
        self.count += 8 * len(data)
        if j + len(data) >= 64:
            i = 64 - j
            self.buffer[j:64] = data[0:i]
            self.state = compress(self.state, self.buffer, 0, False)
            while i + 64 <= len(data):
                self.state = compress(self.state, data, i, not self.preserve)
                i += 64
            rest = data[i:]
            self.buffer[0:len(rest)] = rest
        else:
            self.buffer[j:j + len(data)] = data

    def finish(self):
        count = self.count
        self.update(bytearray(b"\x80"))
        while (self.count // 8) % 64 != 56:
            self.update(bytearray(1))
        self.update(bytearray(struct.pack(">Q", count)))
        return self.state


def derive(units, salt, preserve):
    block = bytearray()
    for u in units[:127]:
        block += struct.pack("<H", u)
    if salt is not None:
        block += salt
    h = Sha1(preserve)
    iv = bytearray(16)
    for i in range(0x40000):
        h.update(block)
        h.update(bytearray([i & 0xFF, (i >> 8) & 0xFF, (i >> 16) & 0xFF]))
        if i % 0x4000 == 0:
            iv[i // 0x4000] = h.copy().finish()[4] & 0xFF
    words = h.finish()
    key = b"".join(struct.pack("<I", words[k]) for k in range(4))
    return bytes(key), bytes(iv)


def derive_hashlib(units, salt):
    """The plain form with hashlib, as a check on the code above."""
    block = b"".join(struct.pack("<H", u) for u in units[:127]) + (salt or b"")
    h = hashlib.sha1()
    iv = bytearray(16)
    for i in range(0x40000):
        h.update(block + bytes([i & 0xFF, (i >> 8) & 0xFF, (i >> 16) & 0xFF]))
        if i % 0x4000 == 0:
            iv[i // 0x4000] = h.copy().digest()[19]
    digest = h.digest()
    key = b"".join(digest[4 * k:4 * k + 4][::-1] for k in range(4))
    return key, bytes(iv)


def self_check():
    for text in (b"", b"abc", bytes(range(256)) * 3):
        h = Sha1(True)
        h.update(bytearray(text))
        assert b"".join(struct.pack(">I", x) for x in h.finish()) == hashlib.sha1(text).digest()


SALT = bytes([0x3C, 0xA1, 0x5E, 0x07, 0xF2, 0x98, 0x6B, 0xD4])

CASES = [
    # name, units, salt, preserve
    ("Short8Salt", "password", SALT, True),
    ("Short8SaltVariant", "password", SALT, False),
    ("Short8NoSalt", "password", None, True),
    ("NonAscii", "p\u00e4ssw\u00f6rd\u20ac\u4e2d", SALT, True),
    ("Units28SaltVariant", "abcdefghijklmnopqrstuvwxyz01", SALT, False),
    ("Units29Salt", "abcdefghijklmnopqrstuvwxyz012", SALT, True),
    ("Units29SaltVariant", "abcdefghijklmnopqrstuvwxyz012", SALT, False),
    ("Units33NoSaltVariant", "abcdefghijklmnopqrstuvwxyz0123456", None, False),
    ("Units127SaltVariant", "".join(chr(0x41 + (i * 7) % 26) for i in range(127)), SALT, False),
]


def cpp_bytes(b):
    return "{" + ", ".join("0x%02X" % x for x in b) + "}"


def main():
    self_check()
    results = {}
    for name, text, salt, preserve in CASES:
        units = [ord(c) for c in text]
        key, iv = derive(units, salt, preserve)
        if preserve or 2 * len(units) + (8 if salt else 0) < 66:
            assert (key, iv) == derive_hashlib(units, salt), name
        results[name] = (key, iv)
        print("// %s: %d units, %s, PreserveInput %s" %
              (name, len(units), "salt" if salt else "no salt", "set" if preserve else "clear"))
        print("{\"%s\", %s,\n %s}," % (name, cpp_bytes(key), cpp_bytes(iv)))
    # The boundary: 28 units with a salt hash the same either way, 29 do not.
    assert results["Short8Salt"] == results["Short8SaltVariant"]
    assert results["Units29Salt"] != results["Units29SaltVariant"]


if __name__ == "__main__":
    main()
