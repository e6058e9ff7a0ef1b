// The core's resource files through the host, as a client meets them: where files are found, the type lists
// and undo support, orphaning rules and derived types, localization, and a start failed at any host call.
// The bad files themselves are one table in BadResourceInputTest.cpp.

#include "support/StartedCore.h"
#include "support/Thrown.h"

#include <Host.h>
#include <services/Faults.h>
#include <services/Results.h>

#include <TarnCore/ITarnCoreAccessor.h>
#include <TarnCore/ITarnLocalize.h>
#include <TarnCore/ITarnUtility.h>
#include <TarnCore/TarnExceptions.h>

#include <Quor/Object.h>
#include <Quor/PersistenceFW/Model.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace Quor::Tarn {
namespace {

namespace fs = std::filesystem;
using PersistenceFW::CAEData::IModel;
using Testing::Thrown;
using Testing::thrown;

// Turns a host string into a std::string, so that comparisons and failure messages below work on
// plain narrow text.
std::string text(const UnicodeString& value) {
    return stringFromUString(value);
}

// Keeps the order and any duplicates of the sequence, so comparing the result with an expected
// vector checks the order of the answers too.
std::vector<std::string> texts(const QuorSequence<UnicodeString>& values) {
    std::vector<std::string> out;
    for (const auto& value : values)
        out.push_back(text(value));
    return out;
}

/// A host over a copy of resources/ in a directory of the test's own.
class ResourcesTest : public ::testing::Test {
protected:
    // The recursive copy lets a test overwrite or add resource files freely; the delivered ones
    // under TARN_RESOURCE_DIR stay as they are.
    void SetUp() override { fs::copy(TARN_RESOURCE_DIR, resources, fs::copy_options::recursive); }
    // This also runs after a fatal ASSERT has left the test body early, so a host is shut down
    // before the temporary directory goes away.
    void TearDown() override { stopHost(); }

    // Calling this while a host is still running builds the new host first and then drops the old
    // one without the shutdown() of stopHost(). Tests that need several hosts therefore call
    // stopHost() between them. The library path is overwritten whatever the caller set.
    void startHost(Host::Host::Options options = {}) {
        options.library = TARN_LIBRARY_PATH;
        // Only this list gets a default. The environment list is a separate option and stays as
        // the caller left it, so a test of that list still has a host with working resource
        // directories.
        if (options.resourceDirectories.empty())
            options.resourceDirectories = {resources};
        host = std::make_unique<Host::Host>(std::move(options));
    }
    // May be called repeatedly: the reset leaves a null pointer, so the call from TearDown() does
    // nothing after a test that has already stopped its host.
    void stopHost() {
        if (host)
            host->shutdown();
        host.reset();
    }

    // Needs a started host, since the pointer is used unchecked. The service is asked for anew on
    // each call, so no pointer from an earlier host is kept in the fixture.
    QuorSmartPointer<ITarnCoreAccessorInterface> accessor() {
        return host->service<ITarnCoreAccessorInterface>("Quor.Tarn.TarnCore");
    }
    // The same service name as in accessor(), asked for through its other interface.
    QuorSmartPointer<ITarnLocalizeInterface> localize() {
        return host->service<ITarnLocalizeInterface>("Quor.Tarn.TarnCore");
    }
    /// Starts the host on the resources and a second environment directory after them, whose English
    /// object strings file holds `strings`.
    void startHostWithSecondStrings(const std::string& strings) {
        // The order of the directories matters to the callers: the table of `resources` is loaded
        // first and the one written here second, which is what the fault count of 2 and the
        // expected module indexes rely on.
        write(root / "second" / "Locale_en" / "TarnObjectStrings_en.xml", strings);
        Host::Host::Options options;
        options.environmentResourceDirectories = std::vector<fs::path>{resources, root / "second"};
        startHost(std::move(options));
    }
    /// Asks for the object strings while loading the second table fails: the request fails with it.
    void expectAFailedSecondTableFailsTheRequest(const QuorSmartPointer<ITarnLocalizeInterface>& texts) {
        // The count of 2 lets the first table load and fails the second. The fault ends with this
        // function, so a request made by the caller afterwards runs without it.
        const Host::ScopedFault fault("QuorITextTranslationFactory::loadTable", 2);
        const auto failed = thrown([&] { texts->getModuleIndex(u"TarnObjectStrings"); });
        EXPECT_EQ(failed.kind, Thrown::tarn);
        EXPECT_EQ(failed.code, static_cast<uint32_t>(Host::injectedFailureCode));
    }

    // Missing parent directories are created, and an existing file is replaced as a whole, which
    // is how a test swaps a copied resource file for its own. Files a host reads at its start must
    // be written before startHost().
    void write(const fs::path& path, const std::string& content) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    }

    /// Asks for orphaning rules, which starts the core first.
    Thrown start() {
        // The rules themselves are dropped; only the outcome counts, with kind `nothing` when no
        // exception came. Getting the accessor happens inside the lambda, so a failure there is
        // reported the same way and does not escape into the test.
        return thrown([&] {
            QuorSequence<OrphaningRule> rules;
            accessor()->getOrphaningRules(u"Simulation.Part", rules);
        });
    }

    // The order of these members matters. `root` and `resources` are initialized from the ones
    // before them, and `host`, declared last, is destroyed first, while the directory still
    // exists.
    Testing::TempDirectory directory;
    const fs::path root = directory.path();
    const fs::path resources = root / "resources";
    std::unique_ptr<Host::Host> host;
};

// Finding files in the environment "Resource" list

struct LookupCase {
    const char* behaviour;
    std::vector<std::string> directories; ///< relative to the test's directory, as written
    int32_t code;
    const char* path; ///< expected path relative to the test's directory; empty: unchanged
};

// Each row runs on a host of its own, because the environment list is fixed when the host is
// created. Rows with code 0 expect a path; the rows with an error code leave it empty and expect
// the output argument untouched.
TEST_F(ResourcesTest, FindResourceFileGivesTheFirstDirectoryHoldingTheFile) {
    const std::string file = "DMBacklinksToBulkGenerate.xml";
    fs::create_directories(root / "empty");
    write(root / "first" / file, "<Tarn/>");
    write(root / "second" / file, "<Tarn/>");
    fs::create_directories(root / "dirOnly" / file); // a directory of the file's name is no file

    const LookupCase cases[] = {
        {"an empty list", {}, NoResourceDirectories, ""},
        {"no listed directory exists", {"nowhere", "neither"}, ResourceFileNotFound, ""},
        // Found nowhere, the file is answered in the last existing directory, whose reader tells what is
        // wrong.
        {"existing directories without the file",
         {"empty", "dirOnly", "nowhere"},
         0,
         "dirOnly/DMBacklinksToBulkGenerate.xml"},
        {"an existing directory without the file",
         {"nowhere", "empty"},
         0,
         "empty/DMBacklinksToBulkGenerate.xml"},
        {"the first holder wins",
         {"nowhere", "empty", "first", "second"},
         0,
         "first/DMBacklinksToBulkGenerate.xml"},
        {"a trailing slash is kept", {"second/"}, 0, "second//DMBacklinksToBulkGenerate.xml"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviour);
        std::vector<fs::path> environment;
        // The entry is joined as plain text. "second/" therefore reaches the host as root/second/,
        // and the separator added by the lookup gives the double slash that its row expects.
        for (const auto& directory : c.directories)
            environment.push_back(root.string() + "/" + directory);
        Host::Host::Options options;
        // startHost() still fills the other list with `resources`. That the empty row nevertheless
        // answers NoResourceDirectories shows that the lookup goes by the environment list alone.
        options.environmentResourceDirectories = environment;
        startHost(std::move(options));

        // A marker value, so that a lookup that clears or half-fills the path on failure is
        // noticed.
        UnicodeString path = u"unchanged";
        const auto result = accessor()->findResourceFile(uStringFromString(file), path);
        EXPECT_EQ(result.getCode(), c.code);
        if (*c.path) {
            EXPECT_EQ(text(path), root.string() + "/" + c.path);
        } else {
            EXPECT_EQ(text(path), "unchanged");
        }
        // Only this error carries a parameter, the file name asked for. The size is asserted
        // fatally because the next check indexes into the parameters.
        if (c.code == ResourceFileNotFound) {
            ASSERT_EQ(result.getParams().size(), 1U);
            EXPECT_EQ(text(result.getParams()[0]), file);
        }
        if (c.code == NoResourceDirectories) {
            EXPECT_TRUE(result.getParams().empty());
        }
        stopHost();
    }
}

// Proves a negative with faults: an armed fault that is not hit shows that no service was
// requested, and a fault that is hit later shows that the start had not yet happened.
TEST_F(ResourcesTest, FindResourceFileStartsNothingAndNeedsNoOtherService) {
    const std::string file = "OtherComponent.xml";
    write(root / "env" / file, "<Tarn/>");
    Host::Host::Options options;
    options.environmentResourceDirectories = {root / "env", resources};
    startHost(std::move(options));
    // Fetched before the fault is armed, so the lookup is the only thing the fault can meet.
    const auto core = accessor();

    // Any service the lookup asked for would be refused; it asks for none.
    UnicodeString path;
    QuorResult_24_8 result;
    {
        const Host::ScopedFault fault("QuorIServiceProviderInterface::getService", 1);
        // Assigned to a variable outside the block, so the result is examined once the fault is
        // gone.
        result = core->findResourceFile(uStringFromString(file), path);
        // An empty operation name means that the fault was never hit.
        EXPECT_EQ(Host::Faults::failedOperation(), "");
    }
    EXPECT_TRUE(result.isOK()) << result.toString();
    EXPECT_EQ(text(path), (root / "env").string() + "/" + file);

    // Nor did it start the core: the first call that needs the start still runs it, and it can fail.
    {
        const Host::ScopedFault fault("QuorIServiceProviderInterface::getService", 1);
        // Only the fact of a failure matters here, not its kind: had the start already run, the
        // armed fault would have found nothing to fail.
        EXPECT_NE(start().kind, Thrown::nothing);
    }
    // The same host starts properly once the fault is gone, so the failed attempt did not block
    // later ones.
    EXPECT_EQ(start().kind, Thrown::nothing);
}

// Type lists

TEST_F(ResourcesTest, ReadObjTypeListTakesTheFirstKernelDirectoryHoldingTheFile) {
    write(root / "a" / "Mine.xml", R"(<Tarn><Mine><ObjType Name="A1"/><ObjType Name="A2"/></Mine></Tarn>)");
    write(root / "b" / "Mine.xml", R"(<Tarn><Mine><ObjType Name="B"/></Mine></Tarn>)");
    Host::Host::Options options;
    // The missing directory is passed over and the search ends at `a`. The name B from the later
    // directory must not show up, since the files are not merged.
    options.resourceDirectories = {root / "nowhere", root / "a", root / "b"};
    startHost(std::move(options));

    // The entry put in beforehand must survive: readObjTypeList appends to the sequence and does
    // not replace it.
    QuorSequence<UnicodeString> names{u"kept"};
    accessor()->readObjTypeList(u"Mine.xml", names);
    EXPECT_EQ(texts(names), (std::vector<std::string>{"kept", "A1", "A2"}));

    // No directory holds it: the last candidate is read, and the reader's failure names it.
    const auto missing = thrown([&] {
        QuorSequence<UnicodeString> none;
        accessor()->readObjTypeList(u"Other.xml", none);
    });
    EXPECT_EQ(missing.kind, Thrown::tarn);
    EXPECT_EQ(missing.code, static_cast<uint32_t>(Host::fileNotReadableCode));
    // The path named is in `b`, the last directory, although `a` was tried too.
    EXPECT_NE(missing.text.find((root / "b" / "Other.xml").string()), std::string::npos) << missing.text;
}

// Expected answers for one type name. In the rows below `undoSupported` is true exactly where both
// undo flags are true.
struct UndoCase {
    const char* type;
    bool timeStamped;
    bool creationUndoable;
    bool changesUndoable;
    bool undoSupported;
};

TEST_F(ResourcesTest, QueriesAnswerFromTheDeliveredListsOnceStarted) {
    startHost();
    const auto core = accessor();
    // The queries do not start the core: until the start they answer as for a type that is not listed.
    bool creation = false;
    bool changes = false;
    // The three types asked here are ones whose answer changes with the start: Simulation.MeshPart
    // loses undo of changes, Simulation.Blob loses undo support, and Part::GeomBody becomes a time
    // stamp type.
    core->getUndoSupport(u"Simulation.MeshPart", creation, changes);
    EXPECT_TRUE(creation && changes);
    EXPECT_TRUE(core->isUndoSupported(u"Simulation.Blob"));
    EXPECT_FALSE(core->isTimeStampType(u"Part::GeomBody"));

    const auto started = start();
    ASSERT_EQ(started.kind, Thrown::nothing) << started.text;
    // Time stamping goes by the exact name: Part::GeomBody is listed, Simulation.GeomBody is not.
    // The last row shows that case counts, as simulation.blob is answered like a type that is not
    // listed while Simulation.Blob has no undo at all.
    const UndoCase cases[] = {
        // The dependency manager asks with the object-model type names that objects give.
        {"Part::GeomBody", true, true, true, true},
        {"Part::MeshPart", true, true, true, true},
        {"Part::MeshBody", true, true, true, true},
        {"Part::FEPartRep", true, true, true, true},
        {"Simulation.GeomBody", false, true, true, true},
        {"Simulation.MeshPart", false, true, false, false},
        {"Simulation.MeshBody", false, true, false, false},
        {"Simulation.Blob", false, false, false, false},
        {"Simulation.Part", false, true, true, true},
        {"simulation.blob", false, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const auto type = uStringFromString(c.type);
        // Both flags are reused from row to row, so the call has to write true as well as false.
        // After Simulation.Blob has left them false, the next row expects both to be true again.
        core->getUndoSupport(type, creation, changes);
        EXPECT_EQ(core->isTimeStampType(type), c.timeStamped);
        EXPECT_EQ(creation, c.creationUndoable);
        EXPECT_EQ(changes, c.changesUndoable);
        EXPECT_EQ(core->isUndoSupported(type), c.undoSupported);
    }
}

// Orphaning rules and derived types

std::string describe(const QuorSequence<OrphaningRule>& rules) {
    std::ostringstream out;
    for (const auto& rule : rules)
        out << static_cast<int>(rule.mode) << ' ' << text(rule.type) << ' '
            << static_cast<int>(rule.relationship) << ' ' << text(rule.attribute) << ';';
    return out.str();
}

TEST_F(ResourcesTest, DerivedDynamicTypesInheritTheRulesOfTheirBase) {
    // Replaces the copied rules file before the host starts. D and its base B both have rules, X
    // has none, and the three Loop types test that following bases comes to an end.
    write(resources / "TarnOrphaningRules.xml", R"(<Tarn>
        <Object type="B"><Orphan type="I" relationship="Child" attribute="b"/></Object>
        <Object type="D"><Update type="J" relationship="ReferencedBy" attribute="d"/></Object>
        <Object type="Looping"><Indirect type="K" relationship="Master" attribute="l"/></Object>
        <Object type="LoopA"><Orphan type="A" relationship="Reference" attribute="a"/></Object>
        <Object type="LoopB"><Orphan type="B" relationship="Reference" attribute="b"/></Object>
      </Tarn>)");
    // The tree below B is X and D, then X1 and X2 below X, X11 below X1, and D1 below D. Looping
    // derives from itself, and LoopA and LoopB derive from each other.
    write(resources / "schema" / "TarnSchema.xml", R"(<DynamicSchema><DynamicDataDefinition>
        <DynamicPersistentObject name="X" derived_from="B"/>
        <DynamicPersistentObject name="D" derived_from="B"/>
        <DynamicPersistentObject name="X1" derived_from="X"/>
        <DynamicPersistentObject name="X2" derived_from="X"/>
        <DynamicPersistentObject name="X11" derived_from="X1"/>
        <DynamicPersistentObject name="D1" derived_from="D"/>
        <DynamicPersistentObject name="Looping" derived_from="Looping"/>
        <DynamicPersistentObject name="LoopA" derived_from="LoopB"/>
        <DynamicPersistentObject name="LoopB" derived_from="LoopA"/>
      </DynamicDataDefinition></DynamicSchema>)");
    startHost();
    const auto core = accessor();

    // A type's own rules come first, followed by those of its base. LoopA gives its own rule and
    // LoopB's and then stops, because the base of LoopB is LoopA again; Looping gives its single
    // rule once.
    const std::pair<const char*, const char*> rules[] = {
        {"D", "2 J 4 d;0 I 2 b;"},
        {"B", "0 I 2 b;"},
        {"X", ""}, // derived, but without rules of its own
        {"Looping", "1 K 1 l;"},
        {"LoopA", "0 A 3 a;0 B 3 b;"},
        {"Unknown", ""},
    };
    for (const auto& [type, expected] : rules) {
        // The stale rule must be gone afterwards: getOrphaningRules replaces the sequence, unlike
        // getDerivedTypes below, which appends. For X and Unknown the result is an empty sequence.
        QuorSequence<OrphaningRule> found{{OrphanMode::Update, u"stale", OrphanRelationship::Child, u"x"}};
        core->getOrphaningRules(uStringFromString(type), found);
        EXPECT_EQ(describe(found), expected) << type;
    }

    // In the recursive answer a type's direct children stand together before anything deeper: X, D
    // for B, then X1, X2 and X11 from below X, then D1 from below D. A strict level-by-level order
    // would put D1 before X11, so the order is part of what is checked. Without recursion only X
    // and D remain.
    const std::tuple<const char*, bool, std::vector<std::string>> derived[] = {
        {"B", true, {"X", "D", "X1", "X2", "X11", "D1"}},
        {"B", false, {"X", "D"}},
        {"Looping", true, {"Looping"}},
        // Types deriving from one another: each query stops at a type already on its path.
        {"LoopA", true, {"LoopB", "LoopA"}},
        {"Unknown", true, {}},
    };
    for (const auto& [base, recursive, expected] : derived) {
        QuorSequence<UnicodeString> types{u"before"};
        core->getDerivedTypes(uStringFromString(base), recursive, types);
        // A copy, because the table row is const. The entry put in front matches the one already
        // in `types`, which has to stay first.
        auto all = expected;
        all.insert(all.begin(), "before");
        EXPECT_EQ(texts(types), all) << base << recursive;
    }
}

TEST_F(ResourcesTest, DerivedTypesComeFromTheTarnSchemaOfTheEarliestSchemaDirectory) {
    const fs::path early = root / "early";
    // Listed before TarnSchema.xml in its directory, and read by nobody but a model's schema loading.
    write(early / "schema" / "Aux.xml", R"(<DynamicSchema><DynamicDataDefinition>
        <DynamicPersistentObject name="FromAux" derived_from="Tarn.Region"/>
      </DynamicDataDefinition></DynamicSchema>)");
    write(early / "schema" / "TarnSchema.xml", R"(<DynamicSchema><DynamicDataDefinition>
        <DynamicPersistentObject name="Early" derived_from="Tarn.Region"/>
      </DynamicDataDefinition></DynamicSchema>)");
    Host::Host::Options options;
    // `early` comes first, so its TarnSchema.xml is the one used. The schema in `resources` is not
    // added to it, which is why the second row expects nothing.
    options.resourceDirectories = {early, resources};
    startHost(std::move(options));

    const std::pair<const char*, std::vector<std::string>> derived[] = {
        {"Tarn.Region", {"Early"}},
        {"Simulation.DynamicPersistentObject", {}}, // only the later directory's schema names it
    };
    for (const auto& [base, expected] : derived) {
        QuorSequence<UnicodeString> types;
        accessor()->getDerivedTypes(uStringFromString(base), true, types);
        EXPECT_EQ(texts(types), expected) << base;
    }
}

/// Records the schema files a model is asked to load; refuses the one named `refused`.
class RecordingModel final : public QuorObject<IModel> {
public:
    // `refused` is compared with the end of each path, so a test can name a file without its
    // temporary directory. An empty string refuses nothing.
    explicit RecordingModel(std::string refused)
        : refused_(std::move(refused)) {}

    // This and the next three overrides only complete the interface; they return a default result
    // and leave their output arguments alone.
    QuorResult_24_8 getModelInfo(PersistenceFW::CAEData::ModelInfo&) override { return {}; }
    QuorResult_24_8 findImmutableCopy(const QuorSmartPointer<PersistenceFW::CAEData::IPersistentObject>&,
                                      QuorSmartPointer<PersistenceFW::CAEData::IPersistentObject>&) override {
        return {};
    }
    QuorResult_24_8 openObjectMap(const UnicodeString&,
                                  QuorSmartPointer<PersistenceFW::CAEData::IObjectMap>&) override {
        return {};
    }
    QuorResult_24_8
    getCoordSystems(QuorSequence<QuorSmartPointer<PersistenceFW::CAEData::IPersistentObject>>&) override {
        return {};
    }
    // The path is recorded before the decision to refuse, so a refused file is the last entry in
    // `loaded`.
    QuorResult_24_8 loadSchemaFile(const UnicodeString& path) override {
        loaded.push_back(text(path));
        // The check for an empty string is needed because each path ends with the empty string,
        // and without it a model meant to refuse nothing would refuse all files.
        if (!refused_.empty() && loaded.back().ends_with(refused_))
            return Host::hostResult(Host::injectedFailureCode);
        return {};
    }

    std::vector<std::string> loaded;

private:
    std::string refused_;
};

TEST_F(ResourcesTest, SchemaFilesOfEverySchemaDirectoryEachDirectoryOnce) {
    const fs::path other = root / "other";
    // B is written before A, yet A is expected first, so the expected order does not follow the
    // order of creation.
    write(other / "schema" / "B.xml", "<DynamicSchema/>");
    write(other / "schema" / "A.xml", "<DynamicSchema/>");
    write(other / "schema" / "notes.txt", "not a schema");
    fs::create_directories(root / "noSchema");
    Host::Host::Options options;
    // `resources` is listed twice but loaded once. `other` with a trailing slash counts as another
    // directory, since the spelling differs, so its files are loaded a second time under paths
    // with a double slash. The directory without a schema folder adds nothing and is no error.
    options.resourceDirectories = {resources, root / "noSchema", other, resources, other.string() + "/"};
    startHost(std::move(options));
    const auto utility = host->service<ITarnUtilityInterface>("Quor.Tarn.TarnCore");

    auto model = makeObject<IModel, RecordingModel>("");
    utility->loadSchemaDefinitions(model);
    const std::vector<std::string> expected = {
        (resources / "schema" / "TarnSchema.xml").string(), (other / "schema" / "A.xml").string(),
        (other / "schema" / "B.xml").string(), other.string() + "//schema/A.xml",
        other.string() + "//schema/B.xml"};
    // The cast is valid because the object was created as a RecordingModel just above.
    auto* recording = static_cast<RecordingModel*>(model.get());
    EXPECT_EQ(recording->loaded, expected);

    // A refused file stops the loading there.
    auto refusing = makeObject<IModel, RecordingModel>("other/schema/A.xml");
    const auto refused = thrown([&] { utility->loadSchemaDefinitions(refusing); });
    EXPECT_EQ(refused.code, static_cast<uint32_t>(Host::injectedFailureCode));
    // TarnSchema.xml was accepted and A.xml recorded and refused; B.xml, next in order, was never
    // offered to the model.
    EXPECT_EQ(static_cast<RecordingModel*>(refusing.get())->loaded,
              (std::vector<std::string>{expected[0], expected[1]}));
}

TEST_F(ResourcesTest, DiagnosticsLinesOfTheTypeListAndTheSchemaDirectories) {
    for (const int64_t level : {1, 2}) {
        SCOPED_TRACE(level);
        startHost();
        // Set before the start, because the lines checked first are written while the core starts.
        host->service<ITarnUtilityInterface>("Quor.Tarn.TarnCore")->setDiagnosticsLevel(level);
        ::testing::internal::CaptureStdout();
        const auto outcome = start();
        // The capture is ended before the fatal assertion, so a failed start cannot leave stdout
        // captured for later tests.
        const std::string output = ::testing::internal::GetCapturedStdout();
        ASSERT_EQ(outcome.kind, Thrown::nothing) << outcome.text;

        // The line break at the end matters: the line for level 2 begins with the same words but
        // goes on with the directory, so without the break this text would be found at level 2 as
        // well.
        const std::string header = "Tarn: Processing schema definition files\n";
        const std::string directoryLine =
            "Tarn: Processing schema definition files in directory " + (resources / "schema").string() + "\n";
        const std::string typesLine = "Registering types for time stamping by Dependency Manager:"
                                      "Part::GeomBody, Part::MeshPart, Part::MeshBody, Part::FEPartRep, \n";
        // Comparing two booleans checks both sides: each line must appear at its own level and
        // must be missing at the other.
        EXPECT_EQ(output.find(header) != std::string::npos, level == 1) << output;
        EXPECT_EQ(output.find(directoryLine) != std::string::npos, level == 2) << output;
        EXPECT_EQ(output.find(typesLine) != std::string::npos, level == 2) << output;

        // Loading the schema files into a model writes one line per file from level 2.
        ::testing::internal::CaptureStdout();
        host->service<ITarnUtilityInterface>("Quor.Tarn.TarnCore")
            ->loadSchemaDefinitions(makeObject<IModel, RecordingModel>(""));
        const std::string loading = ::testing::internal::GetCapturedStdout();
        const std::string loadLine =
            "Tarn: Load schema definition " + (resources / "schema" / "TarnSchema.xml").string() + "\n";
        EXPECT_EQ(loading.find(loadLine) != std::string::npos, level == 2) << loading;
        stopHost();
    }
}

// Localization

struct LocaleCase {
    const char* locale;
    const char* part;
    const char* help;
};

TEST_F(ResourcesTest, TextsOfTheLocaleWithEnglishAsFallback) {
    // de_AT has no texts of its own here and gets the German ones by its language; fr_FR finds no
    // French and gets the English ones.
    const LocaleCase cases[] = {
        {"en_US", "Part", "Names of the kinds of engineering objects."},
        {"de_DE", "Bauteil", "Namen der Arten technischer Objekte."},
        {"de_AT", "Bauteil", "Namen der Arten technischer Objekte."},
        {"fr_FR", "Part", "Names of the kinds of engineering objects."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        Host::Host::Options options;
        options.locale = c.locale;
        startHost(std::move(options));
        {
            // The block around this pointer ends before stopHost(), so the service is released
            // while its host is still there.
            const auto texts = localize();

            // Index 0 becomes valid only once getModuleIndex has loaded the tables; before that,
            // getText refuses it and does not load anything itself.
            const auto early = thrown([&] { texts->getText(0, u"Part"); });
            EXPECT_EQ(early.text, "Invalid value of module index passed to getText method");

            const int32_t index = texts->getModuleIndex(u"TarnObjectStrings");
            EXPECT_EQ(text(texts->getText(index, u"Part")), c.part);
            EXPECT_EQ(text(texts->getHelpText(index)), c.help);
        }
        stopHost();
    }
}

TEST_F(ResourcesTest, LocalizationFailuresNameModuleAndText) {
    startHost();
    const auto texts = localize();
    const int32_t index = texts->getModuleIndex(u"TarnObjectStrings");

    // One module is loaded, so index + 1 lies just past the end and -1 just before the start.
    // getHelpText reports a bad index with the same message, which names getText.
    const std::pair<std::function<void()>, const char*> cases[] = {
        {[&] { texts->getModuleIndex(u"Nope"); }, "No localization data found for module Nope"},
        {[&] { texts->getText(index, u"Nope"); },
         "No localization data found for module TarnObjectStrings ID Nope"},
        {[&] { texts->getText(index + 1, u"Part"); },
         "Invalid value of module index passed to getText method"},
        {[&] { texts->getHelpText(-1); }, "Invalid value of module index passed to getText method"},
    };
    for (const auto& [call, expected] : cases) {
        const auto outcome = thrown(call);
        // These are user errors, unlike a failed table load, which is reported as kind `tarn`.
        EXPECT_EQ(outcome.kind, Thrown::user);
        EXPECT_EQ(outcome.text, expected);
    }
}

TEST_F(ResourcesTest, EveryDirectoryGivesItsBestFileAndALaterModuleWins) {
    const fs::path second = root / "second";
    // The file lies directly in the directory and not in a Locale_de folder, and is found there
    // too. It repeats the module TarnObjectStrings and adds Extra.
    write(second / "TarnObjectStrings_de.xml",
          R"(<L><module id="TarnObjectStrings"><help>Zweite</help><text id="Part">Teil</text></module>
               <module id="Extra"><text id="x">X</text></module></L>)");
    // Must not be loaded: the German file in the same directory is the better match and each
    // directory gives one file, so the module Ignored stays unknown.
    write(second / "Locale_en" / "TarnObjectStrings_en.xml", R"(<L><module id="Ignored"/></L>)");
    Host::Host::Options options;
    options.locale = "de_DE";
    options.environmentResourceDirectories = std::vector<fs::path>{resources, root / "nowhere", second};
    startHost(std::move(options));
    const auto texts = localize();

    QuorSequence<UnicodeString> files{u"f"};
    QuorSequence<UnicodeString> basePaths{u"b"};
    texts->getLocalizationFiles(u"TarnObjectStrings", files, basePaths);
    // Qualified because the local variable `texts` hides the function of that name. The entries
    // "f" and "b" must stay in front, since both sequences are appended to; a base path is the
    // file path without its "_de.xml".
    EXPECT_EQ(::Quor::Tarn::texts(files),
              (std::vector<std::string>{"f", (resources / "Locale_de" / "TarnObjectStrings_de.xml").string(),
                                        (second / "TarnObjectStrings_de.xml").string()}));
    EXPECT_EQ(::Quor::Tarn::texts(basePaths),
              (std::vector<std::string>{"b", (resources / "Locale_de" / "TarnObjectStrings").string(),
                                        (second / "TarnObjectStrings").string()}));

    // Modules are numbered in load order: 0 is TarnObjectStrings from `resources`, 1 is the same
    // name from `second`, 2 is Extra. The name leads to the later one, 1, with "Teil", while index
    // 0 stays valid and still gives "Bauteil".
    const int32_t index = texts->getModuleIndex(u"TarnObjectStrings");
    EXPECT_EQ(index, 1);
    EXPECT_EQ(text(texts->getText(index, u"Part")), "Teil");
    EXPECT_EQ(text(texts->getText(0, u"Part")), "Bauteil");
    EXPECT_EQ(texts->getModuleIndex(u"Extra"), 2);
    EXPECT_EQ(thrown([&] { texts->getModuleIndex(u"Ignored"); }).kind, Thrown::user);
}

TEST_F(ResourcesTest, AFileWhoseModulesCarryNoIdStillLoadsItsTable) {
    // The module has a `name` but no `id`, so nothing in this file can be looked up. The test
    // shows that its table is loaded all the same.
    startHostWithSecondStrings(R"(<L><module name="noId"/></L>)");
    const auto texts = localize();
    ASSERT_EQ(start().kind, Thrown::nothing);

    // The second file's table is asked for, and its failure fails the load.
    expectAFailedSecondTableFailsTheRequest(texts);
}

TEST_F(ResourcesTest, ConcurrentFirstRequestsLoadOnceAndAgree) {
    startHost();
    const auto texts = localize();
    constexpr int threadCount = 8;
    // Sized before the threads start, so each thread writes only its own element and no lock is
    // needed. The -1 would show a thread that never got its answer.
    std::vector<int32_t> indexes(threadCount, -1);
    std::vector<std::string> parts(threadCount);
    {
        // The threads join when this block ends, so the checks after it read finished results.
        std::vector<std::jthread> threads;
        for (int i = 0; i < threadCount; ++i)
            threads.emplace_back([&, i] {
                indexes[i] = texts->getModuleIndex(u"TarnObjectStrings");
                parts[i] = text(texts->getText(indexes[i], u"Part"));
            });
    }
    for (int i = 0; i < threadCount; ++i) {
        // All threads must get index 0. Since a later module of the same name wins, a second load
        // added to the first would show as a higher index.
        EXPECT_EQ(indexes[i], 0);
        EXPECT_EQ(parts[i], "Part");
    }
}

TEST_F(ResourcesTest, AFailedListingStopsTheSchemaLoadingBeforeAnyFile) {
    const fs::path other = root / "other";
    write(other / "schema" / "A.xml", "<DynamicSchema/>");
    Host::Host::Options options;
    options.resourceDirectories = {resources, other};
    startHost(std::move(options));
    // The start is completed before the fault is armed, so the count of 2 covers only the listings
    // made by loadSchemaDefinitions: `resources` first, then `other`.
    ASSERT_EQ(start().kind, Thrown::nothing);
    const auto utility = host->service<ITarnUtilityInterface>("Quor.Tarn.TarnCore");

    auto model = makeObject<IModel, RecordingModel>("");
    {
        const Host::ScopedFault fault("QuorIFileUtils::listFiles", 2);
        const auto outcome = thrown([&] { utility->loadSchemaDefinitions(model); });
        EXPECT_EQ(outcome.code, static_cast<uint32_t>(Host::injectedFailureCode));
    }
    // Even the file in `resources`, whose listing succeeded, was not loaded, so the directories
    // are all listed before the first file goes to the model.
    EXPECT_TRUE(static_cast<RecordingModel*>(model.get())->loaded.empty());
}

TEST_F(ResourcesTest, AFailedLocalizationLoadPublishesNothingAndTheNextRequestLoadsAgain) {
    startHostWithSecondStrings(R"(<L><module id="Extra"><text id="x">X</text></module></L>)");
    const auto texts = localize();
    ASSERT_EQ(start().kind, Thrown::nothing);

    // The first file's table is loaded, the second's fails.
    expectAFailedSecondTableFailsTheRequest(texts);
    // The first table had loaded without error, yet its index 0 is still refused, because nothing
    // is published until the whole load has succeeded.
    EXPECT_EQ(thrown([&] { texts->getText(0, u"Part"); }).text,
              "Invalid value of module index passed to getText method");
    // The repeated request numbers the modules from 0 again, so no entry of the failed attempt was
    // left behind to shift the indexes.
    EXPECT_EQ(texts->getModuleIndex(u"TarnObjectStrings"), 0);
    EXPECT_EQ(texts->getModuleIndex(u"Extra"), 1);
    EXPECT_EQ(text(texts->getText(1, u"x")), "X");
}

TEST_F(ResourcesTest, AStartFailedAtAnyHostCallStartsLikeAFirstStartOnceTheFaultIsGone) {
    startHost();
    ASSERT_EQ(start().kind, Thrown::nothing);
    // The tables of an undisturbed start, against which each recovered start is compared.
    const auto firstStart = Testing::resourceTables(*accessor());
    stopHost();

    // Has no upper bound of its own: n grows until a start finishes without hitting the fault.
    // Each round uses a new host, so every failed start is a first start.
    for (uint64_t n = 1;; ++n) {
        SCOPED_TRACE(n);
        startHost();
        Thrown failed;
        std::string operation;
        {
            const Host::ScopedFault fault("", n);
            failed = start();
            // Read while the fault is still in scope; it tells below whether the n-th call was
            // reached and names the call in failure messages.
            operation = Host::Faults::failedOperation();
        }
        if (operation.empty()) {
            // The start no longer reaches the n-th call: every call of it has been failed once.
            EXPECT_EQ(failed.kind, Thrown::nothing) << failed.text;
            stopHost();
            break;
        }
        // Runs on the same host that has just seen the failure, so anything a half-finished start
        // left behind would show here or in the comparison of the tables.
        const Thrown mended = start();
        ASSERT_EQ(mended.kind, Thrown::nothing) << operation << ": " << mended.text;
        EXPECT_EQ(Testing::resourceTables(*accessor()), firstStart) << operation;
        stopHost();
    }
}

} // namespace
} // namespace Quor::Tarn
