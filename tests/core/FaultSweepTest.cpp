// One scenario run again and again with the first host call failing, then the second, and so on to the last:
// start the core, create objects, link them, generate, save, make an immutable copy, close, open and report.
// After each run nothing is lost: the file holds the graph and the objects of the last commit that
// succeeded, and with the fault gone the same host opens the project and generates it.

#include "core/StoredProject.h"
#include "support/FileLayer.h"
#include "support/TempDirectory.h"

#include <TarnCore/ITarnUtility.h>

#include <objects/EngineeringObject.h>
#include <services/Faults.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

namespace Quor::Testing {
namespace {

using Tarn::NodeState;

/// Thrown by the scenario when a store operation fails.
struct StepFailed {
    std::string what;
};

void require(const QuorResult_24_8& result) {
    if (result.failed())
        throw StepFailed{result.toString()};
}

/// A client of one core: the host's store and the core's interfaces, all taken from one handle, so that they
/// speak to the same core even when the core could not register itself as the one of its service. Nothing
/// is asserted on the way: any step may fail.
struct Client {
    explicit Client(const HostOn& host)
        : host(host) {}

    const HostOn& host;
    QuorSmartPointer<IObjectStore> store = host->service<IObjectStore>("Quor.PersistenceFW.CAEData.PFW");
    QuorSmartPointer<IPFW> pfw = store.cast<IPFW>();
    QuorSmartPointer<Tarn::ITarnProjectInterface> project = host.core<Tarn::ITarnProjectInterface>();
    QuorSmartPointer<Tarn::ITarnCoreAccessorInterface> accessor =
        project.cast<Tarn::ITarnCoreAccessorInterface>();
    QuorSmartPointer<Tarn::ITarnDependencyManagerInterface> graph =
        project.cast<Tarn::ITarnDependencyManagerInterface>();
    QuorSmartPointer<Tarn::ITarnObjectFactoryInterface> factory =
        project.cast<Tarn::ITarnObjectFactoryInterface>();
    QuorSmartPointer<Tarn::ITarnICEnvironmentInterface> environment =
        project.cast<Tarn::ITarnICEnvironmentInterface>();
    QuorSmartPointer<Tarn::ITarnUtilityInterface> utility = project.cast<Tarn::ITarnUtilityInterface>();

    QuorSmartPointer<IPersistentObject> model(std::string_view name) const {
        QuorSmartPointer<IModel> found;
        require(pfw->openModel(u(name), found));
        return found.cast<IPersistentObject>();
    }
    void commit() const {
        QuorSmartPointer<IPersistenceSession> session;
        require(pfw->getPersistenceSession(session));
        require(session->commit());
    }
    QuorSmartPointer<ITarnObject> child(const QuorSmartPointer<IPersistentObject>& parent,
                                        std::string_view name) const {
        QuorSequence<QuorSmartPointer<IPersistentObject>> children;
        require(parent->getChildren(children));
        for (const auto& object : children) {
            UnicodeString found;
            require(object->getName(found));
            if (found == u(name))
                return factory->wrapObject(object);
        }
        throw StepFailed{"no object " + std::string(name)};
    }

    /// Wing's graph, one line per node in node order: the object's name, its state, and the names of its
    /// downstream nodes.
    std::string graphText() const {
        std::ostringstream out;
        for (const Guid& node : graph->getAllNodes()) {
            const auto object = factory->getObject(node);
            out << text(object->getName()) << " " << static_cast<int>(object->getState()) << " ->";
            for (const Guid& downstream : graph->getDownstreamNodes(node))
                out << " " << text(factory->getObject(downstream)->getName());
            out << "\n";
        }
        return out.str();
    }
};

/// What a run of the scenario did.
struct Outcome {
    /// The step that failed; empty when every step succeeded.
    std::string failedStep;
    std::string failure;
    /// Wing's graph as the last commit that succeeded stored it; none before the first.
    std::optional<std::string> committedGraph;
    /// The graph once the copy's environment is reset, and after the reopen.
    std::string reloadedGraph;
    std::string reopenedGraph;
};

/// Runs the scenario on a new project at `file`, stopping at the first step that fails. The start makes
/// `client` when it has none.
Outcome runScenario(const HostOn& host, std::optional<Client>& client, const std::filesystem::path& file) {
    Outcome run;
    const auto step = [&run](const char* name, const auto& body) {
        run.failedStep = name;
        body();
    };
    try {
        step("start", [&] {
            if (!client)
                client.emplace(host);
            static_cast<void>(client->accessor->getResultModuleId());
        });
        const Client& c = *client;
        QuorSmartPointer<IPersistentObject> wing;
        step("create", [&] {
            require(c.store->createProject(u(file.string()), u("Aircraft")));
            QuorSmartPointer<IModel> made;
            require(c.store->createModel(u("Wing"), made));
            wing = made.cast<IPersistentObject>();
            c.project->updateModelState(wing, ModelState::Create);
        });
        QuorSmartPointer<ITarnObject> a, b, d, region;
        step("create objects", [&] {
            a = c.factory->createObject(u("Part::Part"), u("A"), wing);
            b = c.factory->createObject(u("Part::Part"), u("B"), wing);
            d = c.factory->createObject(u("Part::Part"), u("D"), wing);
            QuorSmartPointer<IPersistentObject> stored;
            require(wing.cast<IStoredObject>()->createChild(u("Simulation.DynamicPersistentObject"),
                                                            u("Region"), stored));
            require(stored.cast<IStoredObject>()->setAttribute(u(Host::StoreNames::dynamicTypeNameAttribute),
                                                               QuorAny(u("Regions::ApplicationRegion"))));
            region = c.factory->wrapObject(stored);
        });
        step("link", [&] {
            c.graph->addDependency(a, b, true);
            c.graph->addDependency(b, d, true);
            c.graph->addDependency(a, region, true);
        });
        step("generate", [&] { c.graph->generateAll(a->getGuid(), true); });
        std::string saved;
        step("save", [&] {
            c.project->updateModelState(wing, ModelState::Save);
            saved = c.graphText();
            c.commit();
            run.committedGraph = saved;
        });
        step("copy", [&] {
            bool reused = true;
            const auto copy = c.environment->createImmutableCopyV2(region, true, {b}, reused);
            if (!copy)
                throw StepFailed{"no copy"};
            c.environment->saveICEnvironment();
            c.commit();
            c.environment->resetICEnvironmentAndReloadGraph();
            run.reloadedGraph = c.graphText();
        });
        a = b = d = region = nullptr;
        step("close", [&] {
            c.project->updateModelState(wing, ModelState::Close);
            wing = nullptr;
            require(c.store->closeProject());
        });
        step("open", [&] {
            require(c.store->openProject(u(file.string())));
            wing = c.model("Wing");
            c.project->updateModelState(wing, ModelState::Open);
            run.reopenedGraph = c.graphText();
        });
        step("report", [&] {
            ::testing::internal::CaptureStdout();
            try {
                c.utility->printTOC();
            } catch (...) {
                static_cast<void>(::testing::internal::GetCapturedStdout());
                throw;
            }
            static_cast<void>(::testing::internal::GetCapturedStdout());
        });
        step("close again", [&] {
            c.project->updateModelState(wing, ModelState::Close);
            require(c.store->closeProject());
        });
        run.failedStep.clear();
    } catch (const StepFailed& e) {
        run.failure = e.what;
    } catch (const QuorException_24& e) {
        run.failure = e.what();
    }
    return run;
}

/// Closes what a stopped run left open.
void tidyUp(const Client& c) {
    try {
        if (const auto current = c.project->getModel())
            c.project->updateModelState(current->getPersistentObject(), ModelState::Close);
    } catch (const QuorException_24& e) {
        ADD_FAILURE() << "closing the model: " << e.what();
    }
    ignoreResult(c.store->closeProject());
}

/// Opens the project at `file`, checks that Wing holds `graph` and no environment of a copy is left, and
/// generates it with its first node changed.
void openAndGenerate(const Client& c, const std::filesystem::path& file, const std::string& graph) {
    try {
        require(c.store->openProject(u(file.string())));
        const auto wing = c.model("Wing");
        c.project->updateModelState(wing, ModelState::Open);
        EXPECT_EQ(c.graphText(), graph);
        for (const Guid& node : c.graph->getAllNodes())
            EXPECT_EQ(c.environment->toICGuid(node), node);
        {
            const auto a = c.child(wing, "A");
            a->setState(NodeState::STALE);
            c.graph->generateAll(a->getGuid(), true);
            for (const Guid& node : c.graph->getAllNodes())
                EXPECT_EQ(c.factory->getObject(node)->getState(), NodeState::UPTODATE);
        }
        c.project->updateModelState(wing, ModelState::Close);
        require(c.store->closeProject());
    } catch (const StepFailed& e) {
        ADD_FAILURE() << "the project does not open and generate: " << e.what;
    } catch (const QuorException_24& e) {
        ADD_FAILURE() << "the project does not open and generate: " << e.what();
    }
}

TEST(FaultSweepTest, AScenarioFailedAtAnyHostCallLosesNothingAndRunsOnceTheFaultIsGone) {
    installFileLayer();
    TempDirectory directory;
    Outcome clean;
    uint64_t calls = 0;
    {
        HostOn host(defaultResourceDirectory());
        std::optional<Client> client;
        const Host::ScopedFault counting("", UINT64_MAX);
        clean = runScenario(host, client, directory.path() / "clean.qtp");
        calls = Host::Faults::countedCalls();
    }
    ASSERT_EQ(clean.failedStep, "") << clean.failure;
    ASSERT_TRUE(clean.committedGraph);
    EXPECT_EQ(clean.reloadedGraph, *clean.committedGraph);
    EXPECT_EQ(clean.reopenedGraph, *clean.committedGraph);

    for (uint64_t n = 1; n <= calls; ++n) {
        const auto file = directory.path() / ("run" + std::to_string(n) + ".qtp");
        HostOn host(defaultResourceDirectory());
        std::optional<Client> client;
        Outcome run;
        std::string operation;
        {
            const Host::ScopedFault fault("", n);
            run = runScenario(host, client, file);
            operation = Host::Faults::failedOperation();
        }
        SCOPED_TRACE("call " + std::to_string(n) + " " + operation + " in step " + run.failedStep);
        ASSERT_FALSE(operation.empty()) << "the run did not reach the failed call";
        if (!client)
            client.emplace(host);
        tidyUp(*client);
        if (run.failedStep.empty()) {
            // The failure was taken in its stride.
            EXPECT_EQ(run.reloadedGraph, *clean.committedGraph);
            EXPECT_EQ(run.reopenedGraph, *clean.committedGraph);
        }
        if (run.committedGraph) {
            EXPECT_EQ(*run.committedGraph, *clean.committedGraph);
            openAndGenerate(*client, file, *run.committedGraph);
        } else {
            // Nothing was committed: the file, if there is one, holds the created project without models.
            if (std::filesystem::exists(file)) {
                EXPECT_EQ(storedText(file), "");
            }
            const auto again =
                runScenario(host, client, directory.path() / ("again" + std::to_string(n) + ".qtp"));
            EXPECT_EQ(again.failedStep, "") << again.failure;
            EXPECT_EQ(again.reopenedGraph, *clean.committedGraph);
        }
        if (HasFailure())
            break; // the first call that loses something says enough
    }
}

TEST(FaultSweepTest, AModelWhoseCloseFailsLeavesNoCopyEnvironmentBehind) {
    TempDirectory directory;
    ProjectSession s(directory.path() / "aircraft.qtp", true);
    const auto wing = s.createModel("Wing");
    const auto spar = s.part(wing, "Spar");
    const auto region = s.region(wing, "Region");
    s.graph->addDependency(spar, region, false);
    bool reused = true;
    ASSERT_TRUE(s.environment->createImmutableCopy(region, true, reused));
    ASSERT_NE(s.environment->toICGuid(region->getGuid()), region->getGuid());

    {
        const Host::ScopedFault fault("QuorIGUIDDependencyManager::clear", 1);
        EXPECT_THROW(s.announce(wing, ModelState::Close), QuorException_24);
    }
    EXPECT_FALSE(s.project->getModel());
    EXPECT_EQ(s.environment->toICGuid(region->getGuid()), region->getGuid());
    EXPECT_EQ(userErrorOf([&] { s.environment->saveICEnvironment(); }),
              "Cannot save IC environment. An IC has not been created yet.");
}

} // namespace
} // namespace Quor::Testing
