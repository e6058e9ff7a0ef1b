// The base names of the object kinds, as a client of the loaded library reads and replaces them.

#include "support/HostFixture.h"
#include "support/TempDirectory.h"
#include "support/Thrown.h"

#include <TarnCore/ITarnLocalizeBaseNames.h>
#include <TarnCore/ITarnObjectFactory.h>
#include <TarnCore/TarnExceptions.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace Quor::Testing {
namespace {

using Tarn::BaseNameEntry;
using Tarn::ITarnLocalizeBaseNamesInterface;
using Tarn::ITarnObjectFactoryInterface;
using Tarn::ObjectKind;

ObjectKind kind(int32_t value) {
    return static_cast<ObjectKind>(value);
}

std::string baseName(ITarnLocalizeBaseNamesInterface& names, int32_t value) {
    return stringFromUString(names.getBaseName(kind(value)));
}

class BaseNamesTest : public HostTest {
protected:
    void SetUp() override { startHost({TARN_RESOURCE_DIR}); }
    void TearDown() override {
        names.reset();
        HostTest::TearDown();
    }

    /// A host whose kernel "Resource" list is `directories`, and the core's base-name interface.
    void startHost(std::vector<std::filesystem::path> directories) {
        names.reset();
        if (host)
            host->shutdown();
        Host::Host::Options options;
        options.library = componentLibraryPath();
        options.resourceDirectories = std::move(directories);
        host = std::make_unique<Host::Host>(std::move(options));
        names = host->service<ITarnLocalizeBaseNamesInterface>("Quor.Tarn.TarnCore");
    }
    /// Restarts the host with a configuration of its own, found before the default one.
    void startHostWithConfiguration(const std::string& configuration) {
        overridesDirectory.write("TarnResources.xml", configuration);
        startHost({overrides, TARN_RESOURCE_DIR});
    }
    /// Runs the core's start through a call that needs it.
    void start() { names.cast<ITarnObjectFactoryInterface>()->getRegisteredTypeNames(); }

    QuorSmartPointer<ITarnLocalizeBaseNamesInterface> names;
    TempDirectory overridesDirectory;
    /// The directory of the resource files that a test puts before the default ones.
    const std::filesystem::path overrides = overridesDirectory.path();
};

TEST_F(BaseNamesTest, StartFillsTheDefaultNameOfEveryKind) {
    const char* expected[] = {
        "Unsupported",
        "Assembly",
        "AssemblyRep",
        "BehaviorProperty",
        "Constraint",
        "CoordSystem",
        "Event",
        "GeomBody",
        "Interaction",
        "InteractionGroup",
        "InteractionRep",
        "Instance",
        "Load",
        "Material",
        "MeshBody",
        "MeshPart",
        "Model",
        "Part",
        "PartRep",
        "Process",
        "Region",
        "Scenario",
        "Scheduler",
        "SectionProperty",
        "Study",
        "Validation",
        "Association",
        "Geometry",
        "DynamicLoadTimeHistory",
        "Glue",
        "Tie",
        "FacePairs",
    };
    start();
    for (int32_t k = 0; k < Tarn::objectKindCount; ++k)
        EXPECT_EQ(baseName(*names, k), expected[k]) << k;
    for (const int32_t outside : {-1, 32, 40})
        EXPECT_EQ(baseName(*names, outside), "") << outside;
}

TEST_F(BaseNamesTest, BeforeTheStartNoKindHasANameAndNoneCanBeSet) {
    EXPECT_EQ(baseName(*names, 17), "");
    EXPECT_EQ(userOrTarnErrorOf([&] { names->setBaseName(kind(17), u"Bauteil"); }),
              "Setting base name failed. Object type: 17  could not be found.");
    // Neither call started the core: a start now fills the table.
    start();
    EXPECT_EQ(baseName(*names, 17), "Part");
}

TEST_F(BaseNamesTest, SettingReplacesOnlyKindsTheTableHolds) {
    start();
    const struct {
        int32_t kind;
        std::string failure;
    } cases[] = {
        {17, ""},
        {0, ""},
        {31, ""},
        {32, "Setting base name failed. Object type: 32  could not be found."},
        {40, "Setting base name failed. Object type: 40  could not be found."},
        {-3, "Setting base name failed. Object type: -3  could not be found."},
    };
    for (const auto& c : cases) {
        const std::string before = baseName(*names, c.kind);
        const std::string text = userOrTarnErrorOf([&] { names->setBaseName(kind(c.kind), u"Renamed"); });
        if (c.failure.empty()) {
            EXPECT_EQ(text, "no exception") << c.kind;
            EXPECT_EQ(baseName(*names, c.kind), "Renamed") << c.kind;
        } else {
            EXPECT_EQ(text, c.failure) << c.kind;
            EXPECT_EQ(baseName(*names, c.kind), before) << c.kind;
        }
    }
}

TEST_F(BaseNamesTest, SettingSeveralStopsAtTheFirstUnknownKind) {
    start();
    const QuorSequence<BaseNameEntry> entries{
        {kind(3), u"Eigenschaft"}, {kind(99), u"Nothing"}, {kind(5), u"Koordinaten"}};
    EXPECT_EQ(userOrTarnErrorOf([&] { names->setBaseNames(entries); }),
              "Setting base name failed. Object type: 99  could not be found.");
    EXPECT_EQ(baseName(*names, 3), "Eigenschaft");
    EXPECT_EQ(baseName(*names, 5), "CoordSystem");

    EXPECT_EQ(userOrTarnErrorOf([&] { names->setBaseNames({}); }), "no exception");
    EXPECT_EQ(userOrTarnErrorOf([&] {
                  names->setBaseNames({{kind(16), u"Modell"}, {kind(17), u"Bauteil"}});
              }),
              "no exception");
    EXPECT_EQ(baseName(*names, 16), "Modell");
    EXPECT_EQ(baseName(*names, 17), "Bauteil");
}

TEST_F(BaseNamesTest, AStartRepeatedAfterAFailurePutsTheDefaultNamesBack) {
    // The environment's resources lack the back-links file: the start fills the names, then fails when the
    // dependency manager starts.
    std::filesystem::copy(TARN_RESOURCE_DIR, overrides, std::filesystem::copy_options::recursive);
    const auto backlinks = overrides / "DMBacklinksToBulkGenerate.xml";
    std::filesystem::remove(backlinks);
    names.reset();
    host->shutdown();
    Host::Host::Options options;
    options.library = componentLibraryPath();
    options.resourceDirectories = {TARN_RESOURCE_DIR};
    options.environmentResourceDirectories = std::vector<std::filesystem::path>{overrides};
    host = std::make_unique<Host::Host>(std::move(options));
    names = host->service<ITarnLocalizeBaseNamesInterface>("Quor.Tarn.TarnCore");

    EXPECT_EQ(userOrTarnErrorOf([&] { start(); }).rfind("TarnException: ", 0), 0u);
    names->setBaseName(kind(17), u"Bauteil");
    EXPECT_EQ(baseName(*names, 17), "Bauteil");

    std::filesystem::copy_file(std::filesystem::path(TARN_RESOURCE_DIR) / "DMBacklinksToBulkGenerate.xml",
                               backlinks);
    start();
    EXPECT_EQ(baseName(*names, 17), "Part");
}

TEST_F(BaseNamesTest, WithoutNameManagementTheStartLeavesTheTableEmpty) {
    startHostWithConfiguration(R"(<?xml version="1.0" encoding="UTF-8"?>
<Configuration>
  <Key name="TarnNameManagement" type="bool">false</Key>
</Configuration>
)");
    start();
    for (const int32_t k : {0, 17, 31})
        EXPECT_EQ(baseName(*names, k), "") << k;
    EXPECT_EQ(userOrTarnErrorOf([&] { names->setBaseName(kind(17), u"Bauteil"); }),
              "Setting base name failed. Object type: 17  could not be found.");
}

} // namespace
} // namespace Quor::Testing
