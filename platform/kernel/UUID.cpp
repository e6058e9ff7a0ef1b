#include "Quor/UUID.h"

#include <uuid/uuid.h>

namespace Quor {

QuorUUID nameBasedUUID(std::string_view dottedName) {
    return uuid_detail::md5NameBased(dottedName);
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
