// The diagnostics settings as `TarnResources.xml` gives them, and the Guid printer of the trace lines.

#include "core/Settings.h"
#include "core/TarnCore.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>

namespace Quor::Tarn {
namespace {

TEST(DiagnosticsCodes, ApplyInListOrderAfterTheQuotesAreStripped) {
    const struct {
        const char* text;
        int64_t level;
        int64_t echo;
        int64_t code102;
        int64_t proxyTrace;
        uint64_t bits;
    } cases[] = {
        {"2,101", 2, 1, 0, 0, 0},
        {"\"2,101\"", 2, 1, 0, 0, 0},
        {"'2,101'", 2, 1, 0, 0, 0},
        {"\"'2,101'\"", 2, 1, 0, 0, 0},
        {" 2 , 101 ", 2, 1, 0, 0, 0},
        {"3,-4", -4, 0, 0, 0, 0},   // the last level wins, negative ones too
        {"5,x,99", 99, 0, 0, 0, 0}, // an item that is no number is skipped
        {"7", 7, 0, 0, 0, 0},       // one character is not stripped
        {"\"", 0, 0, 0, 0, 0},      // nor is a lone quote
        {"103,102", 0, 0, 1, 1, 0},
        {"100", 0, 0, 0, 0, uint64_t{1} << 63},
        {"104,165,166,167", 0, 0, 0, 0, 0b1111},
        {"229", 0, 0, 0, 0, 1}, // 229 - 101 is 128: bit 0 again
        {"", 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        Settings settings;
        applyDiagnosticsCodes(settings, c.text);
        EXPECT_EQ(settings.coreDiagnosticsLevel, c.level) << c.text;
        EXPECT_EQ(settings.echoConfiguration, c.echo) << c.text;
        EXPECT_EQ(settings.diagnosticsCode102, c.code102) << c.text;
        EXPECT_EQ(settings.proxyCacheTrace, c.proxyTrace) << c.text;
        EXPECT_EQ(settings.diagnosticsBits, c.bits) << c.text;
    }
}

TEST(DiagnosticsCodes, AreAddedToWhatWasSetBefore) {
    Settings settings;
    applyDiagnosticsCodes(settings, "4,104");
    applyDiagnosticsCodes(settings, "105");
    EXPECT_EQ(settings.coreDiagnosticsLevel, 4);
    EXPECT_EQ(settings.diagnosticsBits, 0b11000u);
}

TEST(DiagnosticsCodes, NameTheirBitModulo64) {
    const std::pair<int64_t, uint64_t> cases[] = {
        {100, uint64_t{1} << 63},
        {101, 1},
        {103, 4},
        {164, uint64_t{1} << 63},
        {165, 1},
        {0, uint64_t{1} << 27},
        // The ends of the range, which a subtraction in signed arithmetic would overflow.
        {std::numeric_limits<int64_t>::min(), uint64_t{1} << 27},
        {std::numeric_limits<int64_t>::max(), uint64_t{1} << 26},
    };
    for (const auto& [code, bit] : cases)
        EXPECT_EQ(diagnosticsBit(code), bit) << code;
}

TEST(DependencyManagerWord, HoldsTheMetricsAboveTheDiagnostics) {
    EXPECT_EQ(dependencyManagerWord(1, 2), (int64_t{1} << 32) + 2);
    EXPECT_EQ(dependencyManagerWord(0, 2), 2);
    EXPECT_EQ(dependencyManagerWord(-1, 0), -(int64_t{1} << 32));
    EXPECT_EQ(dependencyManagerWord(0, -1), -1);
}

TEST(SettingsStartValues, AreThoseOfACoreNotYetConfigured) {
    const Settings settings;
    EXPECT_TRUE(settings.nameManagement && settings.useICM && settings.useOrphaningRules &&
                settings.addUndoSupportForObjectCreation);
    EXPECT_FALSE(settings.proxyCacheEnabled || settings.useExternalBlobsForRawResult ||
                 settings.useExternalBlobsForSupporting || settings.useGUIDReferences);
    const DependencyCheckOptions options = settings.dependencyCheckOptions();
    EXPECT_FALSE(options.checkUpdateMethodDependencies);
    EXPECT_EQ(options.checkCircularDependenciesMode, 0u);
}

TEST(WriteGuid, WritesBothHalvesInHexadecimalAndLeavesTheStreamDecimal) {
    const std::pair<Guid, const char*> cases[] = {
        {{255, 16}, "[ff,10]"},
        {{0, 0}, "[0,0]"},
        {{UINT64_MAX, 1}, "[ffffffffffffffff,1]"},
    };
    for (const auto& [guid, text] : cases) {
        std::ostringstream out;
        out << std::hex;
        writeGuid(out, guid) << ' ' << 255;
        EXPECT_EQ(out.str(), std::string(text) + " 255");
    }
}

TEST(WriteGuid, StaysLowercaseWithoutPrefixWhateverTheStreamsFlags) {
    std::ostringstream out;
    out << std::uppercase << std::showbase << std::oct;
    writeGuid(out, Guid{255, 16});
    EXPECT_EQ(out.str(), "[ff,10]");
}

} // namespace
} // namespace Quor::Tarn
