// The one way a Guid is written in the core's diagnostic lines.

#include "core/TarnCore.h"

#include <charconv>
#include <ostream>
#include <string_view>

namespace Quor::Tarn {

namespace {

/// One half in lowercase hexadecimal without prefix, whatever case, base or prefix flags the stream has.
std::ostream& writeHalf(std::ostream& stream, uint64_t half) {
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, half, 16).ptr;
    return stream << std::string_view(digits, static_cast<std::size_t>(end - digits));
}

} // namespace

std::ostream& writeGuid(std::ostream& stream, const Guid& guid) {
    stream << '[';
    writeHalf(stream, guid.first) << ',';
    writeHalf(stream, guid.second) << ']';
    // Numbers written after the Guid come out in decimal.
    return stream << std::dec;
}

} // namespace Quor::Tarn
