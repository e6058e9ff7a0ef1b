// The message of the graph's cycle error: the objects of each pair named in place of their Guids, and a
// text whose pairs cannot be read given as it stands.

#include "dependency/GraphErrors.h"

#include <gtest/gtest.h>

#include <string>

namespace Quor::Tarn {
namespace {

/// Names a Guid "o" + its halves, so that a test sees which halves were read.
UnicodeString nameOf(const Guid& guid) {
    return uStringFromString("o" + std::to_string(guid.first) + "." + std::to_string(guid.second));
}

TEST(GraphErrorMessageTest, NamesEveryPairOrGivesAMalformedTextAsItStands) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"Cycle: <1,2|3,4> <3,4|1,2>", "Cycle: <o1.2|o3.4> <o3.4|o1.2> "},
        {"Cycle: <18446744073709551615,0|0,5> trailing words", "Cycle: <o18446744073709551615.0|o0.5> "},
        {"No pairs at all", "No pairs at all"},
        {"<7,8|9,10>", "<o7.8|o9.10> "},
        // Malformed: each is thrown as it stands.
        {"Cycle: <1,2 3,4>", "Cycle: <1,2 3,4>"},
        {"Cycle: <1,2|3,4", "Cycle: <1,2|3,4"},
        {"Cycle: <1,2|3,4> <x,2|3,4>", "Cycle: <1,2|3,4> <x,2|3,4>"},
        {"Cycle: <1,|3,4>", "Cycle: <1,|3,4>"},
        {"Cycle: <18446744073709551616,2|3,4>", "Cycle: <18446744073709551616,2|3,4>"},
        {"Cycle: <1,2|3,4 >", "Cycle: <1,2|3,4 >"},
    };
    for (const auto& row : cases)
        EXPECT_EQ(stringFromUString(graphErrorMessage(row.text, nameOf)), row.message) << row.text;
}

} // namespace
} // namespace Quor::Tarn
