// The host's GUID graph service, through its interfaces: graphs are stated in one line of text
// ("a->b b->c a->c", a bare name adds a node), and a seeded run of random edits is checked against a naive
// model that answers every question by plain reachability.

#include <services/GuidGraph.h>

#include <Quor/Services/DependencyGraph.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <numeric>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace Quor::Testing {
namespace {

using Graph = QuorSmartPointer<QuorIGUIDDependencyManager>;

Graph newGraph(uint32_t mode) {
    const auto service = Host::createDependencyGraphService().cast<QuorIDependencyManager>();
    return service->createGraph(0, mode);
}

/// Node names and their ids: the n-th name used is [n, 1000 + n].
class Names {
public:
    Guid operator()(const std::string& name) {
        const auto found = ids_.find(name);
        if (found != ids_.end())
            return found->second;
        const uint64_t n = ids_.size() + 1;
        const Guid id{n, 1000 + n};
        ids_.emplace(name, id);
        names_.emplace(id, name);
        return id;
    }
    std::string nameOf(const Guid& id) const {
        const auto found = names_.find(id);
        return found == names_.end() ? "?" : found->second;
    }
    std::string list(const QuorSequence<Guid>& ids) const {
        std::string text;
        for (const Guid& id : ids)
            text += (text.empty() ? "" : " ") + nameOf(id);
        return text;
    }
    /// The cycle parameter of a 2308 result, written with names: "<a|b> <b|a>".
    std::string cycle(const QuorResult_24_8& result) const {
        if (result.getCode() != graphCycleCode || result.getParams().size() != 1)
            return "not a cycle result: " + result.toString();
        std::string text = stringFromUString(result.getParams()[0]);
        const std::regex pair("<(\\d+),(\\d+)\\|(\\d+),(\\d+)>");
        std::string named;
        for (std::sregex_iterator it(text.begin(), text.end(), pair), end; it != end; ++it) {
            const Guid up{std::stoull((*it)[1]), std::stoull((*it)[2])};
            const Guid down{std::stoull((*it)[3]), std::stoull((*it)[4])};
            named += (named.empty() ? "" : " ") + ("<" + nameOf(up) + "|" + nameOf(down) + ">");
        }
        return named;
    }

private:
    std::map<std::string, Guid> ids_;
    std::map<Guid, std::string> names_;
};

class GuidGraphTest : public ::testing::Test {
protected:
    /// Adds the edges and nodes of a one-line graph; every edge must be accepted.
    void build(const Graph& target, const std::string& text) {
        std::istringstream words(text);
        for (std::string word; words >> word;) {
            const auto arrow = word.find("->");
            if (arrow == std::string::npos) {
                ASSERT_TRUE(target->addNode(id(word)).isOK());
                continue;
            }
            bool present = false, upCreated = false, downCreated = false;
            const auto result = target->addEdge(id(word.substr(0, arrow)), id(word.substr(arrow + 2)),
                                                present, upCreated, downCreated);
            ASSERT_TRUE(result.isOK()) << word << ": " << result.toString();
        }
    }
    Graph graphOf(const std::string& text, uint32_t mode = 0) {
        auto made = newGraph(mode);
        build(made, text);
        return made;
    }
    std::string list(const QuorSequence<Guid>& ids) const { return id.list(ids); }

    Names id;
};

// Neighbours, closures and orders ----------------------------------------------------------------------

enum class Query {
    downstream,
    upstream,
    allDownstream,
    allUpstream,
    sortFrom,
    sortAll,
    subgraph,
    entries,
    component
};

struct Asked {
    QuorResult_24_8 result;
    QuorSequence<Guid> list;
};

Asked ask(const Graph& graph, Query query, const Guid& node) {
    Asked asked;
    QuorSequence<Guid> other;
    switch (query) {
    case Query::downstream:
        asked.result = graph->getDownstreamNodes(node, asked.list);
        break;
    case Query::upstream:
        asked.result = graph->getUpstreamNodes(node, asked.list);
        break;
    case Query::allDownstream:
        asked.result = graph->getAllDownstreamNodes(node, asked.list);
        break;
    case Query::allUpstream:
        asked.result = graph->getAllUpstreamNodes(node, asked.list);
        break;
    case Query::sortFrom:
        asked.result = graph->getTopologicalSortFrom(node, asked.list);
        break;
    case Query::sortAll:
        asked.result = graph->getTopologicalSort(asked.list);
        break;
    case Query::subgraph:
        asked.result = graph->getSubgraph(node, asked.list, other);
        break;
    case Query::entries:
        asked.result = graph->getSubgraph(node, other, asked.list);
        break;
    case Query::component:
        asked.result = graph->getComponentNodes(node, asked.list);
        break;
    }
    return asked;
}

TEST_F(GuidGraphTest, QueriesGiveTheirListsInTheDeclaredOrder) {
    const struct {
        const char* graph;
        Query query;
        const char* node;
        const char* expected;
    } cases[] = {
        // Direct neighbours in the order their edges were added.
        {"a->c a->b", Query::downstream, "a", "c b"},
        {"c->d a->d b->d", Query::upstream, "d", "c a b"},
        // Everything downstream, nearest first.
        {"a->b b->c a->d", Query::allDownstream, "a", "b d c"},
        {"a->b b->a", Query::allDownstream, "a", "b"},
        // Every ancestor in depth-first post-order over the parents.
        {"a->c b->c c->d", Query::allUpstream, "d", "a b c"},
        {"a->b a->c b->d c->d", Query::allUpstream, "d", "a b c"},
        {"b->c a->c", Query::allUpstream, "c", "b a"},
        // The node, then what lies downstream, each after its upstream nodes; ties in node order.
        {"a->b b->c a->c", Query::sortFrom, "a", "a b c"},
        {"a->c a->b b->c", Query::sortFrom, "a", "a b c"},
        {"a->c a->b", Query::sortFrom, "a", "a c b"},
        {"x->b a->b b->c", Query::sortFrom, "b", "b c"},
        {"c->d a->b", Query::sortAll, "", "c d a b"},
        {"b->a", Query::sortAll, "", "b a"},
        // The sub-graph without the node, and its nodes with a parent outside it.
        {"p->a a->b b->c x->c", Query::subgraph, "a", "b c"},
        {"p->a a->b b->c x->c", Query::entries, "a", "a c"},
        {"a->b b->c", Query::entries, "a", ""},
        // The connected part, downstream neighbours before upstream ones.
        {"a->b c->b b->d", Query::component, "a", "a b d c"},
        // A node the graph does not hold: nothing, and no error.
        {"a->b", Query::downstream, "z", ""},
        {"a->b", Query::upstream, "z", ""},
        {"a->b", Query::allDownstream, "z", ""},
        {"a->b", Query::allUpstream, "z", ""},
        {"a->b", Query::sortFrom, "z", ""},
        {"a->b", Query::subgraph, "z", ""},
        {"a->b", Query::entries, "z", ""},
        {"a->b", Query::component, "z", ""},
        {"", Query::sortAll, "", ""},
    };
    for (const auto& c : cases) {
        const auto graph = graphOf(c.graph, 1);
        const auto asked = ask(graph, c.query, id(c.node));
        EXPECT_TRUE(asked.result.isOK()) << c.graph << ": " << asked.result.toString();
        EXPECT_EQ(list(asked.list), c.expected) << c.graph << " asked of " << c.node;
    }
}

TEST_F(GuidGraphTest, RemovingANodeGivesItAndTheNeighboursItLeaves) {
    const auto graph = graphOf("a->x b->x x->c x->d");
    auto lists = graph->removeNode(id("x"));
    EXPECT_EQ(list(lists.first), "x");
    EXPECT_EQ(list(lists.second), "a b");
    EXPECT_EQ(list(lists.third), "c d");
    EXPECT_EQ(list(graph->getAllNodes()), "a b c d");
    EXPECT_EQ(list(ask(graph, Query::downstream, id("a")).list), "");

    lists = graph->removeNode(id("x"));
    EXPECT_TRUE(lists.first.empty() && lists.second.empty() && lists.third.empty());

    const auto other = graphOf("a->x b->x x->c x->d b->a");
    lists = other->removeNodes(QuorSequence<Guid>{id("x"), id("a"), id("q")});
    EXPECT_EQ(list(lists.first), "x a");
    EXPECT_EQ(list(lists.second), "a b b");
    EXPECT_EQ(list(lists.third), "c d");
    EXPECT_EQ(list(other->getAllNodes()), "b c d");
}

// Cycles ------------------------------------------------------------------------------------------------

TEST_F(GuidGraphTest, ModeZeroRefusesAnEdgeThatClosesACycleNamingEveryEdge) {
    const struct {
        const char* graph;
        const char* up;
        const char* down;
        const char* cycle;
    } cases[] = {
        {"a->b b->c", "c", "a", "<c|a> <a|b> <b|c>"},
        {"a->b b->c c->d", "d", "b", "<d|b> <b|c> <c|d>"},
        {"x->y a->b", "b", "a", "<b|a> <a|b>"},
        {"a", "a", "a", "<a|a>"},
        {"", "n", "n", "<n|n>"},
        // Nodes made in reverse, so that every edge reorders before the last one is refused.
        {"d c b a c->d b->c a->b", "d", "a", "<d|a> <a|b> <b|c> <c|d>"},
    };
    for (const auto& c : cases) {
        const auto graph = graphOf(c.graph);
        const std::string before = graph->serializeToText();
        bool present = true, upCreated = true, downCreated = true;
        const auto result = graph->addEdge(id(c.up), id(c.down), present, upCreated, downCreated);
        EXPECT_EQ(result.getCode(), graphCycleCode) << c.graph;
        EXPECT_EQ(id.cycle(result), c.cycle) << c.graph;
        EXPECT_FALSE(present || upCreated || downCreated) << c.graph;
        EXPECT_EQ(graph->serializeToText(), before) << c.graph;
        EXPECT_EQ(graph->addEdgeBasic(id(c.up), id(c.down), present).getCode(), graphCycleCode);
    }
}

TEST_F(GuidGraphTest, PermissiveModesAcceptACycleAndOrderedQueriesThroughItFail) {
    for (const uint32_t mode : {1u, 2u}) {
        const auto graph = graphOf("a->b b->c c->a c->f d->e", mode);
        const struct {
            Query query;
            const char* node;
            const char* expected; // a list, or the cycle named by the failure
            bool fails;
        } cases[] = {
            {Query::sortFrom, "a", "<a|b> <b|c> <c|a>", true},
            {Query::sortAll, "", "<a|b> <b|c> <c|a>", true},
            {Query::subgraph, "b", "<a|b> <b|c> <c|a>", true},
            {Query::allUpstream, "f", "<c|a> <a|b> <b|c>", true},
            {Query::sortFrom, "d", "d e", false},
            {Query::allUpstream, "e", "d", false},
            {Query::entries, "f", "f", false},
            {Query::allDownstream, "a", "b c f", false},
            {Query::upstream, "a", "c", false},
        };
        for (const auto& c : cases) {
            const auto asked = ask(graph, c.query, id(c.node));
            if (c.fails) {
                EXPECT_EQ(id.cycle(asked.result), c.expected) << mode << " " << c.node;
                EXPECT_TRUE(asked.list.empty());
            } else {
                EXPECT_TRUE(asked.result.isOK()) << asked.result.toString();
                EXPECT_EQ(list(asked.list), c.expected) << mode << " " << c.node;
            }
        }
        QuorResult_24_8 finding;
        EXPECT_TRUE(graph->checkNode(id("f"), finding).isOK());
        EXPECT_EQ(finding.getCode(), graphCycleCode);
        EXPECT_TRUE(graph->checkNode(id("e"), finding).isOK());
        EXPECT_TRUE(finding.isOK());

        ASSERT_TRUE(graph->removeEdge(id("c"), id("a")).isOK());
        EXPECT_EQ(list(ask(graph, Query::sortFrom, id("a")).list), "a b c f");
        EXPECT_EQ(list(ask(graph, Query::sortAll, {}).list), "a b c f d e");
    }
}

TEST_F(GuidGraphTest, ModeZeroAfterAPermissiveModeStillRefusesNewCycles) {
    const auto graph = graphOf("a->b b->c c->a", 1);
    graph->setCheckCircularDependenciesMode(0);
    bool present = false;
    EXPECT_TRUE(graph->addEdgeBasic(id("c"), id("x"), present).isOK());
    // x -> b closes x -> b -> c -> x, which runs through the edge the order leaves out.
    EXPECT_EQ(id.cycle(graph->addEdgeBasic(id("x"), id("b"), present)), "<x|b> <b|c> <c|x>");
    graph->setCheckCircularDependenciesMode(7); // no mode: changes nothing
    EXPECT_EQ(graph->addEdgeBasic(id("x"), id("b"), present).getCode(), graphCycleCode);
    // Once the old cycle is broken, the graph is ordered again.
    ASSERT_TRUE(graph->removeEdge(id("b"), id("c")).isOK());
    EXPECT_TRUE(graph->addEdgeBasic(id("x"), id("b"), present).isOK());
    EXPECT_EQ(list(ask(graph, Query::sortAll, {}).list), "c a x b");
}

TEST_F(GuidGraphTest, ChecksStayExactWhileNodesKeepMovingIntoOneGap) {
    // Each new node goes last in the order but must come right before the chain's head, behind a node that
    // stays first: the gap there keeps narrowing until ranks around it are spread out again, many times.
    const auto graph = graphOf("first c0->c1");
    std::vector<std::string> chain{"c1", "c0"}; // tail first
    bool present = false;
    for (int i = 2; i < 400; ++i) {
        const std::string node = "c" + std::to_string(i);
        ASSERT_TRUE(graph->addNode(id(node)).isOK());
        ASSERT_TRUE(graph->addEdgeBasic(id(node), id(chain.back()), present).isOK()) << node;
        chain.push_back(node);
    }
    // chain.back() is the head now; an edge from any chain node back to the head closes the cycle through
    // every edge between them, and one from the head onwards closes none.
    const std::string head = chain.back();
    for (const std::size_t at :
         {std::size_t{0}, std::size_t{1}, std::size_t{57}, std::size_t{200}, std::size_t{397}}) {
        const std::string& node = chain[at];
        const auto result = graph->addEdgeBasic(id(node), id(head), present);
        ASSERT_EQ(result.getCode(), graphCycleCode) << node;
        std::string expected = "<" + node + "|" + head + ">";
        for (std::size_t i = chain.size() - 1; i > at; --i)
            expected += " <" + chain[i] + "|" + chain[i - 1] + ">";
        EXPECT_EQ(id.cycle(result), expected) << node;
    }
    EXPECT_TRUE(graph->addEdgeBasic(id(head), id("c1"), present).isOK());
    EXPECT_TRUE(graph->addEdgeBasic(id("c1"), id("first"), present).isOK());
    // Two cycles close now; either may be named, the refused edge first.
    const std::string named = id.cycle(graph->addEdgeBasic(id("first"), id(head), present));
    EXPECT_EQ(named.rfind("<first|" + head + "> <" + head + "|", 0), 0u) << named;
}

// Failures, revisions and renames --------------------------------------------------------------------------

TEST_F(GuidGraphTest, UnknownNodesAndEdgesFailWithTheirCodesAndChangeNothing) {
    const auto graph = graphOf("a->b");
    const std::string before = graph->serializeToText();
    uint64_t revision = 77;
    const struct {
        const char* what;
        QuorResult_24_8 result;
        int32_t code;
    } cases[] = {
        {"setNodeRevision", graph->setNodeRevision(id("z"), 5), graphUnknownNodeCode},
        {"getNodeRevision", graph->getNodeRevision(id("z"), revision), graphUnknownNodeCode},
        {"removeEdge, no node", graph->removeEdge(id("a"), id("z")), graphUnknownEdgeCode},
        {"removeEdge, reversed", graph->removeEdge(id("b"), id("a")), graphUnknownEdgeCode},
        {"replaceGUIDs", graph->replaceGUIDs(id("z"), id("y")), graphUnknownNodeCode},
        {"applyICMap", graph->applyICMap(QuorSequence<Guid>{id("a"), id("y")}, id("z")),
         graphUnknownNodeCode},
        {"copyFrom", graph->copyFrom(nullptr), graphInvalidArgumentCode},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.result.getCode(), c.code) << c.what;
    EXPECT_EQ(revision, 77u);
    EXPECT_EQ(graph->serializeToText(), before);
}

TEST_F(GuidGraphTest, RevisionsBelongToTheGraphAndItsNodes) {
    const auto graph = graphOf("a->b");
    uint64_t value = 0;
    ASSERT_TRUE(graph->incrementRevision(value).isOK());
    EXPECT_EQ(value, 1u);
    ASSERT_TRUE(graph->incrementRevision(value).isOK());
    EXPECT_EQ(value, 2u);
    ASSERT_TRUE(graph->setCurrentRevision(40).isOK());
    ASSERT_TRUE(graph->getCurrentRevision(value).isOK());
    EXPECT_EQ(value, 40u);
    ASSERT_TRUE(graph->setNodeRevision(id("a"), 5).isOK());
    ASSERT_TRUE(graph->getNodeRevision(id("a"), value).isOK());
    EXPECT_EQ(value, 5u);
    ASSERT_TRUE(graph->getNodeRevision(id("b"), value).isOK());
    EXPECT_EQ(value, 0u);

    graph->clear();
    ASSERT_TRUE(graph->getCurrentRevision(value).isOK());
    EXPECT_EQ(value, 0u);
    EXPECT_TRUE(graph->getAllNodes().empty());
}

TEST_F(GuidGraphTest, RenamesKeepEdgesRevisionsAndPlace) {
    const auto graph = graphOf("a->b b->c");
    ASSERT_TRUE(graph->setNodeRevision(id("b"), 9).isOK());
    ASSERT_TRUE(graph->replaceGUIDs(id("b"), id("y")).isOK());
    EXPECT_EQ(list(graph->getAllNodes()), "a y c");
    EXPECT_EQ(list(ask(graph, Query::downstream, id("a")).list), "y");
    EXPECT_EQ(list(ask(graph, Query::downstream, id("y")).list), "c");
    uint64_t revision = 0;
    ASSERT_TRUE(graph->getNodeRevision(id("y"), revision).isOK());
    EXPECT_EQ(revision, 9u);
    bool contains = true;
    ASSERT_TRUE(graph->containsNode(id("b"), contains).isOK());
    EXPECT_FALSE(contains);

    const std::string before = graph->serializeToText();
    EXPECT_EQ(graph->replaceGUIDs(id("a"), id("c")).getCode(), graphNodeExistsCode);
    // Two old ids onto one new id, and an old id without a new one, are refused whole.
    EXPECT_EQ(graph->applyICMap(QuorSequence<Guid>{id("a"), id("q"), id("c"), id("q")}, id("a")).getCode(),
              graphNodeExistsCode);
    EXPECT_EQ(graph->applyICMap(QuorSequence<Guid>{id("a"), id("q"), id("c")}, id("a")).getCode(),
              graphInvalidArgumentCode);
    EXPECT_EQ(graph->serializeToText(), before);

    // All at once: a and c swap ids; ids that are no node, and an old id given twice, are passed over.
    ASSERT_TRUE(graph
                    ->applyICMap(QuorSequence<Guid>{id("a"), id("c"), id("c"), id("a"), id("n"), id("m"),
                                                    id("a"), id("w")},
                                 id("a"))
                    .isOK());
    EXPECT_EQ(list(graph->getAllNodes()), "c y a");
    EXPECT_EQ(list(ask(graph, Query::sortAll, {}).list), "c y a");
}

TEST_F(GuidGraphTest, ChangesOfTheNodeSetLeaveNoStaleAnswers) {
    // Each case asks about a node just before a change of the node set and again after it: an answer kept
    // from before the change (the node's slot, now another node's or none) would show in the second. The
    // sort or the sub-graph asked first makes the look-ups follow the order a generate runs, so that a place
    // in a kept order is checked as well; the sub-graph's order holds the nodes upstream of it and the node
    // itself.
    const struct {
        const char* change;
        std::function<void(const Graph&)> make;
        const char* node;
        bool held;
        const char* children;
    } cases[] = {
        {"removed", [&](const Graph& g) { static_cast<void>(g->removeNode(id("b"))); }, "b", false, ""},
        {"removed, and its slot taken by a new node",
         [&](const Graph& g) {
             static_cast<void>(g->removeNode(id("b")));
             build(g, "d->c");
         },
         "b", false, ""},
        {"renamed", [&](const Graph& g) { ASSERT_TRUE(g->replaceGUIDs(id("b"), id("y")).isOK()); }, "b",
         false, ""},
        {"ids swapped",
         [&](const Graph& g) {
             ASSERT_TRUE(
                 g->applyICMap(QuorSequence<Guid>{id("a"), id("c"), id("c"), id("a")}, id("a")).isOK());
         },
         "a", true, ""},
        {"cleared and built anew",
         [&](const Graph& g) {
             g->clear();
             build(g, "c->a");
         },
         "a", true, ""},
        {"loaded",
         [&](const Graph& g) { ASSERT_TRUE(g->loadFromText(graphOf("c->a")->serializeToText()).isOK()); },
         "a", true, ""},
        {"copied", [&](const Graph& g) { ASSERT_TRUE(g->copyFrom(graphOf("c->a a->b")).isOK()); }, "a", true,
         "b"},
    };
    const struct {
        Query query;
        const char* node;
        const char* list;
    } followed[] = {{Query::sortAll, nullptr, "a b c"}, {Query::subgraph, "b", "c"}};
    for (const auto& order : followed)
        for (const auto& c : cases) {
            SCOPED_TRACE(order.node ? "the sub-graph followed" : "the sort followed");
            SCOPED_TRACE(c.change);
            const auto graph = graphOf("a->b b->c");
            ASSERT_EQ(list(ask(graph, order.query, order.node ? id(order.node) : Guid{}).list), order.list);
            bool contains = false;
            ASSERT_TRUE(graph->containsNode(id(c.node), contains).isOK());
            ASSERT_TRUE(contains);
            ASSERT_FALSE(ask(graph, Query::downstream, id(c.node)).list.empty());
            c.make(graph);
            ASSERT_TRUE(graph->containsNode(id(c.node), contains).isOK());
            EXPECT_EQ(contains, c.held);
            EXPECT_EQ(list(ask(graph, Query::downstream, id(c.node)).list), c.children);
            uint64_t revision = 0;
            EXPECT_EQ(graph->getNodeRevision(id(c.node), revision).isOK(), c.held);
        }
}

TEST_F(GuidGraphTest, KeptSortsAndSubgraphsFollowEveryChange) {
    // The graph gives its last sort of the whole graph, and its last sub-graph, again while nothing changed:
    // each case asks, changes the graph and asks again, so that an answer kept from before the change would
    // show. A list a caller got stays as it was when the caller changes it.
    const struct {
        const char* change;
        std::function<void(const Graph&)> make;
        const char* sorted;
        const char* subgraph; // of b
        const char* entries;
    } cases[] = {
        {"nothing", [](const Graph&) {}, "c b a d", "a", "b"},
        {"edge added", [&](const Graph& g) { build(g, "d->c"); }, "d c b a", "a", "b"},
        {"edge removed", [&](const Graph& g) { ASSERT_TRUE(g->removeEdge(id("c"), id("b")).isOK()); },
         "b a c d", "a", ""},
        {"node added", [&](const Graph& g) { build(g, "e"); }, "c b a d e", "a", "b"},
        {"node removed", [&](const Graph& g) { static_cast<void>(g->removeNode(id("d"))); }, "c b a", "a",
         "b"},
        {"renamed", [&](const Graph& g) { ASSERT_TRUE(g->replaceGUIDs(id("b"), id("y")).isOK()); }, "c y a d",
         "", ""},
        {"ids swapped",
         [&](const Graph& g) {
             ASSERT_TRUE(
                 g->applyICMap(QuorSequence<Guid>{id("a"), id("c"), id("c"), id("a")}, id("a")).isOK());
         },
         "a b c d", "c", "b"},
        {"cleared and built anew",
         [&](const Graph& g) {
             g->clear();
             build(g, "c->a");
         },
         "c a", "", ""},
        {"loaded",
         [&](const Graph& g) { ASSERT_TRUE(g->loadFromText(graphOf("d->c")->serializeToText()).isOK()); },
         "d c", "", ""},
        {"copied", [&](const Graph& g) { ASSERT_TRUE(g->copyFrom(graphOf("b->a")).isOK()); }, "b a", "a", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        const auto graph = graphOf("b->a c->b d");
        Asked sorted = ask(graph, Query::sortAll, {});
        ASSERT_EQ(list(sorted.list), "c b a d");
        Asked subgraph = ask(graph, Query::subgraph, id("b"));
        ASSERT_EQ(list(subgraph.list), "a");
        EXPECT_EQ(list(ask(graph, Query::subgraph, id("c")).list), "b a");
        ASSERT_EQ(list(ask(graph, Query::entries, id("b")).list), "b");
        sorted.list.push_back(id("x"));
        subgraph.list.push_back(id("x"));
        c.make(graph);
        EXPECT_EQ(list(ask(graph, Query::sortAll, {}).list), c.sorted);
        EXPECT_EQ(list(ask(graph, Query::subgraph, id("b")).list), c.subgraph);
        EXPECT_EQ(list(ask(graph, Query::entries, id("b")).list), c.entries);
        EXPECT_EQ(list(sorted.list), "c b a d x");
        EXPECT_EQ(list(subgraph.list), "a x");
    }
}

// Text and DOT ----------------------------------------------------------------------------------------------

TEST_F(GuidGraphTest, TheTextCarriesNodesEdgesInOrderAndRevisions) {
    const auto source = graphOf("c->a c->b a->b x", 1);
    ASSERT_TRUE(source->setNodeRevision(id("a"), 12).isOK());
    ASSERT_TRUE(source->setCurrentRevision(31).isOK());
    bool present = false;
    ASSERT_TRUE(source->addEdgeBasic(id("b"), id("c"), present).isOK()); // a cycle travels too
    const std::string text = source->serializeToText();

    const auto copy = newGraph(0);
    ASSERT_TRUE(copy->loadFromText(text).isOK());
    EXPECT_EQ(copy->serializeToText(), text);
    EXPECT_EQ(list(copy->getAllNodes()), "c a b x");
    EXPECT_EQ(list(ask(copy, Query::downstream, id("c")).list), "a b");
    EXPECT_EQ(list(ask(copy, Query::upstream, id("b")).list), "c a");
    EXPECT_EQ(ask(copy, Query::sortAll, {}).result.getCode(), graphCycleCode);
    uint64_t revision = 0;
    ASSERT_TRUE(copy->getNodeRevision(id("a"), revision).isOK());
    EXPECT_EQ(revision, 12u);
    ASSERT_TRUE(copy->getCurrentRevision(revision).isOK());
    EXPECT_EQ(revision, 31u);
    // The loaded graph keeps its own check mode.
    EXPECT_EQ(copy->addEdgeBasic(id("x"), id("c"), present).isOK(), true);
    EXPECT_EQ(copy->addEdgeBasic(id("a"), id("x"), present).getCode(), graphCycleCode);
}

TEST_F(GuidGraphTest, ATruncatedOrDamagedTextIsRefusedAndTheGraphKept) {
    const auto source = graphOf("a->b b->c a->c d");
    ASSERT_TRUE(source->setNodeRevision(id("b"), 3).isOK());
    const std::string text = source->serializeToText();
    const auto graph = graphOf("p->q");
    const std::string before = graph->serializeToText();

    const auto refused = [&](const std::string& bad, const std::string& what) {
        const auto result = graph->loadFromText(bad);
        EXPECT_EQ(result.getCode(), graphTextRefusedCode) << what;
        EXPECT_EQ(graph->serializeToText(), before) << what;
    };
    for (std::size_t length = 0; length < text.size(); ++length)
        refused(text.substr(0, length), "cut at " + std::to_string(length));
    for (std::size_t at = 0; at < text.size(); ++at)
        for (const unsigned char flip : {0x01, 0x20, 0x80}) {
            std::string damaged = text;
            damaged[at] = static_cast<char>(damaged[at] ^ flip);
            refused(damaged, "byte " + std::to_string(at) + " flipped");
        }
    refused(text + "x", "trailing byte");
    refused("not a graph at all\n", "foreign");
    std::string otherVersion = text;
    otherVersion.replace(otherVersion.find(" 1\n"), 3, " 2\n");
    const auto result = graph->loadFromText(otherVersion);
    EXPECT_EQ(result.getCode(), graphTextRefusedCode);
    EXPECT_NE(stringFromUString(result.getParams().at(0)).find("version 2"), std::string::npos);
    EXPECT_EQ(graph->serializeToText(), before);
}

std::string hex(uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
    return text;
}

TEST_F(GuidGraphTest, DotTextNamesNodesByTokensAndEdgesByPosition) {
    const auto graph = graphOf("a->b b->c a->c");
    const auto tokensOf = [&](std::initializer_list<const char*> names) {
        std::string tokens;
        for (const char* name : names)
            tokens += "part1:" + hex(id(name).first) + " part2:" + hex(id(name).second) + " ";
        return tokens;
    };
    const struct {
        uintptr_t selector;
        std::string tokens;
        std::string rest;
    } cases[] = {
        {0, tokensOf({"a", "b", "c"}), "  0 -> 1;\n  1 -> 2;\n  0 -> 2;\n}\n"},
        {2, tokensOf({"b", "c"}), "  0 -> 1;\n}\n"},
        {3, tokensOf({"c"}), "}\n"},
        {4, "", ""},
    };
    const std::regex token("part[1|2]:[a-zA-Z0-9]*");
    for (const auto& c : cases) {
        const std::string dot =
            stringFromUString(c.selector == 0 ? graph->getDotText() : graph->getDotTextOf(c.selector));
        std::string tokens;
        std::size_t end = 0;
        for (std::sregex_iterator it(dot.begin(), dot.end(), token), last; it != last; ++it) {
            tokens += it->str() + " ";
            end = static_cast<std::size_t>(it->position() + it->length());
        }
        EXPECT_EQ(tokens, c.tokens) << c.selector;
        if (!c.tokens.empty()) {
            EXPECT_EQ(dot.substr(end + 4), c.rest) << c.selector;
        }
    }
}

TEST_F(GuidGraphTest, ACopyTakesEverythingButTheCheckMode) {
    const auto source = graphOf("a->b b->c c->a", 2);
    ASSERT_TRUE(source->setCurrentRevision(5).isOK());
    const auto copy = graphOf("p->q", 0);
    ASSERT_TRUE(copy->copyFrom(source).isOK());
    EXPECT_EQ(copy->serializeToText(), source->serializeToText());
    uint64_t revision = 0;
    ASSERT_TRUE(copy->getCurrentRevision(revision).isOK());
    EXPECT_EQ(revision, 5u);
    EXPECT_TRUE(copy->copyFrom(copy).isOK());
    bool present = false;
    EXPECT_EQ(copy->addEdgeBasic(id("c"), id("b"), present).getCode(), graphCycleCode);
    EXPECT_TRUE(source->addEdgeBasic(id("c"), id("b"), present).isOK());
}

TEST_F(GuidGraphTest, LargeSortsAgreeWhateverPartOfTheGraphTheyOrder) {
    // Thousands of nodes added in an order unrelated to their edges, so that the ties of the sorts matter
    // and a sort of the whole graph keeps its free nodes on several levels. A root added first with an edge
    // to every node gives the same order through the sort from one node, first as the whole graph, then as a
    // small part of it once many nodes without edges follow: each sort keeps its free nodes its own way.
    constexpr int count = 5000;
    const auto graph = newGraph(0);
    const Guid root{1, 1};
    const auto nodeOf = [](int n) { return Guid{uint64_t(n) + 2, uint64_t(n) * 7919 + 5}; };
    std::mt19937 random(7);
    std::vector<int> added(count);
    std::iota(added.begin(), added.end(), 0);
    std::shuffle(added.begin(), added.end(), random);
    ASSERT_TRUE(graph->addNode(root).isOK());
    for (const int n : added)
        ASSERT_TRUE(graph->addNode(nodeOf(n)).isOK());
    std::vector<std::pair<int, int>> edges;
    bool present = false, upCreated = false, downCreated = false;
    for (int n = 1; n < count; ++n)
        for (int parents = 0; parents < 3; ++parents) {
            const int parent = static_cast<int>(random() % static_cast<unsigned>(n));
            ASSERT_TRUE(graph->addEdge(nodeOf(parent), nodeOf(n), present, upCreated, downCreated).isOK());
            edges.emplace_back(parent, n);
        }
    for (int n = 0; n < count; ++n)
        ASSERT_TRUE(graph->addEdge(root, nodeOf(n), present, upCreated, downCreated).isOK());

    const Asked all = ask(graph, Query::sortAll, {});
    ASSERT_TRUE(all.result.isOK());
    ASSERT_EQ(all.list.size(), std::size_t{count} + 1);
    std::map<Guid, std::size_t> place;
    for (std::size_t i = 0; i < all.list.size(); ++i)
        place[all.list[i]] = i;
    for (const auto& [up, down] : edges)
        ASSERT_LT(place.at(nodeOf(up)), place.at(nodeOf(down)));
    EXPECT_TRUE(ask(graph, Query::sortFrom, root).list == all.list);

    // Nodes without edges, added last, come after every other node in the sort of the whole graph.
    std::vector<Guid> expected = all.list.values();
    for (int n = count; n < 5 * count; ++n) {
        ASSERT_TRUE(graph->addNode(nodeOf(n)).isOK());
        expected.push_back(nodeOf(n));
    }
    EXPECT_TRUE(ask(graph, Query::sortFrom, root).list == all.list);
    EXPECT_TRUE(ask(graph, Query::sortAll, {}).list.values() == expected);
}

TEST_F(GuidGraphTest, CallsFromSeveralThreadsEachActAsOneStep) {
    const auto graph = newGraph(0);
    constexpr int threads = 4, length = 200;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&graph, t] {
            for (int i = length - 1; i > 0; --i) {
                bool present = false;
                const Guid up{uint64_t(t + 1), uint64_t(i - 1)}, down{uint64_t(t + 1), uint64_t(i)};
                ignoreResult(graph->addEdgeBasic(up, down, present));
            }
        });
    for (auto& worker : workers)
        worker.join();
    QuorSequence<Guid> order;
    ASSERT_TRUE(graph->getTopologicalSort(order).isOK());
    ASSERT_EQ(order.size(), std::size_t{threads * length});
    std::map<Guid, std::size_t> position;
    for (std::size_t i = 0; i < order.size(); ++i)
        position[order[i]] = i;
    for (const auto& [node, at] : position)
        if (node.second > 0) {
            const Guid before{node.first, node.second - 1};
            EXPECT_LT(position[before], at);
        }
}

TEST_F(GuidGraphTest, AnOrderGivenOutIsTheCallersAloneOnceTheGraphHasChanged) {
    // A caller keeps a sort the graph gave and changes it on a thread of its own, in place as soon as the
    // graph no longer shares it, as a generate marks the nodes it has finished. The graph lets go of its
    // share when it changes; what it looked up before, as after, must not have read the caller's list.
    const auto graph = graphOf("a->b b->c");
    QuorSequence<Guid> held = ask(graph, Query::sortAll, {}).list;
    ASSERT_EQ(list(held), "a b c");
    const Guid replaced = id("x");
    std::thread caller([&held, replaced] {
        while (held.isShared())
            std::this_thread::yield();
        held.set(0, replaced);
    });
    bool contains = false;
    EXPECT_TRUE(graph->containsNode(id("a"), contains).isOK() && contains);
    build(graph, "d");
    caller.join();
    EXPECT_EQ(list(held), "x b c");
    EXPECT_TRUE(graph->containsNode(id("a"), contains).isOK() && contains);
    EXPECT_EQ(list(ask(graph, Query::sortAll, {}).list), "a b c d");
}

// Against a naive model -------------------------------------------------------------------------------------

/// The graph as plain lists, answering everything by walking them.
class Model {
public:
    std::vector<int> nodes;                 // in the order they were added
    std::vector<std::pair<int, int>> edges; // in the order they were added

    bool hasNode(int n) const { return std::find(nodes.begin(), nodes.end(), n) != nodes.end(); }
    bool hasEdge(int u, int v) const {
        return std::find(edges.begin(), edges.end(), std::pair{u, v}) != edges.end();
    }
    std::vector<int> children(int n) const {
        std::vector<int> list;
        for (const auto& [u, v] : edges)
            if (u == n)
                list.push_back(v);
        return list;
    }
    std::vector<int> parents(int n) const {
        std::vector<int> list;
        for (const auto& [u, v] : edges)
            if (v == n)
                list.push_back(u);
        return list;
    }
    /// Breadth first over the children or the parents, without the start.
    std::vector<int> reach(int n, bool down, bool up = false) const {
        std::vector<int> seen{n};
        for (std::size_t i = 0; i < seen.size(); ++i) {
            std::vector<int> next;
            if (down)
                next = children(seen[i]);
            if (up) {
                const auto more = parents(seen[i]);
                next.insert(next.end(), more.begin(), more.end());
            }
            for (const int m : next)
                if (std::find(seen.begin(), seen.end(), m) == seen.end())
                    seen.push_back(m);
        }
        seen.erase(seen.begin());
        return seen;
    }
    /// True when a path of at least one edge leads from `from` to `to`.
    bool reaches(int from, int to) const {
        auto all = reach(from, true);
        all.push_back(from);
        return std::any_of(all.begin(), all.end(), [&](int n) { return hasEdge(n, to); });
    }
    bool onCycle(int n) const { return reaches(n, n); }
    bool anyOnCycle(const std::vector<int>& set) const {
        return std::any_of(set.begin(), set.end(), [&](int n) { return onCycle(n); });
    }
    /// A topological order of `set`, ties in node order: repeatedly the first node whose parents in the set
    /// are all placed.
    std::vector<int> sort(const std::vector<int>& set) const {
        std::vector<int> order;
        std::vector<int> left;
        for (const int n : nodes)
            if (std::find(set.begin(), set.end(), n) != set.end())
                left.push_back(n);
        while (!left.empty()) {
            const auto ready = std::find_if(left.begin(), left.end(), [&](int n) {
                for (const int p : parents(n))
                    if (std::find(left.begin(), left.end(), p) != left.end())
                        return false;
                return true;
            });
            order.push_back(*ready);
            left.erase(ready);
        }
        return order;
    }
    /// The edge lines of the graph's text: the edges in the order they were added, by the places of their
    /// nodes in node order.
    std::string edgeLines() const {
        const auto placeOf = [&](int n) {
            return std::to_string(std::find(nodes.begin(), nodes.end(), n) - nodes.begin());
        };
        std::string lines = "edges " + std::to_string(edges.size()) + "\n";
        for (const auto& [u, v] : edges)
            lines += placeOf(u) + " " + placeOf(v) + "\n";
        return lines;
    }
    /// Every ancestor in depth-first post-order over the parents, by a plain recursion.
    void postOrder(int n, std::set<int>& seen, std::vector<int>& out) const {
        seen.insert(n);
        for (const int p : parents(n))
            if (!seen.contains(p))
                postOrder(p, seen, out);
        out.push_back(n);
    }
};

TEST(GuidGraphModelTest, AgreesWithANaiveModelOverSeededRandomEdits) {
    constexpr int nodeCount = 24;
    constexpr int edits = 4000;
    std::mt19937 random(20240531);
    const auto pick = [&](int count) { return static_cast<int>(random() % static_cast<unsigned>(count)); };
    const auto idOf = [](int n) { return Guid{uint64_t(n) + 1, uint64_t(n) * 7919 + 3}; };
    const auto asInts = [&](const QuorSequence<Guid>& ids) {
        std::vector<int> list;
        for (const Guid& g : ids)
            list.push_back(static_cast<int>(g.first - 1));
        return list;
    };

    Model model;
    uint32_t mode = 0;
    auto graph = newGraph(mode);
    int refusals = 0, cycleAnswers = 0;

    for (int step = 0; step < edits; ++step) {
        SCOPED_TRACE("edit " + std::to_string(step));
        const int u = pick(nodeCount), v = pick(nodeCount), choice = pick(100);
        if (choice < 40) {
            bool present = false, upCreated = false, downCreated = false;
            const auto result = graph->addEdge(idOf(u), idOf(v), present, upCreated, downCreated);
            if (model.hasEdge(u, v)) {
                ASSERT_TRUE(result.isOK() && present);
            } else if (mode == 0 && (u == v || model.reaches(v, u))) {
                ASSERT_EQ(result.getCode(), graphCycleCode);
                ++refusals;
                // The named cycle starts with the refused edge and runs over edges of the graph.
                const std::string text = stringFromUString(result.getParams().at(0));
                const std::regex pair("<(\\d+),\\d+\\|(\\d+),\\d+>");
                std::vector<std::pair<int, int>> cycle;
                for (std::sregex_iterator it(text.begin(), text.end(), pair), end; it != end; ++it)
                    cycle.push_back({std::stoi((*it)[1]) - 1, std::stoi((*it)[2]) - 1});
                ASSERT_FALSE(cycle.empty());
                ASSERT_EQ(cycle.front(), (std::pair{u, v}));
                for (std::size_t i = 0; i < cycle.size(); ++i) {
                    ASSERT_EQ(cycle[i].second, cycle[(i + 1) % cycle.size()].first);
                    ASSERT_TRUE(i == 0 || model.hasEdge(cycle[i].first, cycle[i].second));
                }
            } else {
                ASSERT_TRUE(result.isOK()) << result.toString();
                ASSERT_FALSE(present);
                ASSERT_EQ(upCreated, !model.hasNode(u));
                ASSERT_EQ(downCreated, !model.hasNode(v) && u != v);
                if (!model.hasNode(u))
                    model.nodes.push_back(u);
                if (!model.hasNode(v))
                    model.nodes.push_back(v);
                model.edges.push_back({u, v});
            }
        } else if (choice < 55) {
            const auto result = graph->removeEdge(idOf(u), idOf(v));
            if (model.hasEdge(u, v)) {
                ASSERT_TRUE(result.isOK());
                std::erase(model.edges, std::pair{u, v});
            } else {
                ASSERT_EQ(result.getCode(), graphUnknownEdgeCode);
            }
        } else if (choice < 60) {
            const auto lists = graph->removeNode(idOf(u));
            std::vector<int> ups, downs;
            if (model.hasNode(u)) {
                for (const int p : model.parents(u))
                    if (p != u)
                        ups.push_back(p);
                for (const int c : model.children(u))
                    if (c != u)
                        downs.push_back(c);
                std::erase(model.nodes, u);
                std::erase_if(model.edges, [&](const auto& e) { return e.first == u || e.second == u; });
                ASSERT_EQ(asInts(lists.first), std::vector<int>{u});
            } else {
                ASSERT_TRUE(lists.first.empty());
            }
            ASSERT_EQ(asInts(lists.second), ups);
            ASSERT_EQ(asInts(lists.third), downs);
        } else if (choice < 63) {
            ASSERT_TRUE(graph->addNode(idOf(u)).isOK());
            if (!model.hasNode(u))
                model.nodes.push_back(u);
        } else if (choice < 90) {
            const bool held = model.hasNode(u);
            QuorSequence<Guid> list, entries;
            ASSERT_TRUE(graph->getDownstreamNodes(idOf(u), list).isOK());
            ASSERT_EQ(asInts(list), held ? model.children(u) : std::vector<int>{});
            ASSERT_TRUE(graph->getUpstreamNodes(idOf(u), list).isOK());
            ASSERT_EQ(asInts(list), held ? model.parents(u) : std::vector<int>{});
            ASSERT_TRUE(graph->getAllDownstreamNodes(idOf(u), list).isOK());
            ASSERT_EQ(asInts(list), held ? model.reach(u, true) : std::vector<int>{});
            ASSERT_TRUE(graph->getComponentNodes(idOf(u), list).isOK());
            std::vector<int> component = held ? model.reach(u, true, true) : std::vector<int>{};
            if (held)
                component.insert(component.begin(), u);
            ASSERT_EQ(asInts(list), component);

            std::vector<int> region = held ? model.reach(u, true) : std::vector<int>{};
            if (held)
                region.insert(region.begin(), u);
            const bool regionCyclic = held && model.anyOnCycle(region);
            auto result = graph->getTopologicalSortFrom(idOf(u), list);
            ASSERT_EQ(result.getCode(), regionCyclic ? graphCycleCode : 0);
            ASSERT_EQ(asInts(list), regionCyclic ? std::vector<int>{} : model.sort(region));
            result = graph->getSubgraph(idOf(u), list, entries);
            ASSERT_EQ(result.getCode(), regionCyclic ? graphCycleCode : 0);
            if (!regionCyclic && held) {
                const auto sorted = model.sort(region);
                ASSERT_EQ(asInts(list), std::vector<int>(sorted.begin() + 1, sorted.end()));
                std::vector<int> expectedEntries;
                for (const int n : sorted)
                    for (const int p : model.parents(n))
                        if (std::find(region.begin(), region.end(), p) == region.end()) {
                            expectedEntries.push_back(n);
                            break;
                        }
                ASSERT_EQ(asInts(entries), expectedEntries);
            }
            cycleAnswers += regionCyclic;

            std::vector<int> ancestors = held ? model.reach(u, false, true) : std::vector<int>{};
            ancestors.push_back(u);
            const bool ancestorsCyclic = held && model.anyOnCycle(ancestors);
            result = graph->getAllUpstreamNodes(idOf(u), list);
            ASSERT_EQ(result.getCode(), ancestorsCyclic ? graphCycleCode : 0);
            std::vector<int> expected;
            if (held && !ancestorsCyclic) {
                std::set<int> seen;
                model.postOrder(u, seen, expected);
                expected.pop_back();
            }
            ASSERT_EQ(asInts(list), expected);

            QuorResult_24_8 finding;
            ASSERT_TRUE(graph->checkNode(idOf(u), finding).isOK());
            ASSERT_EQ(finding.getCode(), held && model.anyOnCycle(component) ? graphCycleCode : 0);

            result = graph->getTopologicalSort(list);
            const bool cyclic = model.anyOnCycle(model.nodes);
            ASSERT_EQ(result.getCode(), cyclic ? graphCycleCode : 0);
            ASSERT_EQ(asInts(list), cyclic ? std::vector<int>{} : model.sort(model.nodes));
        } else if (choice < 96) {
            // A round trip through the text, or now and then a copy; the edits go on on the new graph, in a
            // new mode now and then, once the old one is gone.
            const std::string text = graph->serializeToText();
            ASSERT_NE(text.find(model.edgeLines()), std::string::npos) << text;
            if (pick(4) == 0)
                mode = static_cast<uint32_t>(pick(3));
            auto loaded = newGraph(mode);
            if (pick(3) == 0)
                ASSERT_TRUE(loaded->copyFrom(graph).isOK());
            else
                ASSERT_TRUE(loaded->loadFromText(text).isOK());
            ASSERT_EQ(loaded->serializeToText(), text);
            loaded->setCheckCircularDependenciesMode(mode);
            graph = loaded;
        } else {
            mode = static_cast<uint32_t>(pick(3));
            graph->setCheckCircularDependenciesMode(mode);
        }
        ASSERT_EQ(asInts(graph->getAllNodes()), model.nodes);
    }
    // The run must have met both kinds of cycle answers to mean anything.
    EXPECT_GT(refusals, 50);
    EXPECT_GT(cycleAnswers, 50);
}

TEST(GuidGraphModelTest, EdgesKeepTheirOrderAndCyclesWhenMostAreRemoved) {
    // A chain 0 -> 1 -> ... -> 100 with an edge back along each step, each of which closes a cycle; then
    // most edges go, so that the graph closes up the room of the removed ones while cycles remain.
    const auto idOf = [](int n) { return Guid{uint64_t(n) + 1, uint64_t(n)}; };
    Model model;
    const auto graph = newGraph(1);
    const auto add = [&](int u, int v) {
        bool present = false, upCreated = false, downCreated = false;
        ASSERT_TRUE(graph->addEdge(idOf(u), idOf(v), present, upCreated, downCreated).isOK());
        for (const int n : {u, v})
            if (!model.hasNode(n))
                model.nodes.push_back(n);
        model.edges.push_back({u, v});
    };
    const auto remove = [&](int u, int v) {
        ASSERT_TRUE(graph->removeEdge(idOf(u), idOf(v)).isOK());
        std::erase(model.edges, std::pair{u, v});
    };
    const auto cycleAt = [&](int n) {
        QuorResult_24_8 finding;
        EXPECT_TRUE(graph->checkNode(idOf(n), finding).isOK());
        return finding.getCode() == graphCycleCode;
    };
    for (int k = 0; k < 100; ++k)
        add(k, k + 1);
    for (int k = 0; k < 100; ++k)
        add(k + 1, k);
    for (int k = 10; k < 100; ++k)
        remove(k, k + 1);
    for (int k = 11; k < 100; k += 2)
        remove(k + 1, k);
    add(100, 50);

    EXPECT_NE(graph->serializeToText().find(model.edgeLines()), std::string::npos);
    EXPECT_TRUE(cycleAt(5));
    EXPECT_FALSE(cycleAt(50));
    // The cycles go, and new ones come after the edges that are left.
    for (int k = 0; k < 10; ++k)
        remove(k + 1, k);
    EXPECT_FALSE(cycleAt(5));
    for (int k = 10; k < 50; k += 2)
        add(k, k + 1);
    EXPECT_TRUE(cycleAt(10));
    remove(0, 1);
    EXPECT_TRUE(cycleAt(10));
    for (int k = 10; k < 50; k += 2) {
        EXPECT_TRUE(cycleAt(k)) << k;
        remove(k + 1, k);
        EXPECT_FALSE(cycleAt(k)) << k;
    }
    QuorSequence<Guid> order;
    ASSERT_TRUE(graph->getTopologicalSort(order).isOK());
    std::vector<int> sorted;
    for (const Guid& g : order)
        sorted.push_back(static_cast<int>(g.second));
    EXPECT_EQ(sorted, model.sort(model.nodes));
    EXPECT_NE(graph->serializeToText().find(model.edgeLines()), std::string::npos);
    // In mode 0 a new edge that closes a cycle is still refused, and one that does not is taken.
    graph->setCheckCircularDependenciesMode(0);
    bool present = false;
    EXPECT_EQ(graph->addEdgeBasic(idOf(10), idOf(1), present).getCode(), graphCycleCode);
    EXPECT_TRUE(graph->addEdgeBasic(idOf(1), idOf(10), present).isOK());
}

TEST(GuidGraphArcsTest, NeighboursKeepTheirOrderWhateverNumberOfArcsANodeHolds) {
    // A node holds a few arcs of both sides inside itself and more in storage of its own; a self-edge takes a
    // place on each side. Every count of downstream and upstream edges around that limit, thinned (which
    // packs the arcs that stay) and filled again, gives the neighbours in the order their edges were added.
    const auto idOf = [](int n) { return Guid{uint64_t(n) + 1, uint64_t(n) * 13 + 5}; };
    const auto asInts = [](const QuorSequence<Guid>& ids) {
        std::vector<int> list;
        for (const Guid& g : ids)
            list.push_back(static_cast<int>(g.first - 1));
        return list;
    };
    for (int outs = 0; outs <= 11; ++outs)
        for (int ins = 0; ins <= 11; ++ins)
            for (const bool self : {false, true}) {
                SCOPED_TRACE(std::to_string(outs) + " down, " + std::to_string(ins) + " up" +
                             (self ? ", a self-edge" : ""));
                const auto graph = newGraph(1);
                std::vector<int> down, up;
                const auto add = [&](int u, int v) {
                    bool present = false, upCreated = false, downCreated = false;
                    ASSERT_TRUE(graph->addEdge(idOf(u), idOf(v), present, upCreated, downCreated).isOK());
                    if (u == 0)
                        down.push_back(v);
                    if (v == 0)
                        up.push_back(u);
                };
                const auto remove = [&](int u, int v) {
                    ASSERT_TRUE(graph->removeEdge(idOf(u), idOf(v)).isOK());
                    std::erase(down, u == 0 ? v : -1);
                    std::erase(up, v == 0 ? u : -1);
                };
                const auto check = [&] {
                    QuorSequence<Guid> list;
                    ASSERT_TRUE(graph->getDownstreamNodes(idOf(0), list).isOK());
                    ASSERT_EQ(asInts(list), down);
                    ASSERT_TRUE(graph->getUpstreamNodes(idOf(0), list).isOK());
                    ASSERT_EQ(asInts(list), up);
                    for (const int child : down)
                        if (child != 0) {
                            ASSERT_TRUE(graph->getUpstreamNodes(idOf(child), list).isOK());
                            ASSERT_EQ(asInts(list), std::vector<int>{0});
                        }
                };
                ASSERT_TRUE(graph->addNode(idOf(0)).isOK());
                for (int k = 0; k < std::max({outs, ins, 1}); ++k) {
                    if (self && k == std::max(outs, ins) / 2)
                        add(0, 0);
                    if (k < outs)
                        add(0, 100 + k);
                    if (k < ins)
                        add(200 + k, 0);
                }
                check();
                std::vector<std::pair<int, int>> thinned;
                for (std::size_t i = 0; i < down.size(); i += 2)
                    thinned.emplace_back(0, down[i]);
                for (std::size_t i = 1; i < up.size(); i += 2)
                    if (up[i] != 0)
                        thinned.emplace_back(up[i], 0);
                for (const auto& [u, v] : thinned) {
                    remove(u, v);
                    check();
                }
                for (const auto& [u, v] : thinned) {
                    add(u, v);
                    check();
                }
                const std::string text = graph->serializeToText();
                const auto loaded = newGraph(1);
                ASSERT_TRUE(loaded->loadFromText(text).isOK());
                EXPECT_EQ(loaded->serializeToText(), text);
            }
}

} // namespace
} // namespace Quor::Testing
