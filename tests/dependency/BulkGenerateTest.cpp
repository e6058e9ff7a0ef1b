// The bulk generate calls through the core, as a client and the objects' own update() code drive them:
// nested calls queued for later iterations, calls refused while another kind of call runs, the edits of a
// bulk sub-graph run reaching the real graph in the order they were made, and a run that an exception
// leaves putting everything back.

#include "support/ModelFixture.h"
#include "support/Thrown.h"

#include <objects/Adapters.h>
#include <objects/EngineeringObject.h>
#include <services/Faults.h>
#include <services/Results.h>

#include <TarnCore/ITarnDependencyManager.h>
#include <TarnCore/ITarnObject.h>
#include <TarnCore/ITarnObjectFactory.h>

#include <absl/cleanup/cleanup.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <latch>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace Quor::Tarn {
namespace {

using Object = QuorSmartPointer<ITarnObject>;
using Call = std::function<void()>;

/// Counts the occurrences of `part` in `text`.
std::size_t count(const std::string& text, const std::string& part) {
    std::size_t found = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++found;
    return found;
}

/// The two bulk drivers, each with its nested call and the line of its iterations.
struct Driver {
    const char* name;
    void (ITarnDependencyManagerInterface::*call)(const QuorSequence<Guid>&);
    const char* iterationLine;
    /// A bulkGenerate call takes one new revision; a sub-graph call one per iteration it processes.
    bool revisionPerIteration;
};
constexpr Driver drivers[] = {
    {"bulkGenerateGUIDs", &ITarnDependencyManagerInterface::bulkGenerateGUIDs,
     "Tarn DepMan: Starting an iteration in bulkGenerate()", false},
    {"bulkGenerateGUIDsSubgraphs", &ITarnDependencyManagerInterface::bulkGenerateGUIDsSubgraphs,
     "Tarn DepMan: Starting an iteration in bulkGenerateSubgraph()", true},
};

/// Parts whose update() and postUpdate() run what the test gives each object.
class BulkGenerateTest : public Testing::ModelTest {
protected:
    void SetUp() override {
        Testing::ModelTest::SetUp();
        auto behaviour = std::make_shared<Host::ObjectBehaviour>();
        behaviour->update = [this](Host::IEngineeringObject& object, uint64_t, uint64_t,
                                   const QuorSequence<Guid>&) {
            const auto& acts = actsOf(object);
            updates.push_back(acts.name);
            if (acts.update)
                acts.update();
            return NodeState::UPTODATE;
        };
        behaviour->postUpdate = [this](Host::IEngineeringObject& object, UpdateMethodStatus) {
            if (const auto& postUpdate = actsOf(object).postUpdate)
                postUpdate();
            return NodeState::UPTODATE;
        };
        parts->setBehaviour(behaviour);
        manager->setDiagnosticsLevel(0);
    }
    void TearDown() override {
        acts.clear();
        Testing::ModelTest::TearDown();
    }

    void made(const std::string& name, const Object& object) override {
        acts[object.cast<Host::IEngineeringObject>().get()] = {name, {}, {}};
    }
    /// Lets the update() of a part of the graph run `update` and its postUpdate() run `postUpdate`; both
    /// then give UPTODATE.
    void onUpdate(const Object& object, Call update, Call postUpdate = {}) {
        auto& given = acts.at(object.cast<Host::IEngineeringObject>().get());
        given.update = std::move(update);
        given.postUpdate = std::move(postUpdate);
    }
    /// What standard output received during `call`; the output is captured also when it throws.
    static std::string outputOf(const Call& call) {
        ::testing::internal::CaptureStdout();
        try {
            call();
        } catch (...) {
            ::testing::internal::GetCapturedStdout();
            throw;
        }
        return ::testing::internal::GetCapturedStdout();
    }
    void bulk(const Driver& driver, std::initializer_list<Object> of) {
        QuorSequence<Guid> guids;
        for (const auto& object : of)
            guids.push_back(object->getGuid());
        ((*manager).*driver.call)(guids);
    }
    std::vector<Guid> downstreamOf(const Object& object) {
        const auto nodes = manager->getDownstreamNodes(object->getGuid());
        return {nodes.begin(), nodes.end()};
    }
    std::vector<Guid> allNodes() {
        auto nodes = manager->getAllNodes().values();
        std::sort(nodes.begin(), nodes.end());
        return nodes;
    }
    static std::vector<Guid> sorted(std::initializer_list<Object> of) {
        std::vector<Guid> guids;
        for (const auto& object : of)
            guids.push_back(object->getGuid());
        std::sort(guids.begin(), guids.end());
        return guids;
    }

    struct Acts {
        std::string name;
        Call update;
        Call postUpdate;
    };
    const Acts& actsOf(Host::IEngineeringObject& object) const { return acts.at(&object); }

    std::map<const Host::IEngineeringObject*, Acts> acts;
    /// The names of the objects updated, in order.
    std::vector<std::string> updates;
};

TEST_F(BulkGenerateTest, AnEmptyArgumentDoesNothing) {
    manager->setDiagnosticsLevel(3);
    const auto a = graph("A").at("A");
    const uint64_t revision = manager->getCurrentRevision();
    for (const Call& call :
         {Call([&] { manager->bulkGenerate({}); }), Call([&] { manager->bulkGenerateGUIDs({}); }),
          Call([&] { manager->bulkGenerateSubgraph({}); }),
          Call([&] { manager->bulkGenerateGUIDsSubgraphs({}); })})
        EXPECT_EQ(outputOf(call), "");
    EXPECT_EQ(manager->getCurrentRevision(), revision);
    EXPECT_EQ(a->getState(), NodeState::STALE);
}

TEST_F(BulkGenerateTest, AnAdmittedBackLinkIsUpdatedThroughACopyOfTheGraphOrNotAtAllWhenNoCopyCanBeMade) {
    const std::string copyFailed = "Tarn DepMan: ERROR creating a temporary graph to add backlinks:";
    for (const bool copyFails : {false, true}) {
        SCOPED_TRACE(copyFails);
        updates.clear();
        forgetNodes();
        // The back links of parts that the default file admits are instances.
        graph("P~>I:instance");
        const auto p = node("P"), instance = node("I");
        instance->setState(NodeState::UPTODATE);
        const auto instanceUpdates = [&] {
            const auto calls = instance.cast<Host::IEngineeringObject>()->getCalls();
            return std::count(calls.begin(), calls.end(), "update");
        };
        std::optional<Host::ScopedFault> fault;
        if (copyFails)
            fault.emplace("QuorIGUIDDependencyManager::copyFrom", 1);
        manager->setDiagnosticsLevel(1);

        const std::string output = outputOf([&] { bulk(drivers[0], {p}); });

        manager->setDiagnosticsLevel(0);
        fault.reset();
        EXPECT_EQ(updates, (std::vector<std::string>{"P"}));
        EXPECT_EQ(instanceUpdates(), copyFails ? 0 : 1);
        EXPECT_EQ(count(output, copyFailed), copyFails ? 1U : 0U) << output;
        EXPECT_EQ(count(output, "Tarn DepMan: P added as an upstream to I\n"), copyFails ? 0U : 1U) << output;
        // The back link's edge was only ever in the copy.
        EXPECT_FALSE(manager->isInGraph(instance));
        EXPECT_TRUE(downstreamOf(p).empty());
    }
}

TEST_F(BulkGenerateTest,
       TheGraphDumpsOfASubgraphRunAreWrittenByTheLevelAsItStandsOnceTheBackLinksArePrepared) {
    // The back link's preparation raises the level from 0: the dumps after it are written, the lines before
    // not; the walk itself reads the level again too, for the edge it copies and the back link it expands.
    const auto instances = QuorSmartPointer<Host::TypeManager>(
        dynamic_cast<Host::TypeManager*>(factory->getTypeManager(Testing::u("Assemblies::Instance")).get()));
    ASSERT_TRUE(instances);
    const absl::Cleanup plain = [&] { instances->setBehaviour(nullptr); };
    for (const int64_t raised : {1, 3}) {
        SCOPED_TRACE(raised);
        auto behaviour = std::make_shared<Host::ObjectBehaviour>();
        behaviour->notice = [this, raised](Host::IEngineeringObject&, std::string_view operation) {
            if (operation == "prepareAsBacklink")
                manager->setDiagnosticsLevel(raised);
        };
        instances->setBehaviour(behaviour);
        const std::string p = "P" + std::to_string(raised);
        const std::string i = "I" + std::to_string(raised);
        graph(p + "~>" + i + ":instance");
        const auto part = node(p), instance = node(i);
        instance->setState(NodeState::UPTODATE);

        const std::string output = outputOf([&] { bulk(drivers[1], {part}); });

        manager->setDiagnosticsLevel(0);
        EXPECT_EQ(count(output, "Tarn DepMan: Temporary graph after adding all dependencies:\n"), 1u)
            << output;
        EXPECT_EQ(count(output, "Tarn DepMan: Temporary graph with backlinks and original graph used to "
                                "process the topological sort:\n"),
                  1u)
            << output;
        EXPECT_EQ(count(output, drivers[1].iterationLine), 0u) << output;
        const auto adding = [](const std::string& name) {
            return "Tarn DepMan:   Adding subgraph and backlinks of <" + name + "> to the temporary graph\n";
        };
        EXPECT_EQ(count(output, adding(p)), 0u) << output;
        EXPECT_EQ(count(output, adding(i)), raised >= 2 ? 1u : 0u) << output;
        EXPECT_EQ(count(output, "Tarn DepMan:     <" + i + "> added as a downstream node to <" + p + ">\n"),
                  raised >= 3 ? 1u : 0u)
            << output;
    }
}

TEST_F(BulkGenerateTest, ANestedCallIsQueuedAndProcessedInALaterIteration) {
    for (const auto& driver : drivers) {
        SCOPED_TRACE(driver.name);
        updates.clear();
        forgetNodes();
        graph("A B");
        const auto a = node("A"), b = node("B");
        // A's update asks for B twice: the second time B is pending already.
        onUpdate(a, [&] {
            bulk(driver, {b});
            bulk(driver, {b});
        });
        manager->setDiagnosticsLevel(2);
        const uint64_t before = manager->getCurrentRevision();

        const std::string output = outputOf([&] { bulk(driver, {a}); });

        EXPECT_EQ(updates, (std::vector<std::string>{"A", "B"}));
        EXPECT_EQ(count(output, driver.iterationLine), 2u) << output;
        EXPECT_EQ(count(output, "Tarn DepMan: bulkGenerate() called within a bulkGenerate() call\n"), 2u);
        const auto queued = output.find("Tarn DepMan:   1 node(s) queued to be processed.\n");
        const auto none = output.find("Tarn DepMan:   No nodes queued for bulkGenerate().\n");
        ASSERT_NE(queued, std::string::npos) << output;
        ASSERT_NE(none, std::string::npos) << output;
        EXPECT_LT(queued, none);
        // The metrics are off in the default configuration: no metrics line, queued call or not.
        EXPECT_EQ(output.find("Tarn DMMetrics: "), std::string::npos) << output;
        const uint64_t after = manager->getCurrentRevision();
        EXPECT_EQ(after, before + (driver.revisionPerIteration ? 2 : 1));
        EXPECT_EQ(b->getRevision(), after);
        EXPECT_FALSE(manager->isGenerating());
        // B was taken by the second iteration and is pending no more: a new call runs at once.
        updates.clear();
        b->setState(NodeState::STALE);
        bulk(driver, {b});
        EXPECT_EQ(updates, (std::vector<std::string>{"B"}));
    }
}

TEST_F(BulkGenerateTest, ABulkCallWhileAnotherKindOfCallRunsIsIgnored) {
    const std::string ignored =
        "Tarn DepMan: bulkGenerate() called during a different generate*() call. This "
        "bulkGenerate() call will be ignored.\n";
    const auto& plain = drivers[0];
    const auto& subgraph = drivers[1];
    const struct {
        const char* during;
        const Driver* outer; // null: generate()
        const Driver& inner;
    } cases[] = {
        {"bulkGenerate during generate", nullptr, plain},
        {"bulkGenerateSubgraph during generate", nullptr, subgraph},
        {"bulkGenerate during bulkGenerateSubgraph", &subgraph, plain},
        {"bulkGenerateSubgraph during bulkGenerate", &plain, subgraph},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.during);
        updates.clear();
        forgetNodes();
        graph("A B");
        const auto a = node("A"), b = node("B");
        onUpdate(a, [&] { bulk(row.inner, {b}); });
        manager->setDiagnosticsLevel(2);
        const std::string output = outputOf([&] {
            if (row.outer)
                bulk(*row.outer, {a});
            else
                manager->generate(a->getGuid(), true, false);
        });
        EXPECT_EQ(count(output, ignored), 1u) << output;
        EXPECT_EQ(output.find("queued"), std::string::npos) << output;
        EXPECT_EQ(updates, (std::vector<std::string>{"A"}));
        EXPECT_EQ(b->getState(), NodeState::STALE);
        EXPECT_FALSE(manager->isGenerating());
    }

    // Paused generates refuse the bulk calls the same way.
    const auto c = graph("C").at("C");
    manager->pauseGenerates();
    for (const auto& driver : drivers)
        EXPECT_EQ(count(outputOf([&] { bulk(driver, {c}); }), ignored), 1u) << driver.name;
    manager->resumeGenerates();
    EXPECT_EQ(c->getState(), NodeState::STALE);
}

TEST_F(BulkGenerateTest, TheEditsOfASubgraphRunReachTheRealGraphAfterItInTheirOrder) {
    graph("P->Q N->M K->L X Y R S A");
    const auto p = node("P"), q = node("Q"), n = node("N"), m = node("M"), k = node("K"), l = node("L");
    const auto x = node("X"), y = node("Y"), r = node("R"), s = node("S"), a = node("A");
    const Guid renamed{77, 78};
    bool newNodeInRealGraph = true;
    bool newNodeInWorkingGraph = false;
    onUpdate(a, [&] {
        manager->addDependency(x, y, false);
        newNodeInRealGraph = manager->isInOriginalGraph(x);
        newNodeInWorkingGraph = manager->isInGraph(x);
        // Removed and added again: the edge stays.
        manager->removeDependency(p, q, false);
        manager->addDependency(p, q, false);
        // Added and removed again: no edge.
        manager->addDependency(r, s, false);
        manager->removeDependency(r, s, false);
        static_cast<void>(manager->removeNode(n->getGuid()));
        manager->replaceGUIDs(k->getGuid(), renamed, true);
    });

    manager->bulkGenerateSubgraph({a});

    EXPECT_EQ(updates, (std::vector<std::string>{"A"}));
    EXPECT_FALSE(newNodeInRealGraph);
    EXPECT_TRUE(newNodeInWorkingGraph);
    EXPECT_EQ(downstreamOf(x), (std::vector<Guid>{y->getGuid()}));
    EXPECT_EQ(downstreamOf(p), (std::vector<Guid>{q->getGuid()}));
    EXPECT_TRUE(downstreamOf(r).empty());
    EXPECT_FALSE(manager->isInGraph(n));
    EXPECT_TRUE(manager->getUpstreamNodes(m->getGuid()).empty());
    EXPECT_FALSE(manager->isInGraph(k));
    EXPECT_EQ(manager->getDownstreamNodes(renamed), (QuorSequence<Guid>{l->getGuid()}));
    // A itself was a node of the run's graphs only.
    EXPECT_FALSE(manager->isInGraph(a));
}

TEST_F(BulkGenerateTest, AGenerateAfterASubgraphRunMarksTheChildrenTheRealGraphHolds) {
    // The sub-graph run worked on a stand-in of the graph; the edge added after it is on the real graph only,
    // and the next run must mark the children that the real graph gives.
    graph("A->B C");
    const auto a = node("A"), c = node("C");
    bulk(drivers[1], {a});
    ASSERT_EQ(updates, (std::vector<std::string>{"A", "B"}));
    manager->addDependency(a, c, false);
    a->setState(NodeState::STALE);
    c->setState(NodeState::UPTODATE);
    updates.clear();

    manager->generateAll(Guid{0, 0}, false);

    // A's update makes both its children stale.
    EXPECT_EQ(updates, (std::vector<std::string>{"A", "B", "C"}));
}

TEST_F(BulkGenerateTest, TheReplayLogsEachRunOfAddsAndOfRemovals) {
    graph("P Q A");
    const auto p = node("P"), q = node("Q"), a = node("A");
    onUpdate(a, [&] {
        manager->addDependency(p, q, false);
        manager->removeDependency(p, q, false);
        manager->addDependency(p, q, false);
    });
    manager->setDiagnosticsLevel(2);
    const std::string output = outputOf([&] { manager->bulkGenerateSubgraph({a}); });
    const std::string adding = "Tarn DepMan: adding following saved dependencies to the original graph\n"
                               "          <P>-><Q>, \n";
    const std::string removing = "Tarn DepMan: removing following saved dependencies to the original graph\n"
                                 "          <P>-><Q>, \n";
    const auto first = output.find(adding);
    ASSERT_NE(first, std::string::npos) << output;
    const auto removal = output.find(removing, first);
    ASSERT_NE(removal, std::string::npos) << output;
    EXPECT_NE(output.find(adding, removal), std::string::npos) << output;
    EXPECT_EQ(downstreamOf(p), (std::vector<Guid>{q->getGuid()}));
}

TEST_F(BulkGenerateTest, AnExceptionLeavingABulkRunPutsEverythingBack) {
    manager->setCallSetupOperations(true);
    for (const auto& driver : drivers) {
        SCOPED_TRACE(driver.name);
        manager->clearGraph();
        updates.clear();
        forgetNodes();
        graph("P->Q X Y A C");
        const auto p = node("P"), q = node("Q"), x = node("X"), y = node("Y"), a = node("A"), c = node("C");
        // A's update edits the graph and queues C; then its postUpdate throws, which the manager passes on.
        onUpdate(
            a,
            [&] {
                manager->addDependency(x, y, false);
                bulk(driver, {c});
            },
            [] { throw std::runtime_error("postUpdate failed"); });

        EXPECT_THROW(bulk(driver, {a}), std::exception);

        EXPECT_FALSE(manager->isGenerating());
        EXPECT_EQ(allNodes(), sorted({p, q, x, y}));
        EXPECT_FALSE(manager->isInOriginalGraph(a));
        EXPECT_EQ(downstreamOf(x), (std::vector<Guid>{y->getGuid()}));
        // A later call runs, and C, queued by the failed run, is not taken up by it.
        const auto b = graph("B").at("B");
        updates.clear();
        bulk(driver, {b});
        EXPECT_EQ(updates, (std::vector<std::string>{"B"}));
        EXPECT_EQ(c->getState(), NodeState::STALE);
    }
}

TEST_F(BulkGenerateTest, ASubgraphRunWhoseStandInCannotCopyTheGraphFailsAndChangesNothing) {
    graph("P->Q A");
    const auto p = node("P"), q = node("Q"), a = node("A");
    const Testing::Thrown failure = [&] {
        const Host::ScopedFault fault("QuorIGUIDDependencyManager::copyFrom", 1);
        return Testing::tarnFailureOf([&] { manager->bulkGenerateSubgraph({a}); });
    }();

    EXPECT_EQ(failure.code, static_cast<uint32_t>(Host::injectedFailureCode)) << failure;
    EXPECT_TRUE(updates.empty());
    EXPECT_EQ(a->getState(), NodeState::STALE);
    EXPECT_FALSE(manager->isGenerating());
    EXPECT_EQ(allNodes(), sorted({p, q}));
    EXPECT_EQ(downstreamOf(p), (std::vector<Guid>{q->getGuid()}));
    // With the fault gone the same call runs.
    manager->bulkGenerateSubgraph({a});
    EXPECT_EQ(updates, (std::vector<std::string>{"A"}));
}

TEST_F(BulkGenerateTest,
       WhatAnUpdateDoesToTheGraphDuringASubgraphRunReachesTheRealGraphAsItReachedTheRunsGraph) {
    // Each row: what A's update does during the run, then what the real graph shows after it. P -> Q is the
    // real graph before each run; X and Y are in no graph.
    struct Objects {
        Object p, q, x, y;
    };
    const Guid renamed{91, 92};
    const auto guidsOf = [](std::initializer_list<Object> of) {
        std::vector<Guid> guids;
        for (const auto& object : of)
            guids.push_back(object->getGuid());
        return guids;
    };
    uint64_t taken = 0;
    std::string otherText;
    const struct {
        const char* what;
        std::function<void(const Objects&)> during;
        std::function<void(const Objects&)> after;
    } rows[] = {
        {"an edge the run's graph refused is not made",
         [&](const Objects& o) {
             const Host::ScopedFault fault("QuorIGUIDDependencyManager::addEdge", 1);
             EXPECT_NE(Testing::userErrorOf([&] { manager->addDependency(o.x, o.y, false); }),
                       "no exception");
         },
         [&](const Objects& o) {
             EXPECT_TRUE(downstreamOf(o.x).empty());
             EXPECT_FALSE(manager->isInGraph(o.x));
         }},
        {"a replacement the run's graph refused is not made",
         [&](const Objects& o) {
             const Host::ScopedFault fault("QuorIGUIDDependencyManager::replaceGUIDs", 1);
             manager->replaceGUIDs(o.p->getGuid(), renamed, false);
         },
         [&](const Objects& o) {
             EXPECT_EQ(downstreamOf(o.p), guidsOf({o.q}));
             EXPECT_TRUE(manager->getDownstreamNodes(renamed).empty());
         }},
        {"a revision taken is not handed out again",
         [&](const Objects&) { taken = manager->incrementRevision(); },
         [&](const Objects&) {
             EXPECT_EQ(manager->getCurrentRevision(), taken);
             EXPECT_EQ(manager->incrementRevision(), taken + 1);
         }},
        {"a node revision is kept",
         [&](const Objects& o) { manager->setRevisionInGraph(o.q->getGuid(), 42); },
         [&](const Objects& o) { EXPECT_EQ(manager->getRevisionInGraph(o.q->getGuid()), 42U); }},
        {"a check mode that accepts cycles holds for later edits",
         [&](const Objects&) {
             manager->setDependencyCheckOptions({false, 1});
         },
         [&](const Objects& o) {
             EXPECT_EQ(Testing::userErrorOf([&] { manager->addDependency(o.q, o.p, false); }),
                       "no exception");
             manager->setDependencyCheckOptions({false, 0});
         }},
        {"a cleared graph stays cleared, with the edits made after the clearing",
         [&](const Objects& o) {
             manager->clearGraph();
             manager->addDependency(o.x, o.y, false);
         },
         [&](const Objects& o) {
             EXPECT_EQ(allNodes(), sorted({o.x, o.y}));
             EXPECT_EQ(downstreamOf(o.x), guidsOf({o.y}));
         }},
        {"a loaded text is the graph",
         [&](const Objects&) { ASSERT_TRUE(manager->loadGraphFromText(otherText).isOK()); },
         [&](const Objects& o) {
             EXPECT_EQ(allNodes(), sorted({o.x, o.y}));
             EXPECT_EQ(downstreamOf(o.x), guidsOf({o.y}));
         }},
        {"a copy map renames the node",
         [&](const Objects& o) {
             ASSERT_TRUE(
                 manager->updateGraphWithICMap({GuidPair{o.p->getGuid(), renamed}}, o.p->getGuid()).isOK());
         },
         [&](const Objects& o) {
             EXPECT_FALSE(manager->isInGraph(o.p));
             EXPECT_EQ(manager->getDownstreamNodes(renamed), QuorSequence<Guid>(guidsOf({o.q})));
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        forgetNodes();
        manager->clearGraph();
        graph("P Q X->Y");
        const Objects o{node("P"), node("Q"), node("X"), node("Y")};
        otherText = manager->getGraphText();
        manager->clearGraph();
        graph("P->Q A");
        updates.clear();
        const auto a = node("A");
        onUpdate(a, [&] { row.during(o); });

        manager->bulkGenerateSubgraph({a});

        EXPECT_EQ(updates, (std::vector<std::string>{"A"}));
        EXPECT_EQ(a->getState(), NodeState::UPTODATE);
        row.after(o);
    }
}

TEST_F(BulkGenerateTest, AModelSavedDuringASubgraphRunStoresWhatTheRunChangedAndNoneOfItsOwnEdges) {
    // P's admitted back link I is an edge of the run's graphs only; X -> Y is recorded by A's update before
    // it saves the model. The model is then opened again from what was saved.
    graph("P X Y P~>I:instance A");
    const auto p = node("P"), x = node("X"), y = node("Y"), instance = node("I"), a = node("A");
    onUpdate(a, [&] {
        manager->addDependency(x, y, false);
        project->updateModelState(model, Tarn::ModelState::Save);
    });

    manager->bulkGenerateSubgraph({a, p});

    std::sort(updates.begin(), updates.end());
    EXPECT_EQ(updates, (std::vector<std::string>{"A", "P"}));
    project->updateModelState(model, Tarn::ModelState::Close);
    project->updateModelState(model, Tarn::ModelState::Open);
    EXPECT_EQ(downstreamOf(x), (std::vector<Guid>{y->getGuid()}));
    EXPECT_TRUE(downstreamOf(p).empty());
    EXPECT_FALSE(manager->isInGraph(instance));
    EXPECT_FALSE(manager->isInGraph(a));
}

TEST_F(BulkGenerateTest, ADependencyThatAnUpdateRecordsOnAnEdgeOfTheRunsOwnIsRecordedInTheStoreAsANewOne) {
    // P -> I stands in the run's graphs for P's admitted back link I only; A's update records it as a
    // dependency of the model, to be kept in the store too.
    graph("P~>I:instance A");
    const auto p = node("P"), instance = node("I"), a = node("A");
    onUpdate(a, [&] { manager->addDependency(p, instance, true); });

    manager->bulkGenerateSubgraph({a, p});

    EXPECT_EQ(downstreamOf(p), (std::vector<Guid>{instance->getGuid()}));
    Testing::ObjectList dependents;
    ASSERT_OK(p->getPersistentObject().cast<Host::IStoredObject>()->getLinks(
        std::string(Host::StoreNames::dependentsLink), dependents));
    ASSERT_EQ(dependents.size(), 1U);
    EXPECT_EQ(Testing::nameOf(dependents[0]), "I");
}

TEST_F(BulkGenerateTest, ASubgraphRunOfEveryNodeOfAChainWalksEachNodeOnce) {
    // Each node lies in the sub-graph of every node before it; walked once an iteration, not once an
    // argument.
    graph("C0->C1 C1->C2 C2->C3 C3->C4 C4->C5");
    const std::vector<Object> chain = madeNodes();
    QuorSequence<Guid> every;
    for (const auto& object : chain)
        every.push_back(object->getGuid());
    manager->setDiagnosticsLevel(2);
    const std::string output = outputOf([&] { manager->bulkGenerateGUIDsSubgraphs(every); });
    manager->setDiagnosticsLevel(0);

    for (const auto& object : chain) {
        const std::string name = Testing::text(object->getName());
        EXPECT_EQ(count(output, "Tarn DepMan:   Adding subgraph and backlinks of <" + name + ">"), 1U)
            << name;
        EXPECT_EQ(std::count(updates.begin(), updates.end(), name), 1) << name;
    }
    EXPECT_EQ(updates.size(), chain.size());
}

TEST_F(BulkGenerateTest, AnEditTheRealGraphLosesWhenItComesBackFailsTheCallAfterTheOtherEditsAreMade) {
    graph("P->Q X Y A");
    const auto p = node("P"), q = node("Q"), x = node("X"), y = node("Y"), a = node("A");
    onUpdate(a, [&] {
        manager->addDependency(x, y, false);
        manager->removeDependency(p, q, false);
    });
    // The first edge is the stand-in's, the second the real graph's when it comes back.
    const Testing::Thrown failure = [&] {
        const Host::ScopedFault fault("QuorIGUIDDependencyManager::addEdge", 2);
        return Testing::tarnFailureOf([&] { manager->bulkGenerateSubgraph({a}); });
    }();

    EXPECT_EQ(failure.code, static_cast<uint32_t>(Host::injectedFailureCode)) << failure;
    EXPECT_TRUE(downstreamOf(x).empty());
    EXPECT_TRUE(downstreamOf(p).empty());
    EXPECT_FALSE(manager->isGenerating());

    // A run that leaves with an exception of its own tells the lost edit by a line, at every level.
    manager->setCallSetupOperations(true);
    const auto b = graph("B").at("B");
    onUpdate(
        b, [&] { manager->addDependency(x, y, false); },
        [] { throw std::runtime_error("postUpdate failed"); });
    std::string output;
    {
        const Host::ScopedFault fault("QuorIGUIDDependencyManager::addEdge", 2);
        output = outputOf([&] { EXPECT_THROW(manager->bulkGenerateSubgraph({b}), std::runtime_error); });
    }
    EXPECT_NE(
        output.find("Tarn DepMan: Error! A dependency change made during bulkGenerateSubgraph() could not "
                    "be made on the original graph:"),
        std::string::npos)
        << output;
    EXPECT_TRUE(downstreamOf(x).empty());
    EXPECT_FALSE(manager->isGenerating());
}

TEST_F(BulkGenerateTest, QueriesOnAnotherThreadDuringSubgraphRunsReadAGraphThatLives) {
    // Each run puts a working copy of the graph in the place of the real one and frees it afterwards, while
    // the other thread reads both. A's update in the first run waits until the reader has read once, so that
    // the reads go on while the runs swap the graphs back and forth.
    graph("B A A->B");
    const auto a = node("A"), b = node("B");
    std::latch readOnce(1);
    bool waited = false;
    onUpdate(a, [&] {
        if (!std::exchange(waited, true))
            readOnce.wait();
    });
    std::atomic<bool> runsDone{false};

    std::thread reader([&] {
        bool told = false;
        try {
            while (!runsDone.load()) {
                EXPECT_TRUE(manager->isInOriginalGraph(a));
                EXPECT_TRUE(manager->isInGraph(b));
                EXPECT_EQ(downstreamOf(a), (std::vector<Guid>{b->getGuid()}));
                const std::string dot = Testing::text(manager->getGraphAsDot(0));
                EXPECT_NE(dot.find("label=\"<A>\""), std::string::npos) << dot;
                if (!std::exchange(told, true))
                    readOnce.count_down();
            }
        } catch (const QuorException_24& e) {
            ADD_FAILURE() << e.what();
        }
        if (!told)
            readOnce.count_down();
    });
    {
        const absl::Cleanup stop = [&] { runsDone = true; };
        for (int run = 0; run < 20; ++run) {
            a->setState(NodeState::STALE);
            manager->bulkGenerateSubgraph({a});
        }
    }
    reader.join();
    // Every run brought A and B up to date.
    EXPECT_EQ(std::count(updates.begin(), updates.end(), "A"), 20);
    EXPECT_EQ(std::count(updates.begin(), updates.end(), "B"), 20);
}

} // namespace
} // namespace Quor::Tarn
