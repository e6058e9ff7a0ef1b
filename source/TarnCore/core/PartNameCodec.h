#pragma once

// Part names: at most 40 characters of letters, digits, "-" and "_", with a letter at every position whose
// index is a multiple of 8. An object's part name encodes its Guid: the two halves in lowercase hexadecimal
// joined by "_", cut into pieces of 7 characters, each piece after the letter "A". Free functions on 8-bit
// text; they need no service.

#include <Quor/Guid.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace Quor::Tarn {

/// The longest valid part name.
inline constexpr std::size_t maxPartNameLength = 40;

/// Whether `name` is a valid part name as it stands: at most 40 characters, a letter at positions 0, 8, 16,
/// ..., a letter, digit, "-" or "_" everywhere else. The empty name is valid.
bool isValidPartName(std::string_view name);

/// The decimal digits of `value`, most significant first, each written as the letter at its index in
/// "ABCDEFGHIJ"; 0 gives twenty letters "A".
std::string numberToLetterDigits(uint64_t value);

/// The part name that encodes `guid`; empty when either half is 0.
std::string encodePartName(const Guid& guid);

/// What decoding a part name found.
enum class PartNameDecoding {
    /// `guid` holds the halves the name encodes.
    decoded,
    /// A position 0, 8, 16, ... holds something other than "A": the name encodes no Guid.
    notEncoded,
    /// The encoded text holds no "_", so the second half is missing.
    noSecondHalf,
    /// A half has more hexadecimal digits than 64 bits hold.
    halfTooLong,
};

/// Reads the Guid a part name encodes. Each half is read as a text stream set to hexadecimal reads it:
/// digits of either case, after an optional sign and "0x" prefix (a negative number wraps around); reading
/// stops at the first character that is no hexadecimal digit, and a half without any digit reads as 0.
PartNameDecoding decodePartName(std::string_view name, Guid& guid);

} // namespace Quor::Tarn
