// One scenario run again and again with the first host call failing, then the second, and so on to the last:
// start the core, create objects, link them, generate, save, make an immutable copy, close, open and report.
// After each run nothing is lost: the file holds the graph and the objects of the last commit that
// succeeded, and with the fault gone the same host opens the project and generates it.

#include "support/FileLayer.h"
#include "support/StoredProject.h"
#include "support/TempDirectory.h"

#include <TarnCore/ITarnUtility.h>

#include <objects/Adapters.h>
#include <objects/EngineeringObject.h>
#include <objects/TypeManager.h>
#include <persistence/StoreUpgrade.h>
#include <services/Faults.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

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

/// Runs `check`; what a failed step or the core throws fails the test: the project does not open and
/// generate.
template <class Check>
void expectOpensAndGenerates(const Check& check) {
    try {
        check();
    } catch (const StepFailed& e) {
        ADD_FAILURE() << "the project does not open and generate: " << e.what;
    } catch (const QuorException_24& e) {
        ADD_FAILURE() << "the project does not open and generate: " << e.what();
    }
}

/// Runs `scenario` once on a new host with no failure planned: its outcome and the host calls it made.
template <class Scenario>
auto cleanRun(const Scenario& scenario, const std::filesystem::path& file) {
    HostOn host(defaultResourceDirectory());
    std::optional<Client> client;
    const Host::ScopedFault counting("", UINT64_MAX);
    auto outcome = scenario(host, client, file);
    return std::pair{std::move(outcome), Host::Faults::countedCalls()};
}

/// Runs `scenario` on `host` with its n-th host call failed, then closes what the run left open: the outcome
/// and the name of the operation whose call was failed (empty when the run did not reach it).
template <class Scenario>
auto runFailingCall(const Scenario& scenario, uint64_t n, const HostOn& host, std::optional<Client>& client,
                    const std::filesystem::path& file) {
    std::pair<decltype(scenario(host, client, file)), std::string> run;
    {
        const Host::ScopedFault fault("", n);
        run.first = scenario(host, client, file);
        run.second = Host::Faults::failedOperation();
    }
    if (!client)
        client.emplace(host);
    tidyUp(*client);
    return run;
}

/// Opens the project at `file`, checks that Wing holds `graph` and no environment of a copy is left, and
/// generates it with its first node changed.
void openAndGenerate(const Client& c, const std::filesystem::path& file, const std::string& graph) {
    expectOpensAndGenerates([&] {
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
    });
}

TEST(FaultSweepTest, AScenarioFailedAtAnyHostCallLosesNothingAndRunsOnceTheFaultIsGone) {
    installFileLayer();
    TempDirectory directory;
    const auto [clean, calls] = cleanRun(runScenario, directory.path() / "clean.qtp");
    ASSERT_EQ(clean.failedStep, "") << clean.failure;
    ASSERT_TRUE(clean.committedGraph);
    EXPECT_EQ(clean.reloadedGraph, *clean.committedGraph);
    EXPECT_EQ(clean.reopenedGraph, *clean.committedGraph);

    for (uint64_t n = 1; n <= calls; ++n) {
        const auto file = directory.path() / ("run" + std::to_string(n) + ".qtp");
        HostOn host(defaultResourceDirectory());
        std::optional<Client> client;
        const auto [run, operation] = runFailingCall(runScenario, n, host, client, file);
        SCOPED_TRACE("call " + std::to_string(n) + " " + operation + " in step " + run.failedStep);
        ASSERT_FALSE(operation.empty()) << "the run did not reach the failed call";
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

// The second scenario: the roads on which a graph is swapped, restored, replayed or rebuilt. Two models; an
// object deleted and dependencies changed while each is closed, replayed when it opens; an upgrade step over
// all models; a bulk sub-graph run whose updates add and remove dependencies and take revisions; then save,
// close and reopen in a new host.

/// A graph by the names of its objects: its nodes and its edges, each in name order.
struct Shape {
    std::set<std::string> nodes;
    std::set<std::string> edges;

    bool operator==(const Shape&) const = default;
    /// Without the nodes of `gone` and their edges.
    Shape without(const std::set<std::string>& gone) const {
        Shape kept;
        for (const auto& node : nodes)
            if (!gone.contains(node))
                kept.nodes.insert(node);
        for (const auto& edge : edges) {
            const auto arrow = edge.find("->");
            if (!gone.contains(edge.substr(0, arrow)) && !gone.contains(edge.substr(arrow + 2)))
                kept.edges.insert(edge);
        }
        return kept;
    }
};

void PrintTo(const Shape& shape, std::ostream* out) {
    for (const auto& node : shape.nodes)
        *out << node << " ";
    *out << "|";
    for (const auto& edge : shape.edges)
        *out << " " << edge;
}

/// "A B C | A->B B->C": the nodes, then the edges.
Shape shape(std::string_view nodes, std::string_view edges) {
    Shape made;
    std::istringstream nodeWords{std::string(nodes)}, edgeWords{std::string(edges)};
    for (std::string word; nodeWords >> word;)
        made.nodes.insert(word);
    for (std::string word; edgeWords >> word;)
        made.edges.insert(word);
    return made;
}

Shape shapeOf(const Client& c) {
    Shape found;
    for (const Guid& node : c.graph->getAllNodes()) {
        const auto name = text(c.factory->getObject(node)->getName());
        found.nodes.insert(name);
        for (const Guid& downstream : c.graph->getDownstreamNodes(node))
            found.edges.insert(name + "->" + text(c.factory->getObject(downstream)->getName()));
    }
    return found;
}

/// What each save of the scenario stores, by the required behaviour.
const Shape wingFirst = shape("WA WB WC WD", "WA->WB WB->WC WA->WD");
const Shape tailFirst = shape("TA TB TC TE", "TA->TB TB->TC TA->TC TB->TE");
/// The upgrade takes TC out of Tail's stored graph and stores Wing's as it is.
const Shape tailUpgraded = shape("TA TB TE", "TA->TB TB->TE");
/// WD was deleted while Wing was closed and WA->WC recorded for it; the bulk run's update of WB adds WB->WE
/// and removes WB->WC.
const Shape wingLast = shape("WA WB WC WE", "WA->WB WA->WC WB->WE");
/// TE was deleted while Wing was current, and TB's upstream dependencies removed while Tail was closed;
/// then TB->TD was added.
const Shape tailLast = shape("TA TB TD", "TB->TD");

/// What a run of the second scenario committed.
struct Committed {
    /// The shape of each model's graph as the last commit that succeeded stored it; empty before Wing's
    /// first commit, which is the first of the project.
    std::map<std::string, Shape> graphs;
    /// The objects whose deletion a commit stored.
    std::set<std::string> deleted;
};

struct SecondOutcome {
    std::string failedStep;
    std::string failure;
    Committed committed;
    /// Each save's shape, by the step that saved, when the step succeeded.
    std::map<std::string, Shape> saved;
};

/// Sets what the parts do when they are updated: while `edits` is set, WB's update adds WB->WE, removes
/// WB->WC and takes a revision, all through the graph; its failure breaks WB.
struct PartEdits {
    bool active = false;
    Guid wb, wc, we;
};

void installPartEdits(const HostOn& host, const Client& c, const std::shared_ptr<PartEdits>& edits) {
    auto* adapter = dynamic_cast<Host::ObjectAdapter*>(host->findService("Quor.Tarn.PartsAdapter").get());
    if (!adapter)
        throw StepFailed{"no parts adapter"};
    auto behaviour = std::make_shared<Host::ObjectBehaviour>();
    const auto graph = c.graph;
    behaviour->update = [edits, graph](Host::IEngineeringObject& object, uint64_t, uint64_t,
                                       const QuorSequence<Guid>&) {
        if (edits->active &&
            QuorSmartPointer<Host::IEngineeringObject>(&object).cast<ITarnObject>()->getGuid() == edits->wb) {
            graph->addDependencyGUIDs(edits->wb, edits->we, false);
            graph->removeDependencyGUIDs(edits->wb, edits->wc, false, true);
            static_cast<void>(graph->incrementRevision());
        }
        return NodeState::UPTODATE;
    };
    behaviour->recordCalls = false;
    adapter->typeManager(u("Part::Part"))->setBehaviour(behaviour);
}

SecondOutcome runSecondScenario(const HostOn& host, std::optional<Client>& client,
                                const std::filesystem::path& file) {
    SecondOutcome run;
    std::set<std::string> deletedSinceCommit;
    const auto step = [&run](const char* name, const auto& body) {
        run.failedStep = name;
        body();
    };
    auto edits = std::make_shared<PartEdits>();
    try {
        step("start", [&] {
            if (!client)
                client.emplace(host);
            static_cast<void>(client->accessor->getResultModuleId());
            // The upgrade service reaches the core through the framework: when the core could not register
            // as its service's one, the upgrade works on a core of its own, which holds no records.
            if (host.core<QuorIServiceAccess>()->getInstanceID() !=
                client->project.cast<QuorIServiceAccess>()->getInstanceID())
                throw StepFailed{"the core is not the one its service gives"};
            installPartEdits(host, *client, edits);
        });
        const Client& c = *client;
        const auto commit = [&](const std::map<std::string, Shape>& stored) {
            c.commit();
            for (const auto& [model, graph] : stored)
                run.committed.graphs[model] = graph;
            run.committed.deleted.insert(deletedSinceCommit.begin(), deletedSinceCommit.end());
            deletedSinceCommit.clear();
        };
        const auto remove = [&](const QuorSmartPointer<ITarnObject>& object) {
            const auto name = text(object->getName());
            require(object->getPersistentObject()->deleteObject());
            deletedSinceCommit.insert(name);
        };
        const auto guidOfModel = [](const QuorSmartPointer<IPersistentObject>& model) {
            Guid guid;
            require(model->getGuid(guid));
            return guid;
        };
        QuorSmartPointer<IPersistentObject> wing, tail;
        step("create", [&] {
            require(c.store->createProject(u(file.string()), u("Aircraft")));
            QuorSmartPointer<IModel> made;
            require(c.store->createModel(u("Wing"), made));
            wing = made.cast<IPersistentObject>();
            require(c.store->createModel(u("Tail"), made));
            tail = made.cast<IPersistentObject>();
        });
        step("wing", [&] {
            c.project->updateModelState(wing, ModelState::Create);
            const auto wa = c.factory->createObject(u("Part::Part"), u("WA"), wing);
            const auto wb = c.factory->createObject(u("Part::Part"), u("WB"), wing);
            const auto wc = c.factory->createObject(u("Part::Part"), u("WC"), wing);
            const auto wd = c.factory->createObject(u("Part::Part"), u("WD"), wing);
            c.graph->addDependency(wa, wb, true);
            c.graph->addDependency(wb, wc, true);
            c.graph->addDependency(wa, wd, true);
            c.project->updateModelState(wing, ModelState::Save);
            const auto saved = shapeOf(c);
            commit({{"Wing", saved}, {"Tail", Shape{}}});
            run.saved["wing"] = saved;
            c.project->updateModelState(wing, ModelState::Close);
        });
        step("tail", [&] {
            c.project->updateModelState(tail, ModelState::Create);
            const auto ta = c.factory->createObject(u("Part::Part"), u("TA"), tail);
            const auto tb = c.factory->createObject(u("Part::Part"), u("TB"), tail);
            const auto tc = c.factory->createObject(u("Part::Part"), u("TC"), tail);
            static_cast<void>(c.factory->createObject(u("Part::Part"), u("TD"), tail));
            const auto te = c.factory->createObject(u("Part::Part"), u("TE"), tail);
            c.graph->addDependency(ta, tb, true);
            c.graph->addDependency(tb, tc, true);
            c.graph->addDependency(ta, tc, true);
            c.graph->addDependency(tb, te, true);
            c.project->updateModelState(tail, ModelState::Save);
            const auto saved = shapeOf(c);
            commit({{"Tail", saved}});
            run.saved["tail"] = saved;
            c.project->updateModelState(tail, ModelState::Close);
        });
        step("while closed", [&] {
            // Wing loses WD and gains WA->WC; Tail's TB loses its upstream dependencies when Tail opens, and
            // the upgrade takes TC out of Tail's stored graph.
            remove(c.child(wing, "WD"));
            c.accessor->recordDeferredDependency(c.child(wing, "WA")->getGuid(),
                                                 c.child(wing, "WC")->getGuid(), guidOfModel(wing));
            c.accessor->recordDeferredNodeOperation(c.child(tail, "TB")->getGuid(), guidOfModel(tail),
                                                    Tarn::DeferredNodeOp::RemoveUpstreamDependencies);
            c.accessor->recordDeferredNodeRemovals({c.child(tail, "TC")->getGuid()}, guidOfModel(tail));
            commit({});
        });
        step("upgrade", [&] {
            const auto upgrade = host->service<PersistenceFW::CAEData::IDatabaseUpgradeCallbackV2Interface>(
                "Quor.Tarn.TarnUpgrade");
            Host::UpgradeStep all;
            all.versionIndex = "6.0";
            all.localVersion = 0xFFFFFFFF;
            require(c.store.cast<Host::IStoreUpgrade>()->upgradeProject({all}, {upgrade}));
            host->events().waitUntilDelivered();
            commit({{"Tail", tailUpgraded}});
        });
        step("open wing", [&] {
            c.project->updateModelState(wing, ModelState::Open);
            static_cast<void>(c.factory->createObject(u("Part::Part"), u("WE"), wing));
            // An object of Tail, which is not loaded, is deleted while Wing is current.
            remove(c.child(tail, "TE"));
        });
        step("bulk", [&] {
            edits->wb = c.child(wing, "WB")->getGuid();
            edits->wc = c.child(wing, "WC")->getGuid();
            edits->we = c.child(wing, "WE")->getGuid();
            const auto wa = c.child(wing, "WA");
            for (const Guid& node : c.graph->getAllNodes())
                c.factory->getObject(node)->setState(NodeState::STALE);
            const auto before = c.graph->getAllNodes();
            edits->active = true;
            c.graph->bulkGenerateSubgraph({wa});
            edits->active = false;
            // WE joins the graph during the run and is left to the next one.
            for (const Guid& node : before)
                if (c.factory->getObject(node)->getState() != NodeState::UPTODATE)
                    throw StepFailed{"the bulk run left " + text(c.factory->getObject(node)->getName()) +
                                     " not up to date"};
        });
        edits->active = false;
        step("save wing", [&] {
            c.project->updateModelState(wing, ModelState::Save);
            const auto saved = shapeOf(c);
            commit({{"Wing", saved}});
            run.saved["save wing"] = saved;
            c.project->updateModelState(wing, ModelState::Close);
        });
        step("tail again", [&] {
            c.project->updateModelState(tail, ModelState::Open);
            c.graph->addDependency(c.child(tail, "TB"), c.child(tail, "TD"), true);
            c.project->updateModelState(tail, ModelState::Save);
            const auto saved = shapeOf(c);
            commit({{"Tail", saved}});
            run.saved["tail again"] = saved;
            c.project->updateModelState(tail, ModelState::Close);
        });
        step("close", [&] { require(c.store->closeProject()); });
        run.failedStep.clear();
    } catch (const StepFailed& e) {
        run.failure = e.what;
    } catch (const QuorException_24& e) {
        run.failure = e.what();
    }
    edits->active = false;
    return run;
}

/// In a new host: opens each model the last commit holds, checks that its graph is the one that commit
/// stored, without the objects deleted since, and generates it.
void reopenAndGenerate(const std::filesystem::path& file, const Committed& committed) {
    HostOn host(defaultResourceDirectory());
    const Client c(host);
    expectOpensAndGenerates([&] {
        require(c.store->openProject(u(file.string())));
        for (const auto& [name, graph] : committed.graphs) {
            SCOPED_TRACE(name);
            const auto model = c.model(name);
            ::testing::internal::CaptureStdout();
            try {
                c.project->updateModelState(model, ModelState::Open);
            } catch (...) {
                static_cast<void>(::testing::internal::GetCapturedStdout());
                throw;
            }
            static_cast<void>(::testing::internal::GetCapturedStdout());
            EXPECT_EQ(shapeOf(c), graph.without(committed.deleted));
            const auto nodes = c.graph->getAllNodes();
            for (const Guid& node : nodes)
                c.factory->getObject(node)->setState(NodeState::STALE);
            for (const Guid& node : nodes)
                if (c.graph->getUpstreamNodes(node).empty())
                    c.graph->generateAll(node, false);
            for (const Guid& node : nodes)
                EXPECT_EQ(c.factory->getObject(node)->getState(), NodeState::UPTODATE);
            c.project->updateModelState(model, ModelState::Close);
        }
        require(c.store->closeProject());
    });
}

TEST(FaultSweepTest, ModelsChangedWhileClosedUpgradedAndBulkRunLoseNothingWhenAnyHostCallFails) {
    installFileLayer();
    TempDirectory directory;
    const auto [clean, calls] = cleanRun(runSecondScenario, directory.path() / "clean.qtp");
    ASSERT_EQ(clean.failedStep, "") << clean.failure;
    const std::map<std::string, Shape> expectedSaves = {
        {"wing", wingFirst}, {"tail", tailFirst}, {"save wing", wingLast}, {"tail again", tailLast}};
    EXPECT_EQ(clean.saved, expectedSaves);
    reopenAndGenerate(directory.path() / "clean.qtp", clean.committed);
    ASSERT_FALSE(HasFailure());

    uint64_t failedAndReported = 0;
    for (uint64_t n = 1; n <= calls; ++n) {
        const auto file = directory.path() / ("run" + std::to_string(n) + ".qtp");
        SecondOutcome run;
        std::string operation;
        {
            HostOn host(defaultResourceDirectory());
            std::optional<Client> client;
            std::tie(run, operation) = runFailingCall(runSecondScenario, n, host, client, file);
        }
        SCOPED_TRACE("call " + std::to_string(n) + " " + operation + " in step " + run.failedStep);
        ASSERT_FALSE(operation.empty()) << "the run did not reach the failed call";
        if (!run.failedStep.empty())
            ++failedAndReported;
        // Every save that was answered as done stored what the scenario asks of it.
        for (const auto& [saving, graph] : run.saved)
            EXPECT_EQ(graph, expectedSaves.at(saving)) << saving;
        if (!run.committed.graphs.empty())
            reopenAndGenerate(file, run.committed);
        if (HasFailure())
            break; // the first call that loses something says enough
    }
    std::cout << "second scenario: " << calls << " host calls, each failed once; " << failedAndReported
              << " runs stopped with the failure reported\n";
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
