#include "Quor/UUID.h"

#include <uuid/uuid.h>

#include <array>

namespace Quor {

namespace {

// 6ba7b810-9dad-11d1-80b4-00c04fd430c8, the DNS name space of RFC 4122.
constexpr std::array<unsigned char, 16> dnsNameSpace = {0x6b, 0xa7, 0xb8, 0x10, 0x9d, 0xad, 0x11, 0xd1,
                                                        0x80, 0xb4, 0x00, 0xc0, 0x4f, 0xd4, 0x30, 0xc8};

uint64_t bigEndianWord(const unsigned char* bytes) {
    uint64_t word = 0;
    for (int i = 0; i < 8; ++i)
        word = (word << 8) | bytes[i];
    return word;
}

} // namespace

QuorUUID nameBasedUUID(std::string_view dottedName) {
    uuid_t out;
    uuid_generate_md5(out, dnsNameSpace.data(), dottedName.data(), dottedName.size());
    return {bigEndianWord(out), bigEndianWord(out + 8)};
}

std::string toString(const QuorUUID& id) {
    uuid_t bytes;
    for (int i = 0; i < 8; ++i) {
        bytes[i] = static_cast<unsigned char>(id.first >> (56 - 8 * i));
        bytes[8 + i] = static_cast<unsigned char>(id.second >> (56 - 8 * i));
    }
    char text[37];
    uuid_unparse_lower(bytes, text);
    return text;
}

} // namespace Quor
