// Numbers read from configuration texts.

#include <Quor/Exception.h>
#include <Quor/StringUtility.h>

#include <gtest/gtest.h>

namespace Quor {
namespace {

TEST(SplitToInt32, ReadsEachItemAndSkipsWhatIsNoNumber) {
    // A maxItems of -1 sets no limit and 0 gives no items. An item is taken whole or not at all:
    // 2y is skipped rather than read as 2, and 2147483648, one above the largest int32, is skipped
    // rather than clamped. An empty separator leaves the text as one item.
    const struct {
        const char* text;
        const char* separator;
        int32_t maxItems;
        std::vector<int32_t> values;
    } cases[] = {
        {"1,2,3", ",", -1, {1, 2, 3}},
        {" 1 ,\t-2, +3 ", ",", -1, {1, -2, 3}},
        {"1,,x,2y,4", ",", -1, {1, 4}},
        {"2147483647,2147483648,-2147483648", ",", -1, {2147483647, -2147483648}},
        {"1;;2;;3", ";;", -1, {1, 2, 3}},
        {"1,2,3", ",", 2, {1, 2}},
        {"1,2,3", ",", 0, {}},
        {"", ",", -1, {}},
        {"12", "", -1, {12}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StringUtilityInstance_24_8().splitToInt32(c.text, c.separator, c.maxItems, false), c.values)
            << '"' << c.text << '"';
}

TEST(SplitToInt32, StrictThrowsForAnItemThatIsNoNumber) {
    EXPECT_EQ(StringUtilityInstance_24_8().splitToInt32("1,2", ",", -1, true), (std::vector<int32_t>{1, 2}));
    // The same kind of item that is skipped above ends the whole call here, so the 1 before it is
    // not returned either.
    EXPECT_THROW(StringUtilityInstance_24_8().splitToInt32("1,x", ",", -1, true), QuorSystemException_24);
}

TEST(StringToInt64, GivesTheNumberOrZero) {
    // Blanks around the number and a leading plus are accepted. 9223372036854775808 is one above
    // INT64_MAX and gives 0, not the nearest limit.
    const std::pair<const char*, int64_t> cases[] = {
        {"42", 42},
        {" -7 ", -7},
        {"+5", 5},
        {"9223372036854775807", INT64_MAX},
        {"9223372036854775808", 0},
        {"", 0},
        {"x", 0},
        {"4x", 0},
        {"1 2", 0},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(StringUtilityInstance_24_8().stringToInt64(text), value) << '"' << text << '"';
}

} // namespace
} // namespace Quor
