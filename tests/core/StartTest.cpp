// The core's construction, its one-time start from the resource files, the configuration it reads, the
// diagnostics settings, the accessor's handles and flags, and the object cleanup; all through the host.

#include "support/Lines.h"
#include "support/StartedCore.h"
#include "support/Thrown.h"

#include <TarnCore/ITarnDependencyManager.h>
#include <TarnCore/TarnExceptions.h>

#include <Quor/PersistenceFW/PFW.h>
#include <Quor/PersistenceFW/UndoRedo.h>
#include <Quor/Services/Configuration.h>
#include <Quor/Services/Events.h>
#include <Quor/Services/Messages.h>
#include <Quor/Services/ObjectCleanup.h>
#include <Quor/Services/SystemUtils.h>
#include <Quor/Services/Units.h>

#include <latch>
#include <limits>
#include <thread>

namespace Quor::Testing {
namespace {

using namespace Tarn;

std::vector<std::string> linesStartingWith(const std::string& output, std::string_view prefix) {
    std::vector<std::string> found;
    for (auto& line : linesOf(output))
        if (line.starts_with(prefix))
            found.push_back(std::move(line));
    return found;
}

/// The module id that the host's message dispatcher gives the component's message table.
uint32_t tarnModuleIdOf(const HostOn& host) {
    uint32_t id = 0;
    EXPECT_TRUE(host->service<QuorIMsgTableManager>("Quor.Framework.MessageDispatcher")
                    ->getMsgTableModuleId(uStringFromString("TarnMsgTable"), id)
                    .isOK());
    return id;
}

/// A `TarnResources.xml` of the given keys.
std::string configurationFile(std::string_view keys) {
    return "<?xml version=\"1.0\"?>\n<Configuration>\n" + std::string(keys) + "</Configuration>\n";
}

std::string key(std::string_view name, std::string_view type, std::string_view value) {
    return "  <Key name=\"" + std::string(name) + "\" type=\"" + std::string(type) + "\">" +
           std::string(value) + "</Key>\n";
}

const char* const refusedConfiguration =
    "The initializeConfiguration method must be called before any other Tarn methods.";

TEST(CoreStart, HostStartsTheCoreFromItsResources) {
    HostOn host(defaultResourceDirectory());
    const auto accessor = host.core<ITarnCoreAccessorInterface>();
    EXPECT_EQ(accessor->getResultModuleId(), tarnModuleIdOf(host));

    const auto utility = host.core<ITarnUtilityInterface>();
    const auto types = host->service<Services::TypeRegistry::ITypeRegistry>("Quor.Services.TypeRegistry");
    for (const auto& [type, abbreviation] : pathAbbreviations)
        EXPECT_EQ(stringFromUString(utility->getTypeAbbreviation(types->getTypeId(uStringFromString(type)))),
                  abbreviation)
            << type;
    EXPECT_EQ(utility->getTypeAbbreviation(types->getTypeId(uStringFromString("Simulation.Unlisted"))),
              UnicodeString());

    EXPECT_EQ(host.core<ITarnLocalizeBaseNamesInterface>()->getBaseName(ObjectKind::Part),
              uStringFromString("Part"));

    // Once started, the configuration is only read: asking to configure is refused, reading is not.
    EXPECT_EQ(userOrTarnErrorOf([&] { utility->initializeConfiguration(); }), refusedConfiguration);
    const auto configuration = utility->getConfiguration();
    ASSERT_TRUE(configuration);
    bool useICM = false;
    ASSERT_TRUE(configuration->getBoolean(uStringFromString("UseICM"), useICM).isOK());
    EXPECT_TRUE(useICM);
}

// One row per switch: the getter, its value before the start and the key that sets it.
struct Switch {
    const char* key;
    bool startValue;
    bool (*read)(const HostOn&);
};

const Switch switches[] = {
    {"TarnNameManagement", true,
     [](const HostOn& h) { return h.core<ITarnCoreAccessorInterface>()->isNameManagementEnabled(); }},
    {"TarnProxyCache", false,
     [](const HostOn& h) { return h.core<ITarnCoreAccessorInterface>()->isProxyCacheEnabled(); }},
    {"UseICM", true, [](const HostOn& h) { return h.core<ITarnStatusInterface>()->useICM(); }},
    {"UseOrphaningRules", true,
     [](const HostOn& h) { return h.core<ITarnStatusInterface>()->useOrphaningRules(); }},
    {"AddUndoSupportForObjectCreation", true,
     [](const HostOn& h) { return h.core<ITarnStatusInterface>()->getAddUndoSupportForObjectCreation(); }},
    {"UseExternalBlobsForRawResult", false,
     [](const HostOn& h) { return h.core<ITarnResultResourcesInterface>()->useExternalBlobsForRawResult(); }},
    {"UseExternalBlobsForSupporting", false,
     [](const HostOn& h) {
         return h.core<ITarnResultResourcesInterface>()->useExternalBlobsForSupporting();
     }},
    {"UseGUIDReferences", false,
     [](const HostOn& h) { return h.core<ITarnResultResourcesInterface>()->useGUIDReferences(); }},
};

TEST(CoreStart, SwitchesHoldTheirStartValuesUntilTheStartReadsTheFile) {
    ResourceCopy resources;
    std::string keys;
    for (const auto& row : switches)
        keys += key(row.key, "bool", row.startValue ? "false" : "true");
    resources.write("TarnResources.xml", configurationFile(keys));
    HostOn host(resources.path());

    for (const auto& row : switches)
        EXPECT_EQ(row.read(host), row.startValue) << row.key << " before the start";
    EXPECT_TRUE(host.core<ITarnCoreAccessorInterface>()->getCoreFlag());
    EXPECT_FALSE(host.core<ITarnStatusInterface>()->getStatusFlag());
    EXPECT_EQ(host.core<ITarnCoreAccessorInterface>()->getDiagnosticsFlag102(), 0);
    EXPECT_EQ(host.core<ITarnObjectFactoryInterface>()->isDiagnosticEnabled(0), 0);

    startCore(host);
    for (const auto& row : switches)
        EXPECT_EQ(row.read(host), !row.startValue) << row.key << " after the start";
    // Without name management the start leaves the base names alone.
    EXPECT_EQ(host.core<ITarnLocalizeBaseNamesInterface>()->getBaseName(ObjectKind::Part), UnicodeString());
}

TEST(CoreStart, KeysLeftOutKeepTheValuesTheyHad) {
    ResourceCopy resources;
    resources.write("TarnResources.xml", configurationFile(""));
    HostOn host(resources.path());
    // A value set before the start stays too.
    host.core<ITarnCoreAccessorInterface>()->setProxyCacheEnabled(true);
    startCore(host);
    for (const auto& row : switches) {
        const bool set = std::string_view(row.key) == "TarnProxyCache";
        EXPECT_EQ(row.read(host), set ? !row.startValue : row.startValue) << row.key;
    }
}

TEST(CoreStart, TheFirstKeyThatFailsEndsTheReading) {
    // The keys before the failing one keep what the file gave them, the keys after it their start values.
    const struct {
        std::string keys;
        std::string errorPart;
        bool nameManagement; // read before the failing key, or not at all
    } cases[] = {
        {key("CheckCirDependenciesMode", "integer", "3") + key("TarnNameManagement", "bool", "false") +
             key("UseICM", "bool", "false"),
         "CheckCirDependenciesMode configuration variable can have only values from 0-2.", true},
        {key("TarnNameManagement", "bool", "false") + key("TarnProxyCache", "integer", "1") +
             key("UseICM", "bool", "false"),
         "TarnProxyCache", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.errorPart);
        ResourceCopy resources;
        resources.write("TarnResources.xml", configurationFile(c.keys));
        HostOn host(resources.path());
        EXPECT_NE(userOrTarnErrorOf([&] { startCore(host); }).find(c.errorPart), std::string::npos);
        EXPECT_EQ(host.core<ITarnCoreAccessorInterface>()->isNameManagementEnabled(), c.nameManagement);
        EXPECT_TRUE(host.core<ITarnStatusInterface>()->useICM());
    }
}

TEST(CoreStart, AStartRetriedAfterABadKeyReadsTheConfigurationACallerPutRight) {
    ResourceCopy resources;
    resources.write("TarnResources.xml", configurationFile(key("CheckCirDependenciesMode", "integer", "3")));
    resources.write("Corrected.xml", configurationFile(key("CheckCirDependenciesMode", "integer", "1")));
    HostOn host(resources.path());
    const auto configuration = host.core<ITarnUtilityInterface>()->initializeConfiguration();
    ASSERT_TRUE(configuration);
    const std::string modeRefused =
        "CheckCirDependenciesMode configuration variable can have only values from 0-2.";
    EXPECT_NE(userOrTarnErrorOf([&] { startCore(host); }).find(modeRefused), std::string::npos);

    // The caller puts the value right in the configuration the core reads; the file is not loaded again.
    QuorSequence<UnicodeString> messages;
    ASSERT_TRUE(configuration
                    ->loadFile(uStringFromString(resources.pathOf("Corrected.xml")), UnicodeString(), 3, 2,
                               messages, 1000)
                    .isOK());
    EXPECT_EQ(userOrTarnErrorOf([&] { startCore(host); }), "no exception");
    EXPECT_EQ(host.core<ITarnUtilityInterface>()->getConfiguration(), configuration);
}

TEST(CoreStart, FlagSettersHoldUntilTheConfigurationIsRead) {
    HostOn host(defaultResourceDirectory());
    const auto accessor = host.core<ITarnCoreAccessorInterface>();
    const auto status = host.core<ITarnStatusInterface>();
    accessor->setProxyCacheEnabled(true);
    accessor->setCoreFlag(false);
    status->setStatusFlag(true);
    EXPECT_TRUE(accessor->isProxyCacheEnabled());

    accessor->getResultModuleId();
    // The file says false; the two flags for other components are no configuration.
    EXPECT_FALSE(accessor->isProxyCacheEnabled());
    EXPECT_FALSE(accessor->getCoreFlag());
    EXPECT_TRUE(status->getStatusFlag());
}

TEST(CoreStart, SeveralThreadsThatCallAtOnceStartItOnce) {
    HostOn host(defaultResourceDirectory());
    const auto accessor = host.core<ITarnCoreAccessorInterface>();
    // A level set before the start makes the start write one line per path abbreviation.
    host.core<ITarnUtilityInterface>()->setDiagnosticsLevel(1);
    const uint32_t expected = tarnModuleIdOf(host);

    constexpr int threadCount = 8;
    std::latch ready(threadCount);
    std::vector<uint32_t> ids(threadCount);
    testing::internal::CaptureStdout();
    {
        std::vector<std::jthread> threads;
        for (int i = 0; i < threadCount; ++i)
            threads.emplace_back([&, i] {
                ready.arrive_and_wait();
                ids[i] = accessor->getResultModuleId();
            });
    }
    const std::string output = testing::internal::GetCapturedStdout();

    for (const uint32_t id : ids)
        EXPECT_EQ(id, expected);
    const auto lines = linesStartingWith(output, " In populateTypeIdsMaps typeName:");
    ASSERT_EQ(lines.size(), std::size(pathAbbreviations));
    const auto types = accessor->getTypeRegistry();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const char* type = pathAbbreviations[i].first;
        EXPECT_EQ(lines[i], std::string(" In populateTypeIdsMaps typeName:") + type +
                                " typeID:" + std::to_string(types->getTypeId(uStringFromString(type))));
    }
}

TEST(CoreStart, TheAbbreviationLinesFollowTheLevelSetBeforeTheStart) {
    const struct {
        int64_t level;
        std::size_t lines;
    } cases[] = {{0, 0}, {1, 25}, {-1, 25}, {7, 25}};
    for (const auto& c : cases) {
        HostOn host(defaultResourceDirectory());
        host.core<ITarnObjectFactoryInterface>()->setDiagnosticsLevel(c.level);
        testing::internal::CaptureStdout();
        startCore(host);
        const std::string output = testing::internal::GetCapturedStdout();
        EXPECT_EQ(linesStartingWith(output, " In populateTypeIdsMaps").size(), c.lines)
            << "level " << c.level;
    }
}

// The echo lines in the order the keys are read, with the default file's values.
const char* const echoLines[] = {
    "TarnCore::configuration - CheckCirDependenciesMode=0",
    "TarnCore::configuration - TarnNameManagement=1",
    "TarnCore::configuration - TarnProxyCache=0",
    "TarnCore::configuration - UseICM=1",
    "TarnCore::configuration - UseOrphaningRules=1",
    "TarnCore::configuration - Undo support for object creation=1",
    "TarnCore::configuration - DependencyManagerDevChecks UpdateMethodDependencies=0",
    "TarnCore::configuration - UseExternalBlobsForRawResult=0",
    "TarnCore::configuration - UseExternalBlobsForSupporting=0",
    "TarnCore::configuration - UseGUIDReferences=0",
};

TEST(CoreStart, InitializeConfigurationReadsTheDiagnosticsBeforeTheStart) {
    ResourceCopy resources;
    // The default file with its diagnostics turned on: level 2 and the echo.
    ASSERT_TRUE(resources.replace("TarnResources.xml",
                                  "<Key name=\"Tarn_DIAGNOSTICS\" type=\"string\"></Key>",
                                  "<Key name=\"Tarn_DIAGNOSTICS\" type=\"string\">2,101</Key>"));

    {
        // Without it the start reads the keys before the diagnostics: nothing is echoed.
        // The level read there comes after the path abbreviations: they write no lines either.
        HostOn host(resources.path());
        testing::internal::CaptureStdout();
        startCore(host);
        const std::string output = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(linesStartingWith(output, "TarnCore::configuration").empty());
        EXPECT_TRUE(linesStartingWith(output, " In populateTypeIdsMaps").empty());
        EXPECT_EQ(host.core<ITarnObjectFactoryInterface>()->isDiagnosticEnabled(0), 2);
    }

    HostOn host(resources.path());
    const auto utility = host.core<ITarnUtilityInterface>();
    const auto configuration = utility->initializeConfiguration();
    ASSERT_TRUE(configuration);
    EXPECT_EQ(utility->getConfiguration(), configuration);
    EXPECT_EQ(host.core<ITarnObjectFactoryInterface>()->isDiagnosticEnabled(0), 2);

    testing::internal::CaptureStdout();
    startCore(host);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(linesStartingWith(output, "TarnCore::configuration"),
              std::vector<std::string>(std::begin(echoLines), std::end(echoLines)));
    EXPECT_EQ(linesStartingWith(output, " In populateTypeIdsMaps").size(), 25u);
}

TEST(CoreStart, GetConfigurationBeforeTheStartConfiguresWithoutStarting) {
    HostOn host(defaultResourceDirectory());
    const auto utility = host.core<ITarnUtilityInterface>();
    ASSERT_TRUE(utility->getConfiguration());
    // Not started yet: configuring is still allowed.
    EXPECT_TRUE(utility->initializeConfiguration());
}

TEST(CoreStart, DiagnosticsSettingsReachTheCoreAndTheDependencyManager) {
    const struct {
        const char* diagnostics; // Tarn_DIAGNOSTICS
        const char* dmMetrics;   // Tarn_DM_METRICS
        const char* dmLevel;     // Tarn_DM_DIAGNOSTICS
        int64_t level;
        int64_t flag102;
        std::vector<int64_t> enabledCodes;
        bool dependencyManagerTraces;
    } cases[] = {
        {"\"2,101\"", "0", "0", 2, 0, {}, false},
        {"'5,102'", "0", "0", 5, 1, {}, false},
        {"100,104", "0", "0", 0, 0, {100, 164, 104}, false},
        {"x,3,y", "1", "2", 3, 0, {}, true},
        {"", "", "2", 0, 0, {}, true},
        {"", "nonsense", "2", 0, 0, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("Tarn_DIAGNOSTICS ") + c.diagnostics);
        ResourceCopy resources;
        resources.write("TarnResources.xml",
                        configurationFile(key("Tarn_DIAGNOSTICS", "string", c.diagnostics) +
                                          key("Tarn_DM_METRICS", "string", c.dmMetrics) +
                                          key("Tarn_DM_DIAGNOSTICS", "string", c.dmLevel)));
        HostOn host(resources.path());
        testing::internal::CaptureStdout();
        startCore(host);
        const std::string output = testing::internal::GetCapturedStdout();

        const auto factory = host.core<ITarnObjectFactoryInterface>();
        EXPECT_EQ(factory->isDiagnosticEnabled(0), c.level);
        EXPECT_EQ(host.core<ITarnCoreAccessorInterface>()->getDiagnosticsFlag102(), c.flag102);
        for (int64_t code = 100; code <= 167; ++code) {
            const bool enabled =
                std::find(c.enabledCodes.begin(), c.enabledCodes.end(), code) != c.enabledCodes.end() ||
                std::find(c.enabledCodes.begin(), c.enabledCodes.end(), code - 64) != c.enabledCodes.end() ||
                std::find(c.enabledCodes.begin(), c.enabledCodes.end(), code + 64) != c.enabledCodes.end();
            EXPECT_EQ(factory->isDiagnosticEnabled(code), enabled ? 1 : 0) << "code " << code;
        }
        // The dependency manager reads its back links at level 2 and up with a line each.
        EXPECT_EQ(!linesStartingWith(output, "Tarn DepMan:").empty(), c.dependencyManagerTraces);
    }
}

TEST(CoreStart, DiagnosticCodesAtTheEndsOfTheRangeAnswerTheirBit) {
    // 128 sets bit 27 and 127 bit 26. The lowest code, -2^63, is 27 above a multiple of 64 after 101 is
    // taken away, the highest, 2^63 - 1, 26 above one; their neighbours stand for bits 28 and 25.
    ResourceCopy resources;
    resources.write("TarnResources.xml", configurationFile(key("Tarn_DIAGNOSTICS", "string", "128,127")));
    HostOn host(resources.path());
    startCore(host);
    const auto factory = host.core<ITarnObjectFactoryInterface>();
    constexpr int64_t lowest = std::numeric_limits<int64_t>::min();
    constexpr int64_t highest = std::numeric_limits<int64_t>::max();
    EXPECT_EQ(factory->isDiagnosticEnabled(lowest), 1);
    EXPECT_EQ(factory->isDiagnosticEnabled(lowest + 1), 0);
    EXPECT_EQ(factory->isDiagnosticEnabled(highest), 1);
    EXPECT_EQ(factory->isDiagnosticEnabled(highest - 1), 0);
}

TEST(CoreStart, UtilityAndFactoryLevelsAreTheCoresTheDependencyManagersIsItsOwn) {
    HostOn host(defaultResourceDirectory());
    const auto utility = host.core<ITarnUtilityInterface>();
    const auto factory = host.core<ITarnObjectFactoryInterface>();
    const auto dependencies = host.core<ITarnDependencyManagerInterface>();

    utility->setDiagnosticsLevel(3);
    EXPECT_EQ(factory->isDiagnosticEnabled(0), 3);
    factory->setDiagnosticsLevel(-2);
    EXPECT_EQ(factory->isDiagnosticEnabled(0), -2);
    // Before the start there is no dependency manager to take its level, and the core's stays.
    EXPECT_THROW(dependencies->setDiagnosticsLevel(1), QuorUserException_24);
    EXPECT_EQ(factory->isDiagnosticEnabled(0), -2);

    testing::internal::CaptureStdout(); // the start writes the level's trace lines
    startCore(host);
    testing::internal::GetCapturedStdout();
    dependencies->setDiagnosticsLevel(3);
    EXPECT_EQ(factory->isDiagnosticEnabled(0), -2);
}

TEST(CoreStart, HandleGettersAcquireTheServicesWithoutStarting) {
    HostOn host(defaultResourceDirectory());
    const auto accessor = host.core<ITarnCoreAccessorInterface>();
    EXPECT_EQ(asService(accessor->getEventManager()), host->findService("Quor.Framework.EventManager"));
    EXPECT_EQ(asService(accessor->getSystemUtils()), host->findService("Quor.Util.SystemUtils"));
    EXPECT_EQ(asService(accessor->getTypeRegistry()), host->findService("Quor.Services.TypeRegistry"));
    EXPECT_EQ(asService(accessor->getUnits()), host->findService("Quor.Util.Units"));
    EXPECT_TRUE(accessor->getPFW());
    EXPECT_TRUE(accessor->getPFWUndoRedo());
    EXPECT_TRUE(accessor->getKernelConfiguration());
    // Not started: configuring is still allowed.
    EXPECT_TRUE(host.core<ITarnUtilityInterface>()->initializeConfiguration());
}

TEST(CoreStart, ConstructorThatFailsAtTheModuleIdLeavesNoRegistration) {
    HostOn host(defaultResourceDirectory());
    const auto dispatcher = host->findService("Quor.Framework.MessageDispatcher");
    // A dispatcher that is no message-table manager makes the construction fail at the module id.
    host->registry().registerService("Quor.Framework.MessageDispatcher",
                                     host->findService("Quor.Util.Units"));
    EXPECT_THROW(host->findService("Quor.Tarn.TarnCore"), QuorException_24);
    EXPECT_THROW(host->findService("Quor.Tarn.TarnCore"), QuorException_24);

    // With the dispatcher back the next request constructs a core, which is then the one every request gets.
    host->registry().registerService("Quor.Framework.MessageDispatcher", dispatcher);
    const auto core = host->findService("Quor.Tarn.TarnCore");
    ASSERT_TRUE(core);
    EXPECT_EQ(host->findService("Quor.Tarn.TarnCore"), core);
    EXPECT_EQ(core.cast<ITarnCoreAccessorInterface>()->getResultModuleId(), tarnModuleIdOf(host));
}

TEST(CoreStart, ACoreConstructedWithoutSystemUtilitiesOrRegistryStillStarts) {
    HostOn host(defaultResourceDirectory());
    const auto systemUtils = host->findService("Quor.Util.SystemUtils");
    const auto serviceManager = host->findService("Quor.Framework.ServiceManager");
    host->registry().registerService("Quor.Util.SystemUtils", nullptr);
    host->registry().registerService("Quor.Framework.ServiceManager", nullptr);
    const auto core = host->findService("Quor.Tarn.TarnCore");
    ASSERT_TRUE(core);

    // The start takes the file utilities itself; nothing registered the core, so each request makes one.
    host->registry().registerService("Quor.Util.SystemUtils", systemUtils);
    host->registry().registerService("Quor.Framework.ServiceManager", serviceManager);
    const auto accessor = core.cast<ITarnCoreAccessorInterface>();
    EXPECT_EQ(accessor->getResultModuleId(), tarnModuleIdOf(host));
    EXPECT_EQ(asService(accessor->getSystemUtils()), systemUtils);
    EXPECT_NE(host->findService("Quor.Tarn.TarnCore"), core);
    // The framework cleans up only the cores it holds.
    EXPECT_TRUE(core.cast<QuorIObjectCleanupInterface>()->cleanup().isOK());
}

TEST(CoreStart, CleanupReleasesTheServicesAndKeepsTheStart) {
    const int64_t before = QuorServiceAccess_24_8::liveTrackedObjects();
    {
        HostOn host(defaultResourceDirectory());
        const auto accessor = host.core<ITarnCoreAccessorInterface>();
        const uint32_t id = accessor->getResultModuleId();
        const auto cleanup = host.core<QuorIObjectCleanupInterface>();
        EXPECT_TRUE(cleanup->cleanup().isOK());
        EXPECT_TRUE(cleanup->cleanup().isOK());

        // The services count as held and are not fetched again; the start does not run again.
        EXPECT_FALSE(accessor->getPFW());
        EXPECT_FALSE(accessor->getEventManager());
        EXPECT_FALSE(accessor->getSystemUtils());
        EXPECT_EQ(accessor->getResultModuleId(), id);
        const auto types = host->service<Services::TypeRegistry::ITypeRegistry>("Quor.Services.TypeRegistry");
        EXPECT_EQ(host.core<ITarnUtilityInterface>()->getTypeAbbreviation(
                      types->getTypeId(uStringFromString("Simulation.Model"))),
                  uStringFromString("m"));
        EXPECT_EQ(userOrTarnErrorOf([&] { host.core<ITarnUtilityInterface>()->getConfiguration(); }),
                  refusedConfiguration);
    }
    EXPECT_EQ(QuorServiceAccess_24_8::liveTrackedObjects(), before);
}

TEST(CoreStart, AStartThatFailsLaterKeepsTheConfigurationItRead) {
    ResourceCopy resources;
    resources.write("TarnResources.xml", configurationFile(key("UseICM", "bool", "false")));
    resources.remove("TarnOrphaningRules.xml");
    HostOn host(resources.path());
    const auto accessor = host.core<ITarnCoreAccessorInterface>();
    const auto dependencies = host.core<ITarnDependencyManagerInterface>();
    EXPECT_THROW(accessor->getResultModuleId(), TarnException);

    EXPECT_FALSE(host.core<ITarnStatusInterface>()->useICM());
    // The dependency manager was made and takes its level.
    dependencies->setDiagnosticsLevel(1);
    // Not started: configuring is still allowed, and the next call starts.
    EXPECT_TRUE(host.core<ITarnUtilityInterface>()->initializeConfiguration());
    resources.restore("TarnOrphaningRules.xml");
    EXPECT_EQ(accessor->getResultModuleId(), tarnModuleIdOf(host));
    EXPECT_EQ(userOrTarnErrorOf([&] { host.core<ITarnUtilityInterface>()->initializeConfiguration(); }),
              refusedConfiguration);
}

} // namespace
} // namespace Quor::Testing
