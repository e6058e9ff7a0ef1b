// The dependency manager's diagnostics word, compiled in.

#include "dependency/Diagnostics.h"

#include <gtest/gtest.h>

namespace Quor::Tarn {
namespace {

// Checks how one 64-bit word splits into an unsigned 16-bit level and a signed 32-bit metrics
// value.
TEST(DiagnosticsFlags, LevelIsTheLowSixteenBitsAndMetricsTheUpperHalf) {
    struct FlagsCase {
        int64_t flags;
        DiagnosticsFlags expected;
    };
    // Bits 16 to 31 belong to neither field: 0x7FFF0002 gives level 2 and metrics 0. An upper half
    // of all ones reads as -1.
    constexpr FlagsCase cases[] = {
        {0, {0, 0}},           {(int64_t{5} << 32) | 2, {2, 5}},
        {0x7FFF0002, {2, 0}},  {static_cast<int64_t>(0xFFFFFFFF00000003ULL), {3, -1}},
        {0xFFFF, {0xFFFF, 0}}, {-1, {0xFFFF, -1}},
    };
    for (const auto& [flags, expected] : cases) {
        SCOPED_TRACE(flags);
        EXPECT_EQ(decodeDiagnosticsFlags(flags), expected);
    }
}

} // namespace
} // namespace Quor::Tarn
