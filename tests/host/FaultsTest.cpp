// The fault seam: the n-th call of a named host operation, or of any, fails.

#include "support/HostFixture.h"
#include "support/TempDirectory.h"

#include <services/Faults.h>
#include <services/Results.h>

#include <Quor/Services/Configuration.h>
#include <Quor/Services/SystemUtils.h>
#include <Quor/Services/TypeRegistry.h>

namespace Quor::Testing {
namespace {

using Host::Faults;
using Host::ScopedFault;
using Util::SystemUtils::QuorIFileUtils;

class FaultsTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        fileUtils = host->service<QuorIFileUtils>("Quor.Util.SystemUtils");
        existing = uStringFromString(files.write("file.txt", "x"));
    }

    TempDirectory files;
    QuorSmartPointer<QuorIFileUtils> fileUtils;
    UnicodeString existing;
};

UnicodeString u(const std::string& text) {
    return uStringFromString(text);
}

TEST_F(FaultsTest, FailsTheNthCallOfTheNamedOperationOnce) {
    const ScopedFault fault("QuorIFileUtils::fileExists", 2);
    bool exists = false;
    ASSERT_TRUE(fileUtils->fileExists(existing, exists).isOK());
    EXPECT_TRUE(exists);
    ASSERT_TRUE(fileUtils->pathExists(existing, exists).isOK()) << "another operation is not counted";
    EXPECT_EQ(Faults::failedOperation(), "");

    const auto failed = fileUtils->fileExists(existing, exists);
    EXPECT_EQ(failed.getCode(), Host::injectedFailureCode);
    EXPECT_EQ(failed.getModuleId(), Host::hostModuleId);
    EXPECT_NE(failed.toString().find("QuorIFileUtils::fileExists"), std::string::npos) << failed.toString();
    EXPECT_FALSE(exists) << "the out value after a failure";
    EXPECT_EQ(Faults::failedOperation(), "QuorIFileUtils::fileExists");

    ASSERT_TRUE(fileUtils->fileExists(existing, exists).isOK()) << "the failure happens once";
    EXPECT_TRUE(exists);
}

TEST_F(FaultsTest, FailsTheNthCallOfAnyOperation) {
    const ScopedFault fault("", 3);
    bool exists = false;
    ASSERT_TRUE(fileUtils->directoryExists(u(files.path().string()), exists).isOK());
    ASSERT_TRUE(fileUtils->checkAccess(existing, 1).isOK());
    QuorSequence<UnicodeString> names{existing};
    EXPECT_EQ(fileUtils->listFiles(u(files.path().string()), u("*"), 7, 0, names).getCode(),
              Host::injectedFailureCode);
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(Faults::failedOperation(), "QuorIFileUtils::listFiles");
}

TEST_F(FaultsTest, AnOperationWithoutResultThrows) {
    const auto registry = host->service<Services::TypeRegistry::ITypeRegistry>("Quor.Services.TypeRegistry");
    const uint32_t id = registry->getTypeId(u("Simulation.Part"));
    const ScopedFault fault("ITypeRegistry::getTypeId", 1);
    try {
        static_cast<void>(registry->getTypeId(u("Simulation.Part")));
        FAIL() << "no exception";
    } catch (const QuorSystemException_24& e) {
        EXPECT_EQ(e.getCode(), Host::injectedFailureCode);
        EXPECT_NE(e.getText().find("ITypeRegistry::getTypeId"), std::string::npos) << e.getText();
    }
    EXPECT_EQ(registry->getTypeId(u("Simulation.Part")), id) << "the failed call changed nothing";
}

// Fails each host call of loading a configuration in turn: every failure is reported and leaves the
// configuration without any key of the file, and the run after the last host call loads it whole.
TEST_F(FaultsTest, EveryFailedStepOfALoadIsReportedAndLosesNothing) {
    const auto path = uStringFromString(files.write(
        "c.xml",
        "<Configuration><Key name=\"A\" type=\"integer\">1</Key><Key name=\"B\" type=\"bool\">1</Key>"
        "</Configuration>"));
    const auto manager = host->service<QuorIConfigurationManager>("Quor.Framework.ConfigurationManager");
    for (uint64_t n = 1;; ++n) {
        const auto name = uStringFromString("Run" + std::to_string(n));
        const ScopedFault fault("", n);
        QuorSmartPointer<QuorIConfiguration> configuration;
        QuorSequence<UnicodeString> messages;
        auto result = manager->getConfiguration(name, configuration);
        if (result.isOK())
            result = configuration->loadFile(path, u(""), 3, 2, messages, 1000);
        if (Faults::failedOperation().empty()) {
            ASSERT_TRUE(result.isOK());
            EXPECT_EQ(n, 3u) << "getConfiguration and loadFile, then no more host calls";
            break;
        }
        EXPECT_EQ(result.getCode(), Host::injectedFailureCode) << n;
        Faults::reset();
        ASSERT_TRUE(manager->getConfiguration(name, configuration).isOK());
        int64_t a = -1;
        ASSERT_TRUE(configuration->getInteger(u("A"), a).isOK());
        EXPECT_EQ(a, -1) << "a failed load added a key, call " << n;
    }
}

} // namespace
} // namespace Quor::Testing
