#include "Quor/Any.h"
#include "Quor/Exception.h"
#include "Quor/Sequence.h"

#include <string>

namespace Quor {

void throwIndexOutOfRange(std::size_t index, std::size_t size) {
    throwSystemException(indexOutOfRangeCode, "Index " + std::to_string(index) + " is beyond a sequence of " +
                                                  std::to_string(size) + " elements");
}

void throwWrongValueKind(std::string_view wanted, std::string_view held) {
    throwSystemException(wrongValueKindCode,
                         "Any value holds " + std::string(held) + ", not " + std::string(wanted));
}

} // namespace Quor
