#include "core/PartNameCodec.h"

#include <charconv>
#include <limits>
#include <locale>
#include <sstream>

namespace Quor::Tarn {

namespace {

constexpr std::size_t pieceLength = 7;
constexpr std::size_t stride = pieceLength + 1;

bool isLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isOtherPartNameCharacter(char c) {
    return isLetter(c) || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

/// A half read as a text stream set to hexadecimal reads it: leading blanks, a sign and a "0x" prefix are
/// taken, a negative number wraps around, reading stops at the first character that is no hexadecimal
/// digit, and a half without any digit reads as 0. False when the number does not fit 64 bits.
bool readHalf(std::string_view piece, uint64_t& half) {
    std::istringstream stream{std::string(piece)};
    stream.imbue(std::locale::classic());
    half = 0;
    stream >> std::hex >> half;
    // A number that does not fit is read as the largest one and fails the stream; a failure to find any
    // digit leaves 0.
    return !(stream.fail() && half == std::numeric_limits<uint64_t>::max());
}

} // namespace

bool isValidPartName(std::string_view name) {
    if (name.size() > maxPartNameLength)
        return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (i % stride == 0 ? !isLetter(name[i]) : !isOtherPartNameCharacter(name[i]))
            return false;
    }
    return true;
}

std::string numberToLetterDigits(uint64_t value) {
    constexpr std::string_view letters = "ABCDEFGHIJ";
    if (value == 0)
        return std::string(20, 'A');
    std::string text;
    for (; value != 0; value /= 10)
        text.insert(text.begin(), letters[value % 10]);
    return text;
}

std::string encodePartName(const Guid& guid) {
    if (guid.first == 0 || guid.second == 0)
        return {};
    char buffer[16];
    std::string hex;
    hex.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, guid.first, 16).ptr);
    hex.push_back('_');
    hex.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, guid.second, 16).ptr);
    std::string name;
    for (std::size_t start = 0; start < hex.size(); start += pieceLength)
        name.append("A").append(hex, start, pieceLength);
    return name;
}

PartNameDecoding decodePartName(std::string_view name, Guid& guid) {
    std::string joined;
    for (std::size_t start = 0; start < name.size(); start += stride) {
        if (name[start] != 'A')
            return PartNameDecoding::notEncoded;
        joined.append(name.substr(start + 1, pieceLength));
    }
    const auto separator = joined.find('_');
    if (separator == std::string::npos)
        return PartNameDecoding::noSecondHalf;
    std::string_view second = std::string_view(joined).substr(separator + 1);
    second = second.substr(0, second.find('_'));
    Guid read;
    if (!readHalf(std::string_view(joined).substr(0, separator), read.first) ||
        !readHalf(second, read.second))
        return PartNameDecoding::halfTooLong;
    guid = read;
    return PartNameDecoding::decoded;
}

} // namespace Quor::Tarn
