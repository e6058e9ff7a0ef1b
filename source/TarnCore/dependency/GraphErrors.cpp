/*
 * Parses a graph error text by cutting what it has read off the front of one string view, then
 * builds the readable message from the collected pairs. Parsing finishes before the first name is
 * looked up, so a malformed text never reaches `nameOf`.
 */
#include "dependency/GraphErrors.h"

#include <charconv>

namespace Quor::Tarn {

namespace {

/// Reads an unsigned decimal number up to `end` at the front of `text` and drops both.
bool readHalf(std::string_view& text, char end, uint64_t& value) {
    const auto stop = text.find(end);
    if (stop == std::string_view::npos || stop == 0)
        return false;
    const auto [rest, error] = std::from_chars(text.data(), text.data() + stop, value);
    // The number must fill the whole stretch before the separator: in "12x," the conversion stops
    // at "x", short of the comma, and the half is refused.
    if (error != std::errc() || rest != text.data() + stop)
        return false;
    text.remove_prefix(stop + 1);
    return true;
}

} // namespace

std::optional<std::vector<GuidPair>> readGraphErrorPairs(std::string_view text) {
    std::vector<GuidPair> pairs;
    // Text between pairs is skipped, and a text without "<" gives an empty list, which is not the
    // malformed case.
    for (auto open = text.find('<'); open != std::string_view::npos; open = text.find('<')) {
        text.remove_prefix(open + 1);
        GuidPair pair;
        if (!readHalf(text, ',', pair.first.first) || !readHalf(text, '|', pair.first.second) ||
            !readHalf(text, ',', pair.second.first) || !readHalf(text, '>', pair.second.second))
            return std::nullopt;
        pairs.push_back(pair);
    }
    return pairs;
}

UnicodeString graphErrorMessage(std::string_view text, absl::FunctionRef<UnicodeString(const Guid&)> nameOf) {
    UnicodeString message = uStringFromString(text);
    const auto pairs = readGraphErrorPairs(text);
    if (!pairs)
        return message;
    // With the names A and B, "Cycle: <1,2|3,4> end" becomes "Cycle: <A|B> "; what follows the
    // first "<" survives only as pairs.
    if (const int32_t open = message.indexOf(u'<'); open >= 0)
        message.truncate(open);
    for (const auto& [upstream, downstream] : *pairs) {
        const UnicodeString upstreamName = nameOf(upstream);
        const UnicodeString downstreamName = nameOf(downstream);
        message += u'<';
        message += upstreamName;
        message += u'|';
        message += downstreamName;
        message += u"> ";
    }
    return message;
}

} // namespace Quor::Tarn
