// The back-links file as the core's start meets it, through the host: each bad file stops the start with
// the error of its kind and nothing else, and once the file is put right the next call starts the core.

#include <Host.h>

#include <TarnCore/ITarnCoreAccessor.h>
#include <TarnCore/TarnExceptions.h>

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

/// How a start ended: the code of the TarnException it threw (0 when it did not) and its text.
constexpr uint32_t notTarnException = ~0U;
struct StartOutcome {
    uint32_t code = 0;
    std::string text;
};

class BacklinksStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        directory = fs::temp_directory_path() /
                    ("backlinks-start-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                     "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(directory);
        fs::copy(TARN_RESOURCE_DIR, directory, fs::copy_options::recursive);
    }
    void TearDown() override {
        if (host)
            host->shutdown();
        fs::remove_all(directory);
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

    /// Asks the core for its module id, which starts it first.
    StartOutcome start() {
        const auto accessor = host->service<ITarnCoreAccessorInterface>("Quor.Tarn.TarnCore");
        try {
            accessor->getResultModuleId();
        } catch (const TarnException& exception) {
            return {exception.errorCode, exception.getText()};
        } catch (const QuorException_24& exception) {
            return {notTarnException, exception.getText()};
        }
        return {};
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

    fs::path directory;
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

struct BadFileCase {
    const char* behaviour;
    /// The file's content; none: there is no such file.
    std::optional<std::string> content;
    uint32_t code;
    /// What the error's text names.
    const char* named;
};

// 2430 is the host parser's error for a file that is not well-formed; it names the path and the line.
const BadFileCase badFileCases[] = {
    {"missing", std::nullopt, ResourceFileNotFound, fileName},
    {"empty", "", ResourceFileInvalid, fileName},
    {"a prolog without elements", "<?xml version=\"1.0\"?>\n<!-- none -->\n", ResourceFileInvalid, fileName},
    {"malformed", "<Tarn>\n  <Object type=\"A\">\n</Tarn>\n", 2430, ", line 3"},
    {"a root of another name", R"(<Backlinks><Object type="A"/></Backlinks>)", ResourceFileParseError,
     fileName},
    {"a root in other case", R"(<TARN><Object type="A"/></TARN>)", ResourceFileParseError, fileName},
    // No value of the file is refused: a missing or empty type is a type with an empty name.
    {"an Object without type", R"(<Tarn><Object/><Object type=""><Backlink/></Object></Tarn>)", 0, ""},
};

TEST_F(BacklinksStartTest, EachBadFileStopsTheStartWithItsErrorUntilItIsPutRight) {
    for (const auto& [behaviour, content, code, named] : badFileCases) {
        SCOPED_TRACE(behaviour);
        if (content)
            writeBacklinksFile(*content);
        else
            fs::remove(directory / fileName);
        startHost();

        const StartOutcome first = start();
        EXPECT_EQ(first.code, code) << first.text;
        EXPECT_NE(first.text.find(named), std::string::npos) << first.text;
        if (code == 2430) {
            EXPECT_NE(first.text.find((directory / fileName).string()), std::string::npos) << first.text;
        }
        // The start is not left half done: it fails the same way until the file changes.
        EXPECT_EQ(start().code, code);

        writeBacklinksFile(goodFile);
        const StartOutcome mended = start();
        EXPECT_EQ(mended.code, 0U) << mended.text;

        host->shutdown();
        host.reset();
    }
}

TEST_F(BacklinksStartTest, TheStartTracesTheBacklinkTypesFromLevelTwoOfTheLowSixteenBits) {
    constexpr const char* traced = "Tarn DepMan: Backlinks will be processed for following object types:\n"
                                   "Tarn DepMan:   Part::Part\n"
                                   "Tarn DepMan:     Assemblies::Instance\n";
    struct LevelCase {
        const char* diagnostics;
        const char* lines;
    };
    const LevelCase cases[] = {
        {"0", ""},         {"1", ""},     {"2", traced},
        {"3", traced},     {"65537", ""}, // bits 16 to 31 are no part of the level
        {"65538", traced},
    };
    writeBacklinksFile(goodFile);
    for (const auto& [diagnostics, lines] : cases) {
        SCOPED_TRACE(diagnostics);
        setDependencyManagerDiagnostics(diagnostics);
        startHost();
        ::testing::internal::CaptureStdout();
        const StartOutcome outcome = start();
        const std::string output = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(outcome.code, 0U) << outcome.text;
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
        const StartOutcome outcome = start();
        EXPECT_EQ(outcome.code, code) << outcome.text;
        host->shutdown();
        host.reset();
    }
}

} // namespace
} // namespace Quor::Tarn
