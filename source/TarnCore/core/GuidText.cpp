// The one way a Guid is written in the core's diagnostic lines.

#include "core/TarnCore.h"

#include <ostream>

namespace Quor::Tarn {

std::ostream& writeGuid(std::ostream& stream, const Guid& guid) {
    return stream << '[' << std::hex << guid.first << std::dec << ',' << std::hex << guid.second << std::dec
                  << ']';
}

} // namespace Quor::Tarn
