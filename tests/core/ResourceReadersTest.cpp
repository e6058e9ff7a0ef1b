// The readers of the core's resource files, on documents parsed by the host's XML parser, and the lookup
// tables built from what they read.

#include "core/ResourceReaders.h"
#include "core/LocalizationTables.h"
#include "support/TempDirectory.h"
#include "support/Thrown.h"

#include <services/Faults.h>
#include <services/Results.h>
#include <services/XmlDom.h>

#include <Quor/Exception.h>
#include <Quor/Services/XmlDom.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Quor::Tarn {
namespace {

using Plix::QuorIDOMDocument;
using Plix::QuorIDOMElement;
using Plix::QuorIDOMParser;
using Testing::userErrorOf;

// Each resource file is written to disk, parsed into a document tree and handed to a reader, which
// fills a table or reports a failure. Type-list readers report by exception, while the orphaning
// and schema readers return a result that carries this module number. The derivations read from a
// schema then feed two further steps, the derived-types table and the inheritance of orphaning
// rules, which are tested on hand-made input. The last tests cover the choice of localization
// files and the tables looked up by module id. The number itself is arbitrary and only has to come
// back in the results.
constexpr uint32_t moduleId = 77;

/// Parses `xml` as the host's parser reads a file.
class ReaderTest : public ::testing::Test {
protected:
    // A parser of its own for each test, since GoogleTest builds a new fixture for every one.
    void SetUp() override { parser = Host::createDomParser().cast<QuorIDOMParser>(); }
    QuorSmartPointer<QuorIDOMDocument> parse(const std::string& xml) {
        // Numbered names keep the documents of one test apart, as a test may hold several at once.
        const auto path = directory / ("file" + std::to_string(files++) + ".xml");
        // The temporary stream is closed at the end of this statement, so the text is completely
        // on disk when the parser opens the file.
        std::ofstream(path) << xml;
        QuorSmartPointer<QuorIDOMDocument> document;
        const auto result = parser->parse(path.string(), true, true, false, document);
        // A parse that fails is recorded without ending the test. Inputs without a document
        // element must pass here too, because it is the reader that has to refuse them.
        EXPECT_TRUE(result.isOK()) << result.toString();
        return document;
    }

    Testing::TempDirectory scratch;
    // Initialised from `scratch`, so it has to stay declared after it.
    const std::filesystem::path directory = scratch.path();
    QuorSmartPointer<QuorIDOMParser> parser;
    int files = 0;
};

// Converted to plain strings so that a failed comparison prints readable text.
std::vector<std::string> texts(const QuorSequence<UnicodeString>& sequence) {
    std::vector<std::string> out;
    for (const auto& text : sequence)
        out.push_back(stringFromUString(text));
    return out;
}

// Type-list files

struct TypeListCase {
    const char* name;
    const char* fileName;
    const char* xml;
    std::vector<std::string> names; ///< expected when `error` is empty
    // Empty for a case that must succeed, otherwise the full message of the expected exception.
    const char* error;
};

class TypeListTest : public ReaderTest, public ::testing::WithParamInterface<TypeListCase> {};

TEST_P(TypeListTest, ReadsTheNamesOrFailsWithTheFileName) {
    const auto& c = GetParam();
    const auto document = parse(c.xml);
    QuorSequence<UnicodeString> names;
    // Already in the list before the read, to show that names are appended and earlier ones are
    // left in place.
    names.push_back(u"kept");
    // Both steps run under one guard, and the text that comes back is either the message of the
    // exception or "no exception".
    const auto error = userErrorOf([&] {
        QuorSequence<QuorSmartPointer<QuorIDOMElement>> elements;
        parseObjTypeList(uStringFromString(c.fileName), document, elements);
        appendObjTypeNames(elements, names);
    });
    if (*c.error) {
        EXPECT_EQ(error, c.error);
        return;
    }
    ASSERT_EQ(error, "no exception");
    auto expected = c.names;
    expected.insert(expected.begin(), "kept");
    EXPECT_EQ(texts(names), expected);
}

// The element searched for is named after the file, up to its first ".xml": My.xml.xml leads to
// <My>, and Types, which has no extension, leads to an empty name and the <> in the message. Only
// direct children of the first such list count, so Deep and Second are left out, while an entry
// without a Name gives an empty string. GoogleTest uses the case names as test names, so they must
// be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Files, TypeListTest,
    ::testing::Values(
        TypeListCase{"OnlyDirectObjTypesOfTheFirstList",
                     "DMTimeStampTypes.xml",
                     R"(<Tarn><!-- c --><DMTimeStampTypes><ObjType Name="A"/>text<Other Name="X"/>
                        <Nest><ObjType Name="Deep"/></Nest><ObjType Name="B"/><ObjType/></DMTimeStampTypes>
                        <DMTimeStampTypes><ObjType Name="Second"/></DMTimeStampTypes></Tarn>)",
                     {"A", "B", ""},
                     ""},
        TypeListCase{
            "EmptyList", "UndoRedoUnsupportedTypes.xml", "<Tarn><UndoRedoUnsupportedTypes/></Tarn>", {}, ""},
        TypeListCase{"NoDocumentElement",
                     "UndoRedoUnsupportedTypes.xml",
                     "<?xml version=\"1.0\"?><!-- none -->",
                     {},
                     "UndoRedoUnsupportedTypes.xml Parse Error! No nodes found!"},
        TypeListCase{"WrongRoot",
                     "UndoRedoUnsupportedTypes.xml",
                     "<tarn><UndoRedoUnsupportedTypes/></tarn>",
                     {},
                     "UndoRedoUnsupportedTypes.xmlParse Error! <Tarn> header node not found!"},
        TypeListCase{"ListNested",
                     "DMTimeStampTypes.xml",
                     "<Tarn><X><DMTimeStampTypes><ObjType Name=\"A\"/></DMTimeStampTypes></X></Tarn>",
                     {},
                     "DMTimeStampTypes.xml Parse Error! <DMTimeStampTypes> node not found!"},
        TypeListCase{"NameWithoutExtension",
                     "Types",
                     "<Tarn><Types/></Tarn>",
                     {},
                     "Types Parse Error! <> node not found!"},
        TypeListCase{"StemEndsAtFirstExtension",
                     "My.xml.xml",
                     "<Tarn><My><ObjType Name=\"M\"/></My></Tarn>",
                     {"M"},
                     ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Anything but the exact text true, in lower case, means Unsupported, as does an empty or absent
// attribute.
TEST_F(ReaderTest, UndoSupportIsCreateOnlyOnlyForExactlyTrue) {
    const auto document = parse(R"(<Tarn><UndoRedoUnsupportedTypes>
        <ObjType Name="Exact" CreateOnly="true"/>
        <ObjType Name="Capital" CreateOnly="True"/>
        <ObjType Name="Digit" CreateOnly="1"/>
        <ObjType Name="Empty" CreateOnly=""/>
        <ObjType Name="Missing"/>
        <ObjType Name="Exact"/>
        <ObjType Name="Missing" CreateOnly="true"/>
      </UndoRedoUnsupportedTypes></Tarn>)");
    QuorSequence<QuorSmartPointer<QuorIDOMElement>> elements;
    parseObjTypeList(u"UndoRedoUnsupportedTypes.xml", document, elements);
    const auto table = readUndoSupportTable(elements);

    // For a repeated name the first entry counts. Exact stays CreateOnly although its second entry
    // lacks the attribute, and Missing stays Unsupported although its second entry has it.
    const UndoSupportTable expected{{u"Exact", UndoSupportMode::CreateOnly},
                                    {u"Capital", UndoSupportMode::Unsupported},
                                    {u"Digit", UndoSupportMode::Unsupported},
                                    {u"Empty", UndoSupportMode::Unsupported},
                                    {u"Missing", UndoSupportMode::Unsupported}};
    EXPECT_EQ(table, expected);
}

TEST_F(ReaderTest, UndoSupportEntryWithoutNameFails) {
    const auto document =
        parse("<Tarn><UndoRedoUnsupportedTypes><ObjType/></UndoRedoUnsupportedTypes></Tarn>");
    QuorSequence<QuorSmartPointer<QuorIDOMElement>> elements;
    parseObjTypeList(u"UndoRedoUnsupportedTypes.xml", document, elements);
    // The type-list test takes the same kind of entry as an empty name. Here the name is the key
    // of the table, so its absence is an error.
    EXPECT_THROW(readUndoSupportTable(elements), TarnException);
}

// Orphaning rules

TEST_F(ReaderTest, OrphaningRulesInDocumentOrderLastObjectWins) {
    const auto document = parse(R"(<Tarn>
        <Object type="P">
          <Orphan type="I" relationship="ReferencedBy" attribute="Part"/>
          <Ignore type="X" relationship="nonsense" attribute="X"/>
          <Indirect type="L" relationship="Contained" attribute="Region"/>
          <Update type="S" relationship="Master" attribute="M"><Orphan type="Deep" relationship="Bad"/></Update>
        </Object>
        <Other type="Q"><Orphan type="I" relationship="Child" attribute="A"/></Other>
        <Object type="A"><Orphan type="I" relationship="Child" attribute="Instances"/></Object>
        <Object type="A"><Update type="R" relationship="Reference" attribute="Ref"/></Object>
      </Tarn>)");
    OrphaningRuleTable rules;
    // Must be gone afterwards: a read replaces the table and does not add to it.
    rules[u"Stale"] = {};
    ASSERT_TRUE(readOrphaningRules(document, moduleId, rules).isOK());

    // The Ignore element is skipped before its relationship is looked at, otherwise "nonsense"
    // would fail the read. The rule nested in Update is passed over for the same reason, and so is
    // the element Other. The second Object for A replaces the first one whole, leaving one rule
    // and not two. The leading empty string is the base type, which reading leaves unset and
    // applyInheritance fills in.
    const OrphaningRuleTable expected{
        {u"P",
         {UnicodeString(),
          QuorSequence<OrphaningRule>{
              {OrphanMode::Orphan, u"I", OrphanRelationship::ReferencedBy, u"Part"},
              {OrphanMode::Indirect, u"L", OrphanRelationship::Contained, u"Region"},
              {OrphanMode::Update, u"S", OrphanRelationship::Master, u"M"},
          }}},
        {u"A",
         {UnicodeString(),
          QuorSequence<OrphaningRule>{{OrphanMode::Update, u"R", OrphanRelationship::Reference, u"Ref"}}}},
    };
    EXPECT_EQ(rules, expected);
}

// A file that must be refused, with the code and the single parameter expected in the result. It
// serves both the orphaning and the schema failures.
struct ResultCase {
    const char* name;
    const char* xml;
    int32_t code;
    const char* parameter;
};

class OrphaningFailureTest : public ReaderTest, public ::testing::WithParamInterface<ResultCase> {};

TEST_P(OrphaningFailureTest, GivesTheCodeWithItsParameter) {
    const auto& c = GetParam();
    OrphaningRuleTable rules;
    const auto result = readOrphaningRules(parse(c.xml), moduleId, rules);
    EXPECT_EQ(result.getCode(), c.code);
    EXPECT_EQ(result.getModuleId(), moduleId);
    // The message id is expected to be the same number as the code.
    EXPECT_EQ(result.getMessageId(), static_cast<uint32_t>(c.code));
    // Fatal, because the next line takes the first parameter without a check of its own.
    ASSERT_EQ(result.getParams().size(), 1U);
    EXPECT_EQ(stringFromUString(result.getParams()[0]), c.parameter);
}

// Code 111 stands for a wrong root element and 110 for the other failures here. Relationships are
// compared with case, so "contained" is refused, and an absent attribute is reported as an empty
// value after the colon.
INSTANTIATE_TEST_SUITE_P(
    Files, OrphaningFailureTest,
    ::testing::Values(
        ResultCase{
            "LowerCaseRelationship",
            R"(<Tarn><Object type="P"><Orphan type="I" relationship="contained" attribute="a"/></Object></Tarn>)",
            110, "TarnOrphaningRules.xml: Invalid Orphaning relationship: contained"},
        ResultCase{"MissingRelationship",
                   R"(<Tarn><Object type="P"><Update type="I" attribute="a"/></Object></Tarn>)", 110,
                   "TarnOrphaningRules.xml: Invalid Orphaning relationship: "},
        ResultCase{"WrongRoot", "<Rules/>", 111, "TarnOrphaningRules.xml"},
        ResultCase{"NoDocumentElement", "<!-- nothing -->", 110, "TarnOrphaningRules.xml"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReaderTest, InvalidRelationshipKeepsTheOwnersReadBefore) {
    OrphaningRuleTable rules;
    const auto result = readOrphaningRules(parse(R"(<Tarn>
        <Object type="Good"><Orphan type="I" relationship="Child" attribute="a"/></Object>
        <Object type="Bad"><Orphan type="I" relationship="Child" attribute="a"/>
                           <Orphan type="J" relationship="Sibling" attribute="b"/></Object></Tarn>)"),
                                           moduleId, rules);
    EXPECT_EQ(result.getCode(), 110);
    // The first rule of Bad is valid, and still Bad is missing. An owner enters the table only
    // once its rules have been read to the end, so a failure never leaves one with part of its
    // rules.
    ASSERT_EQ(rules.size(), 1U);
    EXPECT_TRUE(rules.contains(u"Good"));
}

// Dynamic schema, inheritance and derived types

TEST_F(ReaderTest, SchemaGivesDerivationsInDocumentOrder) {
    std::vector<DynamicTypeDerivation> derivations;
    const auto result = readDynamicSchema(parse(R"(<DynamicSchema>
        <DynamicDataDefinition>
          <DynamicPersistentObject name="X" derived_from="B"/>
          <DynamicPersistentObject name="NoBase"/>
          <DynamicPersistentObject name="EmptyBase" derived_from=""/>
          <Other name="O" derived_from="B"/>
          <Nest><DynamicPersistentObject name="Deep" derived_from="B"/></Nest>
        </DynamicDataDefinition>
        <DynamicPersistentObject name="Outside" derived_from="B"/>
        <DynamicDataDefinition><DynamicPersistentObject name="Y" derived_from="B"/></DynamicDataDefinition>
      </DynamicSchema>)"),
                                          moduleId, derivations);
    ASSERT_TRUE(result.isOK()) << result.toString();
    // X and Y come from two separate definition blocks, so each block is read, unlike a type list,
    // where only the first counts. Entries with no base or an empty one are skipped without an
    // error, and elements nested deeper or outside a block are not seen.
    EXPECT_EQ(derivations, (std::vector<DynamicTypeDerivation>{{u"X", u"B"}, {u"Y", u"B"}}));
}

TEST_F(ReaderTest, SchemaFailures) {
    const ResultCase cases[] = {
        {"WrongRoot", "<Tarn/>", 111, "TarnSchema.xml"},
        {"NoDocumentElement", "<?xml version=\"1.0\"?>", 110, "TarnSchema.xml"},
    };
    for (const auto& c : cases) {
        std::vector<DynamicTypeDerivation> derivations;
        const auto result = readDynamicSchema(parse(c.xml), moduleId, derivations);
        // The cases share one test, so each check adds the case name to say which one failed.
        EXPECT_EQ(result.getCode(), c.code) << c.name;
        ASSERT_EQ(result.getParams().size(), 1U) << c.name;
        EXPECT_EQ(stringFromUString(result.getParams()[0]), c.parameter) << c.name;
    }
}

struct DerivedCase {
    const char* base;
    bool recursive;
    std::vector<std::string> expected;
};

/// Derivations written as "derived:base" pairs.
std::vector<DynamicTypeDerivation> derivationsOf(std::initializer_list<const char*> pairs) {
    std::vector<DynamicTypeDerivation> out;
    for (const std::string pair : pairs) {
        // Each pair needs its colon. Without one, both substr calls would give the whole text and
        // the type would be derived from itself.
        const auto colon = pair.find(':');
        out.push_back({uStringFromString(pair.substr(0, colon)), uStringFromString(pair.substr(colon + 1))});
    }
    return out;
}

std::vector<std::string> derivedTypes(const DerivedTypesTable& table, const DerivedCase& c) {
    QuorSequence<UnicodeString> types;
    // Stands in front to show that the function appends. It is taken off again below, so the cases
    // list only what was added.
    types.push_back(u"before");
    appendDerivedTypes(table, uStringFromString(c.base), c.recursive, types);
    auto out = texts(types);
    out.erase(out.begin());
    return out;
}

TEST(DerivedTypes, EachLevelWholeThenEachMemberInTurn) {
    const auto table =
        makeDerivedTypesTable(derivationsOf({"X:B", "Y:B", "X1:X", "X2:X", "X11:X1", "Y1:Y", "Y:B"}));
    // For B the level X, Y, Y is written first, with Y twice because it is declared twice. Then X
    // is followed down to X1, X2 and X11, and after that each Y adds its own Y1. Repeats are kept,
    // and without `recursive` only the first level is given.
    const DerivedCase cases[] = {
        {"B", true, {"X", "Y", "Y", "X1", "X2", "X11", "Y1", "Y1"}},
        {"B", false, {"X", "Y", "Y"}},
        {"X", true, {"X1", "X2", "X11"}},
        {"X11", true, {}},
        {"Unknown", true, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(derivedTypes(table, c), c.expected) << c.base << (c.recursive ? " recursive" : "");
}

TEST(DerivedTypes, CycleStopsAtATypeOnThePath) {
    const auto table = makeDerivedTypesTable(derivationsOf({"A:B", "B:A", "S:S", "C:A", "D:C", "A:D"}));
    // A type met again on its own path is still listed but not followed further. For A the first
    // level is B and C; B then lists A and stops there, C lists D, and D lists A and stops, which
    // gives B, C, A, D, A. S lists itself once.
    const DerivedCase cases[] = {
        {"S", true, {"S"}},
        // B lists A, which is on the path; C lists D, D lists A again: each stops there.
        {"B", true, {"A", "B", "C", "D", "A"}},
        {"A", true, {"B", "C", "A", "D", "A"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(derivedTypes(table, c), c.expected) << c.base;
}

// The rules differ in their type alone, so an expected list shows at a glance which owner each
// rule came from.
OrphaningRule rule(const char* type) {
    return {OrphanMode::Orphan, uStringFromString(type), OrphanRelationship::Child, u"a"};
}

TEST(OrphaningInheritance, OwnRulesThenThoseOfEachBase) {
    // D starts with a base that no derivation names, which must give way to the one from the
    // derivations.
    OrphaningRuleTable rules{
        {u"D", {u"stale", {rule("d")}}}, {u"B", {{}, {rule("b1"), rule("b2")}}}, {u"R", {{}, {rule("r")}}},
        {u"Loop1", {{}, {rule("l1")}}},  {u"Loop2", {{}, {rule("l2")}}},         {u"Self", {{}, {rule("s")}}},
        {u"", {{}, {rule("untyped")}}}, // an `Object` without `type`
    };
    // D is derived twice and the later base counts: its collected rules go on with those of B.
    applyInheritance(
        derivationsOf({"D:Other", "D:B", "B:R", "NoRules:B", "Loop1:Loop2", "Loop2:Loop1", "Self:Self"}),
        rules);
    // Inheritance only sets the base of owners that are already in the table and adds no entry for
    // a type without rules.
    EXPECT_FALSE(rules.contains(u"NoRules"));

    // The collection follows the bases upwards, nearest first. NoRules has no entry, so it gets
    // nothing although its base B has rules. Loop1 takes the rules of Loop2 and stops before it
    // meets itself again. R has no base, so its rules end there and must not run on into those of
    // the untyped entry.
    const std::pair<const char*, QuorSequence<OrphaningRule>> cases[] = {
        {"D", {rule("d"), rule("b1"), rule("b2"), rule("r")}},
        {"B", {rule("b1"), rule("b2"), rule("r")}},
        {"NoRules", {}},
        {"Unknown", {}},
        {"Loop1", {rule("l1"), rule("l2")}},
        {"Self", {rule("s")}},
        {"", {rule("untyped")}},
    };
    for (const auto& [type, expected] : cases)
        EXPECT_EQ(collectOrphaningRules(rules, uStringFromString(type)), expected) << type;
}

// A tree read that fails

TEST_F(ReaderTest, EveryFailedReadOfTheTreeFailsTheReaderInsteadOfShorteningItsTable) {
    // The three documents mix comments, skipped elements, absent attributes and empty elements, so
    // that the reads made on those branches get their turn to fail as well.
    const auto rulesDocument = parse(R"(<Tarn><!-- c --><Object type="P">
        <Orphan type="I" relationship="ReferencedBy" attribute="Part"/><Skip/>
        <Update type="S" relationship="Master"/></Object><Object type="Q"/></Tarn>)");
    const auto schemaDocument = parse(R"(<DynamicSchema><DynamicDataDefinition>
        <DynamicPersistentObject name="X" derived_from="B"/><DynamicPersistentObject name="Y"/>
      </DynamicDataDefinition><DynamicDataDefinition/></DynamicSchema>)");
    const auto listDocument = parse(R"(<Tarn><Other/><L><ObjType Name="A"/><ObjType/><x/></L></Tarn>)");

    // Each reader gives its whole output as one text, or throws.
    const std::pair<const char*, std::function<std::string()>> readers[] = {
        {"orphaning rules",
         [&] {
             OrphaningRuleTable rules;
             const auto result = readOrphaningRules(rulesDocument, moduleId, rules);
             return result.failed()
                        ? "failed " + std::to_string(result.getCode())
                        : std::to_string(rules.size()) + " " + std::to_string(rules[u"P"].rules.size());
         }},
        {"schema",
         [&] {
             std::vector<DynamicTypeDerivation> derivations;
             const auto result = readDynamicSchema(schemaDocument, moduleId, derivations);
             return result.failed() ? "failed " + std::to_string(result.getCode())
                                    : std::to_string(derivations.size());
         }},
        {"type list",
         [&] {
             QuorSequence<QuorSmartPointer<QuorIDOMElement>> elements;
             QuorSequence<UnicodeString> names;
             // This reader throws where the others return a result. The code is put into the same
             // form, so one expected text serves all three.
             try {
                 parseObjTypeList(u"L.xml", listDocument, elements);
                 appendObjTypeNames(elements, names);
             } catch (const TarnException& exception) {
                 return "failed " + std::to_string(exception.errorCode);
             }
             return std::to_string(names.size());
         }},
    };
    const std::string failed = "failed " + std::to_string(Host::injectedFailureCode);
    for (const auto& [reader, read] : readers) {
        // The output without a fault, which is the measure for the runs below. The check after it
        // makes sure that this is a real table and not a failure.
        const std::string whole = read();
        ASSERT_EQ(whole.find("failed"), std::string::npos) << reader;
        // Fails the first call, then the second, and so on, one in each run. The loop ends at the
        // first number that is beyond the calls the reader makes, so it adapts when a reader makes
        // more or fewer of them.
        for (uint64_t n = 1;; ++n) {
            const Host::ScopedFault fault("", n);
            const std::string output = read();
            // Asked for while the fault is still in scope. An empty answer means that no call
            // failed in this run.
            const std::string operation = Host::Faults::failedOperation();
            if (operation.empty()) {
                // The run that met no fault must give the whole table again, which also shows that
                // the earlier failures left nothing behind.
                EXPECT_EQ(output, whole) << reader;
                break;
            }
            // The injected code itself has to come out. A shorter table, or a code of the reader's
            // own, would hide that the tree could not be read.
            EXPECT_EQ(output, failed) << reader << ", call " << n << ": " << operation;
        }
    }
}

// Localization

TEST_F(ReaderTest, LocalizationModulesAnywhereBelowTheRoot) {
    const auto ids = readLocalizationModuleIds(parse(R"(<module id="root">
        <module id="A"><text id="t">T</text></module>
        <group><module id="B"/><module name="noId"/></group>
        <module id="A"/>
      </module>)"));
    // The element without `id` is kept as such: its file still has "module" elements, so a table.
    EXPECT_EQ(ids, (std::vector<std::optional<std::string>>{"A", "B", std::nullopt, "A"}));
}

struct CandidateCase {
    const char* language;
    const char* script;
    const char* country;
    std::vector<std::string> files;
};

TEST(LocalizationCandidates, LocaleNamesThenEnglish) {
    // For each language the files in locale folders come before those without a folder, and within
    // each group the longer locale name comes first. The en_US and en names follow as a fallback
    // unless the language is already English, so en_GB never leads to en_US. An empty script or
    // country simply drops its part of the name.
    const CandidateCase cases[] = {
        {"de",
         "",
         "DE",
         {"Locale_de_DE/M_de_DE.xml", "Locale_de/M_de.xml", "M_de_DE.xml", "M_de.xml",
          "Locale_en_US/M_en_US.xml", "Locale_en/M_en.xml", "M_en_US.xml", "M_en.xml"}},
        {"en", "", "GB", {"Locale_en_GB/M_en_GB.xml", "Locale_en/M_en.xml", "M_en_GB.xml", "M_en.xml"}},
        {"sr",
         "Latn",
         "RS",
         {"Locale_sr_Latn_RS/M_sr_Latn_RS.xml", "Locale_sr_Latn/M_sr_Latn.xml", "Locale_sr/M_sr.xml",
          "M_sr_Latn_RS.xml", "M_sr_Latn.xml", "M_sr.xml", "Locale_en_US/M_en_US.xml", "Locale_en/M_en.xml",
          "M_en_US.xml", "M_en.xml"}},
        {"en", "", "", {"Locale_en/M_en.xml", "M_en.xml"}},
    };
    for (const auto& c : cases) {
        const auto candidates = localizationCandidates(
            u"M", uStringFromString(c.language), uStringFromString(c.script), uStringFromString(c.country));
        std::vector<std::string> files;
        for (const auto& candidate : candidates) {
            files.push_back(stringFromUString(candidate.file));
            // The base path is the file without its locale suffix and extension.
            const auto file = stringFromUString(candidate.file);
            const auto slash = file.find('/');
            // Locale_de/M_de.xml must give Locale_de/M, and M_de.xml, which has no folder, just M.
            const std::string expectedBase = slash == std::string::npos ? "M" : file.substr(0, slash) + "/M";
            EXPECT_EQ(stringFromUString(candidate.basePath), expectedBase) << file;
        }
        EXPECT_EQ(files, c.files) << c.language << "_" << c.country;
    }
}

TEST(LocalizationTablesTest, RepeatedIdMapsToItsLastEntry) {
    LocalizationTables tables;
    // Nothing has been published yet, so even the first index is unknown.
    EXPECT_FALSE(tables.contains(0));
    // The entries carry ids without tables, as the lookup by id and by index is all that is
    // checked here.
    tables.publish({{"A", nullptr}, {"B", nullptr}, {"A", nullptr}});
    // A stands at 0 and at 2, and the later one is found by its id. The earlier one keeps its
    // index and can still be reached through it, as the check of entry 0 shows.
    EXPECT_EQ(tables.indexOf("A"), std::optional<int32_t>(2));
    EXPECT_EQ(tables.indexOf("B"), std::optional<int32_t>(1));
    EXPECT_EQ(tables.indexOf("C"), std::nullopt);
    EXPECT_EQ(tables.entry(0)->moduleIdText, "A");
    // Three entries give the indices 0 to 2. One past the end and a negative index both give an
    // empty answer and no error.
    EXPECT_FALSE(tables.entry(3));
    EXPECT_FALSE(tables.entry(-1));
    EXPECT_TRUE(tables.contains(2));
    EXPECT_FALSE(tables.contains(3));
}

} // namespace
} // namespace Quor::Tarn
