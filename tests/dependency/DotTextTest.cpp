// The rewriting of the graph's DOT text and the fields of its nodes, as free functions.

#include "dependency/DotText.h"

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

} // namespace
} // namespace Quor::Tarn
