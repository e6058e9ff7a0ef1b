// The part-name codec and the path tokens, as free functions.

#include "core/PartNameCodec.h"
#include "core/PathTokens.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quor::Tarn {
namespace {

// These tests pin how a Guid becomes a part name and is read back, how a number becomes letters,
// which names count as valid, and how a path falls into tokens. The functions under test are free
// functions, so no test needs a fixture or leaves state for the next. Encoding and decoding meet
// in the first test, where each name that was written is decoded again and must give the same
// Guid. The second test feeds the decoder texts that the encoder need not have written.
TEST(PartNameCodec, AGuidIsWrittenInPiecesOfSevenAfterAnA) {
    struct Case {
        Guid guid;
        const char* name;
    };
    // The pieces of seven run across the underscore. In the first case the text 1234abcd5678_9a is
    // cut into 1234abc, d5678_9 and a, each with an A before it, which gives A1234abcAd5678_9Aa.
    const Case cases[] = {
        {{0x1234abcd5678u, 0x9au}, "A1234abcAd5678_9Aa"},
        {{1, 2}, "A1_2"},
        {{0xffffffffffffffffu, 0xffffffffffffffffu}, "AfffffffAfffffffAff_ffffAfffffffAfffff"},
        {{0, 5}, ""},
        {{5, 0}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(encodePartName(c.guid), c.name);
        // A Guid with a zero half encodes to an empty name, so there is nothing to read back.
        if (*c.name == '\0')
            continue;
        Guid read;
        ASSERT_EQ(decodePartName(c.name, read), PartNameDecoding::decoded);
        EXPECT_EQ(read, c.guid);
    }
}

TEST(PartNameCodec, DecodingReadsWhatTheNameHolds) {
    struct Case {
        const char* name;
        PartNameDecoding decoding;
        Guid guid;
    };
    // A separator is known by its place, not its letter: in A1234ABCAD5678_9AA the A before D5678
    // is dropped while the one in ABC is a digit. A half ends at the first character that is no
    // digit, so 12xy gives 0x12. The signed case joins to a 1 with sixteen zeros, one digit more
    // than 64 bits hold.
    const Case cases[] = {
        {"A1234ABCAD5678_9AA", PartNameDecoding::decoded, {0x1234abcd5678u, 0x9au}},
        {"A12xy_3z", PartNameDecoding::decoded, {0x12, 0x3}},
        {"A_", PartNameDecoding::decoded, {0, 0}},
        {"Aab_cd_e", PartNameDecoding::decoded, {0xab, 0xcd}},
        // A half is read as a hexadecimal stream reads it: with a "0x" prefix, a sign, leading blanks.
        {"A0x1f_1", PartNameDecoding::decoded, {0x1f, 0x1}},
        {"A-1_1", PartNameDecoding::decoded, {0xffffffffffffffffu, 0x1}},
        {"A+2_-0x2", PartNameDecoding::decoded, {0x2, 0xfffffffffffffffeu}},
        {"A 7_0x", PartNameDecoding::decoded, {0x7, 0x0}},
        {"A-100000A0000000A0000_1", PartNameDecoding::halfTooLong, {}},
        {"a1_2", PartNameDecoding::notEncoded, {}},
        {"A1234567B1_2", PartNameDecoding::notEncoded, {}},
        {"", PartNameDecoding::noSecondHalf, {}},
        {"A12345", PartNameDecoding::noSecondHalf, {}},
        {"A1234567A1234567A1234567A_1", PartNameDecoding::halfTooLong, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, so a failed decoding is also checked to leave a default Guid.
        Guid read;
        EXPECT_EQ(decodePartName(c.name, read), c.decoding);
        EXPECT_EQ(read, c.guid);
    }
}

TEST(PartNameCodec, NumbersBecomeLettersAToJ) {
    // Each decimal digit maps on its own: 1 to B, 0 to A, 2 to C and 9 to J.
    EXPECT_EQ(numberToLetterDigits(1029), "BACJ");
    EXPECT_EQ(numberToLetterDigits(18446744073709551615u), "BIEEGHEEAHDHAJFFBGBF");
    // Zero is not a single A but twenty, as many letters as the largest 64-bit number above has
    // digits.
    EXPECT_EQ(numberToLetterDigits(0), std::string(20, 'A'));
}

TEST(PartNameCodec, ValidityFollowsThePositions) {
    struct Case {
        std::string name;
        bool valid;
    };
    // The cases probe the places: a digit or hyphen is refused first but accepted later, an
    // underscore is accepted third but refused ninth, and 40 characters pass where 41 fail.
    const Case cases[] = {
        {"", true},
        {"a", true},
        {"Z-_9", true},
        {"1", false},
        {"-a", false},
        {"abcdefghi", true},
        {"abcdefgh_", false},
        {std::string(40, 'a'), true},
        {std::string(41, 'a'), false},
        {"a b", false},
        {"a.b", false},
        {"\xC3\xA4", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isValidPartName(c.name), c.valid);
    }
}

TEST(PathTokens, APathSplitsIntoTokensAndATokenIntoPrefixAndName) {
    EXPECT_TRUE(hasPathRoot("//m:a"));
    EXPECT_FALSE(hasPathRoot("/m:a"));
    EXPECT_EQ(splitPath("//m:Wing//i:Root Assembly/"),
              (std::vector<std::string>{"m:Wing", "i:Root Assembly"}));
    EXPECT_TRUE(splitPath("//").empty());

    struct Case {
        const char* token;
        const char* prefix;
        const char* name;
    };
    const Case cases[] = {
        {"m:Wing", "m", "Wing"}, {"p:a:b", "p", "a:b"}, {"Wing", "", "Wing"},
        {":x", "", "x"},         {"i:", "i", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.token);
        // Filled beforehand, so that a token without a colon must clear the prefix and not merely
        // leave it alone.
        std::string prefix = "old";
        std::string token = c.token;
        // The token goes in whole and comes out as the name. The cut is at the first colon, so
        // p:a:b gives p and a:b.
        splitPathToken(prefix, token);
        EXPECT_EQ(prefix, c.prefix);
        EXPECT_EQ(token, c.name);
    }
}

} // namespace
} // namespace Quor::Tarn
