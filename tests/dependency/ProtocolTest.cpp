// The calls a generateAll makes on the objects and on the graph service, counted and compared with what the
// update protocol asks of each node. Making a call cheaper is free; skipping, repeating or adding one is a
// change of the protocol that objects and graph services see, and this test fails on it.
//
// The model is small and layered, all of it STALE, and its objects answer only the update operation. The
// counts are derived from the graph's shape alone (nodes, edges, nodes with and without children), by the
// steps of one node's processing:
//
//   the node's state, each parent's state, each child's state (the parent check, the marking of children)
//   the update mode; the casts to the update and the remote operation; update, getGuid, setState
//   the node's revision, each parent's revision (the changed upstreams), setRevision, getTypeName (the
//   time-stamp question)
//   clearing the change lists: each node with children once, with its own and its children's revisions and
//   one clearChanges; each node without children with its revision and one clearChanges
//   on the graph: the parents three times (parent check, changed upstreams, clearing), the children once
//   when marking, once when clearing for a node with children, and once to ask whether a node has any;
//   the graph's revision for preUpdate's and update's arguments

#include "support/ModelFixture.h"

#include <objects/EngineeringObject.h>
#include <objects/TypeManager.h>
#include <services/Faults.h>

#include <TarnCore/ITarnDependencyManager.h>
#include <TarnCore/ITarnObject.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Quor::Tarn {
namespace {

using Counts = std::map<std::string, uint64_t>;

/// Four layers; every node after the first has one to three parents in the layer before, and two nodes of
/// the first layer feed nodes two layers down as well.
constexpr std::string_view layeredEdges = "a1->b1 a2->b1 a3->b1 a1->b2 a4->b2 a2->b3 a3->b3 a4->b3 "
                                          "b1->c1 b2->c1 b3->c1 b1->c2 b3->c2 b2->c3 a1->c3 "
                                          "c1->d1 c2->d1 c3->d1 c1->d2 c3->d2 c2->d3 a4->d3";

/// Every operation of the graph service; each is counted through the host's fault seam.
constexpr std::string_view graphOperations[] = {
    "addEdge",
    "addEdgeBasic",
    "addNode",
    "applyICMap",
    "checkNode",
    "clear",
    "containsNode",
    "copyFrom",
    "getAllDownstreamNodes",
    "getAllNodes",
    "getAllUpstreamNodes",
    "getComponentNodes",
    "getCurrentRevision",
    "getDotText",
    "getDotTextOf",
    "getDownstreamNodes",
    "getNodeRevision",
    "getSubgraph",
    "getTopologicalSort",
    "getTopologicalSortFrom",
    "getUpstreamNodes",
    "incrementRevision",
    "loadFromText",
    "prepareForSave",
    "removeEdge",
    "removeNode",
    "removeNodes",
    "replaceGUIDs",
    "serializeToText",
    "setCheckCircularDependenciesMode",
    "setCurrentRevision",
    "setNodeRevision",
};

/// The graph's shape, read from its text.
struct Shape {
    std::vector<std::pair<std::string, std::string>> edges;
    std::set<std::string> nodes;
    std::set<std::string> withChildren;

    explicit Shape(std::string_view text) {
        std::istringstream words{std::string(text)};
        for (std::string edge; words >> edge;) {
            const auto arrow = edge.find("->");
            edges.emplace_back(edge.substr(0, arrow), edge.substr(arrow + 2));
            nodes.insert(edges.back().first);
            nodes.insert(edges.back().second);
            withChildren.insert(edges.back().first);
        }
    }
};

class ProtocolTest : public Testing::ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        auto behaviour = std::make_shared<Host::ObjectBehaviour>();
        behaviour->setupAndNotify = false;
        behaviour->recordCalls = false;
        parts->setBehaviour(std::move(behaviour));
        objects = graph(layeredEdges);
    }
    void TearDown() override {
        parts->calls().disarm();
        ModelTest::TearDown();
    }

    void markAllStale() {
        for (const auto& [name, object] : objects)
            object->setState(NodeState::STALE);
    }

    /// The calls of `operation` on the graph during one generateAll of the whole graph, all stale.
    uint64_t graphCallsOf(std::string_view operation) {
        markAllStale();
        const Host::ScopedFault counting("QuorIGUIDDependencyManager::" + std::string(operation),
                                         std::numeric_limits<uint64_t>::max());
        manager->generateAll({0, 0}, true);
        return Host::Faults::countedCalls();
    }

    const Shape shape{layeredEdges};
    Nodes objects;
};

TEST_F(ProtocolTest, GenerateAllMakesTheProtocolsCallsOnEveryObject) {
    const uint64_t nodes = shape.nodes.size();
    const uint64_t edges = shape.edges.size();
    const uint64_t withChildren = shape.withChildren.size();
    const uint64_t withoutChildren = nodes - withChildren;
    const Counts expected = {
        {"getState", nodes + 2 * edges},
        {"getUpdateMode", nodes},
        {"cast:Quor.Tarn.ITarnObjectOperation", nodes},
        {"cast:Quor.Tarn.ITarnDistributedObjectOperation", nodes},
        {"update", nodes},
        {"getGuid", nodes},
        {"setState", nodes},
        {"getRevision", nodes + edges + (withChildren + edges) + withoutChildren},
        {"setRevision", nodes},
        {"getTypeName", nodes},
        {"clearChanges", nodes},
    };

    markAllStale();
    parts->calls().arm();
    manager->generateAll({0, 0}, true);
    const Counts counted = parts->calls().counts();
    parts->calls().disarm();

    EXPECT_EQ(counted, expected);
    for (const auto& [name, object] : objects)
        EXPECT_EQ(object->getState(), NodeState::UPTODATE) << name;
}

TEST_F(ProtocolTest, GenerateAllMakesTheProtocolsCallsOnTheGraph) {
    const uint64_t nodes = shape.nodes.size();
    const uint64_t withChildren = shape.withChildren.size();
    const Counts expected = {
        {"checkNode", 1},
        {"incrementRevision", 1},
        {"getTopologicalSort", 1},
        {"getUpstreamNodes", 3 * nodes},
        {"getDownstreamNodes", 2 * nodes + withChildren},
        {"getCurrentRevision", 2 * nodes},
    };

    Counts counted;
    for (const auto operation : graphOperations)
        if (const uint64_t calls = graphCallsOf(operation); calls != 0)
            counted.emplace(operation, calls);

    EXPECT_EQ(counted, expected);
}

// Every parent is brought up to date in the run before its children, so each update is told of all its
// parents as changed, in the order their edges were added. The objects keep the lists they are given: a list
// that the run went on to fill for a later node would show another node's parents.
TEST_F(ProtocolTest, EveryUpdateIsToldOfTheParentsTheRunChangedAndKeepsItsList) {
    std::map<const Host::IEngineeringObject*, std::string> names;
    for (const auto& [name, object] : objects)
        names.emplace(object.tryCast<Host::IEngineeringObject>().get(), name);
    std::map<std::string, QuorSequence<Guid>> told;
    auto behaviour = std::make_shared<Host::ObjectBehaviour>();
    behaviour->setupAndNotify = false;
    behaviour->recordCalls = false;
    behaviour->update = [&](Host::IEngineeringObject& object, uint64_t, uint64_t,
                            const QuorSequence<Guid>& changedUpstreams) {
        told.emplace(names.at(&object), changedUpstreams);
        return NodeState::UPTODATE;
    };
    parts->setBehaviour(behaviour);

    markAllStale();
    manager->generateAll({0, 0}, true);

    std::map<std::string, QuorSequence<Guid>> expected;
    for (const auto& node : shape.nodes)
        expected.emplace(node, QuorSequence<Guid>());
    for (const auto& [from, to] : shape.edges)
        expected.at(to).push_back(objects.at(from)->getGuid());
    EXPECT_EQ(told, expected);
}

} // namespace
} // namespace Quor::Tarn
