// Numbers read from configuration texts: lists of codes and single values.

#include "Quor/Exception.h"
#include "Quor/Result.h"
#include "Quor/StringUtility.h"

#include <charconv>
#include <optional>

namespace Quor {

namespace {

std::string_view trimBlanks(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

/// The whole of `text`, blanks around it aside, read as a decimal number of type T; nothing when it is not
/// one or does not fit.
template <class T>
std::optional<T> readWholeNumber(std::string_view text) {
    text = trimBlanks(text);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

std::vector<int32_t> StringUtility_24_8::splitToInt32(std::string_view text, std::string_view separator,
                                                      int32_t maxItems, bool strict) const {
    std::vector<int32_t> values;
    if (text.empty())
        return values;
    auto take = [&](std::string_view item) {
        if (const auto value = readWholeNumber<int32_t>(item))
            values.push_back(*value);
        else if (strict)
            throwSystemException(KernelInvalidArgument, "Not a 32-bit number: \"" + std::string(item) + "\"");
    };
    const auto underLimit = [&] {
        return maxItems < 0 || values.size() < static_cast<std::size_t>(maxItems);
    };
    if (separator.empty()) {
        take(text);
        return values;
    }
    std::size_t start = 0;
    while (underLimit()) {
        const auto next = text.find(separator, start);
        take(text.substr(start, next == std::string_view::npos ? std::string_view::npos : next - start));
        if (next == std::string_view::npos)
            break;
        start = next + separator.size();
    }
    return values;
}

int64_t StringUtility_24_8::stringToInt64(std::string_view text) const {
    return readWholeNumber<int64_t>(text).value_or(0);
}

} // namespace Quor
