// Several threads at once: they start the core together, wrap stored objects and look them up with the proxy
// cache on and cleaning itself, and read localized texts and base names, while another thread makes the
// model current and generates it again and again. Run under the thread sanitizer, any race or lock-order
// inversion among them is reported; every thread also checks that what it was given is right.

#include "core/StartedCore.h"
#include "persistence/StoreSupport.h"
#include "support/TempDirectory.h"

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

TEST(ThreadsTest, ThreadsStartTheCoreWrapLookUpAndReadTextsWhileAnotherGenerates) {
    TempDirectory directory;
    HostOn host(defaultResourceDirectory());

    // The project and its parts are made in the store alone, so that the core starts on the threads.
    const auto store = host->service<IObjectStore>("Quor.PersistenceFW.CAEData.PFW");
    ASSERT_OK(store->createProject(u((directory.path() / "threads.qtp").string()), u("Threads")));
    QuorSmartPointer<IModel> made;
    ASSERT_OK(store->createModel(u("Wing"), made));
    const auto wing = made.cast<IPersistentObject>();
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

} // namespace
} // namespace Quor::Testing
