// Undo and redo through the core, over the host store's history: dependency changes and interaction moves
// come back step by step into the graph and the objects, every touched object refreshes itself before its
// hook, replays that fail come back as their codes, and each setting and command of the history reaches its
// own operation.

#include "support/ModelFixture.h"
#include "support/Thrown.h"

#include <objects/EngineeringObject.h>
#include <persistence/UndoHistory.h>
#include <services/Faults.h>
#include <services/Results.h>

#include <TarnCore/ITarnUndoRedo.h>
#include <TarnCore/TarnExceptions.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Quor::Testing {
namespace {

using Tarn::ITarnObject;

// Shared ground for the history tests. Parts are made through named(), so that dependencies() can
// print edges by name, and a test compares such printed snapshots taken before a change, after it
// and after its replay. logHooks() adds a second view, the order in which the touched parts are
// told about a replay.
class UndoRedoTest : public ModelTest {
protected:
    // Registers the part's Guid under its name. An object made in another way has no entry here
    // and would be printed with an empty name.
    QuorSmartPointer<ITarnObject> named(std::string_view name) {
        auto made = part(name);
        names[made->getGuid()] = std::string(name);
        return made;
    }

    /// Every dependency of the graph and of the store's record of it, "graph A->B" and "store A->B", sorted.
    std::vector<std::string> dependencies() {
        // This half asks the dependency manager. Looking up an unregistered Guid in the map
        // inserts an empty name, so a stray node is printed as an edge with a blank end instead of
        // being passed over.
        std::vector<std::string> lines;
        for (const auto& node : manager->getAllNodes())
            for (const auto& downstream : manager->getDownstreamNodes(node))
                lines.push_back("graph " + names[node] + "->" + names[downstream]);
        // This half asks the stored objects themselves, through the link that holds their
        // dependents. A replay that corrected the graph but not the store, or the other way round,
        // therefore leaves one of the two lines missing.
        for (const auto& [guid, name] : names) {
            QuorSmartPointer<IPersistentObject> object;
            EXPECT_OK(pfw->getObjectByGuid(guid, object));
            ObjectList dependents;
            EXPECT_OK(object.cast<IStoredObject>()->getLinks(std::string(Host::StoreNames::dependentsLink),
                                                             dependents));
            for (const auto& dependent : dependents) {
                Guid dependentGuid;
                EXPECT_OK(dependent->getGuid(dependentGuid));
                // This lookup may insert into the map that the loop is walking. That is allowed
                // because insertion into a std::map leaves its iterators valid.
                lines.push_back("store " + name + "->" + names[dependentGuid]);
            }
        }
        // Nodes and names are walked in the order of their Guids, which says nothing about the
        // names. Sorting makes a snapshot depend on the edges alone, with the graph lines before
        // the store lines.
        std::sort(lines.begin(), lines.end());
        return lines;
    }

    /// From now on `hooks` logs "name operation" for each refresh and hook of a part.
    void logHooks() {
        auto behaviour = std::make_shared<Host::ObjectBehaviour>();
        // The callback takes its own share of the log, so the vector stays alive for as long as
        // the behaviour is held, whatever becomes of the fixture.
        behaviour->notice = [log = hooks](Host::IEngineeringObject& object, std::string_view operation) {
            // Other notices are dropped, so that a test can compare the whole log and not search
            // in it.
            if (operation != "refresh" && operation != "onUndo" && operation != "onRedo")
                return;
            const auto wrapper = QuorSmartPointer<Host::IEngineeringObject>(&object).cast<ITarnObject>();
            log->push_back(text(wrapper->getName()) + " " + std::string(operation));
        };
        parts->setBehaviour(behaviour);
    }

    QuorSmartPointer<Tarn::ITarnUndoRedoInterface> history = host.core<Tarn::ITarnUndoRedoInterface>();
    QuorSmartPointer<IPFW> pfw = store.cast<IPFW>();
    std::map<Guid, std::string> names;
    // Held by shared pointer because the callback installed by logHooks() writes to the same
    // vector that the tests read and clear.
    std::shared_ptr<std::vector<std::string>> hooks = std::make_shared<std::vector<std::string>>();
};

// Takes a snapshot after each change and then walks the history down and up again. With five steps
// there are six snapshots: graphs[0] is the state before the first step and graphs[k] the state
// after step k.
TEST_F(UndoRedoTest, DependencyChangesUndoneAndRedoneGiveTheGraphOfEachStepAgain) {
    const auto a = named("A"), b = named("B"), c = named("C"), d = named("D");
    // The steps mix single edges with lists of edges. The last argument true puts the change into
    // the history, and a list goes in as one step: a single undo has to take back both A->C and
    // A->D.
    const std::function<void()> steps[] = {
        [&] { manager->addDependency(a, b, true); },
        [&] { manager->addDependencies(a, {c, d}, true); },
        [&] { manager->removeDependency(a, c, true); },
        [&] { manager->addDependency(b, c, true); },
        [&] { manager->removeDependencies(a, {b, d}, true); },
    };
    std::vector<std::vector<std::string>> graphs{dependencies()};
    for (const auto& step : steps) {
        step();
        graphs.push_back(dependencies());
    }
    // Two snapshots are spelled out, because the comparisons below would also hold if
    // dependencies() returned nothing at all. After two steps A has the edges to B, C and D.
    ASSERT_EQ(graphs[2], (std::vector<std::string>{"graph A->B", "graph A->C", "graph A->D", "store A->B",
                                                   "store A->C", "store A->D"}));
    // Step 3 takes A->C away, step 4 adds B->C, and step 5 removes A->B and A->D, which leaves
    // B->C alone.
    ASSERT_EQ(graphs.back(), (std::vector<std::string>{"graph B->C", "store B->C"}));

    // Counts from 5 down to 1. Undoing step 5 must give graphs[4], and undoing step 1 must give
    // the empty graphs[0].
    for (std::size_t step = std::size(steps); step > 0; --step) {
        history->undo();
        EXPECT_EQ(dependencies(), graphs[step - 1]) << "after undoing step " << step;
    }
    // All five steps are undone by now, so one more undo has nothing to take and comes back as the
    // store's not-found code. The redo after the last step below ends the same way.
    EXPECT_EQ(tarnFailureOf([&] { history->undo(); }).code, static_cast<uint32_t>(Host::storeNotFoundCode));
    for (std::size_t step = 1; step <= std::size(steps); ++step) {
        history->redo();
        EXPECT_EQ(dependencies(), graphs[step]) << "after redoing step " << step;
    }
    EXPECT_EQ(tarnFailureOf([&] { history->redo(); }).code, static_cast<uint32_t>(Host::storeNotFoundCode));
}

TEST_F(UndoRedoTest, EachTouchedObjectRefreshesRightBeforeItsOwnHook) {
    logHooks();
    const auto a = named("A"), b = named("B"), c = named("C");
    manager->addDependencies(a, {b, c}, true);

    history->undo();
    // A is the upstream end of both edges but is told once, and it comes before B and C. Each
    // refresh stands directly before the hook of the same part, not in a block ahead of all the
    // hooks.
    EXPECT_EQ(*hooks, (std::vector<std::string>{"A refresh", "A onUndo", "B refresh", "B onUndo", "C refresh",
                                                "C onUndo"}));
    // Without this the entries of the redo would follow those of the undo in the same log.
    hooks->clear();
    history->redo();
    EXPECT_EQ(*hooks, (std::vector<std::string>{"A refresh", "A onRedo", "B refresh", "B onRedo", "C refresh",
                                                "C onRedo"}));

    // The objects of the last step follow those the list held.
    QuorSequence<QuorSmartPointer<ITarnObject>> objects{c};
    history->getUndoRedoObjects(objects);
    // C stands at both ends of the list: the call appends and does not drop an object that is
    // already there.
    EXPECT_EQ(objects, (QuorSequence<QuorSmartPointer<ITarnObject>>{c, a, b, c}));
}

TEST_F(UndoRedoTest, ARefusedUndoRunsNoHookAndKeepsItsStep) {
    logHooks();
    const auto a = named("A"), b = named("B");
    manager->addDependency(a, b, true);
    const auto before = dependencies();
    {
        // Makes the first call of the named host operation fail. The fault lasts to the end of the
        // block, so the undo after it runs undisturbed.
        const Host::ScopedFault fault("IPFWUndoRedo::undo", 1);
        EXPECT_EQ(tarnFailureOf([&] { history->undo(); }).code,
                  static_cast<uint32_t>(Host::injectedFailureCode));
    }
    EXPECT_EQ(dependencies(), before);
    EXPECT_EQ(*hooks, std::vector<std::string>{});
    // This undo takes the same step back, which shows that the refused one did not use it up.
    history->undo();
    EXPECT_EQ(dependencies(), std::vector<std::string>{});
}

// Three replays of the same edge A->B, each building on the state that the one before it left
// behind.
TEST_F(UndoRedoTest, AReplayThatFailsComesBackAsTheCodeOfItsKind) {
    const auto a = named("A"), b = named("B");

    // The edge is gone already: undoing its addition is done.
    manager->addDependency(a, b, true);
    // The last argument false keeps this removal out of the history, so the addition is still the
    // newest step and its undo meets a graph without the edge.
    manager->removeDependency(a, b, false);
    // Code 0 stands for a call that threw nothing.
    EXPECT_EQ(tarnFailureOf([&] { history->undo(); }).code, 0u);
    EXPECT_EQ(dependencies(), std::vector<std::string>{});

    // The upstream object cannot say who it is: nothing changes in the graph.
    manager->addDependency(a, b, true);
    {
        const Host::ScopedFault fault("IPersistentObject::getGuid", 1);
        const auto failure = tarnFailureOf([&] { history->undo(); });
        EXPECT_EQ(failure.code, static_cast<uint32_t>(Tarn::DependencyChangeUndoFailed));
        EXPECT_NE(failure.text.find("IPersistentObject::getGuid"), std::string::npos) << failure.text;
    }
    // The edge still stands, so the failed undo stopped before it touched the graph.
    EXPECT_EQ(manager->getDownstreamNodes(a->getGuid()), QuorSequence<Guid>{b->getGuid()});

    // Redoing the addition would close a cycle with an edge that the history never heard of.
    manager->removeDependency(a, b, false);
    // Turns the edge round behind the history's back: the graph now holds B->A, while the step to
    // redo still says A->B. The checks below expect B->A to survive the refusal.
    manager->addDependency(b, a, false);
    const auto failure = tarnFailureOf([&] { history->redo(); });
    EXPECT_EQ(failure.code, static_cast<uint32_t>(Tarn::DependencyChangeRedoFailed));
    EXPECT_EQ(manager->getDownstreamNodes(a->getGuid()), QuorSequence<Guid>{});
    EXPECT_EQ(manager->getDownstreamNodes(b->getGuid()), QuorSequence<Guid>{a->getGuid()});
}

// Only a node or an edge that is gone already counts as removed: any other refusal of the graph is a failed
// replay, whose text says what was being done and carries the graph's own result.
TEST_F(UndoRedoTest, ARemovalThatTheGraphRefusesComesBackWithTheGraphsResult) {
    struct Case {
        const char* what;
        bool redoneRemoval;
        Tarn::TarnResultCode code;
    };
    // Both rows end in the graph being asked to remove the edge, once by undoing its addition and
    // once by redoing its removal, so the same fault serves both and the direction decides the
    // code.
    const Case cases[] = {
        {"undoing an addition", false, Tarn::DependencyChangeUndoFailed},
        {"redoing a removal", true, Tarn::DependencyChangeRedoFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The names carry the text of the case, so that the two rounds work on parts of their own.
        const auto up = named(std::string(c.what) + " up"), down = named(std::string(c.what) + " down");
        manager->addDependency(up, down, true);
        if (c.redoneRemoval) {
            manager->removeDependency(up, down, true);
            history->undo();
            // The removal was undone, so the edge has to be back before the redo can try to remove
            // it again.
            ASSERT_EQ(manager->getDownstreamNodes(up->getGuid()), QuorSequence<Guid>{down->getGuid()});
        }
        // Set after the preparation, because the recorded removal above asks the graph to remove
        // an edge too and would have met the fault first.
        const Host::ScopedFault fault("QuorIGUIDDependencyManager::removeEdge", 1);
        const auto failure = tarnFailureOf([&] { c.redoneRemoval ? history->redo() : history->undo(); });
        EXPECT_EQ(failure.code, static_cast<uint32_t>(c.code));
        EXPECT_NE(failure.text.find("Error encountered while removing dependency: "), std::string::npos)
            << failure.text;
        EXPECT_NE(failure.text.find("QuorIGUIDDependencyManager::removeEdge"), std::string::npos)
            << failure.text;
        EXPECT_EQ(manager->getDownstreamNodes(up->getGuid()), QuorSequence<Guid>{down->getGuid()});
    }
}

TEST_F(UndoRedoTest, AnInteractionMovesBackAndForth) {
    const auto left = factory->createObject(u("Assemblies::Instance"), u("Left"), model);
    const auto right = factory->createObject(u("Assemblies::Instance"), u("Right"), model);
    const auto hub = factory->createObject(u("Assemblies::Instance"), u("Hub"), model);
    const auto contact = factory->createObject(u("Interactions::Interaction"), u("Contact"), model);
    link(contact->getPersistentObject(), Host::ObjectNames::instancesLink,
         {left->getPersistentObject(), hub->getPersistentObject()});
    // Reads the names in the order of the stored link, so the checks cover the position of an
    // instance as well as its presence.
    const auto placement = [&] {
        ObjectList instances;
        EXPECT_OK(contact->getPersistentObject().cast<IStoredObject>()->getLinks(
            std::string(Host::ObjectNames::instancesLink), instances));
        std::vector<std::string> names;
        for (const auto& instance : instances) {
            UnicodeString name;
            EXPECT_OK(instance->getName(name));
            names.push_back(text(name));
        }
        return names;
    };

    // The move puts Right into the place of Left, ahead of Hub. The undo has to restore Left at
    // that same place and not at the end of the link.
    static_cast<void>(contact.cast<Tarn::ITarnInteraction>()->moveBetweenInstances(
        left.cast<Tarn::ITarnInstance>(), right.cast<Tarn::ITarnInstance>()));
    EXPECT_EQ(placement(), (std::vector<std::string>{"Right", "Hub"}));
    history->undo();
    EXPECT_EQ(placement(), (std::vector<std::string>{"Left", "Hub"}));
    history->redo();
    EXPECT_EQ(placement(), (std::vector<std::string>{"Right", "Hub"}));
    // A second undo after the redo shows that a redone step can be undone again.
    history->undo();
    EXPECT_EQ(placement(), (std::vector<std::string>{"Left", "Hub"}));
}

TEST_F(UndoRedoTest, AMoveOfAnObjectWithoutWrapperFailsWithTheCodeOfItsDirection) {
    const auto odd = child(model, "Simulation.Unmapped", "Odd");
    const auto left = child(model, "Simulation.Instance", "Left");
    const auto right = child(model, "Simulation.Instance", "Right");
    // Writes the step straight into the host's history. The stored type has no wrapper, so the
    // move could not be made through the interaction interface as in the test above.
    ASSERT_OK(odd.cast<Host::IUndoRecorder>()->recordInteractionMove(left, right));

    // The failure's text is that of the refused wrap: result 202, for a type that maps to no name.
    const std::string refusedWrap = "No type manager is registered for the type";
    const auto undone = tarnFailureOf([&] { history->undo(); });
    EXPECT_EQ(undone.code, static_cast<uint32_t>(Tarn::InteractionMoveUndoFailed));
    EXPECT_NE(undone.text.find(refusedWrap), std::string::npos) << undone.text;
    // This is the sole recorded step, and the redo still finds it: a replay that failed has moved
    // to the redo side all the same. Otherwise the not-found code would come back here.
    const auto redone = tarnFailureOf([&] { history->redo(); });
    EXPECT_EQ(redone.code, static_cast<uint32_t>(Tarn::InteractionMoveRedoFailed));
    EXPECT_NE(redone.text.find(refusedWrap), std::string::npos) << redone.text;
}

// A wrapper of the wrong kind is no failure of the replay: the cast failure reaches the persistence
// framework, which reports it as its own.
TEST_F(UndoRedoTest, AMoveBetweenObjectsOfTheWrongKindThrowsTheCastFailure) {
    const auto contact = child(model, "Simulation.Interaction", "Contact");
    const auto spar = child(model, "Simulation.Part", "Spar");
    const auto left = child(model, "Simulation.Instance", "Left");
    const auto right = child(model, "Simulation.Instance", "Right");
    struct Case {
        const char* what;
        QuorSmartPointer<IPersistentObject> interaction, first, second;
    };
    // The part takes each of the three roles in turn while the other two are filled correctly, so
    // every cast of the replay is the failing one once.
    const Case cases[] = {
        {"a part moved as an interaction", spar, left, right},
        {"an interaction moved from a part", contact, spar, right},
        {"an interaction moved to a part", contact, left, spar},
    };
    for (const auto& [what, interaction, first, second] : cases) {
        SCOPED_TRACE(what);
        // Records a new step per round. The undo and the redo after it both act on this step, not
        // on one of an earlier round.
        ASSERT_OK(interaction.cast<Host::IUndoRecorder>()->recordInteractionMove(first, second));
        EXPECT_EQ(tarnFailureOf([&] { history->undo(); }).code,
                  static_cast<uint32_t>(Host::storeInternalErrorCode));
        EXPECT_EQ(tarnFailureOf([&] { history->redo(); }).code,
                  static_cast<uint32_t>(Host::storeInternalErrorCode));
    }
}

TEST_F(UndoRedoTest, EachSettingAndCommandReachesItsOwnOperation) {
    // Leaves one recorded step in the history that has not been undone before the calls below
    // begin.
    manager->addDependency(named("A"), named("B"), true);
    struct Case {
        const char* logged;
        std::function<void()> call;
    };
    // The order of the rows matters. The values read back are those passed in the rows before: 7
    // by the single value, 3 and 4 by the pair, and the flag true, which comes back as 1. A read
    // moved above its setter would meet another value.
    const Case cases[] = {
        {"passUndoRedoValue 7", [&] { history->passUndoRedoValue(7); }},
        {"passUndoRedoValuePair 3 4", [&] { history->passUndoRedoValuePair(3, 4); }},
        {"passUndoRedoFlag 1", [&] { history->passUndoRedoFlag(true); }},
        {"readUndoRedoValueA", [&] { EXPECT_EQ(history->readUndoRedoValueA(), 7u); }},
        {"readUndoRedoValueB", [&] { EXPECT_EQ(history->readUndoRedoValueB(), 3u); }},
        {"readUndoRedoValueC", [&] { EXPECT_EQ(history->readUndoRedoValueC(), 4u); }},
        {"readUndoRedoValueD", [&] { EXPECT_EQ(history->readUndoRedoValueD(), 1u); }},
        {"testUndoRedoFlag", [&] { EXPECT_TRUE(history->testUndoRedoFlag()); }},
        {"readUndoRedoFlagA", [&] { EXPECT_TRUE(history->readUndoRedoFlagA()); }},
        {"readUndoRedoFlagB", [&] { EXPECT_FALSE(history->readUndoRedoFlagB()); }},
        {"runUndoRedoCommandA", [&] { history->runUndoRedoCommandA(); }},
        {"runUndoRedoCommandB", [&] { history->runUndoRedoCommandB(); }},
        {"runUndoRedoCommandC", [&] { history->runUndoRedoCommandC(); }},
        {"runUndoRedoCommandD", [&] { history->runUndoRedoCommandD(); }},
        {"runUndoRedoCommandE", [&] { history->runUndoRedoCommandE(); }},
        {"runUndoRedoCommandF", [&] { history->runUndoRedoCommandF(); }},
        {"runUndoRedoCommandG", [&] { history->runUndoRedoCommandG(); }},
        {"requestUndoRedoResultA 9", [&] { EXPECT_OK(history->requestUndoRedoResultA(9)); }},
        {"requestUndoRedoResultB", [&] { EXPECT_OK(history->requestUndoRedoResultB()); }},
        {"requestUndoRedoResultC", [&] { EXPECT_OK(history->requestUndoRedoResultC()); }},
        {"requestUndoRedoResultD", [&] { EXPECT_OK(history->requestUndoRedoResultD()); }},
    };
    const auto log = store.cast<Host::IUndoHistory>();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].logged);
        cases[i].call();
        QuorSequence<std::string> calls;
        ASSERT_OK(log->getOpaqueCalls(calls));
        // The host's log grows by exactly one entry per row, so after row 0 it holds one and after
        // row 1 two. A call that reached two operations, or none, fails here even if its own entry
        // is right.
        ASSERT_EQ(calls.size(), i + 1);
        EXPECT_EQ(calls[i], cases[i].logged);
    }

    // A refused setting is thrown; a refused request is handed back.
    {
        const Host::ScopedFault fault("IPFWUndoRedo::readUndoRedoValueA", 1);
        EXPECT_EQ(tarnFailureOf([&] { static_cast<void>(history->readUndoRedoValueA()); }).code,
                  static_cast<uint32_t>(Host::injectedFailureCode));
    }
    for (const auto& [logged, call] : cases) {
        // Cuts the arguments off: "passUndoRedoValuePair 3 4" becomes "passUndoRedoValuePair".
        // Without a space the search finds nothing and the whole text is kept.
        const std::string operation = std::string(logged).substr(0, std::string(logged).find(' '));
        // The requests hand their result back instead of throwing, so the check below does not fit
        // them. The test flag is left out of this round as well.
        if (operation.starts_with("requestUndoRedoResult") || operation == "testUndoRedoFlag")
            continue;
        SCOPED_TRACE(operation + " refused");
        const Host::ScopedFault fault("IPFWUndoRedo::" + operation, 1);
        // The rows can be used again although some hold an expectation on a value: the exception
        // leaves the call before that value is compared.
        EXPECT_EQ(tarnFailureOf(call).code, static_cast<uint32_t>(Host::injectedFailureCode));
    }
    {
        const Host::ScopedFault fault("IPFWUndoRedo::getUndoRedoObjects", 1);
        EXPECT_EQ(tarnFailureOf([&] {
                      QuorSequence<QuorSmartPointer<ITarnObject>> objects;
                      history->getUndoRedoObjects(objects);
                  }).code,
                  static_cast<uint32_t>(Host::injectedFailureCode));
    }
    {
        const Host::ScopedFault fault("IPFWUndoRedo::requestUndoRedoResultB", 1);
        QuorResult_24_8 result;
        // Code 0 shows that nothing was thrown, and the failure is found in the returned result
        // instead.
        EXPECT_EQ(tarnFailureOf([&] { result = history->requestUndoRedoResultB(); }).code, 0u);
        EXPECT_EQ(result.getCode(), Host::injectedFailureCode);
    }
}

} // namespace
} // namespace Quor::Testing
