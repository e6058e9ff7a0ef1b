#include "Quor/StringUtility.h"

#include <charconv>
#include <string>

namespace Quor {

std::string stringFromUString(const UnicodeString& text, bool utf8) {
    std::string out;
    if (utf8) {
        text.toUTF8String(out);
        return out;
    }
    out.reserve(static_cast<std::size_t>(text.length()));
    for (int32_t i = 0; i < text.length(); ++i) {
        const char16_t unit = text.charAt(i);
        out += unit < 0x80 ? static_cast<char>(unit) : '?';
    }
    return out;
}

UnicodeString uStringFromString(std::string_view utf8) {
    return UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
}

namespace {

template <class T>
std::string formatNumber(T value, auto... format) {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, format...);
    return error == std::errc() ? std::string(buffer, end) : std::string();
}

} // namespace

std::string StringUtility_24_8::toString(int64_t value) const {
    return formatNumber(value);
}
std::string StringUtility_24_8::toString(uint64_t value) const {
    return formatNumber(value);
}
std::string StringUtility_24_8::toString(double value) const {
    return formatNumber(value);
}
const StringUtility_24_8& StringUtilityInstance_24_8() {
    static const StringUtility_24_8 instance;
    return instance;
}

} // namespace Quor
