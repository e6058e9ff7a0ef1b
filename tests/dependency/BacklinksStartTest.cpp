// The back-links file as the core's start meets it, through the host: what the start accepts, what it
// traces, and how an unusable environment list stops it.

#include "support/StartedCore.h"
#include "support/Thrown.h"

#include <Host.h>

#include <TarnCore/ITarnCoreAccessor.h>
#include <TarnCore/TarnExceptions.h>
#include <services/Results.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace Quor::Tarn {
namespace {

namespace fs = std::filesystem;

constexpr char fileName[] = "DMBacklinksToBulkGenerate.xml";
constexpr char goodFile[] =
    R"(<Tarn><Object type="Part::Part"><Backlink type="Assemblies::Instance"/></Object></Tarn>)";

class BacklinksStartTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (host)
            host->shutdown();
    }

    void startHost(std::optional<std::vector<fs::path>> environmentDirectories = std::nullopt) {
        Host::Host::Options options;
        options.library = TARN_LIBRARY_PATH;
        options.resourceDirectories = {directory};
        options.environmentResourceDirectories = std::move(environmentDirectories);
        host = std::make_unique<Host::Host>(std::move(options));
    }

    void writeBacklinksFile(const std::string& content) {
        std::ofstream(directory / fileName, std::ios::binary | std::ios::trunc) << content;
    }

    /// Asks the core for its module id, which starts it first: the code and text of the TarnException
    /// that the start throws, code 0 when it starts.
    Testing::Thrown start() {
        const auto accessor = host->service<ITarnCoreAccessorInterface>("Quor.Tarn.TarnCore");
        return Testing::tarnFailureOf([&] { accessor->getResultModuleId(); });
    }

    /// Sets the dependency manager's diagnostics key of the configuration file.
    void setDependencyManagerDiagnostics(const std::string& value) {
        const auto path = directory / "TarnResources.xml";
        std::stringstream text;
        text << std::ifstream(path).rdbuf();
        std::string content = text.str();
        const std::string key = R"(<Key name="Tarn_DM_DIAGNOSTICS" type="integer">)";
        const auto begin = content.find(key);
        ASSERT_NE(begin, std::string::npos);
        const auto valueBegin = begin + key.size();
        content.replace(valueBegin, content.find('<', valueBegin) - valueBegin, value);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    }

    Testing::ResourceCopy resources;
    const fs::path directory = resources.path();
    std::unique_ptr<Host::Host> host;
};

/// The lines of `output` that the dependency manager wrote.
std::string dependencyManagerLines(const std::string& output) {
    std::istringstream lines(output);
    std::string result;
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("Tarn DepMan: "))
            result += line + "\n";
    return result;
}

// The bad back-links files are rows of the one table of bad resource files; this one is no bad file.
TEST_F(BacklinksStartTest, AnObjectWithoutTypeIsATypeWithAnEmptyName) {
    writeBacklinksFile(R"(<Tarn><Object/><Object type=""><Backlink/></Object></Tarn>)");
    startHost();
    const auto outcome = start();
    EXPECT_EQ(outcome.code, 0U) << outcome.text;
}

TEST_F(BacklinksStartTest, TheStartTracesTheBacklinkTypesFromLevelTwoOfTheLowSixteenBits) {
    constexpr const char* traced = "Tarn DepMan: Backlinks will be processed for following object types:\n"
                                   "Tarn DepMan:   Part::Part\n"
                                   "Tarn DepMan:     Assemblies::Instance\n";
    // The first line comes before the file is looked for, so a start without the file writes it too.
    constexpr const char* header = "Tarn DepMan: Backlinks will be processed for following object types:\n";
    struct LevelCase {
        const char* diagnostics;
        bool fileThere;
        const char* lines;
        uint32_t code;
    };
    const LevelCase cases[] = {
        {"0", true, "", 0},
        {"1", true, "", 0},
        {"2", true, traced, 0},
        {"3", true, traced, 0},
        {"65537", true, "", 0}, // bits 16 to 31 are no part of the level
        {"65538", true, traced, 0},
        // The lookup answers the file in the last existing directory, and the parser finds none there.
        {"2", false, header, Host::fileNotReadableCode},
        {"1", false, "", Host::fileNotReadableCode},
    };
    for (const auto& [diagnostics, fileThere, lines, code] : cases) {
        SCOPED_TRACE(std::string(diagnostics) + (fileThere ? "" : ", no file"));
        if (fileThere)
            writeBacklinksFile(goodFile);
        else
            fs::remove(directory / fileName);
        setDependencyManagerDiagnostics(diagnostics);
        startHost();
        ::testing::internal::CaptureStdout();
        const auto outcome = start();
        const std::string output = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(outcome.code, code) << outcome.text;
        EXPECT_EQ(dependencyManagerLines(output), lines);
        host->shutdown();
        host.reset();
    }
}

TEST_F(BacklinksStartTest, ALookupWithoutResourceDirectoriesStopsTheStart) {
    struct LookupCase {
        const char* behaviour;
        std::vector<fs::path> environmentDirectories;
        uint32_t code;
    };
    const LookupCase cases[] = {
        {"the environment list is empty", {}, NoResourceDirectories},
        {"no listed directory exists", {directory / "absent"}, ResourceFileNotFound},
        {"a directory without the file comes first", {directory / "schema", directory}, 0},
    };
    for (const auto& [behaviour, environmentDirectories, code] : cases) {
        SCOPED_TRACE(behaviour);
        startHost(environmentDirectories);
        const auto outcome = start();
        EXPECT_EQ(outcome.code, code) << outcome.text;
        host->shutdown();
        host.reset();
    }
}

} // namespace
} // namespace Quor::Tarn
