#pragma once

#include "Quor/Export.h"

#include <unicode/unistr.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Quor {

/// The text type of every name, type name, message and path.
using UnicodeString = icu::UnicodeString;

/// Converts a text to 8 bits: UTF-8 when `utf8` is true, otherwise ASCII with '?' for anything beyond it.
QUOR_KERNEL_API std::string stringFromUString(const UnicodeString& text, bool utf8 = true);

/// Reads UTF-8 into a text; invalid bytes become U+FFFD.
QUOR_KERNEL_API UnicodeString uStringFromString(std::string_view utf8);

/// Number and name formatting shared by everything that prints.
class QUOR_KERNEL_API StringUtility_24_8 {
public:
    std::string toString(int64_t value) const;
    std::string toString(uint64_t value) const;
    std::string toString(int32_t value) const { return toString(static_cast<int64_t>(value)); }
    std::string toString(uint32_t value) const { return toString(static_cast<uint64_t>(value)); }
    /// The shortest text that reads back as the same double ("0.5", "1e+20").
    std::string toString(double value) const;

    /// Splits `text` at each `separator` and reads each item as a decimal 32-bit number, blanks around it
    /// allowed. `maxItems` -1 reads every item, otherwise at most that many. An item that is not such a
    /// number is skipped, or with `strict` throws a system exception that names it. Empty text: no items.
    std::vector<int32_t> splitToInt32(std::string_view text, std::string_view separator, int32_t maxItems,
                                      bool strict) const;
    /// The decimal 64-bit number that `text` holds, blanks around it allowed; 0 when it holds none.
    int64_t stringToInt64(std::string_view text) const;
};

/// The process-wide string utility.
QUOR_KERNEL_API const StringUtility_24_8& StringUtilityInstance_24_8();

/// The UTF-16 code units of a text, without a copy.
inline std::u16string_view codeUnits(const UnicodeString& text) noexcept {
    return {text.getBuffer(), static_cast<std::size_t>(text.length())};
}

/// Orders texts by their UTF-16 code units, as UnicodeString's own comparison does, without a call into
/// ICU: for the maps that are searched by name on every object fetch.
struct CodeUnitLess {
    bool operator()(const UnicodeString& left, const UnicodeString& right) const noexcept {
        return codeUnits(left) < codeUnits(right);
    }
};

} // namespace Quor
