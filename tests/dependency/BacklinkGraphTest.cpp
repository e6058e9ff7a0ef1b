// The temporary graphs of a bulk generate, built from real objects of the host's store: which back links
// become edges, what is copied into every graph, that each object is walked once, and that no walk
// recurses. The walks are free functions compiled into the test; the objects come from the loaded core.

#include "dependency/BacklinkGraphs.h"
#include "support/ModelFixture.h"

#include <objects/EngineeringObject.h>

#include <TarnCore/ITarnDependencyManager.h>
#include <TarnCore/ITarnObject.h>
#include <TarnCore/ITarnObjectFactory.h>
#include <TarnCore/ITarnProject.h>

#include <Quor/Services/DependencyGraph.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace Quor::Tarn {
namespace {

using Graph = QuorSmartPointer<QuorIGUIDDependencyManager>;
using Object = QuorSmartPointer<ITarnObject>;

constexpr char partType[] = "Part::Part";
constexpr char materialType[] = "Materials::Material";
constexpr char loadType[] = "Load::Load";

std::string guidText(const Guid& guid) {
    return "<" + std::to_string(guid.first) + "," + std::to_string(guid.second) + ">";
}

/// A created model whose objects are made by the core, and graphs from the host's graph factory.
class BacklinkGraphTest : public Testing::ModelTest {
protected:
    std::string modelName() const override { return "Frame"; }

    /// The objects of the test's graph start UPTODATE.
    void made(const std::string&, const Object& object) override { object->setState(NodeState::UPTODATE); }
    Graph newGraph(uint32_t checkMode = 0) {
        return host->service<QuorIDependencyManager>("Quor.Framework.DependencyManager")
            ->createGraph(0, checkMode);
    }
    /// "A->B A->C" for the edges of the temporary graph between the test's objects, in the order they were
    /// made.
    std::string edges(const Graph& temporary) {
        std::string line;
        for (const auto& object : madeNodes()) {
            QuorSequence<Guid> downstream;
            ignoreResult(temporary->getDownstreamNodes(object->getGuid(), downstream));
            for (const auto& guid : downstream)
                line += (line.empty() ? "" : " ") + names({object->getGuid()})[0] + "->" + names({guid})[0];
        }
        return line;
    }
    static int callsOf(const Object& object, const std::string& operation) {
        const auto calls = object.cast<Host::IEngineeringObject>()->getCalls();
        return static_cast<int>(std::count(calls.begin(), calls.end(), operation));
    }

    BacklinkWalk walk(int64_t at = 0) {
        level = at;
        return {types, &level, objectOf};
    }
    void copyInto(const QuorSequence<Graph>& graphs, const Object& object, bool subgraph, bool backlinks,
                  int64_t level = 0) {
        const auto downstreamOf = [this](const Guid& guid) { return manager->getDownstreamNodes(guid); };
        ExpandedObjects expanded;
        addSubgraphAndBacklinks(walk(level), downstreamOf, graphs, object, subgraph, backlinks, expanded);
    }

    std::function<Object(const Guid&)> objectOfGuid = [this](const Guid& guid) {
        return factory->getObject(guid);
    };
    absl::FunctionRef<Object(const Guid&)> objectOf = objectOfGuid;
    BacklinkTypeMap types;
    std::atomic<int64_t> level{0};
};

TEST_F(BacklinkGraphTest, OnlyAdmittedBacklinksBecomeEdgesAndAreLeftStale) {
    types = {{Testing::u(partType), {}}, {Testing::u(materialType), {Testing::u(loadType)}}};
    // A part admits every back link, a material only loads, and a load is not in the map.
    graph("P1~>M:material P1~>L1:load M~>P2 M~>L2:load L2~>X:load");
    const auto p1 = node("P1"), m = node("M"), l1 = node("L1"), p2 = node("P2"), l2 = node("L2"),
               x = node("X");
    const auto temporary = newGraph();

    const std::vector<Guid> pending{p1->getGuid()};
    addBacklinksOfObjects(walk(), pending, temporary);

    EXPECT_EQ(edges(temporary), "P1->M P1->L1 M->L2");
    const struct {
        const Object& object;
        NodeState state;
    } states[] = {{p1, NodeState::UPTODATE}, {m, NodeState::STALE},  {l1, NodeState::STALE},
                  {p2, NodeState::UPTODATE}, {l2, NodeState::STALE}, {x, NodeState::UPTODATE}};
    for (const auto& [object, state] : states)
        EXPECT_EQ(object->getState(), state) << Testing::text(object->getName());
}

TEST_F(BacklinkGraphTest, ACycleOfBacklinksEndsOnceEachObjectIsWalkedOrTheGraphRefusesIt) {
    types = {{Testing::u(partType), {}}};
    graph("A~>B B~>A C~>D");
    const auto a = node("A"), c = node("C");
    const Guid noObject{77, 78};
    const std::vector<Guid> pending{a->getGuid(), noObject, c->getGuid()};
    const std::string invalid =
        "Tarn DepMan: Invalid GUID in bulkGenerate() list. Cannot process backlinks to GUID ";
    const std::string next = ". Moving on to next element\n";
    const std::string done = "Tarn DepMan: Done adding backlinks to graph\n";

    const struct {
        uint32_t checkMode;
        const char* edges;
        std::string lines;
    } cases[] = {
        // The graph refuses B->A: that ends the walk from A only.
        {0, "A->B C->D",
         invalid + guidText(a->getGuid()) + next + invalid + guidText(noObject) + next + done},
        // The graph accepts it: A, walked already, is not walked again.
        {1, "A->B B->A C->D", invalid + guidText(noObject) + next + done},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.checkMode);
        const auto temporary = newGraph(row.checkMode);
        ::testing::internal::CaptureStdout();
        addBacklinksOfObjects(walk(3), pending, temporary);
        const std::string output = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(edges(temporary), row.edges);
        std::string kept; // the lines of the skipped Guids and the last line, in order
        for (size_t at = 0; at < output.size();) {
            const size_t end = output.find('\n', at) + 1;
            const std::string line = output.substr(at, end - at);
            if (line.rfind(invalid, 0) == 0 || line == done)
                kept += line;
            at = end;
        }
        EXPECT_EQ(kept, row.lines) << output;
    }
}

TEST_F(BacklinkGraphTest, OnlyARefusalSkipsAnObjectAnyOtherFaultEndsTheBuildUnreported) {
    types = {{Testing::u(partType), {}}};
    graph("A~>B C~>D");
    const auto a = node("A"), c = node("C");
    const Guid broken{55, 56};
    objectOfGuid = [&](const Guid& guid) -> Object {
        if (guid == broken)
            throw QuorSystemException_24(7, "the store is gone", false);
        return factory->getObject(guid);
    };
    const std::vector<Guid> pending{a->getGuid(), broken, c->getGuid()};
    const auto temporary = newGraph();

    ::testing::internal::CaptureStdout();
    EXPECT_THROW(addBacklinksOfObjects(walk(3), pending, temporary), QuorSystemException_24);
    const std::string output = ::testing::internal::GetCapturedStdout();

    EXPECT_EQ(edges(temporary), "A->B");
    EXPECT_EQ(output.find("Invalid GUID"), std::string::npos) << output;
    EXPECT_EQ(output.find("Done adding backlinks"), std::string::npos) << output;
}

TEST_F(BacklinkGraphTest, SubgraphAndBacklinksGoIntoEveryGraphAndEachObjectIsExpandedOnce) {
    types = {{Testing::u(partType), {Testing::u(loadType)}}};
    graph("A->B A->C A->D B->D C->D D~>E:load D~>F:material");
    const auto a = node("A"), d = node("D"), e = node("E"), f = node("F");
    const QuorSequence<Graph> graphs{newGraph(), newGraph()};

    ::testing::internal::CaptureStdout();
    copyInto(graphs, a, true, true, 2);
    const std::string output = ::testing::internal::GetCapturedStdout();

    for (const auto& temporary : graphs)
        EXPECT_EQ(edges(temporary), "A->B A->C A->D B->D C->D D->E");
    // Depth first from A; D, reached again through C and from A itself, is not expanded again.
    std::string expanded;
    for (const char* name : {"A", "B", "D", "E", "C"})
        expanded += std::string("Tarn DepMan:   Adding subgraph and backlinks of <") + name +
                    "> to the temporary graph\n";
    EXPECT_EQ(output, expanded);
    EXPECT_EQ(callsOf(e, "prepareAsBacklink"), 1);
    EXPECT_EQ(callsOf(f, "prepareAsBacklink"), 0);
    EXPECT_EQ(manager->getDownstreamNodes(d->getGuid()).size(), 0U) << "the real graph gained a back link";
}

TEST_F(BacklinkGraphTest, WhatIsCopiedFollowsTheRequestAndTheMap) {
    graph("P->Q P~>R:load");
    const auto p = node("P");
    const struct {
        bool partInMap;
        bool subgraph;
        bool backlinks;
        const char* edges;
    } cases[] = {
        {false, true, true, "P->Q"}, {false, true, false, "P->Q"},    {false, false, true, ""},
        {false, false, false, ""},   {true, true, true, "P->Q P->R"}, {true, false, true, "P->R"},
        {true, true, false, "P->Q"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(testing::Message() << row.partInMap << row.subgraph << row.backlinks);
        types.clear();
        types[Testing::u(loadType)] = {};
        if (row.partInMap)
            types[Testing::u(partType)] = {};
        const auto temporary = newGraph();
        copyInto({temporary}, p, row.subgraph, row.backlinks);
        EXPECT_EQ(edges(temporary), row.edges);
    }
}

TEST_F(BacklinkGraphTest, LongChainsAreWalkedWithoutRecursion) {
    // A sub-graph of 100000 nodes in a row below an object, [1,1] -> [2,2] -> ...: far deeper than one call
    // level per node would allow. Without back links the walk reads only Guids, so every node may stand for
    // the same object.
    constexpr uint64_t nodes = 100000;
    const auto anchor = graph("Anchor").at("Anchor");
    const auto next = [&](const Guid& guid) {
        if (guid == anchor->getGuid())
            return QuorSequence<Guid>{{1, 1}};
        return guid.first < nodes ? QuorSequence<Guid>{{guid.first + 1, guid.first + 1}}
                                  : QuorSequence<Guid>{};
    };
    const auto anyNode = [&](const Guid&) { return anchor; };
    const auto copied = newGraph();
    ExpandedObjects expanded;
    addSubgraphAndBacklinks({types, &level, anyNode}, next, {copied}, anchor, true, false, expanded);
    QuorSequence<Guid> upstream;
    ignoreResult(copied->getUpstreamNodes({nodes, nodes}, upstream));
    EXPECT_EQ(upstream, (QuorSequence<Guid>{{nodes - 1, nodes - 1}}));
    EXPECT_EQ(copied->getAllNodes().size(), nodes + 1);

    // A chain of back links between real objects, each walked by reading the store.
    constexpr int length = 10000;
    types = {{Testing::u(partType), {}}};
    std::string chain = "Anchor~>N1";
    for (int i = 2; i < length; ++i)
        chain += " N" + std::to_string(i - 1) + "~>N" + std::to_string(i);
    graph(chain);
    const auto linked = newGraph();
    const std::vector<Guid> pending{anchor->getGuid()};
    addBacklinksOfObjects(walk(), pending, linked);
    upstream.clear();
    ignoreResult(linked->getUpstreamNodes(node("N" + std::to_string(length - 1))->getGuid(), upstream));
    EXPECT_EQ(upstream, QuorSequence<Guid>{node("N" + std::to_string(length - 2))->getGuid()});
    EXPECT_EQ(linked->getAllNodes().size(), static_cast<size_t>(length));
}

} // namespace
} // namespace Quor::Tarn
