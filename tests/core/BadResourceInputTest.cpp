// Bad resource files, as one table: each row breaks one required file of a copy of resources/ and says
// what the start must answer. Every row is run the same way: the start fails with the row's error, twice,
// nothing crashes; once the file is put right, the next call starts the core with the same tables as a
// first start (a new core, when the core had loaded the file); the host then shuts down leaving nothing
// behind.
//
// To add a case, add a row: the file (relative to the resource directory), its content (or `missing`),
// the code of the TarnException (or `userException` for a user exception with a fixed text) and the parts
// that the error's text must hold, where "{path}" stands for the path of the broken file.

#include "support/StartedCore.h"
#include "support/Thrown.h"

#include <TarnCore/TarnExceptions.h>

#include <services/Results.h>

namespace Quor::Testing {
namespace {

using namespace Tarn;

constexpr const char* missing = nullptr;
constexpr int32_t userException = 0;

struct BadInput {
    const char* file;
    const char* content;
    int32_t code;
    std::vector<std::string> textParts;
    /// The file loads and a key in it is wrong. The core loads the file once and reads its keys again from
    /// what it loaded, so the core keeps failing and a new core starts from the repaired file.
    bool loadedOnce = false;
};

const BadInput badInputs[] = {
    // TarnResources.xml
    {"TarnResources.xml",
     missing,
     userException,
     {"TarnResources.xml was not found in any Resources directory. Cannot instantiate the Tarn Dependency "
      "Manager."}},
    {"TarnResources.xml", "", Host::configurationSyntaxCode, {"{path}", "line 1"}},
    {"TarnResources.xml",
     "<Configuration>\n  <Key name=\"UseICM\" type=\"bool\">true</Key>\n  <Key name=\"TarnProxyCache\" "
     "type=\"bool\">true</Kye>\n</Configuration>\n",
     Host::xmlParseErrorCode,
     {"{path}", "line 3"}},
    {"TarnResources.xml",
     "<Settings>\n  <Key name=\"UseICM\" type=\"bool\">true</Key>\n</Settings>\n",
     Host::configurationSyntaxCode,
     {"{path}", "line 1", "Settings"}},
    {"TarnResources.xml",
     "<Configuration>\n  <Key name=\"UseICM\" type=\"bool\">true</Key>\n  <Key name=\"TarnProxyCache\" "
     "type=\"bool\">maybe</Key>\n</Configuration>\n",
     Host::configurationSyntaxCode,
     {"{path}", "line 3", "TarnProxyCache"}},
    {"TarnResources.xml",
     "<Configuration>\n  <Key name=\"TarnProxyCache\" type=\"integer\">1</Key>\n</Configuration>\n",
     Host::configurationWrongTypeCode,
     {"TarnProxyCache"},
     true},
    {"TarnResources.xml",
     "<Configuration>\n  <Key name=\"CheckCirDependenciesMode\" type=\"bool\">true</Key>\n</Configuration>\n",
     Host::configurationWrongTypeCode,
     {"CheckCirDependenciesMode"},
     true},
    {"TarnResources.xml",
     "<Configuration>\n  <Key name=\"CheckCirDependenciesMode\" type=\"integer\">3</Key>\n</Configuration>\n",
     userException,
     {"CheckCirDependenciesMode configuration variable can have only values from 0-2."},
     true},
    {"TarnResources.xml",
     "<Configuration>\n  <Key name=\"CheckCirDependenciesMode\" "
     "type=\"integer\">-1</Key>\n</Configuration>\n",
     userException,
     {"CheckCirDependenciesMode configuration variable can have only values from 0-2."},
     true},

    // DMTimeStampTypes.xml: a missing file goes to the parser as the last candidate, whose error names it.
    {"DMTimeStampTypes.xml", missing, Host::fileNotReadableCode, {"{path}"}},
    {"DMTimeStampTypes.xml", "", userException, {"DMTimeStampTypes.xml Parse Error! No nodes found!"}},
    {"DMTimeStampTypes.xml",
     "<Tarn>\n  <DMTimeStampTypes>\n</Tarn>\n",
     Host::xmlParseErrorCode,
     {"{path}", "line 3"}},
    {"DMTimeStampTypes.xml",
     "<Types><DMTimeStampTypes/></Types>",
     userException,
     {"DMTimeStampTypes.xmlParse Error! <Tarn> header node not found!"}},
    {"DMTimeStampTypes.xml",
     "<Tarn><TimeStampTypes/></Tarn>",
     userException,
     {"DMTimeStampTypes.xml Parse Error! <DMTimeStampTypes> node not found!"}},

    // UndoRedoUnsupportedTypes.xml
    {"UndoRedoUnsupportedTypes.xml", missing, Host::fileNotReadableCode, {"{path}"}},
    {"UndoRedoUnsupportedTypes.xml",
     "",
     userException,
     {"UndoRedoUnsupportedTypes.xml Parse Error! No nodes found!"}},
    {"UndoRedoUnsupportedTypes.xml",
     "<Tarn>\n<UndoRedoUnsupportedTypes>\n<ObjType Name=\"A\"/>\n</Tarn>\n",
     Host::xmlParseErrorCode,
     {"{path}", "line 4"}},
    {"UndoRedoUnsupportedTypes.xml",
     "<tarn><UndoRedoUnsupportedTypes/></tarn>",
     userException,
     {"UndoRedoUnsupportedTypes.xmlParse Error! <Tarn> header node not found!"}},
    {"UndoRedoUnsupportedTypes.xml",
     "<Tarn>\n<UndoRedoUnsupportedTypes>\n<ObjType Name=\"A\"/>\n<ObjType "
     "CreateOnly=\"true\"/>\n</UndoRedoUnsupportedTypes>\n</Tarn>\n",
     Host::domAttributeMissingCode,
     {"{path}, line 4: the element ObjType has no attribute Name."}},

    // TarnOrphaningRules.xml: a missing file is looked up in the last existing directory, whose reader names
    // it.
    {"TarnOrphaningRules.xml", missing, Host::fileNotReadableCode, {"{path}"}},
    {"TarnOrphaningRules.xml", "", ResourceFileInvalid, {"TarnOrphaningRules.xml"}},
    {"TarnOrphaningRules.xml",
     "<Tarn>\n<Object type=\"A\">\n</Tarn>\n",
     Host::xmlParseErrorCode,
     {"{path}", "line 3"}},
    {"TarnOrphaningRules.xml", "<Rules/>", ResourceFileParseError, {"TarnOrphaningRules.xml"}},
    {"TarnOrphaningRules.xml",
     R"(<Tarn><Object type="A"><Orphan type="B" relationship="contained" attribute="c"/></Object></Tarn>)",
     ResourceFileInvalid,
     {"TarnOrphaningRules.xml: Invalid Orphaning relationship: contained"}},

    // schema/TarnSchema.xml
    {"schema/TarnSchema.xml", missing, ResourceFileNotFound, {"TarnSchema.xml"}},
    {"schema/TarnSchema.xml", "", ResourceFileInvalid, {"TarnSchema.xml"}},
    {"schema/TarnSchema.xml",
     "<DynamicSchema>\n<DynamicDataDefinition>\n</DynamicSchema>\n",
     Host::xmlParseErrorCode,
     {"{path}", "line 3"}},
    {"schema/TarnSchema.xml", "<Schema/>", ResourceFileParseError, {"TarnSchema.xml"}},

    // DMBacklinksToBulkGenerate.xml: its reader asks for the module id while the start runs, on its thread.
    {"DMBacklinksToBulkGenerate.xml", missing, Host::fileNotReadableCode, {"{path}"}},
    {"DMBacklinksToBulkGenerate.xml", "", ResourceFileInvalid, {"DMBacklinksToBulkGenerate.xml"}},
    {"DMBacklinksToBulkGenerate.xml",
     "<?xml version=\"1.0\"?>\n<!-- none -->\n",
     ResourceFileInvalid,
     {"DMBacklinksToBulkGenerate.xml"}},
    {"DMBacklinksToBulkGenerate.xml",
     "<Tarn>\n  <Object type=\"A\">\n</Tarn>\n",
     Host::xmlParseErrorCode,
     {"{path}", "line 3"}},
    {"DMBacklinksToBulkGenerate.xml",
     "<Backlinks/>\n",
     ResourceFileParseError,
     {"DMBacklinksToBulkGenerate.xml"}},
    {"DMBacklinksToBulkGenerate.xml",
     R"(<TARN><Object type="A"/></TARN>)",
     ResourceFileParseError,
     {"DMBacklinksToBulkGenerate.xml"}},
};

/// What the start throws, a TarnException or a user exception, or nothing when it starts.
Thrown startFailure(const HostOn& host) {
    return thrownOf([&] { startCore(host); }, {Thrown::tarn, Thrown::user});
}

std::string withPath(std::string part, const std::string& path) {
    if (const auto at = part.find("{path}"); at != std::string::npos)
        part.replace(at, 6, path);
    return part;
}

TEST(BadResourceInput, EachFailsWithItsErrorAndTheNextStartAfterTheRepairIsAFirstStart) {
    std::vector<std::string> firstStart;
    {
        ResourceCopy resources;
        HostOn host(resources.path());
        firstStart = startedTables(host);
    }
    const int64_t liveBefore = QuorServiceAccess_24_8::liveTrackedObjects();

    for (const auto& row : badInputs) {
        SCOPED_TRACE(std::string(row.file) +
                     (row.content ? " holding \"" + std::string(row.content) + "\"" : " missing"));
        ResourceCopy resources;
        if (row.content)
            resources.write(row.file, row.content);
        else
            resources.remove(row.file);
        {
            HostOn host(resources.path());
            for (int attempt = 0; attempt < 2; ++attempt) {
                const auto failure = startFailure(host);
                ASSERT_NE(failure.kind, Thrown::nothing) << "attempt " << attempt;
                EXPECT_EQ(static_cast<int32_t>(failure.code), row.code) << failure.text;
                for (const auto& part : row.textParts)
                    EXPECT_NE(failure.text.find(withPath(part, resources.pathOf(row.file))),
                              std::string::npos)
                        << "\"" << failure.text << "\" lacks \"" << withPath(part, resources.pathOf(row.file))
                        << "\"";
            }
            resources.restore(row.file);
            if (row.loadedOnce) {
                EXPECT_EQ(static_cast<int32_t>(startFailure(host).code), row.code);
            } else {
                EXPECT_EQ(startFailure(host).kind, Thrown::nothing);
                EXPECT_EQ(startedTables(host), firstStart);
            }
        }
        if (row.loadedOnce) {
            HostOn host(resources.path());
            EXPECT_EQ(startFailure(host).kind, Thrown::nothing);
            EXPECT_EQ(startedTables(host), firstStart);
        }
        EXPECT_EQ(QuorServiceAccess_24_8::liveTrackedObjects(), liveBefore);
    }
}

} // namespace
} // namespace Quor::Testing
