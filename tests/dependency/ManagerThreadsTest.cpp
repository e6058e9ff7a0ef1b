// The dependency manager met by several threads at once, through the core: a client reads what a run on
// another thread is writing, edits the graph beside it, dumps the graph while other lines are written or
// while the manager is initialized again; and the objects a run lets go of call back into the manager from
// their destructors. The threads are ordered by the objects' own update calls and by latches; run under the
// thread and address sanitizers, a race or a freed map shows as a report, and every thread checks what it
// was given.

#include "support/ModelFixture.h"
#include "support/NodeStates.h"

#include <objects/EngineeringObject.h>
#include <objects/TypeManager.h>

#include <TarnCore/ITarnDependencyManager.h>
#include <TarnCore/ITarnObject.h>
#include <TarnCore/ITarnObjectFactory.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <latch>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace Quor::Tarn {
namespace {

using Object = QuorSmartPointer<ITarnObject>;

/// Paces a run by a helper thread: the run's first update lets the helper start, and each update waits for
/// one more turn of the helper, which goes on without waiting for the run. The run's writes and the helper's
/// reads then alternate, with nothing else ordering them.
class Turns {
public:
    /// Called by each update of the run.
    void awaitNext() {
        if (!started_) {
            started_ = true;
            start_.count_down();
        }
        const uint64_t seen = count_.load();
        if (!finished_.load())
            count_.wait(seen);
    }
    /// Called by the helper before its first turn.
    void awaitStart() { start_.wait(); }
    void taken() {
        count_.fetch_add(1);
        count_.notify_all();
    }
    void finish() {
        finished_.store(true);
        taken();
    }
    bool finished() const { return finished_.load(); }

private:
    /// Touched by the run's thread alone.
    bool started_ = false;
    std::latch start_{1};
    std::atomic<uint64_t> count_{0};
    std::atomic<bool> finished_{false};
};

/// Takes the place of standard output's buffer until `restore`: keeps every piece written to it, with the
/// thread that wrote it. It has no buffer of its own, so each piece arrives as it is written; `onPiece` is
/// called on the writing thread with each piece once it is kept, outside the recorder's own lock.
class PieceRecorder final : public std::streambuf {
public:
    struct Piece {
        std::thread::id thread;
        std::string text;
    };

    explicit PieceRecorder(std::function<void(const Piece&)> onPiece)
        : onPiece_(std::move(onPiece))
        , previous_(std::cout.rdbuf(this)) {}
    ~PieceRecorder() override { restore(); }
    PieceRecorder(const PieceRecorder&) = delete;
    PieceRecorder& operator=(const PieceRecorder&) = delete;

    void restore() {
        if (previous_)
            std::cout.rdbuf(std::exchange(previous_, nullptr));
    }
    std::vector<Piece> pieces() const {
        const std::lock_guard lock(mutex_);
        return pieces_;
    }

protected:
    std::streamsize xsputn(const char* text, std::streamsize size) override {
        keep(std::string(text, static_cast<std::size_t>(size)));
        return size;
    }
    int_type overflow(int_type character) override {
        if (traits_type::eq_int_type(character, traits_type::eof()))
            return traits_type::not_eof(character);
        keep(std::string(1, traits_type::to_char_type(character)));
        return character;
    }

private:
    void keep(std::string text) {
        Piece piece{std::this_thread::get_id(), std::move(text)};
        {
            const std::lock_guard lock(mutex_);
            pieces_.push_back(piece);
        }
        onPiece_(piece);
    }

    const std::function<void(const Piece&)> onPiece_;
    std::streambuf* previous_;
    mutable std::mutex mutex_;
    std::vector<Piece> pieces_;
};

/// Whether the thread of the kernel task `task` of this process sleeps in the kernel, as a thread does that
/// waits for a lock another thread holds.
bool sleepsInKernel(pid_t task) {
    std::ifstream stat("/proc/self/task/" + std::to_string(task) + "/stat");
    const std::string text{std::istreambuf_iterator<char>(stat), std::istreambuf_iterator<char>()};
    // The state follows the command name, which is in parentheses and may hold anything.
    const auto nameEnd = text.rfind(')');
    return nameEnd != std::string::npos && nameEnd + 2 < text.size() && text[nameEnd + 2] == 'S';
}

/// Parts made by the core in the test's model, with what their update and their destruction do.
class ManagerThreadsTest : public Testing::ModelTest {
protected:
    void SetUp() override {
        Testing::ModelTest::SetUp();
        auto behaviour = std::make_shared<Host::ObjectBehaviour>();
        behaviour->setupAndNotify = false;
        behaviour->recordCalls = false;
        behaviour->update = [this](Host::IEngineeringObject&, uint64_t, uint64_t, const QuorSequence<Guid>&) {
            if (duringUpdate)
                duringUpdate();
            return NodeState::UPTODATE;
        };
        behaviour->destroyed = [this](const Guid& guid) {
            {
                const std::lock_guard lock(destroyedMutex);
                ++destroyedCount[guid];
            }
            if (onDestroyed)
                onDestroyed(guid);
        };
        parts->setBehaviour(behaviour);
    }
    /// The Guids of `count` new STALE parts; the test keeps no handle of them.
    std::vector<Guid> makeParts(int count, const std::string& prefix) {
        std::vector<Guid> guids;
        for (int i = 0; i < count; ++i) {
            const auto object = part(prefix + std::to_string(i));
            object->setState(NodeState::STALE);
            guids.push_back(object->getGuid());
        }
        return guids;
    }
    /// Links the parts one after the other.
    void chain(const std::vector<Guid>& guids) {
        for (std::size_t i = 1; i < guids.size(); ++i)
            manager->addDependencyGUIDs(guids[i - 1], guids[i], false);
    }
    int destroyed(const Guid& guid) {
        const std::lock_guard lock(destroyedMutex);
        return destroyedCount[guid];
    }
    /// Nobody but the caller holds the object's wrapper: the one the core gives is destroyed when the
    /// caller lets it go.
    bool heldByNoOneElse(const Guid& guid) {
        const int before = destroyed(guid);
        static_cast<void>(factory->getObject(guid));
        return destroyed(guid) == before + 1;
    }
    std::string state(const Guid& guid) { return Testing::stateName(factory->getObject(guid)->getState()); }

    std::function<void()> duringUpdate;
    std::function<void(const Guid&)> onDestroyed;
    std::mutex destroyedMutex;
    std::map<Guid, int> destroyedCount;
};

TEST_F(ManagerThreadsTest, ChangeListsReadWhileARunFillsThemAreWholeAndInOrder) {
    const std::vector<Guid> nodes = makeParts(40, "N");
    chain(nodes);
    Turns turns;
    duringUpdate = [&] { turns.awaitNext(); };

    // Every list read meanwhile is a beginning of the run's order: nothing torn, lost or out of place.
    std::vector<std::vector<Guid>> seen;
    std::thread reader([&] {
        turns.awaitStart();
        while (!turns.finished()) {
            const ChangeLists lists = manager->getChangeLists();
            EXPECT_TRUE(lists.stale.empty());
            EXPECT_TRUE(lists.broken.empty());
            seen.push_back(lists.updated.values());
            turns.taken();
        }
    });
    manager->generateAll(nodes.front(), true);
    turns.finish();
    reader.join();

    EXPECT_EQ(manager->getChangeLists().updated.values(), nodes);
    ASSERT_FALSE(seen.empty());
    for (const auto& updated : seen) {
        ASSERT_LE(updated.size(), nodes.size());
        EXPECT_TRUE(std::equal(updated.begin(), updated.end(), nodes.begin()));
    }
}

TEST_F(ManagerThreadsTest, WrappersTheRunLetsGoOfMayCallTheManagerFromTheirDestructors) {
    // The run's own nodes, and more objects than the run held, which the destructors look up, so that the
    // run's objects would have to be stored anew while the run lets go of them.
    const std::vector<Guid> nodes = makeParts(12, "N");
    const std::vector<Guid> others = makeParts(48, "O");
    chain(nodes);
    for (const auto& guid : others)
        factory->getObject(guid)->setRevision(7);
    bool inCallback = false;
    int answeredWrongly = 0;
    onDestroyed = [&](const Guid&) {
        if (std::exchange(inCallback, true))
            return;
        for (const auto& guid : others)
            answeredWrongly += manager->getRevisionByGuid(guid) == 7 ? 0 : 1;
        inCallback = false;
    };
    // The last node's update removes the first node, which the run holds and lets go of at once.
    int updates = 0;
    duringUpdate = [&] {
        if (++updates == static_cast<int>(nodes.size()))
            static_cast<void>(manager->removeNode(nodes.front()));
    };

    manager->generateAll(nodes.front(), true);
    onDestroyed = {};

    EXPECT_EQ(updates, static_cast<int>(nodes.size()));
    EXPECT_EQ(answeredWrongly, 0);
    EXPECT_FALSE(manager->isInGraph(factory->getObject(nodes.front())));
    // Every object the run or a destructor looked up has been let go of.
    for (const auto& guid : nodes) {
        EXPECT_TRUE(heldByNoOneElse(guid));
        EXPECT_EQ(state(guid), "UPTODATE");
    }
    for (const auto& guid : others)
        EXPECT_TRUE(heldByNoOneElse(guid));
}

TEST_F(ManagerThreadsTest, AnUpdateMayHandItsChangedUpstreamsToAThreadOfItsOwn) {
    // Each update keeps its list of changed upstreams and hands the copy to a helper thread, which reads it
    // and lets go of it before the node is done; the run then fills the list for the next node where it lies.
    // Nothing orders the helper's reads before those writes but the list's own count, which the run must
    // take the order from.
    const std::vector<Guid> nodes = makeParts(6, "N");
    chain(nodes);
    std::vector<std::vector<Guid>> seen(nodes.size());
    std::vector<std::thread> helpers;
    std::atomic<bool> holding{false};
    auto behaviour = std::make_shared<Host::ObjectBehaviour>();
    behaviour->recordCalls = false;
    behaviour->update = [&](Host::IEngineeringObject&, uint64_t, uint64_t,
                            const QuorSequence<Guid>& changed) {
        holding.store(true, std::memory_order_relaxed);
        helpers.emplace_back([kept = changed, &holding, &into = seen.at(helpers.size())]() mutable {
            into = kept.values();
            kept = QuorSequence<Guid>();
            holding.store(false, std::memory_order_relaxed);
        });
        return NodeState::UPTODATE;
    };
    behaviour->postUpdate = [&](Host::IEngineeringObject&, UpdateMethodStatus) {
        while (holding.load(std::memory_order_relaxed))
            std::this_thread::yield();
        return NodeState::UPTODATE;
    };
    parts->setBehaviour(behaviour);

    manager->generateAll(nodes.front(), true);
    for (auto& helper : helpers)
        helper.join();

    ASSERT_EQ(helpers.size(), nodes.size());
    EXPECT_TRUE(seen.front().empty());
    for (std::size_t i = 1; i < nodes.size(); ++i)
        EXPECT_EQ(seen[i], std::vector<Guid>{nodes[i - 1]}) << i;
}

TEST_F(ManagerThreadsTest, EditsFromAnotherThreadDuringARunAreJudgedByAWholeNode) {
    // With the update check on, an edit made while a run goes on is judged against the component of the
    // node being updated; edits of a separate pair of nodes never touch it and are all accepted.
    manager->setDependencyCheckOptions({true, 0});
    const std::vector<Guid> nodes = makeParts(30, "N");
    const std::vector<Guid> pair = makeParts(2, "P");
    chain(nodes);
    Turns turns;
    duringUpdate = [&] { turns.awaitNext(); };

    int refused = 0;
    int edits = 0;
    std::thread editor([&] {
        turns.awaitStart();
        while (!turns.finished()) {
            try {
                if (edits++ % 2 == 0)
                    manager->addDependencyGUIDs(pair[0], pair[1], false);
                else
                    manager->removeDependencyGUIDs(pair[0], pair[1], false, true);
            } catch (const QuorUserException_24&) {
                ++refused;
            }
            turns.taken();
        }
    });
    manager->generateAll(nodes.front(), true);
    turns.finish();
    editor.join();
    manager->setDependencyCheckOptions({false, 0});

    EXPECT_GT(edits, 0);
    EXPECT_EQ(refused, 0);
    const auto downstream = manager->getDownstreamNodes(pair[0]);
    EXPECT_EQ(downstream.size(), edits % 2 == 1 ? 1U : 0U);
    for (const auto& guid : nodes)
        EXPECT_EQ(state(guid), "UPTODATE");
}

TEST_F(ManagerThreadsTest, EditsMadeDuringABulkSubgraphRunOnTwoThreadsAllReachTheGraph) {
    // The run's updates and a client on another thread both add edges while the run works on its copy of
    // the graph; each edit is saved and made on the real graph afterwards.
    const std::vector<Guid> nodes = makeParts(10, "N");
    const std::vector<Guid> fromRun = makeParts(20, "R");
    const std::vector<Guid> fromClient = makeParts(20, "C");
    chain(nodes);
    Turns turns;
    std::atomic<bool> lastUpdate{false};
    std::latch clientDone(1);
    std::size_t updates = 0;
    duringUpdate = [&] {
        turns.awaitNext();
        manager->addDependencyGUIDs(fromRun[2 * updates], fromRun[2 * updates + 1], false);
        // The run ends, and puts the real graph back, only once the client has stopped editing.
        if (++updates == nodes.size()) {
            lastUpdate = true;
            clientDone.wait();
        }
    };
    // The client edits on, over and over its pairs, until the last update; each update waits for one more
    // of its edits, so it makes every pair's edge at least once.
    std::thread client([&] {
        turns.awaitStart();
        for (std::size_t i = 0; !lastUpdate; i = (i + 2) % fromClient.size()) {
            manager->addDependencyGUIDs(fromClient[i], fromClient[i + 1], false);
            turns.taken();
        }
        clientDone.count_down();
    });
    manager->bulkGenerateSubgraph(QuorSequence<Object>{factory->getObject(nodes.front())});
    client.join();

    EXPECT_EQ(updates, nodes.size());
    for (const auto* pairs : {&fromRun, &fromClient})
        for (std::size_t i = 0; i < pairs->size(); i += 2)
            EXPECT_EQ(manager->getDownstreamNodes((*pairs)[i]).values(), std::vector<Guid>{(*pairs)[i + 1]});
    for (const auto& guid : nodes)
        EXPECT_EQ(state(guid), "UPTODATE");
}

TEST_F(ManagerThreadsTest, TheGraphDumpIsNeverSplitByAnotherThreadsLines) {
    const std::vector<Guid> nodes = makeParts(3, "N");
    chain(nodes);
    const std::string dump = Testing::text(manager->getGraphAsDot(0));
    const auto object = factory->getObject(nodes.front());
    manager->setDiagnosticsLevel(1);

    // The other thread writes its line while the dump is being written: it starts once the dump's first
    // piece has arrived, and the dump goes on only once that line has arrived too, or once the other thread
    // sleeps, as it does while it waits for the lock of the output.
    std::atomic<std::thread::id> loggerId;
    std::atomic<pid_t> loggerTask{0};
    std::atomic<bool> loggerCalling{false};
    std::atomic<bool> loggerWrote{false};
    std::latch dumpStarted(1);
    PieceRecorder output([&](const PieceRecorder::Piece& piece) {
        if (piece.thread == loggerId.load()) {
            loggerWrote = true;
        } else if (piece.text.starts_with("digraph G {")) {
            dumpStarted.count_down();
            while (!loggerWrote.load() && !(loggerCalling.load() && sleepsInKernel(loggerTask.load())))
                std::this_thread::yield();
        }
    });
    std::thread logger([&] {
        loggerId = std::this_thread::get_id();
        loggerTask = ::gettid();
        dumpStarted.wait();
        loggerCalling = true;
        manager->logMessage(object, u"a line of another thread ");
    });
    std::thread printer([&] { manager->printGraph(); });
    printer.join();
    logger.join();
    output.restore();
    manager->setDiagnosticsLevel(0);

    // What each thread wrote in a row, in the order of the writes: the whole dump with its line end, then
    // the other thread's whole line.
    std::vector<std::string> writes;
    std::thread::id writer;
    for (const auto& piece : output.pieces()) {
        if (writes.empty() || piece.thread != writer)
            writes.emplace_back();
        writer = piece.thread;
        writes.back() += piece.text;
    }
    EXPECT_EQ(writes,
              (std::vector<std::string>{dump + "\n", "Tarn DepMan: a line of another thread <N0>\n"}));
}

TEST_F(ManagerThreadsTest, AnotherInitializeWhileClientsDumpTheGraphLeavesEveryDumpWhole) {
    const std::vector<Guid> nodes = makeParts(5, "N");
    chain(nodes);
    constexpr int rounds = 40;
    std::latch go(2);
    std::vector<std::string> dumps;
    std::thread client([&] {
        go.arrive_and_wait();
        for (int i = 0; i < rounds; ++i)
            dumps.push_back(Testing::text(manager->getGraphAsDot(0)));
    });
    std::thread initializer([&] {
        go.arrive_and_wait();
        for (int i = 0; i < rounds; ++i)
            EXPECT_TRUE(manager->initialize({false, 0}, 0).isOK());
    });
    client.join();
    initializer.join();

    // Each dump is of the graph as it was or of the new, empty one that initialize makes.
    for (const auto& text : dumps)
        EXPECT_TRUE(text == "digraph G {\n}\n" || text.starts_with("digraph G {\ngraph [CurrentRevision="))
            << text;
    EXPECT_EQ(Testing::text(manager->getGraphAsDot(0)), "digraph G {\n}\n");
}

} // namespace
} // namespace Quor::Tarn
