// The dependency manager's graph through the core, as a client drives it: edits, queries, revisions, the
// graph text, and the errors of each. Graphs are stated in one line, "1->2 2->3", node n being the Guid
// [n,n].

#include "support/ModelFixture.h"
#include "support/StartedCore.h"
#include "support/StoreSupport.h"
#include "support/TempDirectory.h"
#include "support/Thrown.h"

#include <TarnCore/ITarnDependencyManager.h>
#include <TarnCore/ITarnObject.h>
#include <TarnCore/ITarnObjectFactory.h>
#include <TarnCore/ITarnProject.h>
#include <TarnCore/TarnExceptions.h>

#include <Quor/Services/ObjectCleanup.h>

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace Quor::Tarn {
namespace {

using Testing::HostOn;
using Testing::userErrorOf;

constexpr Guid node(uint64_t n) {
    return {n, n};
}

/// "1 2 3" for the nodes [1,1] [2,2] [3,3]; another Guid as "[first,second]".
std::string text(const QuorSequence<Guid>& nodes) {
    // An empty sequence gives an empty line, so comparing with "" checks that a list has no nodes.
    // Equal halves shorten to one number, so [4,4] prints as "4" while [0,5] keeps its brackets.
    std::string line;
    for (const auto& guid : nodes) {
        if (!line.empty())
            line += ' ';
        line += guid.first == guid.second
                    ? std::to_string(guid.first)
                    : "[" + std::to_string(guid.first) + "," + std::to_string(guid.second) + "]";
    }
    return line;
}

QuorSequence<Guid> nodes(std::initializer_list<uint64_t> numbers) {
    QuorSequence<Guid> guids;
    for (const auto n : numbers)
        guids.push_back(node(n));
    return guids;
}

class DependencyGraphTest : public ::testing::Test {
protected:
    // The handle is fetched before the core starts and used afterwards. That works because it
    // forwards to the dependency manager at each call; a call made before startCore would throw
    // instead.
    void SetUp() override {
        manager = host.core<ITarnDependencyManagerInterface>();
        Testing::startCore(host);
    }

    /// Adds the edges of a line such as "1->2 2->3".
    void build(const std::string& edges) {
        // Words are split at whitespace and added from left to right, so "1->2 2->3" makes two
        // calls. Each word needs an arrow between two decimal numbers, and a node without an edge
        // cannot be stated. An edge the manager refuses leaves through its exception, with the
        // edges before it already in the graph.
        std::istringstream words(edges);
        for (std::string edge; words >> edge;) {
            const auto arrow = edge.find("->");
            manager->addDependencyGUIDs(node(std::stoull(edge.substr(0, arrow))),
                                        node(std::stoull(edge.substr(arrow + 2))), false);
        }
    }

    // With mode 1 the manager accepts an edge that closes a cycle, where a freshly started one
    // refuses it. Call this before build, or the closing edge throws while the graph is being
    // made.
    void setCycleMode(uint32_t mode) {
        DependencyCheckOptions options;
        options.checkCircularDependenciesMode = mode;
        manager->setDependencyCheckOptions(options);
    }

    // Members are destroyed in reverse order, so declaring the host first lets the manager handle
    // go before the host it came from.
    HostOn host{Testing::defaultResourceDirectory()};
    QuorSmartPointer<ITarnDependencyManagerInterface> manager;
};

// The lists are ordered, and the expected text fixes that order. For all nodes upstream of 4, the
// ancestors of 2 come first (1, then 2), then those of 3 not yet listed (5, then 3), giving "1 2 5
// 3". The sort includes its start node, while the upstream and downstream lists leave it out. An
// unknown node gives an empty list, not an error.
TEST_F(DependencyGraphTest, QueriesGiveTheGraphsLists) {
    build("1->2 1->3 2->4 3->4 5->3");
    const struct {
        const char* query;
        std::string nodes;
        const char* expected;
    } cases[] = {
        {"upstream of 4", text(manager->getUpstreamNodes(node(4))), "2 3"},
        {"upstream of 3", text(manager->getUpstreamNodes(node(3))), "1 5"},
        {"downstream of 1", text(manager->getDownstreamNodes(node(1))), "2 3"},
        {"all downstream of 1", text(manager->getAllDownstreamNodes(node(1))), "2 3 4"},
        {"all upstream of 4", text(manager->getAllUpstreamNodes(node(4))), "1 2 5 3"},
        {"sort from 3", text(manager->getTopologicalSort(node(3))), "3 4"},
        {"sort of [0,7]: the whole graph", text(manager->getTopologicalSort({0, 7})), "1 2 5 3 4"},
        {"all nodes", text(manager->getAllNodes()), "1 2 3 4 5"},
        {"unknown node", text(manager->getDownstreamNodes(node(9))), ""},
    };
    for (const auto& row : cases)
        EXPECT_EQ(row.nodes, row.expected) << row.query;
}

// The 9 put in beforehand must survive, which shows that the calls append and do not clear. One
// getSubgraph from node 2 adds "3" to the subgraph and "2 3" to the entries, so the start node
// appears in the entries alone. Asking twice doubles both, with no removal of duplicates.
TEST_F(DependencyGraphTest, SubgraphAndComponentAppendToWhatTheCallerHolds) {
    build("1->2 2->3 4->3 6->7");
    QuorSequence<Guid> subgraph = nodes({9});
    QuorSequence<Guid> entries;
    manager->getSubgraph(node(2), subgraph, entries);
    manager->getSubgraph(node(2), subgraph, entries);
    EXPECT_EQ(text(subgraph), "9 3 3");
    EXPECT_EQ(text(entries), "2 3 2 3");

    QuorSequence<Guid> component = nodes({9});
    EXPECT_TRUE(manager->getComponentNodes(node(6), component).isOK());
    EXPECT_EQ(text(component), "9 6 7");
}

// The message lists the refused edge first and then the path that leads back to its start: 3->1,
// then 1->2 and 2->3. The graph text is taken beforehand so that the whole state can be compared,
// not just the edge.
TEST_F(DependencyGraphTest, AnEdgeThatClosesACycleIsRefusedAndTheGraphStaysAsItWas) {
    build("1->2 2->3");
    const std::string before = manager->getGraphText();
    try {
        manager->addDependencyGUIDs(node(3), node(1), false);
        FAIL() << "the edge 3->1 was accepted";
    } catch (const DependencyManagerException& exception) {
        EXPECT_EQ(exception.getText(),
                  "Error encountered while adding dependency:The dependency would close a "
                  "cycle: <3,3|1,1> <1,1|2,2> <2,2|3,3>");
    }
    EXPECT_EQ(manager->getGraphText(), before);
    EXPECT_EQ(text(manager->getDownstreamNodes(node(3))), "");
}

TEST_F(DependencyGraphTest, QueriesThroughAnAcceptedCycleThrowItNamingTheObjects) {
    setCycleMode(1);
    build("1->2 2->3 3->1 7->8");
    // These nodes have no objects, so each is named "???".
    const std::string unnamedPair = std::string("<???|???") + "> ";
    // One pair is expected for each of the three edges, and the message ends in a space. The
    // pair's text is joined from two literals because a question mark pair followed by ">" in a
    // single literal is a trigraph, which a compiler that honours trigraphs would turn into a
    // brace.
    const std::string message =
        "The graph holds a cycle through these edges: " + unnamedPair + unnamedPair + unnamedPair;
    EXPECT_EQ(userErrorOf([&] { manager->getTopologicalSort(node(1)); }), message);
    EXPECT_EQ(userErrorOf([&] { manager->getTopologicalSort({0, 0}); }), message);
    QuorSequence<Guid> subgraph;
    QuorSequence<Guid> entries;
    EXPECT_EQ(userErrorOf([&] { manager->getSubgraph(node(2), subgraph, entries); }), message);
    // A query that needs no order through the cycle answers.
    EXPECT_EQ(text(manager->getTopologicalSort(node(7))), "7 8");
}

TEST_F(DependencyGraphTest, EndpointsOfZeroAreRefusedBeforeTheGraphChanges) {
    const Guid zero{0, 0};
    const struct {
        const char* what;
        std::string message;
        const char* expected;
    } cases[] = {
        {"add from [0,0]", userErrorOf([&] { manager->addDependencyGUIDs(zero, node(1), false); }),
         "Cannot setup dependencies with an upstream node of [0,0]."},
        {"add to [0,0]", userErrorOf([&] { manager->addDependencyGUIDs(node(1), zero, false); }),
         "Cannot setup dependencies with a downstream node of [0,0]."},
        {"remove from [0,0]",
         userErrorOf([&] { manager->removeDependencyGUIDs(zero, node(1), false, true); }),
         "Cannot remove dependencies with an upstream node of [0,0]."},
        {"remove to [0,0]", userErrorOf([&] { manager->removeDependencyGUIDs(node(1), zero, false, true); }),
         "Cannot remove dependencies with a downstream node of [0,0]."},
    };
    for (const auto& row : cases)
        EXPECT_EQ(row.message, row.expected) << row.what;
    // The refused additions also named node 1, a valid endpoint. An empty node list shows that it
    // was not left behind by a call that failed on its other half.
    EXPECT_EQ(text(manager->getAllNodes()), "");

    // A Guid is refused as an endpoint when both halves are zero; one zero half is accepted, so
    // [0,5] becomes a node.
    manager->addDependencyGUIDs({0, 5}, node(1), false);
    EXPECT_EQ(text(manager->getAllNodes()), "[0,5] 1");
}

TEST_F(DependencyGraphTest, RefusedRemovalsAndReplacementsThrowOnlyWhenAsked) {
    build("1->2");
    // The edge 1->2 exists but 2->1 does not, so direction alone makes this removal fail. The last
    // argument asks for the exception; with false the same failure passes silently.
    const std::string missing =
        userErrorOf([&] { manager->removeDependencyGUIDs(node(2), node(1), false, true); });
    // Searching backwards from position 0 can match only at the start, so this tests the prefix
    // and leaves the rest of the message free to change.
    EXPECT_EQ(missing.rfind("Error encountered while removing dependency: ", 0), 0U) << missing;
    EXPECT_NO_THROW(manager->removeDependencyGUIDs(node(2), node(1), false, false));

    const std::string replaced = userErrorOf([&] { manager->replaceGUIDs(node(8), node(9), true); });
    EXPECT_EQ(replaced.rfind("Error replacing GUIDs in Dependency Manager graph: ", 0), 0U) << replaced;
    EXPECT_NO_THROW(manager->replaceGUIDs(node(8), node(9), false));

    // Replacing a node that is in the graph keeps its edges: 1->2 becomes 7->2.
    manager->replaceGUIDs(node(1), node(7), true);
    EXPECT_EQ(text(manager->getDownstreamNodes(node(7))), "2");
}

TEST_F(DependencyGraphTest, RemovingANodeGivesItsNeighboursInSwappedPlaces) {
    build("1->2 2->3 2->4");
    const auto lists = manager->removeNode(node(2));
    EXPECT_EQ(text(lists.first), "2");
    EXPECT_EQ(text(lists.second), "3 4"); // the graph's downstream list
    EXPECT_EQ(text(lists.third), "1");    // the graph's upstream list
    EXPECT_EQ(text(manager->getAllNodes()), "1 3 4");

    // The first list follows the order of the request, "3 1", not the order in which the graph
    // lists its nodes.
    const auto many = manager->removeNodes(nodes({3, 1}));
    EXPECT_EQ(text(many.first), "3 1");
}

// Two kinds of revision go through the text: the one held for node 2 (41) and the graph's own
// counter, raised to 2. Clearing sets the counter back to 0, so finding 2 after the load proves
// that it came from the text.
TEST_F(DependencyGraphTest, TheGraphTextRestoresTheGraphAndADamagedOneChangesNothing) {
    build("1->2 2->3");
    manager->setRevisionInGraph(node(2), 41);
    EXPECT_EQ(manager->incrementRevision(), 1U);
    EXPECT_EQ(manager->incrementRevision(), 2U);
    manager->prepareGraphForSave();
    const std::string saved = manager->getGraphText();

    manager->clearGraph();
    EXPECT_EQ(text(manager->getAllNodes()), "");
    EXPECT_EQ(manager->getCurrentRevision(), 0U);

    EXPECT_TRUE(manager->loadGraphFromText(saved).isOK());
    EXPECT_EQ(manager->getGraphText(), saved);
    EXPECT_EQ(text(manager->getTopologicalSort({0, 0})), "1 2 3");
    EXPECT_EQ(manager->getRevisionInGraph(node(2)), 41U);
    EXPECT_EQ(manager->getCurrentRevision(), 2U);

    // The three inputs are a text cut in half, one that was never a graph, and one whose last
    // character alone is replaced. A load must fail as a whole: the graph restored above has to
    // remain, since a partial load would change the text compared here.
    for (const std::string& damaged : {saved.substr(0, saved.size() / 2), std::string("not a graph"),
                                       saved.substr(0, saved.size() - 1) + "#"}) {
        EXPECT_FALSE(manager->loadGraphFromText(damaged).isOK()) << damaged;
        EXPECT_EQ(manager->getGraphText(), saved);
    }
}

TEST_F(DependencyGraphTest, RevisionsOfNodesWithoutObjects) {
    build("1->2");
    // A node can be in the graph without an object behind it. Reading its object's revision then
    // gives -1, and setting it does nothing visible. For a null object the reading is the same -1
    // seen as an unsigned 64-bit value, with all bits set.
    EXPECT_EQ(manager->getRevisionByGuid(node(1)), -1);
    EXPECT_NO_THROW(manager->setRevisionByGuid(node(1), 5));
    EXPECT_EQ(manager->getObjectRevision({}), 0xFFFFFFFFFFFFFFFFU);
    EXPECT_NO_THROW(manager->setObjectRevision({}, 5));
    // The graph's unknown-node failure is not thrown: the value stays as the graph left it.
    EXPECT_EQ(manager->getRevisionInGraph(node(9)), 0U);
    EXPECT_EQ(userErrorOf([&] { manager->reserved37(); }), "This method is not implemented");
}

TEST_F(DependencyGraphTest, TheCopyMapRenamesNodesAndGivesTheGraphsResult) {
    build("1->2 2->3");
    // Each pair reads old name, then new name. Node 3 is not in the map and keeps its name, so the
    // sort runs 11, 12, 3.
    QuorSequence<GuidPair> map{{node(1), node(11)}, {node(2), node(12)}};
    EXPECT_TRUE(manager->updateGraphWithICMap(map, node(1)).isOK());
    EXPECT_EQ(text(manager->getTopologicalSort(node(11))), "11 12 3");
    // At level 3 every pair is traced, its halves in hexadecimal.
    manager->setDiagnosticsLevel(3);
    ::testing::internal::CaptureStdout();
    // Node 11 is traced as b and 26 as 1a. The level is raised before the capture starts and the
    // map has one pair, so the output is the heading and a single pair line.
    EXPECT_TRUE(manager->updateGraphWithICMap({{node(11), node(26)}}, node(11)).isOK());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "\nTarn DepMan: Updating graph with IC map. \nTarn DepMan: :<b,b> -> <1a,1a>\n");
    manager->setDiagnosticsLevel(0);
    EXPECT_EQ(text(manager->getTopologicalSort(node(26))), "26 12 3");
    // This failure comes back as a result code and is not thrown, unlike those of the edge calls.
    EXPECT_EQ(manager->updateGraphWithICMap({}, node(1)).getCode(), 2302);
}

// One handle is used through the three phases of the core: before the start, while running, and
// after cleanup. The forwarder names the called method in its error and tells the two phases
// without a manager apart.
TEST(DependencyForwardingTest, WithoutADependencyManagerAForwarderSaysWhy) {
    HostOn host{Testing::defaultResourceDirectory()};
    const auto manager = host.core<ITarnDependencyManagerInterface>();
    EXPECT_EQ(userErrorOf([&] { manager->getAllNodes(); }),
              "ITarnDependencyManagerInterface::getAllNodes was called before the core has started: its "
              "dependency manager does not exist yet.");

    Testing::startCore(host);
    EXPECT_EQ(text(manager->getAllNodes()), "");
    ignoreResult(manager.cast<QuorIObjectCleanupInterface>()->cleanup());
    EXPECT_EQ(
        userErrorOf([&] { manager->clearGraph(); }),
        "ITarnDependencyManagerInterface::clearGraph was called after the core's cleanup, which released "
        "its dependency manager.");
}

/// A created model whose objects are made by the core.
class ObjectGraphTest : public Testing::ModelTest {
protected:
    /// "B C": the names of the objects that the store records as depending on `object`, in its order.
    std::string dependents(const QuorSmartPointer<ITarnObject>& object) {
        // This reads the links kept in the store, not the manager's graph. The tests compare it
        // with downstreamOf, which asks the graph, to see where the two agree and where a call
        // changed just one of them.
        QuorSequence<QuorSmartPointer<IPersistentObject>> linked;
        EXPECT_OK(object->getPersistentObject().cast<Host::IStoredObject>()->getLinks(
            std::string(Host::StoreNames::dependentsLink), linked));
        std::string names;
        for (const auto& each : linked) {
            UnicodeString name;
            EXPECT_OK(each->getName(name));
            names += (names.empty() ? "" : " ") + Testing::text(name);
        }
        return names;
    }
    std::string downstreamOf(const QuorSmartPointer<ITarnObject>& object) {
        return text(manager->getDownstreamNodes(object->getGuid()));
    }
};

TEST_F(ObjectGraphTest, ACycleErrorNamesTheObjectsOfEachPair) {
    // The mode has to be set before the graph is made, because Skin->Spar closes the cycle and
    // would otherwise be refused.
    DependencyCheckOptions options;
    options.checkCircularDependenciesMode = 1;
    manager->setDependencyCheckOptions(options);
    graph("Spar->Rib Rib->Skin Skin->Spar");
    EXPECT_EQ(userErrorOf([&] { manager->getTopologicalSort(node("Spar")->getGuid()); }),
              "The graph holds a cycle through these edges: <Spar|Rib> <Rib|Skin> <Skin|Spar> ");
}

TEST_F(ObjectGraphTest, ALoggedMessageAndTheStopSwitchWriteTheirLinesFromLevelOne) {
    const auto spar = part("Spar");
    const auto log = [&] { manager->logMessage(spar, Testing::u("Checked")); };
    const auto stop = [&] { manager->setStopAtFirstBroken(true); };
    const auto goOn = [&] { manager->setStopAtFirstBroken(false); };
    const std::string logged = "Tarn DepMan: Checked<Spar>\n";
    const std::string stopping =
        "Tarn DepMan: Dependency Manager will now stop the generate() process as soon "
        "as a BROKEN node is encountered.\n";
    // Levels of 1 and above write the lines; 0 and negative levels are silent. The rows run in
    // order on one manager, so "stop at 1" finds the switch already on from "stop at 0" and still
    // writes its line: the message belongs to the call, not to a change of state. Switching off
    // writes nothing.
    const struct {
        const char* what;
        int64_t level;
        std::function<void()> call;
        std::string output;
    } cases[] = {
        {"log at 0", 0, log, ""},   {"log at 1", 1, log, logged},     {"log at 7", 7, log, logged},
        {"stop at 0", 0, stop, ""}, {"stop at 1", 1, stop, stopping}, {"go on at 1", 1, goOn, ""},
        {"log at -1", -1, log, ""},
    };
    for (const auto& row : cases) {
        manager->setDiagnosticsLevel(row.level);
        ::testing::internal::CaptureStdout();
        row.call();
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), row.output) << row.what;
    }
    manager->setDiagnosticsLevel(0);
}

TEST_F(ObjectGraphTest, RemovingDependenciesMarksTheDownstreamObjectsStaleAndWithdrawsTheirRecords) {
    const auto a = part("A"), b = part("B"), c = part("C"), d = part("D");
    manager->addDependencies(a, {b, c, d}, true);
    ASSERT_EQ(dependents(a), "B C D");
    // The objects are set up to date after the edges are added, so a stale state found later can
    // only come from the removals that follow.
    for (const auto& object : {b, c, d})
        object->setState(NodeState::UPTODATE);

    manager->removeDependency(a, b, true);
    EXPECT_EQ(b->getState(), NodeState::STALE);
    EXPECT_EQ(dependents(a), "C D");

    // With false the edge leaves the graph and C becomes stale, but the store keeps its record.
    // From here the graph lists D while the records still say "C D".
    manager->removeDependencies(a, {c}, false);
    EXPECT_EQ(c->getState(), NodeState::STALE);
    EXPECT_EQ(dependents(a), "C D") << "a removal not asked to be recorded changed the records";
    EXPECT_EQ(downstreamOf(a), text(QuorSequence<Guid>{d->getGuid()}));
    EXPECT_EQ(d->getState(), NodeState::UPTODATE);

    // An edge that is not there: the removal fails, as an exception, and marks nothing.
    b->setState(NodeState::UPTODATE);
    // The edge a->b was already removed above. B is set up to date again first, so that a wrongly
    // applied mark would show.
    EXPECT_THROW(manager->removeDependencies(a, {b}, true), DependencyManagerException);
    EXPECT_EQ(b->getState(), NodeState::UPTODATE);
}

TEST_F(ObjectGraphTest, AddingManyKeepsTheEdgesAroundARefusedOneAndRecordsThemInOneCall) {
    // Names without an arrow create objects alone, and C->A is the one edge present at the start.
    graph("A B C D C->A");
    const auto a = node("A"), b = node("B"), c = node("C"), d = node("D");
    // The second edge, a -> c, would close the cycle a -> c -> a.
    try {
        manager->addDependenciesGUIDs(a->getGuid(), {b->getGuid(), c->getGuid(), d->getGuid()}, true);
        FAIL() << "the edge that closes a cycle was accepted";
    } catch (const DependencyManagerException& exception) {
        EXPECT_EQ(exception.getText().rfind("Error encountered while adding dependency:", 0), 0U)
            << exception.getText();
        EXPECT_EQ(exception.errorCode, 2308U);
    }
    // The edge to D comes after the refused one in the request and is still added, so the
    // exception is raised only after the remaining edges have been handled. The store records the
    // same two and not C.
    EXPECT_EQ(downstreamOf(a), text(QuorSequence<Guid>{b->getGuid(), d->getGuid()}));
    EXPECT_EQ(dependents(a), "B D");

    // An edge that exists already is neither added again nor recorded again.
    manager->addDependenciesGUIDs(a->getGuid(), {b->getGuid()}, true);
    EXPECT_EQ(dependents(a), "B D");
}

TEST_F(ObjectGraphTest, RemovingManyByGuidGivesTheFailureAndRemovesTheRest) {
    const auto a = part("A"), b = part("B"), c = part("C"), d = part("D");
    manager->addDependencies(a, {b, d}, true);
    for (const auto& object : {b, c, d})
        object->setState(NodeState::UPTODATE);

    // C is the control: it was never linked to A, so its entry fails with 2303 and its state stays
    // up to date. The entries on either side of it are still removed and marked stale. The failure
    // is returned, not thrown.
    const auto result = manager->removeDependenciesGUIDsWithResult(
        a->getGuid(), {b->getGuid(), c->getGuid(), d->getGuid()}, true);
    EXPECT_EQ(result.getCode(), 2303); // a -> c is no edge
    EXPECT_EQ(downstreamOf(a), "");
    EXPECT_EQ(dependents(a), "");
    EXPECT_EQ(b->getState(), NodeState::STALE);
    EXPECT_EQ(c->getState(), NodeState::UPTODATE);
    EXPECT_EQ(d->getState(), NodeState::STALE);

    // Without the result, a failure is thrown only when asked for.
    EXPECT_NO_THROW(manager->removeDependenciesGUIDs(a->getGuid(), {b->getGuid()}, false, false));
    try {
        // The edge to B went with the removal above, so this call and the one before it fail
        // alike; the last argument alone decides whether the caller sees it. The exception carries
        // the same code, 2303, that the result form returns.
        manager->removeDependenciesGUIDs(a->getGuid(), {b->getGuid()}, false, true);
        FAIL() << "the removal of an edge that is not there was not thrown";
    } catch (const DependencyManagerException& exception) {
        EXPECT_EQ(exception.getText().rfind("Error encountered while removing dependency: ", 0), 0U)
            << exception.getText();
        EXPECT_EQ(exception.errorCode, 2303U);
    }
}

} // namespace
} // namespace Quor::Tarn
