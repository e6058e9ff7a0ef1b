// Every kind of caller at once, on one processor, so that the scheduler may switch threads anywhere: readers
// query the graph, the change lists and the DOT text, call the core's forwarders, look objects up and wrap
// them, while other threads start the core (the first start fails through the host's fault seam and is run
// again), generate, generate all, bulk generate (plain and by sub-graphs) with remote nodes on the host's
// kernel group, and save, close and open the model. When every thread has made its calls, the graph, the
// generate state and the objects are checked; then one thread cleans the core up while the others go on
// calling. Each thread makes a fixed number of calls; run under the thread and address sanitizers, a race,
// a use after free or a lock-order inversion among them is reported, and a deadlock keeps the test from
// ending.

#include "support/StartedCore.h"
#include "support/StoreSupport.h"
#include "support/TempDirectory.h"

#include <objects/Adapters.h>
#include <objects/EngineeringObject.h>
#include <objects/TypeManager.h>
#include <services/Faults.h>

#include <TarnCore/ITarnDependencyManager.h>
#include <TarnCore/ITarnObject.h>
#include <TarnCore/ITarnObjectFactory.h>
#include <TarnCore/ITarnProject.h>
#include <TarnCore/RemoteNodeProtocol.h>

#include <Quor/Exception.h>
#include <Quor/Services/ObjectCleanup.h>

#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <latch>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace Quor::Testing {
namespace {

using Tarn::ITarnObject;
using Tarn::NodeState;
using Object = QuorSmartPointer<ITarnObject>;

/// Parts updated here: a tree, each downstream of the one at half its index.
constexpr int localCount = 12;
/// Parts that may be updated on a remote kernel, each downstream of a local part and of the remote part
/// before it.
constexpr int remoteCount = 4;
constexpr int partCount = localCount + remoteCount;
constexpr int readerCount = 3;
/// The calls of each thread before the check, in rounds.
constexpr int readerRounds = 60;
constexpr int runRounds = 8;
constexpr int lifecycleRounds = 6;
/// The rounds of each thread while the cleanup runs, at least.
constexpr int tailRounds = 10;

/// The first start fails here: the dependency manager's first graph is made by its initialization.
constexpr char failedStartCall[] = "QuorIDependencyManager::createGraph";

/// Pins the process to one processor for its scope: the threads made meanwhile inherit the mask.
class OneProcessor {
public:
    OneProcessor() {
        if (sched_getaffinity(0, sizeof(saved_), &saved_) != 0)
            return;
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &saved_)) {
                CPU_SET(cpu, &one);
                break;
            }
        pinned_ = sched_setaffinity(0, sizeof(one), &one) == 0;
    }
    ~OneProcessor() {
        if (pinned_)
            sched_setaffinity(0, sizeof(saved_), &saved_);
    }
    OneProcessor(const OneProcessor&) = delete;
    OneProcessor& operator=(const OneProcessor&) = delete;

    bool pinned() const noexcept { return pinned_; }

private:
    cpu_set_t saved_{};
    bool pinned_ = false;
};

/// Makes the threads' calls and judges what they throw.
class Calls {
public:
    /// Runs a call that starts the core; false when it threw. Before the cleanup it may throw only the
    /// planned start failure; once the cleanup has begun, the core's handles are gone and a framework
    /// exception is the answer.
    bool make(const char* what, const std::function<void()>& call) { return run(what, call, false); }
    /// Runs a call of a dependency-manager forwarder, which neither starts the core nor waits for its start:
    /// before the start is complete, a framework exception is its answer too.
    void forward(const char* what, const std::function<void()>& call) { run(what, call, !started.load()); }

    std::atomic<bool> started{false};
    std::atomic<bool> cleanupBegun{false};
    std::atomic<int> startFailures{0};

private:
    bool run(const char* what, const std::function<void()>& call, bool mayFail) {
        mayFail = mayFail || cleanupBegun.load();
        try {
            call();
            return true;
        } catch (const QuorException_24& e) {
            const std::string thrown = e.what();
            if (thrown.find(failedStartCall) != std::string::npos && !cleanupBegun.load())
                ++startFailures;
            else if (!mayFail)
                ADD_FAILURE() << what << ": " << thrown;
        } catch (const std::exception& e) {
            ADD_FAILURE() << what << ": " << e.what();
        }
        return false;
    }
};

/// The Guid of a stored object.
Guid guidOf(const QuorSmartPointer<IPersistentObject>& object) {
    Guid guid;
    EXPECT_OK(object->getGuid(guid));
    return guid;
}

/// The stored state of an object, read from the store without the core.
int64_t storedState(const QuorSmartPointer<IPersistentObject>& object) {
    QuorAny value;
    EXPECT_OK(object.cast<IStoredObject>()->findAttribute(u(Host::ObjectNames::stateAttribute), value));
    return value.holds<int64_t>() ? value.as<int64_t>() : 0;
}

TEST(StressTest, EveryKindOfCallerAtOnceOnOneProcessorThenACleanupWhileTheyGoOn) {
    const OneProcessor processor;
    EXPECT_TRUE(processor.pinned()) << "the process could not be pinned to one processor";
    TempDirectory directory;
    HostOn host(defaultResourceDirectory());

    // The project and its parts are made in the store alone, so that the core starts on the threads.
    const auto store = host->service<IObjectStore>("Quor.PersistenceFW.CAEData.PFW");
    const std::string file = (directory.path() / "stress.qtp").string();
    ASSERT_OK(store->createProject(u(file), u("Stress")));
    QuorSmartPointer<IModel> made;
    ASSERT_OK(store->createModel(u("Wing"), made));
    const auto wing = made.cast<IPersistentObject>();
    ObjectList parts;
    std::vector<Guid> guids;
    std::vector<std::string> paths;
    std::set<std::string> names;
    for (int i = 0; i < partCount; ++i) {
        const bool local = i < localCount;
        const std::string name = (local ? "L" : "R") + std::to_string(i);
        names.insert(name);
        const auto part = child(wing, local ? "Simulation.Part" : "Simulation.FEPartRep", name);
        parts.push_back(part);
        guids.push_back(guidOf(part));
        paths.push_back(std::string("//m:Wing/") + (local ? "p:" : "fe:") + name);
    }
    ASSERT_OK(store.cast<IPersistenceSession>()->commit());
    const std::set<Guid> known(guids.begin(), guids.end());
    // The parents of each part, as the starting thread records them.
    std::vector<std::vector<Guid>> parents(partCount);
    for (int i = 1; i < localCount; ++i)
        parents[i] = {guids[i / 2]};
    for (int i = localCount; i < partCount; ++i) {
        parents[i] = {guids[i - localCount + 2]};
        if (i > localCount)
            parents[i].push_back(guids[i - 1]);
    }

    // Local parts are updated here; remote ones are handed to the host's kernel group once remoting is set.
    const auto adapter = host->findService("Quor.Tarn.PartsAdapter");
    auto* partsAdapter = dynamic_cast<Host::ObjectAdapter*>(adapter.get());
    ASSERT_NE(partsAdapter, nullptr);
    for (const char* type : {"Part::Part", "Part::FEPartRep"}) {
        auto behaviour = std::make_shared<Host::ObjectBehaviour>();
        behaviour->distributed = std::string(type) == "Part::FEPartRep";
        behaviour->recordCalls = false;
        partsAdapter->typeManager(u(type))->setBehaviour(std::move(behaviour));
    }

    // The core is made here but not started; the threads share these handles of it.
    const auto core = host.core<Tarn::ITarnCoreAccessorInterface>();
    const auto project = core.cast<Tarn::ITarnProjectInterface>();
    const auto factory = core.cast<Tarn::ITarnObjectFactoryInterface>();
    const auto manager = core.cast<Tarn::ITarnDependencyManagerInterface>();
    const Host::ScopedFault failedStart(failedStartCall, 1);
    Calls calls;
    std::latch prepared(1);
    std::latch phaseDone(readerCount + 5);
    std::latch checked(1);
    std::atomic<bool> cleanedUp{false};

    // Until the check, then on until the cleanup is over.
    const auto tail = [&](const std::function<void(int)>& round) {
        phaseDone.count_down();
        checked.wait();
        for (int r = 0; r < tailRounds || !cleanedUp.load(); ++r)
            round(r);
    };

    std::vector<std::thread> threads;

    // Starts the core, runs the start again when it fails, makes the model current and records the graph.
    threads.emplace_back([&] {
        const auto start = [&] { static_cast<void>(core->getResultModuleId()); };
        if (!calls.make("starting", start))
            calls.make("starting again", start);
        calls.started = true;
        calls.make("preparing", [&] {
            project->updateModelState(wing, Tarn::ModelState::Create);
            for (int i = 0; i < partCount; ++i)
                for (const Guid& parent : parents[i])
                    manager->addDependencyGUIDs(parent, guids[i], true);
            project->updateModelState(wing, Tarn::ModelState::Save);
        });
        prepared.count_down();
        tail([&](int r) { calls.make("wrapping", [&] { factory->wrapObject(parts[r % partCount]); }); });
    });

    // Readers, from the first moment: their first calls start the core, or wait for the thread that does.
    for (int t = 0; t < readerCount; ++t)
        threads.emplace_back([&, t] {
            const auto read = [&](int round) {
                const int k = (round * 7 + t * 5) % partCount;
                const Guid& guid = guids[k];
                calls.forward("querying", [&] {
                    // The graph is the recorded one, or empty while the model is closed. While the starting
                    // thread records it, and while a bulk sub-graph run's working copy stands in for it (a
                    // copy of the graph as it was when the run began, which the run adds the sub-graphs to
                    // as they are when it walks them, so that a model closed and opened meanwhile gives a
                    // copy of part of it), a node has part of its recorded parents, each once.
                    const auto upstream = manager->getUpstreamNodes(guid);
                    const std::set<Guid> distinct(upstream.begin(), upstream.end());
                    EXPECT_EQ(distinct.size(), upstream.size());
                    for (const Guid& parent : upstream)
                        EXPECT_NE(std::find(parents[k].begin(), parents[k].end(), parent), parents[k].end());
                    for (const auto& listed :
                         {manager->getDownstreamNodes(guid), manager->getTopologicalSort(guid),
                          manager->getAllDownstreamNodes(guid), manager->getAllUpstreamNodes(guid),
                          manager->getAllNodes()})
                        for (const Guid& node : listed)
                            EXPECT_TRUE(known.contains(node));
                    QuorSequence<Guid> subgraph;
                    QuorSequence<Guid> entries;
                    manager->getSubgraph(guid, subgraph, entries);
                    static_cast<void>(manager->isGenerating());
                    static_cast<void>(manager->getCurrentRevision());
                    const Object wrapped = factory->wrapObject(parts[k]);
                    static_cast<void>(manager->isInGraph(wrapped));
                    static_cast<void>(manager->isInOriginalGraph(wrapped));
                });
                calls.forward("reading the change lists", [&] {
                    const auto lists = manager->getChangeLists();
                    for (const auto* list : {&lists.stale, &lists.updated, &lists.broken})
                        for (const Guid& node : *list)
                            EXPECT_TRUE(known.contains(node));
                });
                if (round % 8 == t)
                    calls.forward("dumping the graph", [&] {
                        static_cast<void>(manager->getGraphAsDot(0));
                        manager->printGraph();
                    });
                calls.make("looking up", [&] {
                    const Object wrapped = factory->wrapObject(parts[k]);
                    EXPECT_EQ(wrapped->getGuid(), guid);
                    EXPECT_EQ(factory->getObject(guid)->getGuid(), guid);
                    static_cast<void>(wrapped->getState());
                    static_cast<void>(project->getModel());
                });
                calls.make("looking up by path", [&] {
                    // While the model is not current, no path names an object.
                    try {
                        EXPECT_EQ(factory->findObjectByPath(u(paths[k]))->getGuid(), guid);
                    } catch (const QuorUserException_24&) {
                    }
                });
            };
            for (int round = 0; round < readerRounds; ++round)
                read(round);
            tail(read);
        });

    // After the graph is recorded: so many rounds before the check, then the tail.
    const auto afterPreparing = [&](int rounds, const std::function<void(int)>& round) {
        prepared.wait();
        for (int r = 0; r < rounds; ++r)
            round(r);
        tail(round);
    };
    // Marks the parts from `first` to `last` stale and generates them, by one of them or all from the first.
    const auto staleThenGenerate = [&](int first, int last, int round) {
        for (int i = first; i < last; ++i)
            factory->wrapObject(parts[i])->setState(NodeState::STALE);
        if (round % 2 == 0)
            manager->generate(guids[first + round % (last - first)], round % 4 == 0, false);
        else
            manager->generateAll(guids[first], true);
    };

    // Generates the local parts.
    threads.emplace_back([&] {
        afterPreparing(runRounds, [&](int round) {
            calls.make("generating", [&] { staleThenGenerate(0, localCount, round); });
        });
    });

    // Bulk generates, plain and by sub-graphs.
    threads.emplace_back([&] {
        afterPreparing(runRounds, [&](int round) {
            calls.make("bulk generating", [&] {
                QuorSequence<Object> objects;
                for (int i = round % 3; i < partCount; i += 3)
                    objects.push_back(factory->wrapObject(parts[i]));
                if (round % 2 == 0)
                    manager->bulkGenerate(objects);
                else
                    manager->bulkGenerateSubgraph(objects);
            });
        });
    });

    // Sets up remoting, then generates the remote parts, which the kernel group updates.
    threads.emplace_back([&] {
        calls.make("setting up remoting", [&] {
            prepared.wait();
            const auto result =
                manager->setRemoteKernelData(u("Stress"), u("kernel"), {}, {}, Guid{1, 1}, 0, {});
            EXPECT_TRUE(result.isOK()) << result.toString();
        });
        afterPreparing(runRounds, [&](int round) {
            calls.make("generating remotely", [&] { staleThenGenerate(localCount, partCount, round); });
        });
    });

    // Saves, closes and opens the model, ending each round with it open.
    threads.emplace_back([&] {
        afterPreparing(lifecycleRounds, [&](int) {
            calls.make("saving, closing and opening", [&] {
                project->updateModelState(wing, Tarn::ModelState::Save);
                project->updateModelState(wing, Tarn::ModelState::Close);
                project->updateModelState(wing, Tarn::ModelState::Open);
            });
        });
    });

    // Every thread has made its calls: what they left is checked, then the cleanup runs while they go on.
    phaseDone.wait();
    calls.make("checking", [&] {
        EXPECT_EQ(Host::Faults::failedOperation(), failedStartCall);
        EXPECT_FALSE(manager->isGenerating());
        // The model is open again with the graph it was saved with.
        const auto nodes = manager->getAllNodes();
        EXPECT_EQ(std::set<Guid>(nodes.begin(), nodes.end()), known);
        for (int i = 0; i < partCount; ++i) {
            const auto upstream = manager->getUpstreamNodes(guids[i]);
            EXPECT_EQ(std::vector<Guid>(upstream.begin(), upstream.end()), parents[i]) << paths[i];
            // Every run has ended, and with it every remote node.
            const NodeState state = factory->getObject(guids[i])->getState();
            EXPECT_TRUE(state == NodeState::STALE || state == NodeState::UPTODATE ||
                        state == NodeState::BROKEN)
                << paths[i] << " is left in state " << static_cast<int>(state);
        }
    });
    EXPECT_EQ(calls.startFailures.load(), 1);
    calls.cleanupBegun = true;
    checked.count_down();
    threads.emplace_back([&] {
        calls.make("cleaning up", [&] { EXPECT_OK(core.cast<QuorIObjectCleanupInterface>()->cleanup()); });
        cleanedUp = true;
    });
    for (auto& thread : threads)
        thread.join();

    // The cleanup closed the project. Its file holds the last commit whole: every part, each in a state it
    // may have, whatever a run left when the cleanup cut it short.
    ASSERT_OK(store->openProject(u(file)));
    QuorSmartPointer<IModel> reopened;
    ASSERT_OK(host->service<IPFW>("Quor.PersistenceFW.CAEData.PFW")->openModel(u("Wing"), reopened));
    ObjectList children;
    ASSERT_OK(reopened.cast<IPersistentObject>()->getChildren(children));
    std::set<std::string> found;
    for (const auto& part : children) {
        UnicodeString name;
        ASSERT_OK(part->getName(name));
        if (!names.contains(text(name)))
            continue; // the component's own container of the model
        found.insert(text(name));
        const int64_t state = storedState(part);
        EXPECT_TRUE(state >= static_cast<int64_t>(NodeState::STALE) &&
                    state <= static_cast<int64_t>(NodeState::WAITING))
            << text(name) << " holds the state " << state;
    }
    EXPECT_EQ(found, names);
    ASSERT_OK(store->closeProject());
}

} // namespace
} // namespace Quor::Testing
