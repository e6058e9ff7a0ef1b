// generate and generateAll through the core, as a client and the objects' own operations meet them: the
// order of the outside nodes and the sub-graph, the parent check, the update protocol of one node with its
// final state, change list and revision, the notifications of nodes that are not updated, the clearing of
// consumed change records, the pause and the refusal of nested calls, and runs that an exception leaves.
// The lines the manager writes are checked where they are what a user reads to follow a run.

#include "support/Lines.h"
#include "support/ModelFixture.h"
#include "support/Thrown.h"

#include <objects/Adapters.h>
#include <objects/EngineeringObject.h>
#include <objects/TypeManager.h>
#include <services/Faults.h>

#include <TarnCore/ITarnDependencyManager.h>
#include <TarnCore/ITarnObject.h>
#include <TarnCore/ITarnObjectFactory.h>
#include <TarnCore/ITarnProject.h>
#include <TarnCore/TarnExceptions.h>

#include <Quor/PersistenceFW/PersistentObject.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <ios>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace Quor::Tarn {
namespace {

using Object = QuorSmartPointer<ITarnObject>;
using Lines = std::vector<std::string>;
using Calls = std::vector<std::string>;
using Testing::linesOf;
using Testing::userErrorOf;

/// What a scripted operation does: give a state, or throw a standard, a framework user or another
/// exception.
struct Act {
    enum Kind { give, throwStandard, throwUser, throwOther } kind = give;
    NodeState state = NodeState::UPTODATE;
};
constexpr Act gives(NodeState state) {
    return {Act::give, state};
}
constexpr Act throwsStandard{Act::throwStandard};
constexpr Act throwsUser{Act::throwUser};
constexpr Act throwsOther{Act::throwOther};

NodeState perform(const Act& act) {
    switch (act.kind) {
    case Act::give:
        break;
    case Act::throwStandard:
        throw std::runtime_error("boom");
    case Act::throwUser: {
        QuorUserException_24 refusal(false);
        refusal.setText("refused");
        throw refusal;
    }
    case Act::throwOther:
        throw 42;
    }
    return act.state;
}

/// What one object does when the manager calls it. `during` runs inside update(), before its act.
struct Script {
    Act preUpdate = gives(NodeState::STALE);
    Act update = gives(NodeState::UPTODATE);
    Act postUpdate = gives(NodeState::UPTODATE);
    /// For upstreamNodeInvalid() and objectSetToDeferred(): a give does nothing.
    Act notification = gives(NodeState::UPTODATE);
    std::function<void()> during;
};

constexpr Act goesOn = gives(NodeState::STALE);
constexpr Act succeeds = gives(NodeState::UPTODATE);

/// preUpdate(), update() and postUpdate() of a script.
Script steps(Act preUpdate = goesOn, Act update = succeeds, Act postUpdate = succeeds) {
    Script script;
    script.preUpdate = preUpdate;
    script.update = update;
    script.postUpdate = postUpdate;
    return script;
}

/// How often `line` is a whole line of `output`.
std::size_t countLine(const std::string& output, const std::string& line) {
    std::size_t found = 0;
    for (const auto& each : linesOf(output))
        found += each == line ? 1 : 0;
    return found;
}

/// Every one of `expected` is a whole line of `output`, in this order (other lines may come between).
::testing::AssertionResult hasLinesInOrder(const std::string& output, const Lines& expected) {
    const Lines lines = linesOf(output);
    auto at = lines.begin();
    for (const auto& line : expected) {
        at = std::find(at, lines.end(), line);
        if (at == lines.end())
            return ::testing::AssertionFailure() << "missing, or out of order: \"" << line << "\" in\n"
                                                 << output;
        ++at;
    }
    return ::testing::AssertionSuccess();
}

std::string hex(uint64_t value) {
    std::ostringstream out;
    out << std::hex << value;
    return out.str();
}

/// Parts whose operations do what the test scripts for each object and note every call in `calls`.
class GenerateTest : public Testing::ModelTest {
protected:
    void SetUp() override {
        Testing::ModelTest::SetUp();
        behave(true);
        manager->setDiagnosticsLevel(0);
        manager->setCallSetupOperations(false);
        manager->setStopAtFirstBroken(false);
    }
    void TearDown() override {
        entries.clear();
        Testing::ModelTest::TearDown();
    }

    /// The parts' behaviour; without `setupAndNotify` they have no preUpdate, postUpdate or notifications.
    void behave(bool setupAndNotify) {
        behaviour = std::make_shared<Host::ObjectBehaviour>();
        behaviour->setupAndNotify = setupAndNotify;
        behaviour->preUpdate = [this](Host::IEngineeringObject& object, uint64_t nodeRevision,
                                      uint64_t currentRevision, const QuorSequence<Guid>& changed) {
            note("preUpdate", object, nodeRevision, currentRevision, changed);
            return perform(entryOf(object).script.preUpdate);
        };
        behaviour->update = [this](Host::IEngineeringObject& object, uint64_t nodeRevision,
                                   uint64_t currentRevision, const QuorSequence<Guid>& changed) {
            note("update", object, nodeRevision, currentRevision, changed);
            const Script& script = entryOf(object).script;
            if (script.during)
                script.during();
            return perform(script.update);
        };
        behaviour->postUpdate = [this](Host::IEngineeringObject& object, UpdateMethodStatus status) {
            calls.push_back("postUpdate " + entryOf(object).name + " " + std::to_string(status));
            return perform(entryOf(object).script.postUpdate);
        };
        behaviour->notice = [this](Host::IEngineeringObject& object, std::string_view operation) {
            if (operation != "upstreamNodeInvalid" && operation != "objectSetToDeferred")
                return;
            calls.push_back(std::string(operation) + " " + entryOf(object).name);
            perform(entryOf(object).script.notification);
        };
        parts->setBehaviour(behaviour);
    }

    /// Each part of the graph starts STALE and IMMEDIATE at revision 0, with the script's defaults.
    void made(const std::string& name, const Object& object) override {
        object->setState(NodeState::STALE);
        object.cast<Host::IEngineeringObject>()->setUpdateMode(UpdateMode::IMMEDIATE);
        object->setRevision(0);
        entries[object.cast<Host::IEngineeringObject>().get()] = {name, {}};
    }
    /// Gives the objects of the names, parted by blanks, the state and the update mode.
    void set(std::string_view names, NodeState state, UpdateMode mode = UpdateMode::IMMEDIATE) {
        std::istringstream words{std::string(names)};
        for (std::string name; words >> name;) {
            node(name)->setState(state);
            node(name).cast<Host::IEngineeringObject>()->setUpdateMode(mode);
        }
    }
    Script& script(const Object& object) { return entryOf(*object.cast<Host::IEngineeringObject>()).script; }
    QuorSequence<uint64_t> changesOf(const Object& object) {
        return object.cast<Host::IEngineeringObject>()->getChanges();
    }
    void record(const Object& object, std::initializer_list<uint64_t> revisions) {
        object->clearChanges(0, UINT64_MAX);
        for (const uint64_t revision : revisions)
            object.cast<Host::IEngineeringObject>()->recordChange(revision);
    }
    /// What standard output received during `call`, made at the diagnostics level `level`; the level is 0
    /// again after it. The output is captured also when the call throws; the exception is passed on.
    std::string outputOf(int64_t level, const std::function<void()>& call) {
        manager->setDiagnosticsLevel(level);
        ::testing::internal::CaptureStdout();
        try {
            call();
        } catch (...) {
            manager->setDiagnosticsLevel(0);
            ::testing::internal::GetCapturedStdout();
            throw;
        }
        manager->setDiagnosticsLevel(0);
        return ::testing::internal::GetCapturedStdout();
    }
    void generate(const Object& object, bool honorUpdateMode = true, bool staleAsUptodate = false) {
        manager->generate(object->getGuid(), honorUpdateMode, staleAsUptodate);
    }

    struct Entry {
        std::string name;
        Script script;
    };
    Entry& entryOf(Host::IEngineeringObject& object) { return entries.at(&object); }
    void note(const char* operation, Host::IEngineeringObject& object, uint64_t nodeRevision,
              uint64_t currentRevision, const QuorSequence<Guid>& changed) {
        calls.push_back(std::string(operation) + " " + entryOf(object).name);
        arguments.push_back({nodeRevision, currentRevision, names(changed)});
    }

    /// What the parts do, as `behave` made it last.
    std::shared_ptr<Host::ObjectBehaviour> behaviour;
    std::map<const Host::IEngineeringObject*, Entry> entries;
    /// The operations called, in order: "update A", "postUpdate A 4", "upstreamNodeInvalid B", ...
    Calls calls;
    /// What each preUpdate() and update() was given, in the order of the calls.
    struct Arguments {
        uint64_t nodeRevision;
        uint64_t currentRevision;
        std::vector<std::string> changed;
    };
    std::vector<Arguments> arguments;
};

TEST_F(GenerateTest, AnObjectWithoutNeighboursIsASubgraphOfOne) {
    const struct {
        const char* call;
        bool honorUpdateMode;
        bool staleAsUptodate;
        Lines startLines;
        std::string subgraphLine;
    } cases[] = {
        {"generate",
         true,
         false,
         {"Tarn DepMan: Start generate(). Called on<A>"},
         "Tarn DepMan: Start processing sub-graph. Update mode is honored. Sub-graph size:1"},
        // The note on STALE objects belongs to generateAsImmediate only.
        {"generate, STALE as UPTODATE",
         true,
         true,
         {"Tarn DepMan: Start generate(). Called on<A>"},
         "Tarn DepMan: Start processing sub-graph. Update mode is honored. Sub-graph size:1"},
        {"generateAsImmediate, STALE as UPTODATE",
         false,
         true,
         {"Tarn DepMan: Start generateAsImmediate(). Called on<A>",
          "Tarn DepMan: Treating all STALE objects as UPTODATE per user's request"},
         "Tarn DepMan: Start processing sub-graph. Update mode treated as IMMEDIATE. Sub-graph size:1"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.call);
        calls.clear();
        forgetNodes();
        // BROKEN is a candidate also when STALE objects count as UPTODATE.
        const auto a = graph("A").at("A");
        a->setState(NodeState::BROKEN);
        const Guid guid = a->getGuid();
        const uint64_t revision = manager->getCurrentRevision() + 1;

        const std::string output =
            outputOf(1, [&] { generate(a, row.honorUpdateMode, row.staleAsUptodate); });

        Lines expected = row.startLines;
        for (const std::string line : {
                 "Tarn DepMan: Start processing nodes outside of sub-graph. Update mode is honored. No. of "
                 "nodes:0",
                 "Tarn DepMan: Finished processing nodes outside of sub-graph.",
             })
            expected.push_back(line);
        for (const std::string& line : Lines{
                 row.subgraphLine,
                 "",
                 "Tarn DepMan: !! Start processing the topological sort. Sort size:1. Start pos: 0",
                 "Tarn DepMan: Current obj name<A> GUID<" + hex(guid.first) + "," + hex(guid.second) +
                     "> State<BROKEN> Update Mode<IMMEDIATE>",
                 "Tarn DepMan:   Updating node:",
                 "Tarn DepMan:   Setting <A> rev no. to:" + std::to_string(revision),
                 "Tarn DepMan: Finished processing the topological sort. Sort size:1",
                 "",
                 "Tarn DepMan: Start Clearing ChangeLists. UptoDate no of nodes:1",
             })
            expected.push_back(line);
        EXPECT_EQ(linesOf(output), expected) << output;
        EXPECT_EQ(calls, (Calls{"update A"}));
        EXPECT_EQ(a->getState(), NodeState::UPTODATE);
        EXPECT_EQ(a->getRevision(), revision);
        EXPECT_EQ(manager->getCurrentRevision(), revision);
        EXPECT_EQ(names(manager->getChangeLists().updated), (std::vector<std::string>{"A"}));
        EXPECT_FALSE(manager->isGenerating());
    }
}

TEST_F(GenerateTest, OutsideNodesRunFirstEachOnceAndNoneFromTheSubgraph) {
    // G's sub-graph is G, C1, C2, C3; its entries G, C2 and C3 have parents outside it. The upstream lists
    // of the entries are [U0 U1], [U0 U1 G P2] and [U0 U1 G C1 P3]: U0 and U1 come once, at their first
    // places, and G and C1 wait for the sub-graph. Q, downstream of U0 only, is no one's upstream node.
    graph("U0->U1 U1->G G->C1 G->C2 C1->C3 P2->C2 U0->P2 P3->C3 U0->Q");
    const auto u0 = node("U0"), g = node("G"), q = node("Q");

    const std::string output = outputOf(1, [&] { generate(g); });

    EXPECT_EQ(calls, (Calls{"update U0", "update U1", "update P2", "update P3", "update G", "update C1",
                            "update C2", "update C3"}));
    EXPECT_TRUE(hasLinesInOrder(
        output,
        {"Tarn DepMan: Start processing nodes outside of sub-graph. Update mode is honored. No. of nodes:4",
         "Tarn DepMan: !! Start processing the topological sort. Sort size:4. Start pos: 0",
         "Tarn DepMan: Start processing sub-graph. Update mode is honored. Sub-graph size:4",
         "Tarn DepMan: !! Start processing the topological sort. Sort size:4. Start pos: 0"}));
    EXPECT_EQ(countLine(output, "Tarn DepMan: Current obj name<U0> GUID<" + hex(u0->getGuid().first) + "," +
                                    hex(u0->getGuid().second) + "> State<STALE> Update Mode<IMMEDIATE>"),
              1u)
        << output;
    EXPECT_EQ(q->getState(), NodeState::STALE);
    EXPECT_EQ(names(manager->getChangeLists().updated),
              (std::vector<std::string>{"U0", "U1", "P2", "P3", "G", "C1", "C2", "C3"}));
}

TEST_F(GenerateTest, ABrokenOutsideNodeStopsGenerateBeforeTheSubgraphWhenAskedTo) {
    for (const bool stop : {true, false}) {
        SCOPED_TRACE(stop ? "stop at the first BROKEN node" : "go on");
        calls.clear();
        manager->clearGraph();
        forgetNodes();
        graph("U->G G->C");
        const auto u = node("U"), g = node("G");
        script(u).update = gives(NodeState::BROKEN);
        manager->setStopAtFirstBroken(stop);

        const std::string output = outputOf(2, [&] { generate(g); });

        const Lines stopped{
            "Tarn DepMan: Object returned BROKEN. Stopping the topological sort precess.",
            "",
            "Tarn DepMan: An update method returned BROKEN. Application has requested to stop at first "
            "BROKEN "
            "node. Stopping generate() call",
            "Tarn DepMan: Start Clearing ChangeLists. UptoDate no of nodes:0",
            "Tarn DepMan: Finished Clearing ChangeLists",
        };
        EXPECT_EQ(calls, (stop ? Calls{"update U"}
                               : Calls{"update U", "upstreamNodeInvalid G", "upstreamNodeInvalid C"}));
        EXPECT_EQ(static_cast<bool>(hasLinesInOrder(output, stopped)), stop) << output;
        EXPECT_EQ(output.find("Start processing sub-graph") == std::string::npos, stop) << output;
        // The loop stops at once: the node that stopped it is not finished.
        EXPECT_EQ(countLine(output, "Tarn DepMan: Finished Processing this node"), stop ? 0u : 3u) << output;
        EXPECT_EQ(g->getState(), stop ? NodeState::STALE : NodeState::BROKEN);
        EXPECT_EQ(names(manager->getChangeLists().broken),
                  (stop ? std::vector<std::string>{"U"} : std::vector<std::string>{"U", "G", "C"}));
        EXPECT_FALSE(manager->isGenerating());
    }
}

TEST_F(GenerateTest, GenerateAllWalksTheWholeGraphOrTheSortFromItsObject) {
    // Whole graph in topological order, ties in the order the nodes came into the graph: A, C, B, D.
    graph("A->B C->D C->B");
    const auto c = node("C");
    const struct {
        const char* from;
        Guid guid;
        std::string startLine;
        Calls calls;
    } cases[] = {
        // No object has the Guid [0,0]: the start line names none.
        {"the whole graph",
         Guid{0, 0},
         "Tarn DepenMan: Start generateAll(). Called on ?",
         {"update A", "update C", "update B", "update D"}},
        // From C: C, B, D; B's other parent A is still STALE.
        {"C",
         c->getGuid(),
         "Tarn DepMan: Start generateAll(). Called on<C>",
         {"update C", "upstreamNodeInvalid B", "update D"}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.from);
        calls.clear();
        for (const auto& object : madeNodes())
            object->setState(NodeState::STALE);

        const std::string output = outputOf(1, [&] { manager->generateAll(row.guid, true); });

        EXPECT_EQ(calls, row.calls);
        ASSERT_FALSE(output.empty());
        EXPECT_EQ(linesOf(output).front(), row.startLine);
        EXPECT_FALSE(manager->isGenerating());
    }
}

TEST_F(GenerateTest, NodesWhoseFirstHalfIsZeroAreSkippedWithoutALine) {
    manager->addDependencyGUIDs(Guid{0, 5}, Guid{0, 6}, false);
    const uint64_t revision = manager->getCurrentRevision() + 1;

    const std::string output = outputOf(3, [&] { manager->generateAll(Guid{0, 0}, true); });

    EXPECT_EQ(linesOf(output),
              (Lines{"Tarn DepenMan: Start generateAll(). Called on ?",
                     "Tarn DepMan: Incremented current revision to:" + std::to_string(revision), "",
                     "Tarn DepMan: !! Start processing the topological sort. Sort size:2. Start pos: 0",
                     "Tarn DepMan: Finished processing the topological sort. Sort size:2", "",
                     "Tarn DepMan: Start Clearing ChangeLists. UptoDate no of nodes:0",
                     "Tarn DepMan: Finished Clearing ChangeLists"}));
    EXPECT_FALSE(manager->isGenerating());
}

TEST_F(GenerateTest, TheLoopStopsAtAnUpdateResultOfBrokenNotAtABrokenPostUpdate) {
    // Order A, C, B, D, as above.
    graph("A->B C->D C->B");
    const auto a = node("A");
    manager->setCallSetupOperations(true);
    manager->setStopAtFirstBroken(true);
    const std::string stopLine =
        "Tarn DepMan: Object returned BROKEN. Stopping the topological sort precess.";
    const struct {
        const char* outcome;
        Script a;
        Calls calls;
        std::vector<std::string> broken;
    } cases[] = {
        {"update BROKEN",
         steps(goesOn, gives(NodeState::BROKEN)),
         {"preUpdate A", "update A", "postUpdate A 2"},
         {"A"}},
        {"preUpdate BROKEN", steps(gives(NodeState::BROKEN)), {"preUpdate A", "postUpdate A 6"}, {"A"}},
        // update() succeeded: the node ends BROKEN, but its result does not stop the loop.
        {"postUpdate BROKEN",
         steps(goesOn, succeeds, gives(NodeState::BROKEN)),
         {"preUpdate A", "update A", "postUpdate A 1", "preUpdate C", "update C", "postUpdate C 1",
          "upstreamNodeInvalid B", "preUpdate D", "update D", "postUpdate D 1"},
         {"A", "B"}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.outcome);
        calls.clear();
        for (const auto& object : madeNodes())
            object->setState(NodeState::STALE);
        script(a) = row.a;

        const std::string output = outputOf(1, [&] { manager->generateAll(Guid{0, 0}, true); });

        EXPECT_EQ(calls, row.calls);
        EXPECT_EQ(a->getState(), NodeState::BROKEN);
        EXPECT_EQ(names(manager->getChangeLists().broken), row.broken);
        EXPECT_EQ(countLine(output, stopLine), row.broken.size() == 1 ? 1u : 0u) << output;
        EXPECT_FALSE(manager->isGenerating());
    }
}

TEST_F(GenerateTest, PausedGeneratesAreSkippedUntilResumed) {
    const auto a = graph("A").at("A");
    manager->pauseGenerates();
    manager->pauseGenerates();
    EXPECT_FALSE(manager->isGenerating());

    EXPECT_EQ(outputOf(1, [&] { generate(a); }),
              "Tarn DepMan: Start generate(). Called on<A>\n"
              "Tarn DepMan: Generates are PAUSED. Skipping generate() call.\n");
    EXPECT_EQ(outputOf(1, [&] { manager->generateAll(a->getGuid(), true); }),
              "Tarn DepMan: Start generateAll(). Called on<A>\n"
              "Tarn DepMan: Generates are PAUSED. Skipping generate() call.\n");
    EXPECT_TRUE(calls.empty());

    // One resume ends the pause, however often it was asked for.
    manager->resumeGenerates();
    generate(a);
    EXPECT_EQ(calls, (Calls{"update A"}));
}

TEST_F(GenerateTest, ARunningGenerateRefusesNestedCallsAndAPauseAndIgnoresAResume) {
    graph("A B");
    const auto a = node("A"), b = node("B");
    b->setRevision(17);
    const std::string refused =
        "Tarn DepMan: Already in a generate() call. This generate() call will be ignored";
    bool generating = false, stillGenerating = false, generatingElsewhere = false;
    std::string pauseText;
    int64_t revisionElsewhere = 0;
    std::string elsewhere;
    script(a).during = [&] {
        generating = manager->isGenerating();
        manager->resumeGenerates();
        try {
            manager->pauseGenerates();
        } catch (const QuorUserException_24& refusal) {
            pauseText = refusal.getText();
        }
        generate(b);
        manager->generateAll(b->getGuid(), false);
        stillGenerating = manager->isGenerating();
        // Another thread meets the same run: refused as well, and its queries see the objects as they are.
        std::thread other([&] {
            generatingElsewhere = manager->isGenerating();
            generate(b, false, true);
            revisionElsewhere = manager->getRevisionByGuid(b->getGuid());
        });
        other.join();
    };

    const std::string output = outputOf(1, [&] { generate(a); });

    EXPECT_TRUE(generating);
    EXPECT_TRUE(stillGenerating);
    EXPECT_TRUE(generatingElsewhere);
    EXPECT_EQ(pauseText, "Cannot pause generates. Currently processing a generate() call.");
    EXPECT_EQ(revisionElsewhere, 17);
    EXPECT_TRUE(hasLinesInOrder(
        output, {"Tarn DepMan: Start generate(). Called on<A>", "Tarn DepMan: Start generate(). Called on<B>",
                 refused, "Tarn DepMan: Start generateAll(). Called on<B>", refused,
                 "Tarn DepMan: Start generateAsImmediate(). Called on<B>",
                 "Tarn DepMan: Treating all STALE objects as UPTODATE per user's request", refused,
                 "Tarn DepMan: Start Clearing ChangeLists. UptoDate no of nodes:1"}));
    EXPECT_EQ(calls, (Calls{"update A"}));
    EXPECT_EQ(names(manager->getChangeLists().updated), (std::vector<std::string>{"A"}));
    EXPECT_FALSE(manager->isGenerating());

    // The run is over and nothing of the refused calls is left: B runs now.
    script(a).during = {};
    generate(b);
    EXPECT_EQ(calls, (Calls{"update A", "update B"}));
}

TEST_F(GenerateTest, WithTheUpdateCheckOnAnUpdateEditsOnlyOutsideItsNodesComponentOrIntoItsNode) {
    const std::string addRefused =
        "A request to add a dependency in the component has originated from an update() method. Only "
        "immediate upstream nodes or other components of the graph can be changed. This change involved "
        "other nodes in the the component.";
    const std::string removeRefused =
        "A request to remove a dependency in the component has originated from an update() method. Only "
        "immediate upstream nodes or other components of the graph can be changed. This change involved "
        "other nodes in the the component.";
    const std::string checkLine =
        "Tarn DepMan: removeDownstream() called from update(). Checking if nodes are "
        "in a different component.";
    const std::string accepted = "no exception";
    using Names = std::vector<std::string>;
    const struct {
        bool check;
        // F->C, A->B, B->H, D->B, remove A->H, remove A->C, each made from C's update().
        std::vector<std::string> refusals;
        Names downstreamOfA, downstreamOfB, downstreamOfD;
        std::size_t checkLines;
    } cases[] = {
        {true,
         {accepted, addRefused, addRefused, accepted, removeRefused, accepted},
         {"H"},
         {},
         {"E", "B"},
         1},
        {false, {accepted, accepted, accepted, accepted, accepted, accepted}, {"B"}, {"H"}, {"E", "B"}, 0},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.check);
        DependencyCheckOptions options;
        options.checkUpdateMethodDependencies = row.check;
        manager->setDependencyCheckOptions(options);
        // C is updated; A->C A->H make its component, D->E is another one; B and F are in no edge yet.
        forgetNodes();
        graph("C A H D E B F A->C A->H D->E");
        set("A H D E B F", NodeState::UPTODATE);
        const auto c = node("C"), a = node("A"), h = node("H"), d = node("D"), b = node("B"), f = node("F");
        const auto link = [&](const Object& upstream, const Object& downstream) {
            manager->addDependency(upstream, downstream, false);
        };
        std::vector<std::string> refusals;
        script(c).during = [&] {
            refusals = {
                userErrorOf([&] { link(f, c); }),
                userErrorOf([&] { link(a, b); }),
                userErrorOf([&] { link(b, h); }),
                userErrorOf([&] { link(d, b); }),
                userErrorOf([&] { manager->removeDependency(a, h, false); }),
                userErrorOf([&] { manager->removeDependency(a, c, false); }),
            };
        };

        const std::string output = outputOf(2, [&] { generate(c); });

        EXPECT_EQ(refusals, row.refusals);
        EXPECT_EQ(countLine(output, checkLine), row.checkLines) << output;
        EXPECT_EQ(names(manager->getDownstreamNodes(a->getGuid())), row.downstreamOfA);
        EXPECT_EQ(names(manager->getDownstreamNodes(b->getGuid())), row.downstreamOfB);
        EXPECT_EQ(names(manager->getDownstreamNodes(d->getGuid())), row.downstreamOfD);
        EXPECT_EQ(names(manager->getUpstreamNodes(c->getGuid())), (Names{"F"}));
        // The check belongs to a running update: the same edit between runs is made.
        EXPECT_NO_THROW(link(a, b));
    }
}

TEST_F(GenerateTest, TheFirstStaleOrBrokenParentDecidesAndWaitingParentsOnlyHoldBack) {
    // The parents are DEFERRED, so the outside phase leaves their states as they are.
    const struct {
        const char* parents;
        NodeState first, second, before, after;
        const char* list; // the change list C is added to, or none
        Lines lines;
        const char* notLine;
    } cases[] = {
        {"STALE then BROKEN",
         NodeState::STALE,
         NodeState::BROKEN,
         NodeState::STALE,
         NodeState::STALE,
         "stale",
         {"Tarn DepMan:   A parent:<P1> is STALE",
          "Tarn DepMan:   update() method not called due to STALE parent. Setting state to STALE"},
         "A parent:<P2>"},
        {"BROKEN then STALE",
         NodeState::BROKEN,
         NodeState::STALE,
         NodeState::UPTODATE,
         NodeState::BROKEN,
         "broken",
         {"Tarn DepMan:   A parent:<P1> is BROKEN",
          "Tarn DepMan:   update() method not called due to BROKEN parent. Setting state to BROKEN"},
         "A parent:<P2>"},
        // A waiting parent does not end the check.
        {"WAITING then BROKEN",
         NodeState::WAITING,
         NodeState::BROKEN,
         NodeState::BROKEN,
         NodeState::BROKEN,
         "broken",
         {"Tarn DepMan:   A parent:<P1> is QUEUED/WAITING.", "Tarn DepMan:   A parent:<P2> is BROKEN",
          "Tarn DepMan:   update() method not called due to BROKEN parent. Setting state to BROKEN"},
         "QUEUED/WAITING parent"},
        {"QUEUED then UPTODATE",
         NodeState::QUEUED,
         NodeState::UPTODATE,
         NodeState::STALE,
         NodeState::WAITING,
         nullptr,
         {"Tarn DepMan:   A parent:<P1> is QUEUED/WAITING.",
          "Tarn DepMan:   update() method not called due to QUEUED/WAITING parent.",
          "Tarn DepMan:     State is set to WAITING. Once the QUEUED/WAITING parent is executed, this node "
          "will "
          "be executed."},
         "State is already set WAITING."},
        {"UPTODATE then WAITING, C waiting already",
         NodeState::UPTODATE,
         NodeState::WAITING,
         NodeState::WAITING,
         NodeState::WAITING,
         nullptr,
         {"Tarn DepMan:   A parent:<P2> is QUEUED/WAITING.",
          "Tarn DepMan:   update() method not called due to QUEUED/WAITING parent.",
          "Tarn DepMan:     State is already set WAITING."},
         "State is set to WAITING."},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.parents);
        calls.clear();
        manager->clearGraph();
        forgetNodes();
        graph("P1->C P2->C");
        const auto p1 = node("P1"), p2 = node("P2"), c = node("C");
        set("P1", row.first, UpdateMode::DEFERRED);
        set("P2", row.second, UpdateMode::DEFERRED);
        c->setState(row.before);

        const std::string output = outputOf(3, [&] { generate(c); });

        EXPECT_EQ(c->getState(), row.after);
        EXPECT_EQ(p1->getState(), row.first);
        EXPECT_EQ(p2->getState(), row.second);
        const ChangeLists lists = manager->getChangeLists();
        const std::vector<std::string> listed{"C"}, none;
        const std::string_view list = row.list ? row.list : "";
        EXPECT_EQ(names(lists.stale), list == "stale" ? listed : none);
        EXPECT_EQ(names(lists.broken), list == "broken" ? listed : none);
        EXPECT_TRUE(names(lists.updated).empty());
        EXPECT_TRUE(hasLinesInOrder(output, row.lines));
        EXPECT_EQ(output.find(row.notLine), std::string::npos) << output;
        // C is never updated; it is told of an invalid parent only when one is STALE or BROKEN.
        const bool told = std::find(calls.begin(), calls.end(), "upstreamNodeInvalid C") != calls.end();
        EXPECT_EQ(told, row.list != nullptr);
        EXPECT_EQ(std::find(calls.begin(), calls.end(), "update C"), calls.end());
    }
}

TEST_F(GenerateTest, AParentInAStateOutsideTheTableHoldsNothingBack) {
    // postUpdate may give any value, and the value becomes the parent's state; only QUEUED and WAITING wait.
    manager->setCallSetupOperations(true);
    graph("P->C");
    const auto p = node("P"), c = node("C");
    const auto outside = static_cast<NodeState>(7);
    script(p) = steps(goesOn, succeeds, gives(outside));

    const std::string output = outputOf(3, [&] { generate(c); });

    EXPECT_EQ(p->getState(), outside);
    EXPECT_EQ(c->getState(), NodeState::UPTODATE);
    EXPECT_NE(std::find(calls.begin(), calls.end(), "update C"), calls.end());
    EXPECT_EQ(names(manager->getChangeLists().updated), std::vector<std::string>{"C"});
    EXPECT_EQ(output.find("A parent:<P>"), std::string::npos) << output;
    EXPECT_TRUE(hasLinesInOrder(output, {"Tarn DepMan:   All parents valid."}));
}

TEST_F(GenerateTest, ANodesLinesAfterItsUpdateAreWrittenByTheLevelAsItStandsThen) {
    // The update changes the level; what the node writes after it follows the new level.
    const Lines afterUpdate = {
        "Tarn DepMan:   update() method returned UPTODATE.",
        "Tarn DepMan:   postUpdate() method returned UPTODATE.",
        "Tarn DepMan: Finished Processing this node",
    };
    const struct {
        int64_t before;
        int64_t during;
    } rows[] = {{1, 2}, {2, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.before) + " then " + std::to_string(row.during));
        manager->setCallSetupOperations(true);
        const auto a = graph("A" + std::to_string(row.before)).at("A" + std::to_string(row.before));
        const std::string name = "<A" + std::to_string(row.before) + ">";
        script(a).during = [&] { manager->setDiagnosticsLevel(row.during); };

        const std::string output = outputOf(row.before, [&] { generate(a); });

        script(a).during = {};
        EXPECT_EQ(a->getState(), NodeState::UPTODATE);
        for (const auto& line : afterUpdate)
            EXPECT_EQ(countLine(output, line), row.during >= 2 ? 1u : 0u) << line << "\n" << output;
        // Before the update, the level it started with holds.
        EXPECT_EQ(countLine(output, "Tarn DepMan:    Calling preUpdate() on object" + name),
                  row.before >= 2 ? 1u : 0u)
            << output;
    }
}

TEST_F(GenerateTest, StaleAsUptodateSkipsStaleNodesAndLetsStaleParentsPass) {
    const struct {
        const char* call;
        std::function<void(ITarnDependencyManagerInterface&, const Guid&)> run;
        Calls calls;
        bool note;
    } cases[] = {
        {"generate", [](auto& m, const Guid& g) { m.generate(g, true, true); }, {"update C"}, false},
        {"generateAsImmediate",
         [](auto& m, const Guid& g) { m.generate(g, false, true); },
         {"update C"},
         true},
        {"generate, STALE as STALE",
         [](auto& m, const Guid& g) { m.generate(g, true, false); },
         {"update P", "update C", "update D"},
         false},
        // generateAll never counts STALE as UPTODATE, whatever the call before asked.
        {"generateAll",
         [](auto& m, const Guid& g) { m.generateAll(g, true); },
         {"update P", "update C", "update D"},
         false},
    };
    graph("P->C C->D");
    const auto p = node("P"), c = node("C"), d = node("D");
    for (const auto& row : cases) {
        SCOPED_TRACE(row.call);
        calls.clear();
        p->setState(NodeState::STALE);
        c->setState(NodeState::BROKEN);
        d->setState(NodeState::STALE);

        const std::string output = outputOf(3, [&] { row.run(*manager, p->getGuid()); });

        EXPECT_EQ(calls, row.calls);
        const std::string skipped =
            "Tarn DepMan:   current node is UPTODATE or STALE. Moving on to next item.";
        const std::string passed = "Tarn DepMan:   A parent:<P> is STALE but the user requested STALE to be "
                                   "treated as UPTODATE.";
        const bool staleAsUptodate = row.calls.size() == 1;
        EXPECT_EQ(countLine(output, skipped), staleAsUptodate ? 2u : 0u) << output; // P and D
        EXPECT_EQ(countLine(output, passed), staleAsUptodate ? 1u : 0u) << output;
        EXPECT_EQ(countLine(output, "Tarn DepMan: Treating all STALE objects as UPTODATE per user's request"),
                  row.note ? 1u : 0u);
        EXPECT_EQ(d->getState(), staleAsUptodate ? NodeState::STALE : NodeState::UPTODATE);
    }
}

TEST_F(GenerateTest, DeferredNodesWaitWhileTheirModeIsHonoredAndTheOutsideNodesAlwaysHonorIt) {
    // G and D are DEFERRED and BROKEN; E, downstream of both, comes after G in G's sub-graph and D is its
    // outside node.
    graph("G D E G->E D->E");
    set("G D", NodeState::BROKEN, UpdateMode::DEFERRED);
    const auto g = node("G"), d = node("D"), e = node("E");
    const struct {
        const char* call;
        std::function<void()> run;
        Calls calls;
    } cases[] = {
        {"generate",
         [&] { generate(g, true); },
         {"objectSetToDeferred D", "objectSetToDeferred G", "upstreamNodeInvalid E"}},
        {"generateAsImmediate",
         [&] { generate(g, false); },
         {"objectSetToDeferred D", "update G", "upstreamNodeInvalid E"}},
        {"generateAll",
         [&] { manager->generateAll(g->getGuid(), true); },
         {"objectSetToDeferred G", "upstreamNodeInvalid E"}},
        {"generateAll, mode not honored",
         [&] { manager->generateAll(g->getGuid(), false); },
         {"update G", "upstreamNodeInvalid E"}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.call);
        calls.clear();
        g->setState(NodeState::BROKEN);
        d->setState(NodeState::BROKEN);
        e->setState(NodeState::STALE);

        const std::string output = outputOf(2, row.run);

        EXPECT_EQ(calls, row.calls);
        const auto deferred = static_cast<std::size_t>(
            std::count_if(row.calls.begin(), row.calls.end(),
                          [](const std::string& call) { return call.starts_with("objectSetToDeferred"); }));
        EXPECT_EQ(countLine(output,
                            "Tarn DepMan:   update() method not called. Current node is DEFERRED. Try "
                            "calling objectSetToDeferred()"),
                  deferred)
            << output;
        EXPECT_EQ(countLine(output, "Tarn DepMan:   Calling objectSetToDeferred():"), deferred);
        // Being told leaves the state and the change lists alone.
        EXPECT_EQ(d->getState(), NodeState::BROKEN);
        EXPECT_EQ(names(manager->getChangeLists().broken), (std::vector<std::string>{"E"}));
    }
}

TEST_F(GenerateTest, PreUpdateUpdateAndPostUpdateDecideTheStateTheListAndTheRevision) {
    using namespace UpdateStatus;
    const struct {
        const char* outcome;
        bool setup;
        NodeState before;
        Script script;
        Calls calls;
        NodeState after;
        const char* list; // "updated", "stale", "broken" or none
        bool stamped;
        Lines lines;
        const char* notText;
    } cases[] = {
        {"preUpdate UPTODATE",
         true,
         NodeState::STALE,
         steps(gives(NodeState::UPTODATE)),
         {"preUpdate A", "postUpdate A 4"},
         NodeState::UPTODATE,
         "updated",
         true,
         {"Tarn DepMan:    Calling preUpdate() on object<A>",
          "Tarn DepMan:      preUpdate() returned: UPTODATE",
          "Tarn DepMan:   preUpdate() returned UPTODATE. Skipping update() method.",
          "Tarn DepMan:    calling postUpdate() on object:",
          "Tarn DepMan:      postUpdate() returned: UPTODATE",
          "Tarn DepMan:   postUpdate() method returned UPTODATE."},
         "update() method returned"},
        {"preUpdate UPTODATE, postUpdate BROKEN",
         true,
         NodeState::STALE,
         steps(gives(NodeState::UPTODATE), succeeds, gives(NodeState::BROKEN)),
         {"preUpdate A", "postUpdate A 4"},
         NodeState::BROKEN,
         "broken",
         false,
         {"Tarn DepMan:      postUpdate() returned: BROKEN",
          "Tarn DepMan:   postUpdate() method returned BROKEN."},
         "rev no. to:"},
        // From here on postUpdate() gives UPTODATE unless the row says otherwise: only a successful or
        // skipped update lets it decide.
        {"preUpdate BROKEN",
         true,
         NodeState::STALE,
         steps(gives(NodeState::BROKEN)),
         {"preUpdate A", "postUpdate A 6"},
         NodeState::BROKEN,
         "broken",
         false,
         {"Tarn DepMan:   preUpdate() returned BROKEN. Skipping update() method."},
         "rev no. to:"},
        {"preUpdate throws a standard exception",
         true,
         NodeState::STALE,
         steps(throwsStandard),
         {"preUpdate A", "postUpdate A 7"},
         NodeState::BROKEN,
         "broken",
         false,
         {"Tarn DepMan:   Error! preUpdate() method threw an exception:boom. Setting object to BROKEN."},
         "rev no. to:"},
        {"preUpdate throws a framework exception",
         true,
         NodeState::STALE,
         steps(throwsUser),
         {"preUpdate A", "postUpdate A 7"},
         NodeState::BROKEN,
         "broken",
         false,
         {"Tarn DepMan:   Error! preUpdate() method threw an unknown exception. Setting object to BROKEN."},
         "rev no. to:"},
        {"update UPTODATE",
         true,
         NodeState::BROKEN,
         steps(),
         {"preUpdate A", "update A", "postUpdate A 1"},
         NodeState::UPTODATE,
         "updated",
         true,
         {"Tarn DepMan:      preUpdate() returned: STALE",
          "Tarn DepMan:   preUpdate() returned STALE. Calling update() method.",
          "Tarn DepMan:   update() method returned UPTODATE.",
          "Tarn DepMan:   postUpdate() method returned UPTODATE."},
         "Skipping"},
        {"update UPTODATE, postUpdate BROKEN",
         true,
         NodeState::STALE,
         steps(goesOn, succeeds, gives(NodeState::BROKEN)),
         {"preUpdate A", "update A", "postUpdate A 1"},
         NodeState::BROKEN,
         "broken",
         false,
         {"Tarn DepMan:   update() method returned UPTODATE.",
          "Tarn DepMan:   postUpdate() method returned BROKEN."},
         "rev no. to:"},
        {"update STALE",
         true,
         NodeState::BROKEN,
         steps(goesOn, gives(NodeState::STALE)),
         {"preUpdate A", "update A", "postUpdate A 3"},
         NodeState::STALE,
         "stale",
         false,
         {"Tarn DepMan:   update() method returned STALE."},
         "rev no. to:"},
        // A node that was STALE or BROKEN before is not listed again.
        {"update STALE, STALE before",
         true,
         NodeState::STALE,
         steps(goesOn, gives(NodeState::STALE)),
         {"preUpdate A", "update A", "postUpdate A 3"},
         NodeState::STALE,
         nullptr,
         false,
         {"Tarn DepMan:   update() method returned STALE."},
         "rev no. to:"},
        {"update BROKEN, BROKEN before",
         true,
         NodeState::BROKEN,
         steps(goesOn, gives(NodeState::BROKEN)),
         {"preUpdate A", "update A", "postUpdate A 2"},
         NodeState::BROKEN,
         nullptr,
         false,
         {"Tarn DepMan:   update() method returned BROKEN."},
         "rev no. to:"},
        // Any other value: no line, no status, and postUpdate() decides; the revision stays.
        {"update WAITING",
         true,
         NodeState::STALE,
         steps(goesOn, gives(NodeState::WAITING)),
         {"preUpdate A", "update A", "postUpdate A 0"},
         NodeState::UPTODATE,
         "updated",
         false,
         {"Tarn DepMan:   postUpdate() method returned UPTODATE."},
         "update() method returned"},
        {"update throws a framework user exception",
         true,
         NodeState::STALE,
         steps(goesOn, throwsUser),
         {"preUpdate A", "update A", "postUpdate A 5"},
         NodeState::BROKEN,
         "broken",
         false,
         {"Tarn DepMan:   Error! update() method threw a QuorUserException:refused"},
         "rev no. to:"},
        {"update throws a standard exception",
         true,
         NodeState::STALE,
         steps(goesOn, throwsStandard),
         {"preUpdate A", "update A", "postUpdate A 5"},
         NodeState::BROKEN,
         "broken",
         false,
         {"Tarn DepMan:   Error! update() method threw a C++ exception:boom"},
         "rev no. to:"},
        {"update throws something else",
         true,
         NodeState::STALE,
         steps(goesOn, throwsOther),
         {"preUpdate A", "update A", "postUpdate A 5"},
         NodeState::BROKEN,
         "broken",
         false,
         {"Tarn DepMan:   Error! update() method threw an unknown exception."},
         "rev no. to:"},
        {"postUpdate STALE",
         true,
         NodeState::STALE,
         steps(goesOn, succeeds, gives(NodeState::STALE)),
         {"preUpdate A", "update A", "postUpdate A 1"},
         NodeState::STALE,
         nullptr,
         false,
         {"Tarn DepMan:      postUpdate() returned: STALE",
          "Tarn DepMan:   ERROR! postUpdate() method returned STALE. postUpdate() must ONLY return UPTODATE "
          "or "
          "BROKEN."},
         "rev no. to:"},
        {"setup operations off",
         false,
         NodeState::STALE,
         steps(gives(NodeState::BROKEN), succeeds, gives(NodeState::BROKEN)),
         {"update A"},
         NodeState::UPTODATE,
         "updated",
         true,
         // Without a preUpdate() call the node goes on as if it had returned STALE.
         {"Tarn DepMan:   preUpdate() returned STALE. Calling update() method.",
          "Tarn DepMan:   update() method returned UPTODATE.",
          "Tarn DepMan:   postUpdate() method returned UPTODATE."},
         "postUpdate() returned: "},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.outcome);
        calls.clear();
        manager->clearGraph();
        forgetNodes();
        const auto a = graph("A").at("A");
        a->setState(row.before);
        script(a) = row.script;
        manager->setCallSetupOperations(row.setup);

        const std::string output = outputOf(2, [&] { generate(a); });

        const uint64_t revision = manager->getCurrentRevision();
        EXPECT_EQ(calls, row.calls);
        EXPECT_EQ(a->getState(), row.after);
        EXPECT_EQ(a->getRevision(), row.stamped ? revision : 0u);
        const ChangeLists lists = manager->getChangeLists();
        const std::vector<std::string> listed{"A"}, none;
        const std::string_view list = row.list ? row.list : "";
        EXPECT_EQ(names(lists.updated), list == "updated" ? listed : none);
        EXPECT_EQ(names(lists.stale), list == "stale" ? listed : none);
        EXPECT_EQ(names(lists.broken), list == "broken" ? listed : none);
        EXPECT_TRUE(hasLinesInOrder(output, row.lines));
        EXPECT_EQ(output.find(row.notText), std::string::npos) << output;
        EXPECT_FALSE(manager->isGenerating());
    }
}

TEST_F(GenerateTest, UpdatesAreGivenTheRevisionsAndTheUpstreamNodesChangedSinceAsUnsigned) {
    // P's revision is above 2^63: as a signed number it would be older than A's.
    graph("P Q R A P->A Q->A R->A");
    set("P Q R", NodeState::UPTODATE);
    const auto p = node("P"), q = node("Q"), r = node("R"), a = node("A");
    p->setRevision((uint64_t{1} << 63) + 5);
    q->setRevision(2);
    r->setRevision(3);
    a->setRevision(3);
    manager->setCallSetupOperations(true);

    generate(a);

    const uint64_t revision = manager->getCurrentRevision();
    EXPECT_EQ(calls, (Calls{"preUpdate A", "update A", "postUpdate A 1"}));
    ASSERT_EQ(arguments.size(), 2u);
    for (const auto& given : arguments) {
        EXPECT_EQ(given.nodeRevision, 3u);
        EXPECT_EQ(given.currentRevision, revision);
        EXPECT_EQ(given.changed, (std::vector<std::string>{"P"}));
    }
}

TEST_F(GenerateTest, AnUpdatedNodeMakesItsUptodateChildrenStaleWhateverItsOwnResult) {
    for (const NodeState outcome : {NodeState::BROKEN, NodeState::UPTODATE}) {
        SCOPED_TRACE(outcome == NodeState::BROKEN ? "update BROKEN" : "update UPTODATE");
        calls.clear();
        manager->clearGraph();
        forgetNodes();
        // U is G's outside node; its children Q and R are outside everything the call walks.
        graph("U->G U->Q U->R");
        set("Q", NodeState::UPTODATE);
        set("R", NodeState::BROKEN);
        const auto u = node("U"), g = node("G"), q = node("Q"), r = node("R");
        script(u).update = gives(outcome);

        const std::string output = outputOf(3, [&] { generate(g); });

        EXPECT_EQ(u->getState(), outcome);
        EXPECT_EQ(q->getState(), NodeState::STALE);
        EXPECT_EQ(r->getState(), NodeState::BROKEN);
        EXPECT_TRUE(hasLinesInOrder(
            output, {"Tarn DepMan:   Marking UPTODATE children as STALE:", "Tarn DepMan:     <Q>"}));
        EXPECT_EQ(countLine(output, "Tarn DepMan:     <R>"), 0u) << output;
        // The marking touches no change list.
        const ChangeLists lists = manager->getChangeLists();
        EXPECT_TRUE(lists.stale.empty());
        const auto listed = names(outcome == NodeState::BROKEN ? lists.broken : lists.updated);
        EXPECT_EQ(std::find(listed.begin(), listed.end(), "Q"), listed.end());
    }
}

// An update that removes its own node is finished on the object the run had, which the run lets go of
// before it goes on to the next node, though nothing else holds it any more.
TEST_F(GenerateTest, AnUpdateThatRemovesItsOwnNodeIsFinishedAndItsObjectLetGoOf) {
    manager->setCallSetupOperations(true);
    graph("A->B B->C");
    const Object a = node("A"), c = node("C");
    Object b = node("B");
    const Guid removed = b->getGuid();
    forgetNodes();
    script(b).during = [&] {
        static_cast<void>(manager->removeNode(removed));
        b = {};
    };
    behaviour->destroyed = [this](const Guid& guid) {
        calls.push_back("destroyed " + names({guid}).front());
    };

    manager->generateAll({0, 0}, true);
    behaviour->destroyed = nullptr;

    const auto at = [&](const std::string& call) { return std::find(calls.begin(), calls.end(), call); };
    ASSERT_NE(at("update C"), calls.end());
    EXPECT_LT(at("postUpdate B 1"), at("destroyed B"));
    EXPECT_LT(at("destroyed B"), at("update C"));
    EXPECT_EQ(factory->getObject(removed)->getState(), NodeState::UPTODATE);
    EXPECT_EQ(c->getState(), NodeState::UPTODATE);
    EXPECT_EQ(names(manager->getChangeLists().updated), (std::vector<std::string>{"A", "B", "C"}));
}

TEST_F(GenerateTest, ChangeRecordsAreClearedUpToTheOldestDownstreamUser) {
    // N's sub-graph is N, A, A2; P and P0 are its outside nodes, UPTODATE. B, a user of P's changes since
    // revision 3, is not in the run; P's node X has no object.
    graph("N A A2 B P P0 N->A N->A2 P->A P->A2 P->B");
    set("B P P0", NodeState::UPTODATE);
    const auto n = node("N"), a = node("A"), a2 = node("A2"), b = node("B"), p = node("P"), p0 = node("P0");
    manager->addDependencyGUIDs(p->getGuid(), Guid{99, 99}, false);
    graph("P0->A2");
    p->setRevision(7);
    b->setRevision(3);
    // The run's revision is above every other one.
    for (int i = 0; i < 10; ++i)
        manager->incrementRevision();
    const uint64_t run = manager->getCurrentRevision() + 1;
    record(p, {1, 2, 3, 5, 8});
    record(p0, {0, 1});
    record(b, {1, 2});
    record(n, {run - 1, run});
    record(a, {run, run + 1});
    record(a2, {run});

    const std::string output = outputOf(2, [&] { generate(n); });

    ASSERT_EQ(manager->getCurrentRevision(), run);
    EXPECT_EQ(calls, (Calls{"update N", "update A", "update A2"}));
    const Lines lines = linesOf(output);
    const auto start = std::find(lines.begin(), lines.end(),
                                 "Tarn DepMan: Start Clearing ChangeLists. UptoDate no of nodes:3");
    ASSERT_NE(start, lines.end()) << output;
    // A Guid without an object has no revision; the smallest one is taken unsigned, so it lowers nothing.
    EXPECT_EQ(Lines(start + 1, lines.end()),
              (Lines{"Tarn DepMan:   Calling clearChanges() for <N> with [0," + std::to_string(run - 1) + "]",
                     "Tarn DepMan: Cannot get Revision number. Invalid GUID passed to method.",
                     "Tarn DepMan:   Calling clearChanges() for <P> with [0,2]",
                     "Tarn DepMan: Finished Clearing ChangeLists"}));
    EXPECT_EQ(changesOf(n).values(), (std::vector<uint64_t>{run}));
    EXPECT_EQ(changesOf(p).values(), (std::vector<uint64_t>{3, 5, 8}));
    // P0's oldest revision is 0: nothing is cleared.
    EXPECT_EQ(changesOf(p0).values(), (std::vector<uint64_t>{0, 1}));
    EXPECT_EQ(changesOf(b).values(), (std::vector<uint64_t>{1, 2}));
    // Updated nodes without downstream users drop their records up to their own revision.
    EXPECT_EQ(changesOf(a).values(), (std::vector<uint64_t>{run + 1}));
    EXPECT_TRUE(changesOf(a2).empty());

    // Nothing comes up to date: the start and end lines alone.
    const std::string again = outputOf(2, [&] { generate(n); });
    const Lines ending{"Tarn DepMan: Start Clearing ChangeLists. UptoDate no of nodes:0",
                       "Tarn DepMan: Finished Clearing ChangeLists"};
    const Lines againLines = linesOf(again);
    ASSERT_GE(againLines.size(), 2u) << again;
    EXPECT_EQ(Lines(againLines.end() - 2, againLines.end()), ending) << again;
    EXPECT_EQ(countLine(again, "Tarn DepMan: Start Clearing ChangeLists. UptoDate no of nodes:0"), 1u);
}

// A parent that an update takes out of the graph and puts back is found afresh by the clearing of the change
// lists, as by every step after the update: the object the run held for it before is let go of, and the
// parent's records are still cleared.
TEST_F(GenerateTest, AParentTakenOutAndPutBackDuringTheRunHasItsChangeRecordsCleared) {
    graph("P->C");
    const auto p = node("P"), c = node("C");
    const Guid parent = p->getGuid(), child = c->getGuid();
    script(c).during = [&] {
        static_cast<void>(manager->removeNode(parent));
        manager->addDependencyGUIDs(parent, child, false);
    };
    const uint64_t run = manager->getCurrentRevision() + 1;
    record(p, {run - 1, run});

    manager->generateAll({0, 0}, true);

    EXPECT_EQ(calls, (Calls{"update P", "update C"}));
    EXPECT_EQ(names(manager->getChangeLists().updated), (std::vector<std::string>{"P", "C"}));
    // Both carry the run's revision: what P recorded before it is cleared.
    EXPECT_EQ(changesOf(p).values(), (std::vector<uint64_t>{run}));
}

TEST_F(GenerateTest, NotificationsAreCalledAndTheirExceptionsOnlyLogged) {
    const struct {
        const char* outcome;
        bool notify;
        Act act;
        std::string deferredLine, invalidLine;
    } cases[] = {
        {"returns", true, gives(NodeState::UPTODATE),
         "Tarn DepMan:   Calling objectSetToDeferred():", "Tarn DepMan:   Calling upstreamNodeInvalid():"},
        {"throws a framework user exception", true, throwsUser,
         "Tarn DepMan:     Calling objectSetToDeferred() threw a QuorUserException:refused",
         "Tarn DepMan:     Calling upstreamNodeInvalid() threw a QuorUserException:refused"},
        {"throws a standard exception", true, throwsStandard,
         "Tarn DepMan:     Calling objectSetToDeferred() threw a C++ exception:boom",
         "Tarn DepMan:     Calling upstreamNodeInvalid() threw a C++ exception:boom"},
        {"throws something else", true, throwsOther,
         "Tarn DepMan:     Calling objectSetToDeferred() threw an exception.",
         "Tarn DepMan:     Calling upstreamNodeInvalid() threw an exception."},
        {"not offered", false, gives(NodeState::UPTODATE),
         "Tarn DepMan:   Cannot call objectSetToDeferred(). Node does not implement "
         "ITarnObjectOperationNotify",
         "Tarn DepMan:   Cannot call upstreamNodeInvalid(). Node does not implement "
         "ITarnObjectOperationNotify"},
    };
    // P, DEFERRED and BROKEN, is C's outside node: told it is deferred; C is told its parent is invalid.
    graph("P->C");
    set("P", NodeState::BROKEN, UpdateMode::DEFERRED);
    const auto p = node("P"), c = node("C");
    for (const auto& row : cases) {
        SCOPED_TRACE(row.outcome);
        calls.clear();
        behave(row.notify);
        c->setState(NodeState::STALE);
        script(p).notification = row.act;
        script(c).notification = row.act;

        const std::string output = outputOf(3, [&] { generate(c); });

        EXPECT_EQ(calls, (row.notify ? Calls{"objectSetToDeferred P", "upstreamNodeInvalid C"} : Calls{}));
        EXPECT_TRUE(hasLinesInOrder(output, {row.deferredLine, row.invalidLine}));
        EXPECT_EQ(p->getState(), NodeState::BROKEN);
        EXPECT_EQ(c->getState(), NodeState::BROKEN);
        EXPECT_EQ(names(manager->getChangeLists().broken), (std::vector<std::string>{"C"}));
        EXPECT_FALSE(manager->isGenerating());
    }
}

TEST_F(GenerateTest, ARunThatAnExceptionLeavesEndsIdleAndTheNextRunIsAccepted) {
    const std::string invalid = "Tarn DepMan:   Error!! Invalid GUID found in the graph Cannot complete "
                                "generate() operation. Throwing exception!";
    const Guid missing{99, 99};
    const auto k = graph("K").at("K");
    k->setState(NodeState::UPTODATE);
    const struct {
        const char* how;
        /// Sets the graph and the scripts up around A.
        std::function<void(const Object& a)> arrange;
        bool all; // generateAll, else generate
        bool invalidGuid;
    } cases[] = {
        {"postUpdate throws in generate", [&](const Object& a) { script(a).postUpdate = throwsStandard; },
         false, false},
        {"postUpdate throws in generateAll",
         [&](const Object& a) {
             manager->addDependency(a, k, false);
             script(a).postUpdate = throwsStandard;
         },
         true, false},
        // A is UPTODATE where the node without an object is its child, so that the loop itself meets it.
        {"no object in the sub-graph",
         [&](const Object& a) {
             a->setState(NodeState::UPTODATE);
             manager->addDependencyGUIDs(a->getGuid(), missing, false);
         },
         false, true},
        {"no object outside the sub-graph",
         [&](const Object& a) { manager->addDependencyGUIDs(missing, a->getGuid(), false); }, false, true},
        {"no object in generateAll's order",
         [&](const Object& a) {
             a->setState(NodeState::UPTODATE);
             manager->addDependencyGUIDs(a->getGuid(), missing, false);
         },
         true, true},
    };
    manager->setCallSetupOperations(true);
    for (const auto& row : cases) {
        SCOPED_TRACE(row.how);
        calls.clear();
        manager->clearGraph();
        forgetNodes();
        const auto a = graph("A").at("A");
        row.arrange(a);

        bool thrown = false;
        manager->setDiagnosticsLevel(1);
        ::testing::internal::CaptureStdout();
        try {
            if (row.all)
                manager->generateAll(a->getGuid(), true);
            else
                generate(a);
        } catch (const std::runtime_error&) {
            thrown = !row.invalidGuid;
        } catch (const QuorUserException_24&) {
            thrown = row.invalidGuid;
        }
        const std::string output = ::testing::internal::GetCapturedStdout();
        manager->setDiagnosticsLevel(0);

        EXPECT_TRUE(thrown);
        EXPECT_EQ(countLine(output, invalid), row.invalidGuid ? 1u : 0u) << output;
        EXPECT_FALSE(manager->isGenerating());
        // Idle again: a pause is accepted, and after it the next run.
        EXPECT_NO_THROW(manager->pauseGenerates());
        manager->resumeGenerates();
        manager->clearGraph();
        const auto b = graph("B").at("B");
        generate(b);
        EXPECT_EQ(b->getState(), NodeState::UPTODATE);
        EXPECT_EQ(names(manager->getChangeLists().updated), (std::vector<std::string>{"B"}));
    }
}

/// A copy of the resources whose time-stamp list names geometry bodies by their object-model type name.
class StampedResources : public Testing::ResourceCopy {
public:
    StampedResources() {
        write("DMTimeStampTypes.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                      "<Tarn><DMTimeStampTypes><ObjType Name=\"Part::GeomBody\"/>"
                                      "</DMTimeStampTypes></Tarn>\n");
    }
};

/// A created model in a core that stamps geometry bodies. The resource copy is the first base, so that it
/// is there before the model fixture's host and after it.
class GenerateTimeStampTest : private StampedResources, public Testing::ModelTest {
protected:
    GenerateTimeStampTest()
        : ModelTest(StampedResources::path()) {}
};

TEST_F(GenerateTimeStampTest, AnObjectOfAStampedTypeIsStampedOnlyWhenItEndsUpToDateAndKeepsAStamp) {
    auto bodies = QuorSmartPointer<Host::TypeManager>(
        dynamic_cast<Host::TypeManager*>(factory->getTypeManager(u"Part::GeomBody").get()));
    ASSERT_TRUE(bodies);
    auto breaks = std::make_shared<Host::ObjectBehaviour>();
    breaks->update = [](Host::IEngineeringObject&, uint64_t, uint64_t, const QuorSequence<Guid>&) {
        return NodeState::BROKEN;
    };

    const struct {
        const char* what;
        const char* object; // a graph line of one object
        bool stampedBefore;
        bool updateBreaks;
        uint64_t stamps;
    } cases[] = {
        {"a stamped body brought up to date", "Body:body", true, false, 1},
        {"a body that keeps no stamp", "Body:body", false, false, 0},
        {"a stamped body whose update breaks", "Body:body", true, true, 0},
        {"a stamped object of a type not listed", "Body:part", true, false, 0},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        bodies->setBehaviour(row.updateBreaks ? breaks : nullptr);
        forgetNodes();
        const auto object = graph(row.object).at("Body");
        ASSERT_TRUE(object);
        object->setState(NodeState::STALE);
        if (row.stampedBefore) {
            ASSERT_OK(object->getPersistentObject()->setTimeStamp());
        }
        uint64_t stamps = 0;
        {
            const Host::ScopedFault counting("IPersistentObject::setTimeStamp", UINT64_MAX);
            manager->generate(object->getGuid(), true, false);
            stamps = Host::Faults::countedCalls();
        }
        EXPECT_EQ(stamps, row.stamps);
        EXPECT_EQ(object->getState(), row.updateBreaks ? NodeState::BROKEN : NodeState::UPTODATE);
    }

    // A stamp flag that cannot be read ends the run with the store's failure, and leaves the manager Idle.
    bodies->setBehaviour(nullptr);
    const auto body = graph("Failing:body").at("Failing");
    body->setState(NodeState::STALE);
    {
        const Host::ScopedFault failing("IPersistentObject::getTimeStampFlag", 1);
        EXPECT_THROW(manager->generate(body->getGuid(), true, false), TarnException);
    }
    EXPECT_FALSE(manager->isGenerating());
    manager->generate(body->getGuid(), true, false);
    EXPECT_EQ(body->getState(), NodeState::UPTODATE);
}

} // namespace
} // namespace Quor::Tarn
