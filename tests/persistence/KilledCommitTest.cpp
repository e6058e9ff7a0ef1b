// A process killed in the middle of a commit: at every write, sync, truncation and deletion of the file or
// its journal in turn, a child process dies; the file then holds the last commit or the new one, whole. And a
// process that saves the core's models and commits them again and again, killed at random moments: the file
// always opens, with the objects and the graph of one whole commit.

#include "support/FileLayer.h"
#include "support/StoreSupport.h"
#include "support/StoredProject.h"
#include "support/TempDirectory.h"

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace Quor::Testing {
namespace {

namespace fs = std::filesystem;

// The child that commits ends itself, as a kill would, just before its n-th change of a file.
namespace dying {

int callsLeft = 0;
constexpr int killedStatus = 3;

void change() {
    if (--callsLeft == 0)
        _exit(killedStatus);
}

/// Makes the file layer end the process at the `n`-th change, syncs included.
void install(int n) {
    callsLeft = n;
    installFileLayer({.dropSyncs = false, .beforeChange = change});
}

} // namespace dying

void change(const Store& s) {
    const auto tail = s.model("Tail").cast<IPersistentObject>();
    blob(tail, "mesh", std::string(100000, 'm'));
    child(tail, "Simulation.Part", "Fin");
    ObjectList children;
    EXPECT_OK(s.model("Wing").cast<IPersistentObject>()->getChildren(children));
    EXPECT_OK(children[0].cast<IStoredObject>()->setName(u("MainSpar")));
    EXPECT_OK(children[1]->deleteObject());
}

TEST(KilledCommitTest, AProcessKilledAtAnyChangeOfTheFileLeavesACommitWhole) {
    TempDirectory directory;
    const fs::path file = directory.path() / "project.qtp";
    const fs::path journal = file.string() + "-journal";
    const fs::path copy = directory.path() / "copy.qtp";
    {
        Store s;
        ASSERT_OK(s.store->createProject(u(file.string()), u("Aircraft")));
        buildScenario(s);
        ASSERT_OK(s.session->commit());
    }
    const std::string before = fileBytes(file);
    const std::string last = storedText(file);
    fs::copy_file(file, copy);
    {
        Store s;
        ASSERT_OK(s.store->openProject(u(copy.string())));
        change(s);
        ASSERT_OK(s.session->commit());
    }
    const std::string next = storedText(copy);
    ASSERT_NE(last, next);

    int kills = 0;
    bool recovered = false;
    for (int n = 1;; ++n) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << before;
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            dying::install(n);
            Store s;
            bool ok = s.store->openProject(u(file.string())).isOK();
            change(s);
            ok = ok && s.session->commit().isOK();
            _exit(ok ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        SCOPED_TRACE("killed at change " + std::to_string(n));
        if (WEXITSTATUS(status) != dying::killedStatus) {
            EXPECT_EQ(WEXITSTATUS(status), 0);
            EXPECT_EQ(storedText(file), next);
            break;
        }
        ++kills;
        // A journal whose header was synced is hot: the next open rolls it back and deletes it. One that
        // was not is no commit's record, and stays harmlessly until the next writer.
        const bool journalLeft = fs::exists(journal);
        const std::string found = storedText(file);
        recovered |= journalLeft && !fs::exists(journal);
        EXPECT_TRUE(found == last || found == next) << found;
    }
    EXPECT_GT(kills, 10);
    EXPECT_TRUE(recovered) << "some kill left a hot journal, which the next open rolled back";
}

// The saving process tells the test of its progress through a pipe, one byte each: 'f' before each change of
// the project file or its journal, 'c' once a commit has returned.
namespace saver {

int progress = -1;

void tell(char what) {
    if (::write(progress, &what, 1) != 1)
        _exit(2);
}

void beforeFileChange() {
    tell('f');
}

std::string partName(int i) {
    return "P" + std::to_string(i);
}

/// Creates the project with the part P0 in its model Wing and commits it; then, again and again, adds the
/// part Pi downstream of P(i-1), generates, saves and commits. Never returns.
[[noreturn]] void saveAgainAndAgain(const fs::path& file, int pipe) {
    progress = pipe;
    installFileLayer({.beforeChange = beforeFileChange});
    try {
        ProjectSession s(file, true);
        const auto wing = s.createModel("Wing");
        auto last = s.part(wing, partName(0));
        s.announce(wing, ModelState::Save);
        s.commit();
        tell('c');
        for (int i = 1; i < 100000; ++i) {
            const auto next = s.part(wing, partName(i));
            s.graph->addDependency(last, next, true);
            s.graph->generateAll(last->getGuid(), true);
            s.announce(wing, ModelState::Save);
            s.commit();
            tell('c');
            last = next;
        }
    } catch (...) {
    }
    _exit(1);
}

/// Kills and reaps the saving process, unless the test did so already.
struct Reaper {
    pid_t child;
    ~Reaper() {
        if (child > 0) {
            ::kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
    }
};

} // namespace saver

TEST(KilledCommitTest, AProcessKilledWhileItSavesModelsLeavesTheObjectsAndTheGraphOfOneWholeCommit) {
    installFileLayer();
    TempDirectory directory;
    std::mt19937 random(0x7a11);
    int killedInCommit = 0;
    for (int trial = 0; trial < 16; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        const fs::path file = directory.path() / ("project" + std::to_string(trial) + ".qtp");
        int pipe[2];
        ASSERT_EQ(::pipe(pipe), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipe[0]);
            saver::saveAgainAndAgain(file, pipe[1]);
        }
        ::close(pipe[1]);
        saver::Reaper reaper{child};

        // Past the first commit, the child is killed after a random number of its steps: right after it told
        // of one, wherever it has got to by then.
        const int stepsAfterFirstCommit = std::uniform_int_distribution(0, 150)(random);
        int commits = 0;
        int steps = 0;
        char byte = 0;
        while (steps < stepsAfterFirstCommit || commits == 0) {
            ASSERT_EQ(::read(pipe[0], &byte, 1), 1) << "the saving process ended";
            commits += byte == 'c';
            steps += commits > 0;
        }
        ::kill(child, SIGKILL);
        killedInCommit += byte == 'f';
        ::close(pipe[0]);
        int status = 0;
        ASSERT_EQ(waitpid(std::exchange(reaper.child, 0), &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

        // The parts P0 to Pn and the chain between them: the commit of Pn, whole, and none before the last
        // one the child saw returning.
        ProjectSession s(file, false);
        const auto wing = s.storedModel("Wing");
        ASSERT_NO_THROW(s.announce(wing, ModelState::Open));
        ObjectList children;
        ASSERT_OK(wing->getChildren(children));
        std::vector<QuorSmartPointer<ITarnObject>> parts;
        for (const auto& object : children) {
            UnicodeString typeName;
            ASSERT_OK(object->getTypeName(typeName));
            if (text(typeName) == "Simulation.Part")
                parts.push_back(s.factory->wrapObject(object));
        }
        const int last = static_cast<int>(parts.size()) - 1;
        ASSERT_GE(last, commits - 1);
        EXPECT_EQ(s.graph->getAllNodes().size(), last > 0 ? parts.size() : 0u);
        for (int i = 0; i <= last; ++i) {
            EXPECT_EQ(text(parts[i]->getName()), saver::partName(i));
            const auto downstream = s.graph->getDownstreamNodes(parts[i]->getGuid());
            EXPECT_EQ(downstream,
                      i < last ? QuorSequence<Guid>{parts[i + 1]->getGuid()} : QuorSequence<Guid>{});
            if (last > 0) {
                EXPECT_EQ(parts[i]->getState(), Tarn::NodeState::UPTODATE) << i;
            }
        }
        s.announce(wing, ModelState::Close);
    }
    EXPECT_GT(killedInCommit, 0) << "no kill came while a commit changed the file";
}

} // namespace
} // namespace Quor::Testing
