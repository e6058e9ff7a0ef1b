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

/// The RFC 4122 version-3 (MD5) UUID of a dotted name in the DNS name space. Every interface and type id
/// follows from its name by this rule.
QUOR_KERNEL_API QuorUUID nameBasedUUID(std::string_view dottedName);

/// The canonical 36-character lowercase form, as in 35af096a-fc52-38d8-a15f-e0feb50b27cf.
QUOR_KERNEL_API std::string toString(const QuorUUID& id);

} // namespace Quor
