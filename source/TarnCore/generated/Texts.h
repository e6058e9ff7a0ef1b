#pragma once

// The library's few ways of making a text: from a literal, and from a failed result for a message. Every
// part of the library builds its texts with these, so that a literal and a result read the same everywhere.

#include <Quor/Result.h>
#include <Quor/StringUtility.h>

#include <cstdint>
#include <string_view>

namespace Quor::Tarn {

/// An ASCII literal as a text. Only for literals: the bytes are taken as invariant characters, one unit each.
inline UnicodeString text(const char* ascii) {
    return UnicodeString(ascii, -1, US_INV);
}

/// A UTF-16 literal (u"...") as a text.
inline UnicodeString text(std::u16string_view literal) {
    return UnicodeString(literal.data(), static_cast<int32_t>(literal.size()));
}

/// The text of a result, as the messages of thrown exceptions quote it.
inline UnicodeString resultText(const QuorResult_24_8& result) {
    return uStringFromString(result.toString());
}

} // namespace Quor::Tarn
