// Several threads at once: they start the core together, wrap stored objects and look them up with the proxy
// cache on and cleaning itself, and read localized texts and base names, while another thread makes the
// model current and generates it again and again. Run under the thread sanitizer, any race or lock-order
// inversion among them is reported; every thread also checks that what it was given is right.
//
// Then the handles that one thread replaces while others call through them: the dependency manager, which a
// start retried after a failure makes anew and the cleanup lets go, under the forwarders of the core's
// dependency-manager interface; and the current model, which creating, opening and closing set and reset.

#include "support/StartedCore.h"
#include "support/StoreSupport.h"
#include "support/TempDirectory.h"
#include "support/Thrown.h"

#include <Quor/Services/ObjectCleanup.h>

#include <TarnCore/ITarnCoreAccessor.h>
#include <TarnCore/ITarnDependencyManager.h>
#include <TarnCore/ITarnLocalize.h>
#include <TarnCore/ITarnLocalizeBaseNames.h>
#include <TarnCore/ITarnObject.h>
#include <TarnCore/ITarnObjectFactory.h>
#include <TarnCore/ITarnProject.h>
#include <TarnCore/ITarnProxyCache.h>

#include <gtest/gtest.h>

#include <atomic>
#include <exception>
#include <functional>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace Quor::Testing {
namespace {

using Tarn::ITarnObject;
using Tarn::NodeState;

constexpr int partCount = 24;
constexpr int readerCount = 3;
constexpr int generateRounds = 20;
constexpr int readerRounds = 100;
/// The least number of calls a thread makes while another replaces what it calls through.
constexpr int callerRounds = 50;

/// Runs `body`, turning what it throws into a failure of the test, so that a thread always goes on to tell
/// the others it is done.
void reportThrown(const char* what, const std::function<void()>& body) {
    try {
        body();
    } catch (const QuorException_24& e) {
        ADD_FAILURE() << what << ": " << e.what();
    } catch (const std::exception& e) {
        ADD_FAILURE() << what << ": " << e.what();
    }
}

/// A new project in `directory` holding the model "Wing", made in the store alone, so that the core is not
/// started by it.
QuorSmartPointer<IPersistentObject> createWing(const QuorSmartPointer<IObjectStore>& store,
                                               const TempDirectory& directory) {
    EXPECT_OK(store->createProject(u((directory.path() / "threads.qtp").string()), u("Threads")));
    QuorSmartPointer<IModel> made;
    EXPECT_OK(store->createModel(u("Wing"), made));
    return made.cast<IPersistentObject>();
}

TEST(ThreadsTest, ThreadsStartTheCoreWrapLookUpAndReadTextsWhileAnotherGenerates) {
    TempDirectory directory;
    HostOn host(defaultResourceDirectory());

    // The project and its parts are made in the store alone, so that the core starts on the threads.
    const auto store = host->service<IObjectStore>("Quor.PersistenceFW.CAEData.PFW");
    const auto wing = createWing(store, directory);
    ObjectList parts;
    std::vector<Guid> guids;
    for (int i = 0; i < partCount; ++i) {
        const auto part = child(wing, "Simulation.Part", "P" + std::to_string(i));
        Guid guid;
        ASSERT_OK(part->getGuid(guid));
        parts.push_back(part);
        guids.push_back(guid);
    }

    // One handle of the core, cast on each thread; the core is made here but not started.
    const auto core = host.core<Tarn::ITarnCoreAccessorInterface>();
    std::latch ready(readerCount + 1);
    std::atomic<bool> generated{false};
    std::latch readersDone(readerCount);

    std::thread generator([&] {
        const auto project = core.cast<Tarn::ITarnProjectInterface>();
        const auto factory = core.cast<Tarn::ITarnObjectFactoryInterface>();
        const auto graph = core.cast<Tarn::ITarnDependencyManagerInterface>();
        ready.arrive_and_wait();
        reportThrown("generating", [&] {
            project->updateModelState(wing, Tarn::ModelState::Create);
            // A tree: each part downstream of the one at half its index.
            std::vector<QuorSmartPointer<ITarnObject>> objects;
            for (const auto& part : parts)
                objects.push_back(factory->wrapObject(part));
            for (int i = 1; i < partCount; ++i)
                graph->addDependency(objects[i / 2], objects[i], true);
            for (int round = 0; round < generateRounds; ++round) {
                for (const auto& object : objects)
                    object->setState(NodeState::STALE);
                graph->generateAll(objects[0]->getGuid(), true);
            }
            for (const auto& object : objects)
                EXPECT_EQ(object->getState(), NodeState::UPTODATE) << text(object->getName());
        });
        generated = true;
        // Closing the model empties the cache: not while the readers check what it holds.
        readersDone.wait();
        reportThrown("closing", [&] { project->updateModelState(wing, Tarn::ModelState::Close); });
    });

    std::vector<std::thread> readers;
    for (int t = 0; t < readerCount; ++t)
        readers.emplace_back([&, t] {
            const auto factory = core.cast<Tarn::ITarnObjectFactoryInterface>();
            const auto cache = core.cast<Tarn::ITarnProxyCacheInterface>();
            const auto texts = core.cast<Tarn::ITarnLocalizeInterface>();
            const auto baseNames = core.cast<Tarn::ITarnLocalizeBaseNamesInterface>();
            ready.arrive_and_wait();
            reportThrown("reading", [&] {
                // The first call starts the core, or waits for the thread that does.
                const int32_t module = texts->getModuleIndex(u("TarnObjectStrings"));
                core->setProxyCacheEnabled(true);
                cache->setCleanupTriggerCount(5);
                // At least so many rounds, and on until the generating thread is done.
                for (int round = 0; round < readerRounds || !generated; ++round) {
                    const int k = (round * 7 + t * 5) % partCount;
                    const auto wrapped = factory->wrapObject(parts[k]);
                    EXPECT_EQ(wrapped->getGuid(), guids[k]);
                    // While a wrapper is held, the cache keeps it and every look-up gives that same wrapper.
                    cache->addObject(wrapped);
                    EXPECT_EQ(cache->findObject(guids[k]).get(), wrapped.get());
                    EXPECT_EQ(factory->getObject(guids[k]).get(), wrapped.get());
                    EXPECT_EQ(factory->wrapObject(parts[k]).get(), wrapped.get());
                    EXPECT_EQ(text(wrapped->getName()), "P" + std::to_string(k));
                    static_cast<void>(wrapped->getState());
                    if (round % 10 == t)
                        cache->cleanupPass();
                    EXPECT_EQ(text(texts->getText(module, u("Part"))), "Part");
                    EXPECT_EQ(text(baseNames->getBaseName(Tarn::ObjectKind::Part)), "Part");
                }
            });
            readersDone.count_down();
        });

    generator.join();
    for (auto& reader : readers)
        reader.join();
    ASSERT_OK(store->closeProject());
}

/// A thread that calls `call` at least `callerRounds` times and on until `finish`. It and the thread that
/// makes it pass one latch together before either goes on, so the calls run alongside what that thread
/// does next.
class RepeatedCaller {
public:
    RepeatedCaller(const char* what, std::function<void()> call)
        : call_(std::move(call))
        , thread_([this, what] {
            go_.arrive_and_wait();
            reportThrown(what, [&] {
                for (int round = 0; round < callerRounds || !done_.load(); ++round)
                    call_();
            });
        }) {
        go_.arrive_and_wait();
    }
    ~RepeatedCaller() { finish(); }
    RepeatedCaller(const RepeatedCaller&) = delete;
    RepeatedCaller& operator=(const RepeatedCaller&) = delete;

    /// Lets the thread end after its current call and waits for it.
    void finish() {
        done_ = true;
        if (thread_.joinable())
            thread_.join();
    }

private:
    std::function<void()> call_;
    std::latch go_{2};
    std::atomic<bool> done_{false};
    std::thread thread_; // the last member: it starts once the others are made
};

TEST(ThreadsTest, ForwardersReachAManagerWhileARetriedStartReplacesIt) {
    ResourceCopy resources;
    resources.remove("TarnOrphaningRules.xml");
    HostOn host(resources.path());
    const auto graph = host.core<Tarn::ITarnDependencyManagerInterface>();
    // The start fails after it has made its dependency manager, which the forwarders then reach.
    EXPECT_EQ(thrown([&] { startCore(host); }).kind, Thrown::tarn);
    graph->reserved32();
    resources.restore("TarnOrphaningRules.xml");

    // The retried start makes a new manager in place of that one while another thread calls through the
    // core: each call reaches the one manager or the other, never none and never one that is gone.
    RepeatedCaller caller("forwarding", [&] {
        graph->reserved32();
        EXPECT_FALSE(graph->isGenerating());
    });
    reportThrown("starting again", [&] { startCore(host); });
    caller.finish();
    EXPECT_EQ(graph->getAllNodes().size(), 0u);
}

TEST(ThreadsTest, ForwardersReachTheManagerOrAreRefusedWhileTheCleanupLetsItGo) {
    HostOn host(defaultResourceDirectory());
    const auto graph = host.core<Tarn::ITarnDependencyManagerInterface>();
    const auto cleanup = host.core<QuorIObjectCleanupInterface>();
    startCore(host);

    // Until the cleanup has let the manager go a call reaches it; from then on each is refused.
    const Thrown refused{
        Thrown::user, 0,
        "ITarnDependencyManagerInterface::reserved32 was called after the core's cleanup, which "
        "released its dependency manager."};
    bool released = false;
    RepeatedCaller caller("forwarding", [&] {
        const Thrown what = thrown([&] { graph->reserved32(); });
        if (what.kind == Thrown::nothing) {
            EXPECT_FALSE(released) << "a call reached the manager after the cleanup had let it go";
        } else {
            EXPECT_EQ(what, refused);
            released = true;
        }
    });
    EXPECT_TRUE(cleanup->cleanup().isOK());
    caller.finish();
    EXPECT_EQ(thrown([&] { graph->reserved32(); }), refused);
}

TEST(ThreadsTest, TheCurrentModelIsReadWhileAnotherThreadOpensAndClosesIt) {
    TempDirectory directory;
    HostOn host(defaultResourceDirectory());
    const auto store = host->service<IObjectStore>("Quor.PersistenceFW.CAEData.PFW");
    const auto wing = createWing(store, directory);
    Guid wingGuid;
    ASSERT_OK(wing->getGuid(wingGuid));
    const auto project = host.core<Tarn::ITarnProjectInterface>();
    project->updateModelState(wing, Tarn::ModelState::Create);
    const UnicodeString path = project->getModelFilePath();
    project->updateModelState(wing, Tarn::ModelState::Close);

    // Either no model is current, or the one that is is the wing.
    RepeatedCaller reader("reading the model", [&] {
        if (const auto current = project->getModel()) {
            EXPECT_EQ(current->getGuid(), wingGuid);
        }
    });
    // A call made through the current model gives the wing's path, or is refused as none is current; the
    // model a close lets go of stays whole until the calls made through it have returned, on whichever
    // thread the last of them ends.
    std::vector<std::unique_ptr<RepeatedCaller>> pathReaders;
    pathReaders.reserve(readerCount);
    for (int round = 0; round < readerCount; ++round)
        pathReaders.push_back(std::make_unique<RepeatedCaller>("reading the model's path", [&] {
            try {
                EXPECT_EQ(text(project->getModelFilePath()), text(path));
            } catch (const QuorException_24&) {
                // No model was current when the call began.
            }
        }));
    reportThrown("opening and closing", [&] {
        for (int round = 0; round < generateRounds; ++round) {
            project->updateModelState(wing, Tarn::ModelState::Open);
            project->updateModelState(wing, Tarn::ModelState::Close);
        }
    });
    reader.finish();
    for (auto& pathReader : pathReaders)
        pathReader->finish();
    EXPECT_FALSE(project->getModel());
    ASSERT_OK(store->closeProject());
}

TEST(ThreadsTest, DependenciesOfAnotherComponentAreEditedWhileARunUpdatesNodeAfterNode) {
    TempDirectory directory;
    HostOn host(defaultResourceDirectory());
    const auto store = host->service<IObjectStore>("Quor.PersistenceFW.CAEData.PFW");
    const auto wing = createWing(store, directory);
    const auto project = host.core<Tarn::ITarnProjectInterface>();
    const auto factory = host.core<Tarn::ITarnObjectFactoryInterface>();
    const auto graph = host.core<Tarn::ITarnDependencyManagerInterface>();
    project->updateModelState(wing, Tarn::ModelState::Create);
    std::vector<QuorSmartPointer<ITarnObject>> chain;
    for (int i = 0; i < partCount; ++i) {
        chain.push_back(factory->wrapObject(child(wing, "Simulation.Part", "P" + std::to_string(i))));
        if (i > 0)
            graph->addDependency(chain[i - 1], chain[i], true);
    }
    const Guid upstream = factory->wrapObject(child(wing, "Simulation.Part", "A"))->getGuid();
    const Guid downstream = factory->wrapObject(child(wing, "Simulation.Part", "B"))->getGuid();
    // Edits made while a run goes on are checked against the component of the node being updated.
    graph->setDependencyCheckOptions({true, 0});

    // The edits touch nothing of the chain's component, so each is allowed, whichever node is updated.
    RepeatedCaller editor("editing", [&] {
        graph->addDependencyGUIDs(upstream, downstream, false);
        graph->removeDependencyGUIDs(upstream, downstream, false, true);
    });
    reportThrown("generating", [&] {
        for (int round = 0; round < generateRounds; ++round) {
            for (const auto& object : chain)
                object->setState(NodeState::STALE);
            graph->generateAll(chain[0]->getGuid(), true);
        }
    });
    editor.finish();
    for (const auto& object : chain)
        EXPECT_EQ(object->getState(), NodeState::UPTODATE) << text(object->getName());
    EXPECT_EQ(graph->getDownstreamNodes(upstream).size(), 0u);
    project->updateModelState(wing, Tarn::ModelState::Close);
    ASSERT_OK(store->closeProject());
}

} // namespace
} // namespace Quor::Testing
