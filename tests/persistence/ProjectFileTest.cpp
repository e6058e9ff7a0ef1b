// The project file: what one process commits another reads whole; files that are no project, or damaged,
// are refused and left as they were; a commit that fails leaves the file at the last commit.

#include "support/FileLayer.h"
#include "support/StoreSupport.h"
#include "support/TempDirectory.h"

#include <services/Faults.h>
#include <services/Results.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <set>

namespace Quor::Testing {
namespace {

namespace fs = std::filesystem;

void writeBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::set<std::string> filesIn(const fs::path& directory) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory))
        names.insert(entry.path().filename().string());
    return names;
}

class ProjectFileTest : public ::testing::Test {
protected:
    TempDirectory directory;
    const fs::path file = directory.path() / "project.qtp";

    /// A committed project holding the scenario.
    void makeScenarioProject() {
        Store s;
        ASSERT_OK(s.store->createProject(u(file.string()), u("Aircraft")));
        buildScenario(s);
        ASSERT_OK(s.session->commit());
    }
};

TEST_F(ProjectFileTest, AProjectCommittedByOneProcessIsReadWholeByAnother) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Store s;
        bool ok = s.store->createProject(u(file.string()), u("Aircraft")).isOK();
        buildScenario(s);
        ok = ok && s.session->commit().isOK();
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    Store reader;
    ASSERT_OK(reader.store->openProject(u(file.string())));
    EXPECT_EQ(projectText(reader), scenarioText);
    ProjectInfo info;
    QuorSmartPointer<IProject> project;
    ASSERT_OK(reader.session->getProject(project));
    ASSERT_OK(project->getProjectInfo(info));
    EXPECT_EQ(text(info.name), "Aircraft");
    bool changed = true;
    ASSERT_OK(reader.store->hasChanges(changed));
    EXPECT_FALSE(changed);
}

TEST_F(ProjectFileTest, LaterCommitsWriteExactlyWhatChanged) {
    Store s;
    ASSERT_OK(s.store->createProject(u(file.string()), u("Aircraft")));
    buildScenario(s);
    ASSERT_OK(s.session->commit());

    // Rename, delete with a link to it, replace a blob's bytes, delete a blob, add an object.
    const auto wing = s.model("Wing").cast<IPersistentObject>();
    ObjectList children;
    ASSERT_OK(wing->getChildren(children));
    EXPECT_OK(children[0].cast<IStoredObject>()->setName(u("MainSpar")));
    EXPECT_OK(children[2]->deleteObject());
    QuorSmartPointer<IBlob> geometry;
    ASSERT_OK(children[0].cast<IContainer>()->findBlob(u("geometry"), geometry));
    EXPECT_OK(geometry->writeData({'x'}));
    EXPECT_OK(children[0].cast<IContainer>()->deleteBlob(u("empty")));
    child(s.model("Tail").cast<IPersistentObject>(), "Simulation.Part", "Fin");
    ASSERT_OK(s.session->commit());

    EXPECT_EQ(storedText(file), R"(model Wing
  Simulation.Part MainSpar rev=42 flags=0,3,255
    @bool = true
    @bytes = bytes:00ff07
    @int = -5
    @list = [1, [text:deep]]
    @real = 2.5
    @string = string:610062
    @text = text:Flügel
    @uint = 18446744073709551615u
    ->dependents SparInstance
    blob geometry 1.0.0.0 78
  Simulation.Assembly Root Assembly rev=0
    Simulation.Instance SparInstance rev=0
      @label = text:left
      @transform = string:3120302030
      ->target MainSpar
  Simulation.CoordSystem Global rev=0
  Simulation.GenericContainer Extension rev=0
    @hidden = true
model Tail
  blob Tail_DependencyManagerGraphBlob 1.0.0.0 
  Simulation.Part Fin rev=0
)");
}

TEST_F(ProjectFileTest, EachCommitWritesTheChangesSinceTheLastAndLeavesNoneBehind) {
    Store s;
    ASSERT_OK(s.store->createProject(u(file.string()), u("Aircraft")));
    QuorSmartPointer<IModel> made;
    ASSERT_OK(s.store->createModel(u("Wing"), made));
    const auto wing = made.cast<IPersistentObject>();
    const auto spar = child(wing, "Simulation.Part", "Spar");
    const auto rib = child(wing, "Simulation.Part", "Rib");
    const auto hasChanges = [&] {
        bool changed = false;
        EXPECT_OK(s.store->hasChanges(changed));
        return changed;
    };
    ASSERT_OK(s.session->commit());
    EXPECT_FALSE(hasChanges());

    // A change after a commit is written by the next one, as often as the object changes.
    for (const char* name : {"Spar2", "Spar3"}) {
        SCOPED_TRACE(name);
        EXPECT_OK(spar.cast<IStoredObject>()->setName(u(name)));
        EXPECT_TRUE(hasChanges());
        ASSERT_OK(s.session->commit());
        EXPECT_FALSE(hasChanges());
        EXPECT_EQ(storedText(file), "model Wing\n  Simulation.Part " + std::string(name) +
                                        " rev=0\n  Simulation.Part Rib rev=0\n");
    }

    // An object changed and then deleted is a change, and leaves no row; so is one deleted with its parent
    // while nothing else holds it.
    setAttribute(rib, "int", QuorAny(int64_t{5}));
    setAttribute(child(rib, "Simulation.Part", "Nut"), "int", QuorAny(int64_t{6}));
    EXPECT_OK(rib->deleteObject());
    EXPECT_TRUE(hasChanges());
    ASSERT_OK(s.session->commit());
    EXPECT_FALSE(hasChanges());
    EXPECT_EQ(storedText(file), "model Wing\n  Simulation.Part Spar3 rev=0\n");
}

TEST_F(ProjectFileTest, FilesThatAreNoSoundProjectAreRefusedAndLeftByteForByte) {
    makeScenarioProject();
    const std::string good = fileBytes(file);
    ASSERT_GT(good.size(), 8192u);
    const auto patched = [&](std::size_t offset, std::string_view bytes) {
        std::string copy = good;
        copy.replace(offset, bytes.size(), bytes);
        return copy;
    };
    const auto marker = good.find("MARKER");
    ASSERT_NE(marker, std::string::npos);

    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        /// What the refusal names.
        std::string why;
    };
    const Case cases[] = {
        {"missing", [](const fs::path&) {}, "there is no such file"},
        {"a link to nothing",
         [&](const fs::path& path) { fs::create_symlink(directory.path() / "nowhere", path); },
         "it is a link to nothing"},
        {"a directory", [](const fs::path& path) { fs::create_directory(path); }, "it is a directory"},
        {"a fifo", [](const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, "it is a fifo"},
        {"a link to a device", [](const fs::path& path) { fs::create_symlink("/dev/null", path); },
         "it is a device"},
        {"empty", [](const fs::path& path) { writeBytes(path, ""); }, "too short"},
        {"plain text", [](const fs::path& path) { writeBytes(path, std::string(200, 'x')); }, "no SQLite"},
        {"another application's database",
         [](const fs::path& path) {
             SQLite::Database db(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
             db.exec("CREATE TABLE notes(body TEXT); INSERT INTO notes VALUES('hello');");
         },
         "application id is 0"},
        {"another schema version",
         [&](const fs::path& path) {
             writeBytes(path, patched(60, {"\0\0\0\2", 4}));
         },
         "schema version 2"},
        {"cut short", [&](const fs::path& path) { writeBytes(path, good.substr(0, good.size() / 2)); },
         "it is damaged"},
        // SQLite opens the file; its integrity check names the page it cannot read, the second.
        {"a page of zeros",
         [&](const fs::path& path) { writeBytes(path, patched(4096, std::string(4096, '\0'))); }, "Page 2"},
        {"one byte of a blob changed", [&](const fs::path& path) { writeBytes(path, patched(marker, "W")); },
         "the blob row does not match its digest"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = directory.path() / (std::string(c.name) + ".qtp");
        c.make(path);
        // Only a file is read: reading a fifo would wait for a writer.
        const bool existed = fs::is_regular_file(fs::symlink_status(path));
        const std::string before = existed ? fileBytes(path) : std::string();
        const auto filesBefore = filesIn(directory.path());

        Store s;
        const auto result = s.store->openProject(u(path.string()));
        EXPECT_EQ(result.getCode(), Host::storeFileRefusedCode) << result.toString();
        ASSERT_EQ(result.getParams().size(), 2u);
        EXPECT_EQ(text(result.getParams()[0]), path.string());
        const std::string why = text(result.getParams()[1]);
        EXPECT_NE(why.find(c.why), std::string::npos) << why;

        if (existed) {
            EXPECT_TRUE(fileBytes(path) == before);
        }
        EXPECT_EQ(filesIn(directory.path()), filesBefore);
        QuorSmartPointer<IProject> project;
        EXPECT_EQ(s.session->getProject(project).getCode(), Host::storeNoProjectCode);
    }
}

TEST_F(ProjectFileTest, ACommitThatFailsAtAnyStepLeavesTheLastCommit) {
    Store s;
    ASSERT_OK(s.store->createProject(u(file.string()), u("Aircraft")));
    buildScenario(s);
    ASSERT_OK(s.session->commit());
    const std::string committed = storedText(file);
    ASSERT_EQ(committed, scenarioText);

    // Enough bytes that the transaction spills pages into the file before it commits.
    const auto tail = s.model("Tail").cast<IPersistentObject>();
    blob(tail, "mesh", std::string(6 << 20, 'm'));
    ObjectList children;
    ASSERT_OK(s.model("Wing").cast<IPersistentObject>()->getChildren(children));
    EXPECT_OK(children[1]->deleteObject());
    EXPECT_OK(children[0].cast<IContainer>()->deleteBlob(u("geometry")));
    EXPECT_OK(children[0].cast<IStoredObject>()->setName(u("MainSpar")));
    child(tail, "Simulation.Part", "Fin");
    const std::string changed = projectText(s);

    int failures = 0;
    for (uint64_t n = 1;; ++n) {
        QuorResult_24_8 result;
        std::string failedStep;
        {
            const Host::ScopedFault fault("", n);
            result = s.session->commit();
            failedStep = Host::Faults::failedOperation();
        }
        if (failedStep.empty()) {
            EXPECT_OK(result);
            break;
        }
        SCOPED_TRACE(failedStep);
        ++failures;
        EXPECT_EQ(result.getCode(), Host::injectedFailureCode);
        EXPECT_EQ(storedText(file), committed);
        EXPECT_EQ(projectText(s), changed);
    }
    EXPECT_GE(failures, 8); // the commit itself, opening, every row written or deleted, the project row
    EXPECT_EQ(storedText(file), changed);
}

TEST_F(ProjectFileTest, ACommitIsRefusedWhenAnotherStoreCommittedSince) {
    makeScenarioProject();
    Store first, second;
    ASSERT_OK(first.store->openProject(u(file.string())));
    ASSERT_OK(second.store->openProject(u(file.string())));
    child(first.model("Tail").cast<IPersistentObject>(), "Simulation.Part", "First");
    child(second.model("Tail").cast<IPersistentObject>(), "Simulation.Part", "Second");
    ASSERT_OK(first.session->commit());

    const auto result = second.session->commit();
    EXPECT_EQ(result.getCode(), Host::storeChangedElsewhereCode) << result.toString();
    EXPECT_EQ(storedText(file), projectText(first));
}

// The journal a commit of `path` writes, as it stands just before the commit deletes it: what a process
// killed at that moment leaves beside the file. Taken in a child process, whose file layer copies the
// journal before each change of a file.
namespace journalCopy {

const char* journal = nullptr;
const char* copy = nullptr;

void take() {
    std::error_code error;
    if (fs::exists(journal, error) && fs::file_size(journal, error) > 0)
        fs::copy_file(journal, copy, fs::copy_options::overwrite_existing, error);
}

} // namespace journalCopy

std::string journalOfACommit(const fs::path& path, const std::function<void(const Store&)>& change) {
    const std::string journal = path.string() + "-journal";
    const std::string copy = path.string() + ".journal-copy";
    const pid_t child = fork();
    if (child == 0) {
        journalCopy::journal = journal.c_str();
        journalCopy::copy = copy.c_str();
        installFileLayer({.beforeChange = journalCopy::take});
        Store s;
        const bool opened = s.store->openProject(u(path.string())).isOK();
        if (opened)
            change(s);
        _exit(opened && s.session->commit().isOK() && !fs::exists(journal) ? 0 : 1);
    }
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::string bytes = fileBytes(copy);
    fs::remove(copy);
    return bytes;
}

TEST_F(ProjectFileTest, AHotJournalIsRolledBackOnlyIntoTheFileItBelongsTo) {
    makeScenarioProject();
    // Another project under the same file name, whose commit leaves its journal: the journal of a project
    // copied away, say, that lies beside this one.
    TempDirectory elsewhere;
    const fs::path other = elsewhere.path() / file.filename();
    {
        Store s;
        ASSERT_OK(s.store->createProject(u(other.string()), u("Boat")));
        QuorSmartPointer<IModel> hull;
        ASSERT_OK(s.store->createModel(u("Hull"), hull));
        blob(hull.cast<IPersistentObject>(), "lines", std::string(50000, 'h'));
        ASSERT_OK(s.session->commit());
    }
    const std::string otherBefore = storedText(other);
    const std::string journal = journalOfACommit(other, [](const Store& s) {
        const auto hull = s.model("Hull").cast<IPersistentObject>();
        blob(hull, "offsets", std::string(80000, 'k'));
        child(hull, "Simulation.Part", "Keel");
    });
    ASSERT_FALSE(journal.empty());
    const fs::path beside = file.string() + "-journal";
    const std::string bytes = fileBytes(file);
    auto files = filesIn(directory.path());
    files.insert(beside.filename().string());
    const auto expectBothAsTheyWere = [&] {
        EXPECT_TRUE(fileBytes(file) == bytes);
        EXPECT_TRUE(fileBytes(beside) == journal);
        EXPECT_EQ(filesIn(directory.path()), files);
    };
    const auto expectNamesTheJournal = [&](const QuorResult_24_8& result) {
        ASSERT_EQ(result.getParams().size(), 2u);
        const std::string why = text(result.getParams()[1]);
        EXPECT_NE(why.find(beside.filename().string() + " does not fit it"), std::string::npos) << why;
    };
    {
        // Opened, the project is refused, and file and journal stay.
        writeBytes(beside, journal);
        Store s;
        const auto result = s.store->openProject(u(file.string()));
        EXPECT_EQ(result.getCode(), Host::storeFileRefusedCode) << result.toString();
        expectNamesTheJournal(result);
        expectBothAsTheyWere();
        fs::remove(beside);
    }
    {
        // Committed to, once the journal has appeared beside it, the project is not written and keeps its
        // changes for a commit once the journal is gone.
        Store s;
        ASSERT_OK(s.store->openProject(u(file.string())));
        child(s.model("Tail").cast<IPersistentObject>(), "Simulation.Part", "Fin");
        writeBytes(beside, journal);
        const auto result = s.session->commit();
        EXPECT_EQ(result.getCode(), Host::storeFileErrorCode) << result.toString();
        expectNamesTheJournal(result);
        expectBothAsTheyWere();
        fs::remove(beside);
        ASSERT_OK(s.session->commit());
        EXPECT_EQ(storedText(file), projectText(s));
    }
    {
        // Beside its own file the journal is rolled back: the file holds the commit before, and the journal
        // is gone with nothing left behind.
        const auto before = filesIn(elsewhere.path());
        writeBytes(other.string() + "-journal", journal);
        EXPECT_EQ(storedText(other), otherBefore);
        EXPECT_EQ(filesIn(elsewhere.path()), before);
    }
    {
        // Opened through a link, the journal beside the file it leads to is its own, and the link stays a
        // link. Rolled back once more, the journal gives the same commit.
        TempDirectory links;
        const fs::path link = links.path() / "link.qtp";
        fs::create_symlink(other, link);
        writeBytes(other.string() + "-journal", journal);
        EXPECT_EQ(storedText(link), otherBefore);
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_FALSE(fs::exists(other.string() + "-journal"));
        EXPECT_EQ(filesIn(links.path()), std::set<std::string>{"link.qtp"});
    }
}

TEST_F(ProjectFileTest, AJournalThatWouldTurnTheFileIntoAnotherSoundProjectIsRefused) {
    makeScenarioProject();
    // Under a name that a URI would have to escape.
    const fs::path folder = directory.path() / "odd %41 #1 ?x=y";
    fs::create_directory(folder);
    const fs::path project = folder / file.filename();
    fs::rename(file, project);
    // A small project's first commit journals every page its file had: rolled back into any file, the
    // journal gives that small project whole, which every check of a file passes.
    TempDirectory elsewhere;
    const fs::path other = elsewhere.path() / file.filename();
    {
        Store s;
        ASSERT_OK(s.store->createProject(u(other.string()), u("Boat")));
    }
    const std::string otherBefore = storedText(other);
    const std::string journal = journalOfACommit(other, [](const Store& s) {
        QuorSmartPointer<IModel> hull;
        ASSERT_OK(s.store->createModel(u("Hull"), hull));
        blob(hull.cast<IPersistentObject>(), "lines", "hh");
    });
    ASSERT_FALSE(journal.empty());
    const fs::path beside = project.string() + "-journal";
    const std::string bytes = fileBytes(project);
    const std::string stored = storedText(project);
    auto files = filesIn(folder);
    files.insert(beside.filename().string());

    writeBytes(beside, journal);
    {
        Store s;
        const auto result = s.store->openProject(u(project.string()));
        EXPECT_EQ(result.getCode(), Host::storeFileRefusedCode) << result.toString();
        ASSERT_EQ(result.getParams().size(), 2u);
        const std::string why = text(result.getParams()[1]);
        EXPECT_NE(why.find(beside.filename().string() + " does not fit it"), std::string::npos) << why;
        EXPECT_NE(why.find("Boat"), std::string::npos) << why;
    }
    EXPECT_TRUE(fileBytes(project) == bytes);
    EXPECT_TRUE(fileBytes(beside) == journal);
    EXPECT_EQ(filesIn(folder), files);
    fs::remove(beside);
    EXPECT_EQ(storedText(project), stored);

    // Beside its own file the same journal is rolled back.
    writeBytes(other.string() + "-journal", journal);
    EXPECT_EQ(storedText(other), otherBefore);
    EXPECT_FALSE(fs::exists(other.string() + "-journal"));
}

TEST_F(ProjectFileTest, ANewProjectNeverReplacesAFile) {
    writeBytes(file, "precious");
    Store s;
    EXPECT_EQ(s.store->createProject(u(file.string()), u("Aircraft")).getCode(), Host::storeExistsCode);
    EXPECT_EQ(fileBytes(file), "precious");
}

} // namespace
} // namespace Quor::Testing
