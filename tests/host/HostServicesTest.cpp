// The host's smaller services, its process-wide settings and what its shutdown leaves.

#include "support/HostFixture.h"
#include "support/TempDirectory.h"

#include <services/Results.h>

#include <Quor/Services/Configuration.h>
#include <Quor/Services/DependencyGraph.h>
#include <Quor/Services/Messages.h>
#include <Quor/Services/ServiceManager.h>
#include <Quor/Services/SystemUtils.h>

namespace Quor::Testing {
namespace {

using Util::SystemUtils::QuorIFileUtils;

UnicodeString u(const std::string& text) {
    return uStringFromString(text);
}

class HostServicesTest : public HostTest {};

TEST_F(HostServicesTest, EveryResultCodeReadsAsASentenceWithItsParameters) {
    const struct {
        uint32_t moduleId;
        int32_t code;
        int parameters;
    } codes[] = {
        {Host::tarnModuleId, 108, 2},
        {Host::tarnModuleId, 109, 1},
        {Host::tarnModuleId, 110, 1},
        {Host::tarnModuleId, 111, 1},
        {Host::tarnModuleId, 201, 0},
        {Host::tarnModuleId, 202, 1},
        {Host::tarnModuleId, 210, 1},
        {Host::tarnModuleId, 211, 1},
        {Host::tarnModuleId, 212, 1},
        {Host::tarnModuleId, 213, 1},
        {Host::tarnObjectModuleId, 3000, 1},
        {0, KernelServiceNotFound, 1},
        {0, KernelInvalidArgument, 1},
        {0, KernelCallFailed, 1},
        {0, graphUnknownNodeCode, 1},
        {0, graphUnknownEdgeCode, 2},
        {0, graphNodeExistsCode, 1},
        {0, graphInvalidArgumentCode, 1},
        {0, graphTextRefusedCode, 1},
        {0, graphCycleCode, 1},
        {0, static_cast<int32_t>(graphHeldCycleMessageId), 1},
    };
    for (const auto& c : codes) {
        QuorResult_24_8 result(c.code, c.moduleId, static_cast<uint32_t>(c.code));
        for (int i = 1; i <= c.parameters; ++i)
            result.addParam("<param" + std::to_string(i) + ">");
        const std::string text = result.toString();
        for (int i = 1; i <= c.parameters; ++i)
            EXPECT_NE(text.find("<param" + std::to_string(i) + ">"), std::string::npos)
                << c.code << ": " << text;
        EXPECT_EQ(text.find('%'), std::string::npos) << c.code << ": " << text;
        EXPECT_EQ(text.find("Error "), std::string::npos) << c.code << " has no sentence";
    }
}

TEST_F(HostServicesTest, TheComponentsTableHasAFixedModuleId) {
    const auto dispatcher = host->service<QuorIMsgTableManager>("Quor.Framework.MessageDispatcher");
    uint32_t tarn = 0, again = 0, other = 0, otherAgain = 0;
    ASSERT_TRUE(dispatcher->getMsgTableModuleId(u("TarnMsgTable"), tarn).isOK());
    ASSERT_TRUE(dispatcher->getMsgTableModuleId(u("OtherTable"), other).isOK());
    ASSERT_TRUE(dispatcher->getMsgTableModuleId(u("TarnMsgTable"), again).isOK());
    ASSERT_TRUE(dispatcher->getMsgTableModuleId(u("OtherTable"), otherAgain).isOK());
    EXPECT_EQ(tarn, Host::tarnModuleId);
    EXPECT_NE(tarn, 0u);
    EXPECT_EQ(again, tarn);
    EXPECT_EQ(otherAgain, other);
    EXPECT_NE(other, tarn);
}

/// A service object that names its service as a framework service does.
class NamedService final : public QuorObject<QuorIService> {
public:
    std::string getImplementationName() override { return "Test.Named:NamedService"; }
};

TEST_F(HostServicesTest, ARegisteredSingletonIsWhatLookupsOfItsServiceGive) {
    const auto manager = host->service<QuorISingletonRegistry>("Quor.Framework.ServiceManager");
    EXPECT_FALSE(host->findService("Test.Named"));
    const auto service = makeObject<QuorIService, NamedService>();
    ASSERT_TRUE(manager->registerSingleton(service).isOK());
    EXPECT_EQ(host->findService("Test.Named"), service);
    EXPECT_EQ(manager->registerSingleton(nullptr).getCode(), KernelInvalidArgument);
}

TEST_F(HostServicesTest, FileTestsAndListings) {
    TempDirectory files;
    for (const char* name : {"b.xml", "a.xml", "c.txt", "sub/d.xml", "sub/deeper/e.xml"})
        files.write(name, "x");
    std::filesystem::create_directory(files.path() / "dir.xml");
    const auto utils = host->service<QuorIFileUtils>("Quor.Util.SystemUtils");
    const std::string root = files.path().string();

    const struct {
        std::string path;
        bool file, any, directory, readable;
    } paths[] = {
        {root + "/a.xml", true, true, false, true},          {root + "//a.xml", true, true, false, true},
        {root + "/dir.xml", false, true, true, false},       {root, false, true, true, false},
        {root + "/missing.xml", false, false, false, false}, {"", false, false, false, false},
    };
    for (const auto& p : paths) {
        bool file = !p.file, any = !p.any, directory = !p.directory;
        ASSERT_TRUE(utils->fileExists(u(p.path), file).isOK()) << p.path;
        ASSERT_TRUE(utils->pathExists(u(p.path), any).isOK()) << p.path;
        ASSERT_TRUE(utils->directoryExists(u(p.path), directory).isOK()) << p.path;
        EXPECT_EQ(file, p.file) << p.path;
        EXPECT_EQ(any, p.any) << p.path;
        EXPECT_EQ(directory, p.directory) << p.path;
        EXPECT_EQ(utils->checkAccess(u(p.path), 1).isOK(), p.readable) << p.path;
    }

    const struct {
        const char* pattern;
        int32_t kinds;
        int32_t depth;
        QuorSequence<UnicodeString> names;
    } listings[] = {
        {"*.xml", 7, 0, {u("a.xml"), u("b.xml"), u("dir.xml")}},
        {"*.xml", 1, 0, {u("a.xml"), u("b.xml")}},
        {"*", 2, 0, {u("dir.xml"), u("sub")}},
        {"*.xml", 1, 1, {u("a.xml"), u("b.xml"), u("sub/d.xml")}},
        {"*.xml", 1, 5, {u("a.xml"), u("b.xml"), u("sub/d.xml"), u("sub/deeper/e.xml")}},
        {"*.XML", 7, 0, {}},
    };
    for (const auto& l : listings) {
        QuorSequence<UnicodeString> names{u("stale")};
        ASSERT_TRUE(utils->listFiles(u(root), u(l.pattern), l.kinds, l.depth, names).isOK()) << l.pattern;
        EXPECT_EQ(names, l.names) << l.pattern << " " << l.kinds << " " << l.depth;
    }
    QuorSequence<UnicodeString> names{u("stale")};
    EXPECT_EQ(utils->listFiles(u(root + "/missing"), u("*"), 7, 0, names).getCode(),
              Host::directoryNotListedCode);
    EXPECT_TRUE(names.empty());
}

TEST(HostTest, PublishesItsResourceListsAndShutdownLeavesNothingBehind) {
    const std::vector<std::filesystem::path> resources{"/first", "/second/"};
    const struct {
        std::optional<std::vector<std::filesystem::path>> environment;
        QuorSequence<std::string> expected;
    } cases[] = {
        {std::nullopt, {"/first", "/second/"}},
        {std::vector<std::filesystem::path>{"/env"}, {"/env"}},
    };
    for (const auto& c : cases) {
        Host::Host::Options options(componentLibraryPath());
        options.resourceDirectories = resources;
        options.environmentResourceDirectories = c.environment;
        Host::Host host(options);
        EXPECT_EQ(getQuorEnv_24_8("Resource"), c.expected);
        QuorSmartPointer<QuorIConfiguration> kernel;
        ASSERT_TRUE(host.service<QuorIConfigurationManager>("Quor.Framework.ConfigurationManager")
                        ->getConfiguration(u("QuorKernelConfiguration"), kernel)
                        .isOK());
        QuorSequence<UnicodeString> list;
        ASSERT_TRUE(kernel->getStringList(u("Resource"), 0, list).isOK());
        EXPECT_EQ(list, (QuorSequence<UnicodeString>{u("/first"), u("/second/")}));
        kernel = nullptr;

        host.shutdown();
        EXPECT_FALSE(Host::ComponentLibrary::isLoaded(componentLibraryPath()));
        EXPECT_TRUE(getQuorEnv_24_8("Resource").empty());
        EXPECT_EQ(QuorResult_24_8(109, Host::tarnModuleId, 109).toString(),
                  "Error 109 (module 101, message 109)");
    }
}

TEST(HostTest, AHostThatCannotLoadItsLibraryLeavesNothingBehind) {
    Host::Host::Options options("/nowhere/libMissing.so");
    options.resourceDirectories = {"/first"};
    EXPECT_THROW(Host::Host host(options), QuorSystemException_24);
    EXPECT_TRUE(getQuorEnv_24_8("Resource").empty());
    EXPECT_EQ(QuorResult_24_8(109, Host::tarnModuleId, 109).toString(),
              "Error 109 (module 101, message 109)");
}

} // namespace
} // namespace Quor::Testing
