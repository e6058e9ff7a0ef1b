#include "dependency/DotText.h"

#include "dependency/Diagnostics.h"

#include <unicode/regex.h>

#include <limits>
#include <vector>

namespace Quor::Tarn {

namespace {

/// The characters of a node token before its hexadecimal number ("part1:").
constexpr int32_t tokenPrefixLength = 6;
/// The characters between the last node token and the rest of the text (the token's closing `"];` and
/// the line end).
constexpr int32_t nodePartTail = 4;

int hexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

/// The leading hexadecimal digits of the text, 0 without any; a number beyond 64 bits gives the largest.
uint64_t readHex(const UnicodeString& text) {
    uint64_t value = 0;
    for (int32_t i = 0; i < text.length(); ++i) {
        const int digit = hexDigit(text.charAt(i));
        if (digit < 0)
            break;
        if (value > (std::numeric_limits<uint64_t>::max() >> 4))
            return std::numeric_limits<uint64_t>::max();
        value = (value << 4) | static_cast<uint64_t>(digit);
    }
    return value;
}

/// The number of the matched token, after its prefix.
uint64_t tokenValue(icu::RegexMatcher& matcher) {
    UErrorCode status = U_ZERO_ERROR;
    const UnicodeString token = matcher.group(status);
    if (U_FAILURE(status) || token.length() < tokenPrefixLength)
        return 0;
    return readHex(UnicodeString(token, tokenPrefixLength));
}

int32_t matchEnd(icu::RegexMatcher& matcher) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t end = matcher.end(status);
    return U_FAILURE(status) ? 0 : end;
}

UnicodeString word(const char* text) {
    return {text, -1, US_INV};
}

/// "<???>", written so that it is no trigraph.
constexpr char16_t unknownField[] = u"<??"
                                    u"?>";

DotNodeFields unknownFields(const UnicodeString& label) {
    return {label, unknownField, unknownField, unknownField};
}

} // namespace

DotNodeFields deletedNodeFields() {
    return unknownFields(u"<deleted-node>");
}

DotNodeFields invalidNodeFields() {
    return unknownFields(u"<Invalid-node. Object for node in graph doesn't exist>");
}

DotNodeFields objectNodeFields(const UnicodeString& displayName, NodeState state, UpdateMode mode,
                               uint64_t revision) {
    return {displayName, word(stateToString(state)), word(modeToString(mode)),
            UnicodeString::fromUTF8(std::to_string(revision))};
}

UnicodeString quotedDotText(const UnicodeString& text) {
    UnicodeString quoted;
    for (int32_t i = 0; i < text.length(); ++i) {
        const char16_t c = text.charAt(i);
        if (c == u'"' || c == u'\\')
            quoted.append(u'\\').append(c);
        else if (c == u'\n')
            quoted.append(u"\\n");
        else if (c == u'\r')
            continue;
        else
            quoted.append(c);
    }
    return quoted;
}

UnicodeString rewriteDotText(const UnicodeString& input, icu::RegexMatcher& matcher, uint64_t currentRevision,
                             absl::FunctionRef<DotNodeFields(const Guid&)> fieldsOf) {
    matcher.reset(input);
    std::vector<DotNodeFields> nodes;
    int32_t lastEnd = -1;
    while (matcher.find()) {
        const uint64_t first = tokenValue(matcher);
        if (!matcher.find())
            break;
        const uint64_t second = tokenValue(matcher);
        lastEnd = matchEnd(matcher);
        nodes.push_back(fieldsOf(Guid{first, second}));
    }
    if (nodes.empty())
        return input;

    UnicodeString output(u"digraph G {\n");
    output.append(u"graph [CurrentRevision=")
        .append(UnicodeString::fromUTF8(std::to_string(currentRevision)))
        .append(u"]\n");
    for (std::size_t position = 0; position < nodes.size(); ++position) {
        const DotNodeFields& fields = nodes[position];
        output.append(UnicodeString::fromUTF8(std::to_string(static_cast<int64_t>(position))))
            .append(u"[label=\"")
            .append(quotedDotText(fields.label))
            .append(u"\",state=\"")
            .append(quotedDotText(fields.state))
            .append(u"\",mode=\"")
            .append(quotedDotText(fields.mode))
            .append(u"\",revision=\"")
            .append(quotedDotText(fields.revision))
            .append(u"\"]\n");
    }
    // A text cut short after its last token has no rest.
    const int32_t rest = lastEnd + nodePartTail;
    if (rest < input.length())
        output.append(input, rest, input.length() - rest);
    return output;
}

} // namespace Quor::Tarn
