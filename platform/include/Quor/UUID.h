#pragma once

#include "Quor/Export.h"

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

namespace Quor {

/// A 128-bit interface or type id: bytes 0..7 of the UUID as a big-endian number, then bytes 8..15.
struct QuorUUID {
    uint64_t first = 0;
    uint64_t second = 0;

    friend constexpr bool operator==(const QuorUUID&, const QuorUUID&) = default;
    friend constexpr auto operator<=>(const QuorUUID&, const QuorUUID&) = default;
};

namespace uuid_detail {

constexpr uint32_t rotateLeft(uint32_t word, int bits) {
    return (word << bits) | (word >> (32 - bits));
}

/// The 64 steps of MD5 (RFC 1321) over one 64-byte block, read as 16 little-endian words, added into `state`.
constexpr void md5Block(uint32_t (&state)[4], const uint32_t (&words)[16]) {
    constexpr uint32_t sines[64] = {
        0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
        0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
        0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
        0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
        0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
        0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
        0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
        0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
    constexpr int shifts[16] = {7, 12, 17, 22, 5, 9, 14, 20, 4, 11, 16, 23, 6, 10, 15, 21};

    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int step = 0; step < 64; ++step) {
        uint32_t mix = 0;
        int word = 0;
        if (step < 16) {
            mix = (b & c) | (~b & d);
            word = step;
        } else if (step < 32) {
            mix = (d & b) | (~d & c);
            word = (5 * step + 1) % 16;
        } else if (step < 48) {
            mix = b ^ c ^ d;
            word = (3 * step + 5) % 16;
        } else {
            mix = c ^ (b | ~d);
            word = (7 * step) % 16;
        }
        mix += a + sines[step] + words[word];
        a = d;
        d = c;
        c = b;
        b += rotateLeft(mix, shifts[(step / 16) * 4 + step % 4]);
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

/// The RFC 4122 version-3 UUID of `dottedName` in the DNS name space: the MD5 digest of the name space's 16
/// bytes followed by the name, with the version and variant bits set. It is a constant expression, so that
/// an interface's id is a constant of the code that asks for it.
constexpr QuorUUID md5NameBased(std::string_view dottedName) {
    // 6ba7b810-9dad-11d1-80b4-00c04fd430c8, the DNS name space.
    constexpr uint8_t nameSpace[16] = {0x6b, 0xa7, 0xb8, 0x10, 0x9d, 0xad, 0x11, 0xd1,
                                       0x80, 0xb4, 0x00, 0xc0, 0x4f, 0xd4, 0x30, 0xc8};

    // The message, its 0x80 mark and its length in bits (little-endian) fill whole blocks of 64 bytes.
    const uint64_t length = sizeof nameSpace + dottedName.size();
    const uint64_t padded = ((length + 8) / 64 + 1) * 64;
    auto byteAt = [&](uint64_t at) -> uint32_t {
        if (at < sizeof nameSpace)
            return nameSpace[at];
        if (at < length)
            return static_cast<unsigned char>(dottedName[at - sizeof nameSpace]);
        if (at == length)
            return 0x80;
        if (at >= padded - 8)
            return static_cast<uint8_t>((length * 8) >> (8 * (at - (padded - 8))));
        return 0;
    };

    uint32_t state[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    for (uint64_t block = 0; block < padded; block += 64) {
        uint32_t words[16] = {};
        for (uint64_t w = 0; w < 16; ++w)
            for (uint64_t k = 0; k < 4; ++k)
                words[w] |= byteAt(block + 4 * w + k) << (8 * k);
        md5Block(state, words);
    }

    // The digest's bytes are the state's words, little-endian; the UUID's words read them big-endian.
    uint8_t digest[16] = {};
    for (int i = 0; i < 16; ++i)
        digest[i] = static_cast<uint8_t>(state[i / 4] >> (8 * (i % 4)));
    digest[6] = static_cast<uint8_t>((digest[6] & 0x0f) | 0x30);
    digest[8] = static_cast<uint8_t>((digest[8] & 0x3f) | 0x80);
    QuorUUID id;
    for (int i = 0; i < 8; ++i) {
        id.first = (id.first << 8) | digest[i];
        id.second = (id.second << 8) | digest[8 + i];
    }
    return id;
}

} // namespace uuid_detail

/// The RFC 4122 version-3 (MD5) UUID of a dotted name in the DNS name space. Every interface and type id
/// follows from its name by this rule.
QUOR_KERNEL_API QuorUUID nameBasedUUID(std::string_view dottedName);

/// The canonical 36-character lowercase form, as in 35af096a-fc52-38d8-a15f-e0feb50b27cf.
QUOR_KERNEL_API std::string toString(const QuorUUID& id);

} // namespace Quor
