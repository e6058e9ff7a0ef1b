// The back-links file reader, compiled in: it needs no service. Its documents are parsed by the host's DOM
// parser, as the dependency manager's are.

#include "dependency/BacklinksFile.h"
#include "support/TempDirectory.h"

#include "TarnCore/TarnExceptions.h"

#include <services/XmlDom.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace Quor::Tarn {
namespace {

// Handed out only by the lambda that read() passes to the reader, so a refusal carrying 77 shows
// that its module id was obtained through that callback.
constexpr uint32_t testModuleId = 77;

/// The map as `"type":["backlink",...],...` in key order, in UTF-8.
std::string describe(const BacklinkTypeMap& types) {
    std::string text;
    for (const auto& [type, backlinks] : types) {
        // A non-empty text means an entry came before this one. That holds even for a type with an
        // empty name, since its entry still adds "":[] to the text.
        if (!text.empty())
            text += ',';
        text += '"' + stringFromUString(type) + "\":[";
        // The first element brings no comma, so C and B give ["C","B"], while an empty list leaves
        // the brackets empty.
        for (size_t i = 0; i < backlinks.size(); ++i)
            text += (i == 0 ? "\"" : ",\"") + stringFromUString(backlinks[i]) + '"';
        text += ']';
    }
    return text;
}

// GoogleTest builds a new fixture for each test, but the map and the request counter live on
// across the read() calls within one test. A test that loops over rows therefore has to reset
// whatever must not carry over.
class BacklinksFileTest : public ::testing::Test {
protected:
    void SetUp() override { parser = Host::createDomParser().cast<Plix::QuorIDOMParser>(); }
    /// Writes `content` as the back-links file, parses it and reads it into `types`.
    QuorResult_24_8 read(const std::string& content, int64_t level = 0) {
        const auto path = directory / "DMBacklinksToBulkGenerate.xml";
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the parser opens it. Opening it again truncates it, so each call
        // replaces the previous document.
        std::ofstream(path, std::ios::binary) << content;
        QuorSmartPointer<Plix::QuorIDOMDocument> document;
        const auto parsed = parser->parse(path.string(), true, true, false, document);
        EXPECT_TRUE(parsed.isOK()) << parsed.toString();
        // EXPECT_TRUE records the failure but does not stop the function; this return keeps a
        // failed parse from reaching the reader.
        if (parsed.failed())
            return parsed;
        return readBacklinkTypes(
            document, level,
            [this] {
                // Counting the requests lets the tests tell that a successful read needs no module
                // id and that a refusal asks for it once.
                ++moduleIdRequests;
                return testModuleId;
            },
            types);
    }

    // Must stay declared before the directory member, which is initialised from it: members are
    // initialised in declaration order.
    Testing::TempDirectory scratch;
    const std::filesystem::path directory = scratch.path();
    QuorSmartPointer<Plix::QuorIDOMParser> parser;
    BacklinkTypeMap types;
    int moduleIdRequests = 0;
};

struct ReadCase {
    const char* behaviour;
    const char* xml;
    const char* expected;
};

// The expected texts follow the order of the map, not of the file: "A" comes before "a" because
// its code unit is 0x41 against 0x61.
constexpr ReadCase readCases[] = {
    {"an Object without Backlink admits every back link", R"(<Tarn><Object type="A"/></Tarn>)", R"("A":[])"},
    {"Backlink types are kept in file order",
     R"(<Tarn><Object type="A"><Backlink type="C"/><Backlink type="B"/></Object></Tarn>)",
     R"("A":["C","B"])"},
    {"the first Object of a type counts",
     R"(<Tarn><Object type="A"><Backlink type="B"/></Object><Object type="A"/>)"
     R"(<Object type="A"><Backlink type="C"/></Object></Tarn>)",
     R"("A":["B"])"},
    {"other nodes and deeper elements are skipped",
     R"(<?xml version="1.0"?><!-- c --><Tarn>text<!-- c --><Other type="X"/><Backlink type="Y"/>)"
     R"(<Object type="A">t<Other type="Z"/><Backlink type="B"><Backlink type="D"/></Backlink>)"
     R"(<Object type="E"/><![CDATA[x]]></Object></Tarn>)",
     R"("A":["B"])"},
    {"a missing type reads as an empty name", R"(<Tarn><Object><Backlink/></Object></Tarn>)", R"("":[""])"},
    {"element names and types are case-sensitive",
     R"(<Tarn><object type="X"/><Object type="a"/><Object type="A"><backlink type="B"/></Object></Tarn>)",
     R"("A":[],"a":[])"},
    {"types are ordered by code unit and read as UTF-8",
     R"(<Tarn><Object type="Part::Part"><Backlink type="Assemblies::Instance"/></Object>)"
     R"(<Object type="Träger"/><Object type="Materials::Material"/></Tarn>)",
     R"("Materials::Material":[],"Part::Part":["Assemblies::Instance"],"Träger":[])"},
    {"a root without Object children gives no entry", R"(<Tarn/>)", ""},
};

TEST_F(BacklinksFileTest, ReadsEachObjectTypeWithItsBacklinkTypes) {
    for (const auto& [behaviour, xml, expected] : readCases) {
        SCOPED_TRACE(behaviour);
        // Entries already in the map win over the file, so an "A" left by one row would hide the
        // "A" of the next.
        types.clear();
        const auto result = read(xml);
        EXPECT_TRUE(result.isOK()) << result.toString();
        EXPECT_EQ(describe(types), expected);
    }
    // The counter is not reset between rows, so zero here covers the whole table.
    EXPECT_EQ(moduleIdRequests, 0);
}

TEST_F(BacklinksFileTest, KeepsTheEntriesTheMapHoldsAlready) {
    // The file lists A without back links, which would read as an empty list; X surviving shows
    // that the held entry is neither replaced nor merged, while B is still added.
    types[UnicodeString(u"A")] = {UnicodeString(u"X")};
    ASSERT_TRUE(read(R"(<Tarn><Object type="A"/><Object type="B"/></Tarn>)").isOK());
    EXPECT_EQ(describe(types), R"("A":["X"],"B":[])");
}

struct RefusedCase {
    const char* behaviour;
    const char* xml;
    int32_t code;
};

// The rows separate two refusals: no root element at all gives ResourceFileInvalid, a root not
// named exactly Tarn gives ResourceFileParseError.
constexpr RefusedCase refusedCases[] = {
    {"an empty file has no root element", "", ResourceFileInvalid},
    {"a prolog and comments hold no root element", "<?xml version=\"1.0\"?>\n<!-- nothing -->\n",
     ResourceFileInvalid},
    {"a root of another name", R"(<Other><Object type="A"/></Other>)", ResourceFileParseError},
    {"the root name is case-sensitive", R"(<tarn><Object type="A"/></tarn>)", ResourceFileParseError},
    {"an Object as root", R"(<Object type="A"/>)", ResourceFileParseError},
};

TEST_F(BacklinksFileTest, RefusesADocumentWithoutTheTarnRootNamingTheFile) {
    for (const auto& [behaviour, xml, code] : refusedCases) {
        SCOPED_TRACE(behaviour);
        types.clear();
        // An entry put in beforehand shows that a refusal leaves the map as it was, neither
        // emptied nor extended.
        types[UnicodeString(u"Kept")] = {};
        moduleIdRequests = 0;
        const auto result = read(xml);
        EXPECT_EQ(result.getCode(), code);
        EXPECT_EQ(result.getModuleId(), testModuleId);
        EXPECT_EQ(result.getMessageId(), static_cast<uint32_t>(code));
        // The parameter is the bare file name, although the parser was given the full path in the
        // temporary directory.
        EXPECT_EQ(result.getParams(),
                  std::vector<UnicodeString>{UnicodeString(u"DMBacklinksToBulkGenerate.xml")});
        EXPECT_EQ(moduleIdRequests, 1);
        EXPECT_EQ(describe(types), R"("Kept":[])");
    }
}

TEST_F(BacklinksFileTest, TracesEachTypeAsItIsReadFromLevelTwo) {
    constexpr const char* xml = R"(<Tarn><Object type="A"><Backlink type="B"/><Backlink type="C"/></Object>)"
                                R"(<Object type="A"/><Object type="D"/></Tarn>)";
    struct LevelCase {
        int64_t level;
        const char* lines;
    };
    // Level 2 is the threshold, and 7 adds nothing more. The second A is traced although the map
    // ignores it, so the lines follow the elements read, not the entries stored. Back-link types
    // are indented two spaces deeper than their Object.
    constexpr LevelCase levelCases[] = {
        {0, ""},
        {1, ""},
        {2, "Tarn DepMan:   A\nTarn DepMan:     B\nTarn DepMan:     C\nTarn DepMan:   A\nTarn DepMan:   D\n"},
        {7, "Tarn DepMan:   A\nTarn DepMan:     B\nTarn DepMan:     C\nTarn DepMan:   A\nTarn DepMan:   D\n"},
    };
    for (const auto& [level, lines] : levelCases) {
        SCOPED_TRACE(level);
        types.clear();
        ::testing::internal::CaptureStdout();
        const auto result = read(xml, level);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), lines);
        EXPECT_TRUE(result.isOK());
    }
}

} // namespace
} // namespace Quor::Tarn
