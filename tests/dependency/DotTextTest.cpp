// The rewriting of the graph's DOT text and the metrics report, as free functions.

#include "dependency/DotText.h"
#include "dependency/Metrics.h"

#include <gtest/gtest.h>

#include <unicode/regex.h>

#include <memory>
#include <sstream>
#include <string>

namespace Quor::Tarn {
namespace {

/// "<???>", written so that it is no trigraph.
constexpr const char* unknown = "<??"
                                "?>";

std::string utf8(const UnicodeString& text) {
    std::string bytes;
    return text.toUTF8String(bytes);
}

class DotTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        UErrorCode status = U_ZERO_ERROR;
        matcher = std::make_unique<icu::RegexMatcher>(UnicodeString(u"part[1|2]:[a-zA-Z0-9]*"), 0, status);
        ASSERT_TRUE(U_SUCCESS(status));
    }

    /// The rewritten text; each node shows its Guid's halves in decimal as its label.
    std::string rewrite(const std::string& input, uint64_t revision = 7) {
        return utf8(rewriteDotText(UnicodeString::fromUTF8(input), *matcher, revision, [](const Guid& guid) {
            return DotNodeFields{
                UnicodeString::fromUTF8(std::to_string(guid.first) + "," + std::to_string(guid.second)), u"S",
                u"M", u"R"};
        }));
    }

    std::unique_ptr<icu::RegexMatcher> matcher;
};

TEST_F(DotTextTest, NodesAreNumberedInInputOrderAndTheRestFollowsUnchanged) {
    const std::string input = "digraph G {\n"
                              "  0 [label=\"part1:a part2:1F\"];\n"
                              "  1 [label=\"part1:0 part2:5\"];\n"
                              "  2 [label=\"part1:ffffffffffffffff part2:10\"];\n"
                              "  0 -> 1;\n"
                              "  1 -> 2;\n"
                              "}\n";
    EXPECT_EQ(rewrite(input, 12),
              "digraph G {\n"
              "graph [CurrentRevision=12]\n"
              "0[label=\"10,31\",state=\"S\",mode=\"M\",revision=\"R\"]\n"
              "1[label=\"0,5\",state=\"S\",mode=\"M\",revision=\"R\"]\n"
              "2[label=\"18446744073709551615,16\",state=\"S\",mode=\"M\",revision=\"R\"]\n"
              "  0 -> 1;\n"
              "  1 -> 2;\n"
              "}\n");
}

TEST_F(DotTextTest, TextsWithoutACompleteNodeComeBackUnchanged) {
    for (const std::string input : {"digraph G {\n}\n", "", "digraph G {\n  0 [label=\"part1:a\"];\n}\n"})
        EXPECT_EQ(rewrite(input), input);
}

TEST_F(DotTextTest, ATextCutShortAfterItsLastNodeHasNoRest) {
    EXPECT_EQ(
        rewrite("part1:1 part2:2\""),
        "digraph G {\ngraph [CurrentRevision=7]\n0[label=\"1,2\",state=\"S\",mode=\"M\",revision=\"R\"]\n");
}

TEST(DotFieldsTest, FieldsOfEachKindOfNode) {
    struct Case {
        DotNodeFields fields;
        const char* label;
        const char* state;
        const char* mode;
        const char* revision;
    };
    const Case cases[] = {
        {deletedNodeFields(), "<deleted-node>", unknown, unknown, unknown},
        {invalidNodeFields(), "<Invalid-node. Object for node in graph doesn't exist>", unknown, unknown,
         unknown},
        {objectNodeFields(u"<Part-1>", NodeState::UPTODATE, UpdateMode::IMMEDIATE, 12), "<Part-1>",
         "UPTODATE", "IMMEDIATE", "12"},
        {objectNodeFields(u"<a>", NodeState::BROKEN, UpdateMode::DEFERRED, 18446744073709551615ULL), "<a>",
         "BROKEN", "DEFERRED", "18446744073709551615"},
        {objectNodeFields(u"<a>", NodeState::STALE, static_cast<UpdateMode>(7), 0), "<a>", "STALE",
         "DEFERRED", "0"},
        {objectNodeFields(u"<a>", NodeState::QUEUED, UpdateMode::IMMEDIATE, 1), "<a>", "QUEUED", "IMMEDIATE",
         "1"},
        {objectNodeFields(u"<a>", NodeState::WAITING, UpdateMode::IMMEDIATE, 1), "<a>", "WAITING",
         "IMMEDIATE", "1"},
        {objectNodeFields(u"<a>", static_cast<NodeState>(-1), UpdateMode::IMMEDIATE, 1), "<a>", "WAITING",
         "IMMEDIATE", "1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8(c.fields.label), c.label);
        EXPECT_EQ(utf8(c.fields.state), c.state) << c.label;
        EXPECT_EQ(utf8(c.fields.mode), c.mode) << c.label;
        EXPECT_EQ(utf8(c.fields.revision), c.revision) << c.label;
    }
}

TEST(DotFieldsTest, QuotesBackslashesAndLineEndsAreEscaped) {
    const struct {
        const char* text;
        const char* quoted;
    } cases[] = {
        {"plain", "plain"},       {"say \"hi\"", "say \\\"hi\\\""},
        {"a\\b", "a\\\\b"},       {"two\nlines\r", "two\\nlines"},
        {"Träger-ß", "Träger-ß"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utf8(quotedDotText(UnicodeString::fromUTF8(c.text))), c.quoted) << c.text;
}

TEST(MetricsTest, TicksBecomeNanosecondsExactly) {
    EXPECT_EQ(ticksToNanoseconds(3, 1'000'000'000), 3);
    EXPECT_EQ(ticksToNanoseconds(25, 10), 2'500'000'000);
    EXPECT_EQ(ticksToNanoseconds(1, 3), 333'333'333);
    // Far beyond where count x 10^9 overflows.
    EXPECT_EQ(ticksToNanoseconds(9'000'000'000'000'000'000, 1'000'000'000), 9'000'000'000'000'000'000);
    EXPECT_EQ(ticksToNanoseconds(9'000'000'000'000'007, 10'000'000), 900'000'000'000'000'700);
}

TEST(MetricsTest, TheReportShowsEachTotalInWholeMillisecondsInItsOrder) {
    DependencyManagerMetrics metrics;
    metrics.countBulkCall();
    metrics.countBulkCall();
    const int64_t times[] = {1'999'999, 999'999,   2'000'000, 3'000'000, 4'000'000, 5'000'000,
                             6'000'000, 7'000'000, 8'000'000, 9'000'000, 10'000'000};
    for (std::size_t i = 0; i < std::size(times); ++i)
        metrics.add(static_cast<MetricsCounter>(i), times[i]);
    metrics.add(MetricsCounter::bulkTotal, 1);
    metrics.addTypeUpdate(u"Part::Part", 1'500'000);
    metrics.addTypeUpdate(u"Mesh::Mesh", 500'000);
    metrics.addTypeUpdate(u"Part::Part", 1'500'000);

    std::ostringstream out;
    metrics.report(out);
    EXPECT_EQ(out.str(),
              "Tarn DMMetrics: Finished bulkGenerateGUIDsSubgraphs metrics calculations...\n"
              "Total time spent in bulkGenerateGUIDsSubgraphs() for 2 calls including queued calls: 2 ms\n"
              "Time spent in generating subgraph and other graph related work: 0 ms\n"
              "Time spent in generating topological sort from graph: 2 ms\n"
              "Time spent in processing the topological sort including update() methods: 3 ms\n"
              "Total time spent in pre/update/post() and related work: 4 ms\n"
              "Time spent calculating changed upstreams: 5 ms\n"
              "Time spent in all user preUpdate() calls: 6 ms\n"
              "Time spent in all user update() calls: 7 ms\n"
              "Time spent in individual object type update methods:\n"
              "Mesh::Mesh -> 0 ms\n"
              "Part::Part -> 3 ms\n"
              "Time spent in all user potUpdate() calls: 8 ms\n"
              "Time spent in other potUpdate() related work: 9 ms\n"
              "Time spent in all user upstreamNodeInvalid() calls: 10 ms\n");
}

TEST(MetricsTest, WithoutUpdatesThereAreNoTypeLinesAndAnOffTimerAddsNothing) {
    DependencyManagerMetrics metrics;
    { const MetricsTimer timer(metrics, MetricsCounter::update, false); }
    std::ostringstream out;
    metrics.report(out);
    EXPECT_NE(out.str().find("for 0 calls including queued calls: 0 ms\n"), std::string::npos);
    EXPECT_NE(out.str().find("Time spent in all user update() calls: 0 ms\n"
                             "Time spent in individual object type update methods:\n"
                             "Time spent in all user potUpdate() calls: 0 ms\n"),
              std::string::npos);
}

} // namespace
} // namespace Quor::Tarn
