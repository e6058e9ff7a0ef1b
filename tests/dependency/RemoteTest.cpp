// Remote processing through the core and the host's kernel group: the set-up, the payload a kernel gets,
// runs with remote nodes completing in a chosen order that end as a local run does, and every way a remote
// run can go wrong, after which the run has returned, no node is left QUEUED, nothing is still counted and
// the next run works. The test holds the kernel group's tasks and lets them run one by one, so the order of
// completions is its own and no thread is ordered by timing.

#include "support/EventRecorder.h"
#include "support/ModelFixture.h"
#include "support/NodeStates.h"

#include <objects/EngineeringObject.h>
#include <objects/TypeManager.h>
#include <services/Faults.h>
#include <services/Results.h>
#include <services/TaskManager.h>

#include <TarnCore/ITarnDependencyManager.h>
#include <TarnCore/ITarnObject.h>
#include <TarnCore/ITarnObjectFactory.h>
#include <TarnCore/RemoteNodeProtocol.h>
#include <TarnCore/TarnExceptions.h>
#include <TarnCore/TarnServiceAccess.h>

#include <Quor/Object.h>
#include <Quor/PersistenceFW/PersistentObject.h>
#include <Quor/Services/Events.h>
#include <Quor/Services/Tasks.h>

#include <absl/cleanup/cleanup.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace Quor::Tarn {
namespace {

using Object = QuorSmartPointer<ITarnObject>;
using Testing::stateName;
using Testing::u;

/// Objects of this type are updated here; those of the other may be handed to a remote kernel.
constexpr char localType[] = "Part::Part";
constexpr char remoteType[] = "Part::FEPartRep";

/// What an object's update does, here or on a kernel.
enum class Outcome { succeeds, breaks, throws };

/// The remoting values of every test; the manager only passes them on.
RemoteKernelDataPart1 kernelPart1() {
    RemoteKernelDataPart1 part;
    part.texts = {u("host"), u("port"), u("user"), u("area")};
    part.value = 11;
    return part;
}
RemoteKernelDataPart2 kernelPart2() {
    RemoteKernelDataPart2 part;
    part.texts = {u("queue"), u("project"), u("scratch")};
    part.value = 22;
    part.numbers.first = 3;
    part.numbers.second = 44;
    part.numbers.shorts = {5, 6, 7, 8, 9};
    part.numbers.longs = {10, 11, 12, 13, 14, -15};
    return part;
}
constexpr Guid kernelGuid{0x1234, 0x5678};
constexpr uint64_t kernelValue = 99;

/// The id of the domain the manager's remote completions are posted in; throws when the host has none.
uint64_t remoteDomainOf(const Testing::HostOn& host) {
    uint64_t id = 0;
    if (const auto result = host->events().getDomainId(u(remoteDomainName), id); !result.isOK())
        throw std::runtime_error("no domain of remote completions: " + result.toString());
    return id;
}

/// A listener that runs `onEvent` on the event thread for every event of its domain, after the listeners
/// added before it.
class EventHook final : public QuorObject<QuorIEventListenerInterface> {
public:
    explicit EventHook(std::function<void(const QuorEvent&)> onEvent)
        : onEvent_(std::move(onEvent)) {}
    bool handleEvent(const QuorEvent& event) override {
        onEvent_(event);
        return true;
    }

private:
    const std::function<void(const QuorEvent&)> onEvent_;
};

class RemoteTest : public Testing::ModelTest {
protected:
    void SetUp() override {
        Testing::ModelTest::SetUp();
        for (const char* type : {localType, remoteType}) {
            auto manager = QuorSmartPointer<Host::TypeManager>(
                dynamic_cast<Host::TypeManager*>(factory->getTypeManager(u(type)).get()));
            ASSERT_TRUE(manager) << type;
            types.push_back(manager);
        }
        behave(true);
        host->remoteNodes().setUpdate([this](const RemoteNodePayload& node) { return remoteUpdate(node); });
        manager->setDiagnosticsLevel(0);
        manager->setCallSetupOperations(false);
        manager->setStopAtFirstBroken(false);
    }
    void TearDown() override {
        Host::Faults::reset();
        host->tasks().holdTasks(false);
        host->remoteNodes().setUpdate({});
        for (const auto& type : types)
            type->setBehaviour(nullptr);
        entries.clear();
        byGuid.clear();
        Testing::ModelTest::TearDown();
    }

    /// What the manager calls on one object, here or through its kernel.
    struct Entry {
        std::string name;
        Outcome update = Outcome::succeeds;
        /// Thrown by postUpdate.
        bool postUpdateThrows = false;
        /// Runs on the kernel before its update.
        std::function<void()> onKernel;
        /// Runs in its local update before it gives its state.
        std::function<void()> duringUpdate;
        /// Runs in postUpdate before it gives its state.
        std::function<void()> duringPostUpdate;
    };

    /// The objects' behaviour: local objects never run remotely, remote ones may.
    void behave(bool setup) {
        for (std::size_t i = 0; i < types.size(); ++i) {
            auto behaviour = std::make_shared<Host::ObjectBehaviour>();
            behaviour->distributed = i == 1;
            behaviour->setupAndNotify = setup;
            behaviour->recordCalls = false;
            behaviour->update = [this](Host::IEngineeringObject& object, uint64_t, uint64_t,
                                       const QuorSequence<Guid>&) {
                Entry& entry = *entries.at(&object);
                noteUpdate(entry.name);
                if (entry.duringUpdate)
                    entry.duringUpdate();
                return outcome(entry.update);
            };
            behaviour->postUpdate = [this](Host::IEngineeringObject& object, UpdateMethodStatus status) {
                Entry& entry = *entries.at(&object);
                noteCall("postUpdate " + entry.name + " " + std::to_string(status));
                if (entry.duringPostUpdate)
                    entry.duringPostUpdate();
                if (entry.postUpdateThrows)
                    throw std::runtime_error("postUpdate failed");
                const bool failed = status == UpdateStatus::BROKEN || status == UpdateStatus::EXCEPTION;
                return failed ? NodeState::BROKEN : NodeState::UPTODATE;
            };
            types[i]->setBehaviour(behaviour);
        }
    }
    static NodeState outcome(Outcome outcome) {
        switch (outcome) {
        case Outcome::succeeds:
            return NodeState::UPTODATE;
        case Outcome::breaks:
            return NodeState::BROKEN;
        case Outcome::throws:
            break;
        }
        throw std::runtime_error("update failed");
    }
    UpdateMethodStatus remoteUpdate(const RemoteNodePayload& node) {
        Entry& entry = *byGuid.at(node.guid);
        {
            const std::lock_guard lock(mutex);
            payloads.push_back(node);
        }
        if (entry.onKernel)
            entry.onKernel();
        noteUpdate(entry.name);
        return outcome(entry.update) == NodeState::UPTODATE ? UpdateStatus::UPTODATE : UpdateStatus::BROKEN;
    }
    void noteUpdate(const std::string& name) {
        const std::lock_guard lock(mutex);
        updated.push_back(name);
    }
    void noteCall(const std::string& call) {
        const std::lock_guard lock(mutex);
        calls.push_back(call);
    }

    /// The objects of the graph start STALE at revision 0; those of the kind `fepart` may be updated
    /// remotely, the parts are updated here.
    void made(const std::string& name, const Object& object) override {
        object->setState(NodeState::STALE);
        object->setRevision(0);
        auto entry = std::make_shared<Entry>();
        entry->name = name;
        entries[object.cast<Host::IEngineeringObject>().get()] = entry;
        byGuid[object->getGuid()] = entry;
    }
    Entry& entry(const Object& object) { return *byGuid.at(object->getGuid()); }
    /// Begins another case of the same test: an empty graph, no objects and no updates noted.
    void startOver() {
        manager->clearGraph();
        forgetNodes();
        updated.clear();
    }

    /// Sets up remote processing with a group of `size` kernels.
    void setUpRemote(int32_t size = 4) {
        const QuorSequence<QuorAny> options{QuorAny("option"), QuorAny(size)};
        const auto result = manager->setRemoteKernelData(u("Group"), u("kernel-1"), kernelPart1(),
                                                         kernelPart2(), kernelGuid, kernelValue, options);
        ASSERT_TRUE(result.isOK()) << result.toString(0, 1);
    }

    /// Which held task to let run next, of `count`.
    using Pick = std::function<std::size_t(std::size_t count)>;
    static std::size_t first(std::size_t) { return 0; }

    /// The tasks held now, in the order they were queued.
    std::vector<Host::TaskManager::HeldTask> heldNow() {
        std::stop_source now;
        now.request_stop();
        return host->tasks().waitForHeld(now.get_token());
    }
    /// Returns once the run waits for its remote nodes, having handed over every task of its pass: a
    /// completion that no node asked for is ignored, but only under the run mutex, which the run lets go of
    /// only to wait.
    void untilTheRunWaits() {
        RemoteNodeResult unasked;
        unasked.guid = {0xdead, 0xbeef};
        unasked.status = UpdateStatus::UPTODATE;
        EXPECT_TRUE(host->events().post({remoteDomainOf(host), 1, marshalRemoteNodeResult(unasked)}));
        host->events().waitUntilDelivered();
    }
    /// Picks the first held task whose name begins with `prefix`, or the first one.
    Pick preferring(std::string prefix) {
        return [this, prefix = std::move(prefix)](std::size_t) {
            const auto held = heldNow();
            for (std::size_t i = 0; i < held.size(); ++i)
                if (stringFromUString(held[i].name).starts_with(prefix))
                    return i;
            return std::size_t{0};
        };
    }

    /// The ends of remote processing that the manager has announced on its domain since a task was first
    /// held.
    std::size_t announcedEnds() {
        if (!runEnds) {
            runEnds = makeObject<Testing::EventRecorder, Testing::EventRecorder>(
                static_cast<uint32_t>(DmEventId::RemoteNodesDone));
            EXPECT_TRUE(host->events().addListener(remoteDomainOf(host), runEnds, 2, {}).isOK());
        }
        return runEnds->events().size();
    }
    /// Once no task is held and every completion has been delivered, every task handed over has been
    /// answered, and the manager, having counted each answer, has announced the end of remote processing.
    /// A run that has not, and has not returned either, waits for an answer that never comes: the test
    /// would wait with it for ever, so it fails and ends the process.
    void failIfWaitingForEver(std::size_t endsBefore, const std::stop_source& returned) {
        if (!heldNow().empty() || announcedEnds() != endsBefore || returned.stop_requested())
            return;
        ADD_FAILURE() << "every task handed over has been answered, yet the run waits for another answer";
        std::fflush(nullptr);
        std::_Exit(EXIT_FAILURE);
    }

    /// Calls `call` on a thread of its own while the remote tasks are held, and lets them run one by one,
    /// each picked by `pick` from those held, each completion delivered before the next pick; returns once
    /// the call has returned, and passes on what it threw. No task may be left held after the call, and a
    /// run that would wait for ever fails the test at once.
    void drive(const std::function<void()>& call, const Pick& pick = first) {
        auto& tasks = host->tasks();
        tasks.holdTasks(true);
        std::stop_source returned;
        auto result = std::async(std::launch::async, [&] {
            const auto stop = [&] { returned.request_stop(); };
            try {
                call();
            } catch (...) {
                stop();
                throw;
            }
            stop();
        });
        for (;;) {
            const auto held = tasks.waitForHeld(returned.get_token());
            if (returned.stop_requested())
                break;
            const std::size_t endsBefore = announcedEnds();
            // A pick may wait for more tasks, which come after those it was told of.
            const std::size_t picked = pick(held.size());
            const auto now = heldNow();
            ASSERT_LT(picked, now.size());
            const auto& next = now[picked];
            ran.push_back(stringFromUString(next.name));
            tasks.runHeld(next.id);
            // The completion, then the end of remote processing that it may announce.
            host->events().waitUntilDelivered();
            host->events().waitUntilDelivered();
            failIfWaitingForEver(endsBefore, returned);
        }
        EXPECT_TRUE(tasks.waitForHeld(returned.get_token()).empty()) << "the run returned with tasks held";
        tasks.holdTasks(false);
        result.get();
    }

    /// Waits until `count` remote tasks are held, and gives their ids by their names.
    std::map<std::string, uint64_t> heldTasks(std::size_t count) {
        std::stop_source never;
        std::map<std::string, uint64_t> held;
        while (held.size() < count)
            for (const auto& task : host->tasks().waitForHeld(never.get_token()))
                held[stringFromUString(task.name)] = task.id;
        return held;
    }

    /// Calls `call` while the remote tasks are held and none is let run, and passes on what it threw. No
    /// task may be left held after the call.
    void runHoldingTasks(const std::function<void()>& call) {
        auto& tasks = host->tasks();
        tasks.holdTasks(true);
        const absl::Cleanup release = [&] {
            std::stop_source returned;
            returned.request_stop();
            EXPECT_TRUE(tasks.waitForHeld(returned.get_token()).empty())
                << "the run returned with tasks held";
            tasks.holdTasks(false);
        };
        call();
    }

    /// What standard output received during `call` at diagnostics level `level`, also when it throws.
    std::string outputOf(int64_t level, const std::function<void()>& call) {
        manager->setDiagnosticsLevel(level);
        ::testing::internal::CaptureStdout();
        std::exception_ptr thrown;
        try {
            call();
        } catch (...) {
            thrown = std::current_exception();
        }
        manager->setDiagnosticsLevel(0);
        const std::string output = ::testing::internal::GetCapturedStdout();
        if (thrown)
            std::rethrow_exception(thrown);
        return output;
    }

    /// What a fault case must leave: no node QUEUED and no run going on; and the next run works, counting
    /// its remote nodes from 0 and bringing everything up to date.
    void expectSettledAndNextRunWorks(const std::string& name) {
        SCOPED_TRACE(name);
        for (const auto& object : madeNodes())
            EXPECT_NE(object->getState(), NodeState::QUEUED) << stringFromUString(object->getName());
        EXPECT_FALSE(manager->isGenerating());
        Host::Faults::reset();
        manager->setStopAtFirstBroken(false);
        for (auto& [guid, each] : byGuid) {
            each->update = Outcome::succeeds;
            each->postUpdateThrows = false;
            each->onKernel = nullptr;
            each->duringUpdate = nullptr;
        }
        for (const auto& object : madeNodes())
            object->setState(NodeState::STALE);
        const std::string output = outputOf(1, [&] { drive([&] { manager->generateAll(Guid{}, true); }); });
        EXPECT_NE(output.find("Num of remote nodes queued incremented to:1\n"), std::string::npos) << output;
        for (const auto& object : madeNodes()) {
            if (manager->isInGraph(object)) {
                EXPECT_EQ(object->getState(), NodeState::UPTODATE) << stringFromUString(object->getName());
            }
        }
    }

    std::vector<QuorSmartPointer<Host::TypeManager>> types;
    std::map<const Host::IEngineeringObject*, std::shared_ptr<Entry>> entries;
    std::map<Guid, std::shared_ptr<Entry>> byGuid;
    std::mutex mutex;
    /// The names of the objects whose update ran, here or on a kernel, in order.
    std::vector<std::string> updated;
    std::vector<std::string> calls;
    std::vector<RemoteNodePayload> payloads;
    /// The names of the tasks `drive` let run, in order.
    std::vector<std::string> ran;
    QuorSmartPointer<Testing::EventRecorder> runEnds;
};

/// The position of `object` in the order of the whole graph.
uint64_t positionIn(const QuorSequence<Guid>& order, const Object& object) {
    const auto found = std::find(order.begin(), order.end(), object->getGuid());
    return static_cast<uint64_t>(found - order.begin());
}

TEST_F(RemoteTest, RemoteRunningIsOffUntilSetUpAndCannotBeSwitchedOnBefore) {
    const auto r = graph("R:fepart").at("R");
    try {
        manager->setRemoteRunning(true);
        FAIL() << "switched on without a set-up";
    } catch (const QuorUserException_24& e) {
        EXPECT_EQ(e.getText(), "Cannot turn on remote running. Please call setRemoteKernelData() method to "
                               "initialize remoting data first.");
    }
    EXPECT_NO_THROW(manager->setRemoteRunning(false));
    manager->generate(r->getGuid(), true, false);
    EXPECT_EQ(r->getState(), NodeState::UPTODATE);
    EXPECT_TRUE(payloads.empty()) << "a node went to a kernel with remote running off";

    // Set up, switched off and on again: the node goes to the kernel group.
    setUpRemote();
    manager->setRemoteRunning(false);
    manager->setRemoteRunning(true);
    r->setState(NodeState::STALE);
    drive([&] { manager->generate(r->getGuid(), true, false); });
    EXPECT_EQ(ran, std::vector<std::string>{"R"});
    EXPECT_EQ(r->getState(), NodeState::UPTODATE);
}

TEST_F(RemoteTest, TheGroupSizeIsTheSecondOptionFrom1To100AndAnExistingDomainIsUsed) {
    uint64_t domainId = host->events().createDomain(u(remoteDomainName));
    struct Case {
        QuorSequence<QuorAny> options;
        int32_t size;
    };
    const Case cases[] = {
        {{}, 5},
        {{QuorAny("a")}, 5},
        {{QuorAny("a"), QuorAny(int32_t{0})}, 5},
        {{QuorAny("a"), QuorAny(int32_t{-3})}, 5},
        {{QuorAny("a"), QuorAny(int32_t{101})}, 5},
        {{QuorAny("a"), QuorAny("8")}, 5},
        {{QuorAny("a"), QuorAny(1.5)}, 5},
        {{QuorAny("a"), QuorAny(int32_t{100})}, 100},
        {{QuorAny("a"), QuorAny(int32_t{1})}, 1},
        {{QuorAny("a"), QuorAny(uint64_t{8}), QuorAny("more")}, 8},
    };
    for (const auto& [caseOptions, size] : cases) {
        const auto& options = caseOptions;
        QuorResult_24_8 result;
        const std::string output = outputOf(1, [&] {
            result = manager->setRemoteKernelData(u("Group"), u("kernel-1"), kernelPart1(), kernelPart2(),
                                                  kernelGuid, kernelValue, options);
        });
        EXPECT_TRUE(result.isOK()) << result.toString(0, 1);
        EXPECT_NE(output.find("Tarn DepMan: Creating a remote kernel group in Task Manager. Group size:" +
                              std::to_string(size) + "\n"),
                  std::string::npos)
            << output;
        EXPECT_NE(output.find("Tarn DepMan: Added as a listener to DM Domain ID:" + std::to_string(domainId) +
                              "\n"),
                  std::string::npos)
            << output;
    }
}

TEST_F(RemoteTest, ASetUpThatFailsAtAnyStepGivesTheFailureAndLeavesRemoteRunningOff) {
    const auto r = graph("R:fepart").at("R");
    for (uint64_t n = 1;; ++n) {
        SCOPED_TRACE("host call " + std::to_string(n));
        Host::Faults::failCall("", n);
        QuorResult_24_8 result;
        bool threw = false;
        try {
            result = manager->setRemoteKernelData(u("Group"), u("kernel-1"), kernelPart1(), kernelPart2(),
                                                  kernelGuid, kernelValue, {});
        } catch (const QuorSystemException_24&) {
            threw = true;
        }
        const std::string failed = Host::Faults::failedOperation();
        Host::Faults::reset();
        if (failed.empty()) {
            EXPECT_TRUE(result.isOK()) << result.toString(0, 1);
            break;
        }
        // The kernel id is a number, not a result: its failure is the framework's exception.
        if (failed == "QuorIRemotingControl::getKernelId") {
            EXPECT_TRUE(threw);
        } else {
            EXPECT_TRUE(result.failed()) << failed;
        }
        r->setState(NodeState::STALE);
        drive([&] { manager->generate(r->getGuid(), true, false); });
        EXPECT_TRUE(ran.empty()) << "remote running went on after " << failed;
        EXPECT_EQ(r->getState(), NodeState::UPTODATE);
    }
    r->setState(NodeState::STALE);
    drive([&] { manager->generate(r->getGuid(), true, false); });
    EXPECT_EQ(ran, std::vector<std::string>{"R"});
}

TEST_F(RemoteTest, AKernelGetsTheNodeTheRunAndTheRemotingValuesFieldByField) {
    setUpRemote(3);
    graph("A B R:fepart A->R B->R");
    const auto a = node("A"), b = node("B"), r = node("R");
    a->setState(NodeState::UPTODATE);
    b->setState(NodeState::UPTODATE);
    a->setRevision(5);
    b->setRevision(1);
    r->setRevision(2);
    for (const int64_t level : {0, 1}) {
        SCOPED_TRACE("diagnostics level " + std::to_string(level));
        payloads.clear();
        r->setState(NodeState::STALE);
        r->setRevision(2);
        static_cast<void>(outputOf(level, [&] { drive([&] { manager->generateAll(Guid{}, true); }); }));
        ASSERT_EQ(payloads.size(), 1u);
        const RemoteNodePayload& node = payloads[0];
        EXPECT_EQ(node.nodeRevision, 2u);
        EXPECT_EQ(node.currentRevision, manager->getCurrentRevision());
        EXPECT_EQ(node.changedUpstreams.values(), std::vector<Guid>{a->getGuid()});
        EXPECT_EQ(node.name, u("R"));
        EXPECT_EQ(node.guid, r->getGuid());
        EXPECT_EQ(node.sortPosition, positionIn(manager->getTopologicalSort(Guid{}), r));
        EXPECT_EQ(node.kernelData.part1.texts, kernelPart1().texts);
        EXPECT_EQ(node.kernelData.part1.value, 11);
        EXPECT_EQ(node.kernelData.part2.texts, kernelPart2().texts);
        EXPECT_EQ(node.kernelData.part2.value, 22);
        EXPECT_EQ(node.kernelData.part2.numbers.first, 3);
        EXPECT_EQ(node.kernelData.part2.numbers.second, 44);
        EXPECT_EQ(node.kernelData.part2.numbers.shorts, kernelPart2().numbers.shorts);
        EXPECT_EQ(node.kernelData.part2.numbers.longs, kernelPart2().numbers.longs);
        EXPECT_EQ(node.remoteKernelGuid, kernelGuid);
        EXPECT_EQ(node.remoteKernelValue, kernelValue);
        ASSERT_EQ(node.remoteOptions.size(), 2u);
        EXPECT_EQ(node.remoteOptions[0].as<std::string>(), "option");
        EXPECT_EQ(node.remoteOptions[1].as<int64_t>(), 3);
        EXPECT_EQ(node.diagnostics, level != 0);
        EXPECT_EQ(r->getState(), NodeState::UPTODATE);
        EXPECT_EQ(r->getRevision(), manager->getCurrentRevision());
    }
    EXPECT_EQ(ran, (std::vector<std::string>{"R", "R"}));
}

TEST_F(RemoteTest, TheStatusACompletionCarriesDecidesHowItsNodeEnds) {
    setUpRemote();
    manager->setCallSetupOperations(true);
    graph("R:fepart->X");
    const auto r = node("R"), x = node("X");
    struct Case {
        UpdateMethodStatus status;
        NodeState node;
        NodeState downstream;
    };
    // A failed update is BROKEN; anything but success or failure leaves the node STALE, and what lies
    // downstream of it is not updated.
    const Case cases[] = {
        {UpdateStatus::UPTODATE, NodeState::UPTODATE, NodeState::UPTODATE},
        {UpdateStatus::BROKEN, NodeState::BROKEN, NodeState::BROKEN},
        {UpdateStatus::EXCEPTION, NodeState::BROKEN, NodeState::BROKEN},
        {UpdateStatus::NO_STATUS, NodeState::STALE, NodeState::STALE},
        {UpdateStatus::STALE, NodeState::STALE, NodeState::STALE},
        {UpdateStatus::SKIPPED, NodeState::STALE, NodeState::STALE},
        {UpdateStatus::PREUPDATE_BROKEN, NodeState::STALE, NodeState::STALE},
        {UpdateStatus::PREUPDATE_EXCEPTION, NodeState::STALE, NodeState::STALE},
        {42, NodeState::STALE, NodeState::STALE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("status " + std::to_string(c.status));
        host->remoteNodes().setUpdate([status = c.status](const RemoteNodePayload&) { return status; });
        r->setState(NodeState::STALE);
        x->setState(NodeState::STALE);
        calls.clear();
        updated.clear();
        drive([&] { manager->generateAll(Guid{}, true); });
        EXPECT_EQ(r->getState(), c.node);
        EXPECT_EQ(x->getState(), c.downstream);
        // postUpdate hears the remote status, and the node is listed by its end: it was QUEUED before.
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "postUpdate R " + std::to_string(c.status)), 1);
        const ChangeLists lists = manager->getChangeLists();
        const auto& listed = c.node == NodeState::UPTODATE ? lists.updated
                             : c.node == NodeState::BROKEN ? lists.broken
                                                           : lists.stale;
        EXPECT_NE(std::find(listed.begin(), listed.end(), r->getGuid()), listed.end());
        EXPECT_EQ(updated, c.downstream == NodeState::UPTODATE ? std::vector<std::string>{"X"}
                                                               : std::vector<std::string>{});
    }
}

TEST_F(RemoteTest, EachCompletionResumesTheRunAndTheLastWakesItAndSaysAllAreDone) {
    setUpRemote();
    graph("R1:fepart R2:fepart X R1->X R2->X");
    const auto r1 = node("R1"), r2 = node("R2"), x = node("X");
    const uint64_t domainId = remoteDomainOf(host);
    const auto done = makeObject<Testing::EventRecorder, Testing::EventRecorder>(
        static_cast<uint32_t>(DmEventId::RemoteNodesDone));
    ASSERT_TRUE(host->events().addListener(domainId, done, 2, {}).isOK());

    const auto order = manager->getTopologicalSort(Guid{});
    const std::string p1 = std::to_string(positionIn(order, r1));
    const std::string p2 = std::to_string(positionIn(order, r2));
    const std::string output = outputOf(2, [&] { drive([&] { manager->generateAll(Guid{}, true); }); });
    host->events().waitUntilDelivered(); // the last completion, which sends the end of the run
    host->events().waitUntilDelivered();
    EXPECT_EQ(ran, (std::vector<std::string>{"R1", "R2"}));
    EXPECT_EQ(updated, (std::vector<std::string>{"R1", "R2", "X"}));
    for (const auto& object : {r1, r2, x})
        EXPECT_EQ(object->getState(), NodeState::UPTODATE);
    EXPECT_EQ(done->events().size(), 1u);

    // The lines of the hand-over and of both completions, in the order written.
    const char* const expected[] = {
        "Tarn DepMan:   Distributed node found. Node will be queued.\n",
        "Tarn DepMan:     Num of remote nodes queued incremented to:1\n",
        "Tarn DepMan:     Num of remote nodes queued incremented to:2\n",
        ("\nTarn DepMan: Finished processing the local roots of the graph. Now starting to process the "
         "accumulated distributed nodes. Current no of distributed nodes: 2. My Kernel ID:"),
        "Tarn DepMan:   Queuing remote node <R1> with Task Manager\n",
        "Tarn DepMan:   Queuing remote node <R2> with Task Manager\n",
        "Tarn DepMan: Finished processing remote nodes.\n",
    };
    std::size_t at = 0;
    const auto expectNext = [&](const std::string& line) {
        const std::size_t found = output.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << output;
        at = found + line.size();
    };
    for (const char* line : expected)
        expectNext(line);
    for (const auto& [name, position, left] : {std::tuple{"R1", p1, "1"}, std::tuple{"R2", p2, "0"}}) {
        expectNext(std::string("Tarn DepMan: handleEvent() called for <") + name +
                   "> Update method status: UPTODATE. Top Sort pos: " + position + "\n");
        expectNext("Tarn DepMan:    Back from calling doPostUpdate()\n");
        expectNext("Tarn DepMan:   Calling a new iteration of internal_generate with sort pos: " + position +
                   "\n");
        expectNext(std::string("Tarn DepMan:     Num of queued remote nodes decremented to:") + left + "\n");
    }
    expectNext("Tarn DepMan:   Finished processing all nodes.\n");
    EXPECT_EQ(output.find("Finished processing all nodes."), output.rfind("Finished processing all nodes."))
        << output;
    // generateAll waits without a line.
    EXPECT_EQ(output.find("Wait until remote processing is completed"), std::string::npos) << output;
}

TEST_F(RemoteTest, ACompletionWritesItsLinesByTheLevelAsItStandsAfterPostUpdate) {
    setUpRemote();
    manager->setCallSetupOperations(true);
    graph("R:fepart->X");
    const auto r = node("R"), x = node("X");
    // R's postUpdate, run for its completion, raises the level: the lines after it are written.
    entry(r).duringPostUpdate = [&] { manager->setDiagnosticsLevel(2); };
    const std::string position = std::to_string(positionIn(manager->getTopologicalSort(Guid{}), r));

    const std::string output = outputOf(0, [&] { drive([&] { manager->generateAll(Guid{}, true); }); });

    EXPECT_EQ(x->getState(), NodeState::UPTODATE);
    const auto back = output.find("Tarn DepMan:    Back from calling doPostUpdate()\n");
    const auto resumed = output.find(
        "Tarn DepMan:   Calling a new iteration of internal_generate with sort pos: " + position + "\n");
    ASSERT_NE(back, std::string::npos) << output;
    EXPECT_LT(back, resumed) << output;
    EXPECT_NE(resumed, std::string::npos) << output;
    EXPECT_EQ(output.find("handleEvent() called for <R>"), std::string::npos) << output;
}

TEST_F(RemoteTest, RandomGraphsWithRemoteNodesInAnyCompletionOrderEndAsALocalRunDoes) {
    setUpRemote(4);
    for (uint64_t seed = 1; seed <= 100; ++seed) {
        std::mt19937_64 random(seed);
        manager->clearGraph();
        const int count = 10 + static_cast<int>(random() % 31);
        const auto n = static_cast<std::size_t>(count);
        // Some runs have failing updates; in the others every update succeeds.
        const bool failing = seed % 2 == 0;
        const uint64_t remoteTenths = 1 + random() % 9;
        std::vector<Object> nodes;
        std::vector<std::string> names;
        std::vector<NodeState> states;
        for (int i = 0; i < count; ++i) {
            names.push_back("S" + std::to_string(seed) + "N" + std::to_string(i));
            const bool remote = random() % 10 < remoteTenths;
            nodes.push_back(graph(names.back() + (remote ? ":fepart" : "")).at(names.back()));
            const uint64_t roll = random() % 20;
            states.push_back(roll < 10   ? NodeState::STALE
                             : roll < 17 ? NodeState::UPTODATE
                                         : NodeState::BROKEN);
            if (failing && random() % 7 == 0)
                entry(nodes.back()).update = random() % 2 == 0 ? Outcome::breaks : Outcome::throws;
        }
        // A random rank order keeps the graph acyclic; the edges go in shuffled.
        std::vector<std::size_t> rank(n);
        for (std::size_t i = 0; i < n; ++i)
            rank[i] = i;
        std::shuffle(rank.begin(), rank.end(), random);
        std::vector<std::pair<std::size_t, std::size_t>> edges;
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = i + 1; j < n; ++j)
                if (random() % n < 3)
                    edges.emplace_back(rank[i], rank[j]);
        std::shuffle(edges.begin(), edges.end(), random);
        std::string line;
        for (const auto& [from, to] : edges)
            line += names[from] + "->" + names[to] + " ";
        graph(line);
        // The whole graph in two runs of five, generateAll or generate from one node in the others.
        const uint64_t entryPoint = std::max<uint64_t>(random() % 5, 1) - 1;
        const Object& start = nodes[random() % n];

        std::ostringstream scenario;
        scenario << "seed " << seed << ", entry point " << entryPoint << " on "
                 << stringFromUString(start->getName()) << ", edges:";
        for (const auto& [from, to] : edges)
            scenario << " " << from << "->" << to;
        SCOPED_TRACE(scenario.str());

        const auto runOnce = [&](bool remote) {
            for (std::size_t i = 0; i < n; ++i) {
                nodes[i]->setState(states[i]);
                nodes[i]->setRevision(0);
            }
            updated.clear();
            manager->setRemoteRunning(remote);
            const auto call = [&] {
                if (entryPoint == 0)
                    manager->generateAll(Guid{}, true);
                else if (entryPoint == 1)
                    manager->generateAll(start->getGuid(), true);
                else
                    manager->generate(start->getGuid(), entryPoint == 2, false);
            };
            if (remote)
                drive(call, [&](std::size_t held) { return static_cast<std::size_t>(random() % held); });
            else
                call();
            const uint64_t revision = manager->getCurrentRevision();
            std::vector<std::string> end;
            for (const auto& node : nodes) {
                const uint64_t own = node->getRevision();
                end.push_back(stringFromUString(node->getName()) + " " + stateName(node->getState()) +
                              (own == revision ? " stamped" : " revision " + std::to_string(own)));
            }
            return end;
        };
        const auto local = runOnce(false);
        // The remote nodes a local run updates are the ones a remote run hands to the kernels, each once.
        std::vector<std::string> remoteUpdates;
        for (const auto& name : updated)
            for (const auto& node : nodes)
                if (stringFromUString(node->getName()) == name &&
                    node.tryCast<ITarnDistributedObjectOperation>())
                    remoteUpdates.push_back(name);
        ran.clear();
        const auto remote = runOnce(true);
        EXPECT_EQ(remote, local);
        std::sort(remoteUpdates.begin(), remoteUpdates.end());
        std::sort(ran.begin(), ran.end());
        EXPECT_EQ(ran, remoteUpdates);

        // Nothing downstream of a failed update is updated.
        std::vector<std::vector<std::size_t>> children(n);
        for (const auto& [from, to] : edges)
            children[from].push_back(to);
        for (std::size_t f = 0; f < n; ++f) {
            const std::string failed = stringFromUString(nodes[f]->getName());
            if (entry(nodes[f]).update == Outcome::succeeds ||
                std::find(updated.begin(), updated.end(), failed) == updated.end())
                continue;
            std::vector<bool> seen(n);
            std::vector<std::size_t> open = children[f];
            while (!open.empty()) {
                const std::size_t d = open.back();
                open.pop_back();
                if (seen[d])
                    continue;
                seen[d] = true;
                const std::string name = stringFromUString(nodes[d]->getName());
                EXPECT_EQ(std::count(updated.begin(), updated.end(), name), 0)
                    << name << " was updated downstream of the failed " << failed;
                open.insert(open.end(), children[d].begin(), children[d].end());
            }
        }
        for (const auto& node : nodes)
            EXPECT_NE(node->getState(), NodeState::QUEUED);
    }
}

// Runs that go wrong. Each must return, leave no node QUEUED and nothing counted, and let the next run work.

TEST_F(RemoteTest, NodesWhoseTasksAreDroppedGoBackToStaleAndTheRunEnds) {
    setUpRemote();
    // Two roots that X waits for, one of which breaks while the run stops at the first BROKEN node.
    const struct {
        const char* what;
        std::pair<const char*, bool> roots[2]; ///< name, and whether it is updated remotely
        std::size_t broken;                    ///< the root whose update breaks
        NodeState ends[2];                     ///< the roots' states after the run
        std::optional<NodeState> joined;       ///< X's state after the run, where the case states it
    } stops[] = {
        // A stop at a local BROKEN node drops the node queued before it.
        {"a stop at a BROKEN node",
         {{"R", true}, {"L", false}},
         1,
         {NodeState::STALE, NodeState::BROKEN},
         std::nullopt},
        // A remote BROKEN cancels the task still queued; the node that waited for both stays WAITING.
        {"a cancelled task",
         {{"R1", true}, {"R2", true}},
         0,
         {NodeState::BROKEN, NodeState::STALE},
         NodeState::WAITING},
    };
    for (const auto& stop : stops) {
        startOver();
        manager->setStopAtFirstBroken(true);
        for (const auto& [name, remote] : stop.roots)
            graph(std::string(name) + (remote ? ":fepart" : ""));
        graph(std::string(stop.roots[0].first) + "->X " + stop.roots[1].first + "->X");
        const Object roots[] = {node(stop.roots[0].first), node(stop.roots[1].first)};
        const auto x = node("X");
        entry(roots[stop.broken]).update = Outcome::breaks;
        drive([&] { manager->generateAll(Guid{}, true); });
        for (std::size_t i = 0; i < 2; ++i)
            EXPECT_EQ(roots[i]->getState(), stop.ends[i]) << stop.what << ": " << stop.roots[i].first;
        if (stop.joined) {
            EXPECT_EQ(x->getState(), *stop.joined) << stop.what;
        }
        EXPECT_EQ(updated, std::vector<std::string>{stop.roots[stop.broken].first}) << stop.what;
        expectSettledAndNextRunWorks(stop.what);
    }
    {
        // A failed hand-over: the nodes not handed over and the one held go back to STALE, and the caller
        // gets the failure.
        startOver();
        graph("X R1:fepart->X R2:fepart->X R3:fepart->X");
        const std::vector<Object> roots{node("R1"), node("R2"), node("R3")};
        // The task handed over stays held, so the run has to cancel it to end.
        Host::Faults::failCall("QuorITaskManager::queueTask", 2);
        try {
            runHoldingTasks([&] { manager->generateAll(Guid{}, true); });
            ADD_FAILURE() << "the failed hand-over was not reported";
        } catch (const QuorUserException_24& e) {
            EXPECT_EQ(e.getText().rfind("ERROR! Failed to run remote node: ", 0), 0u) << e.getText();
            EXPECT_NE(e.getText().find("QuorITaskManager::queueTask"), std::string::npos) << e.getText();
        }
        for (const auto& root : roots)
            EXPECT_EQ(root->getState(), NodeState::STALE);
        EXPECT_TRUE(updated.empty());
        expectSettledAndNextRunWorks("a failed hand-over");
    }
    {
        // A failed commit: the kernels would compute from old data, so no task is queued at all.
        startOver();
        payloads.clear();
        graph("R1:fepart->R2:fepart R3:fepart->R2");
        const auto r1 = node("R1"), r3 = node("R3");
        Host::Faults::failCall("IPersistenceSession::commit", 1);
        EXPECT_THROW(runHoldingTasks([&] { manager->generateAll(Guid{}, true); }), TarnException);
        EXPECT_TRUE(payloads.empty());
        EXPECT_EQ(r1->getState(), NodeState::STALE);
        EXPECT_EQ(r3->getState(), NodeState::STALE);
        expectSettledAndNextRunWorks("a failed commit");
    }
}

TEST_F(RemoteTest, TheDataIsCommittedBeforeAHandOverAlsoWhenRemoteRunningWasSwitchedOffMeanwhile) {
    setUpRemote();
    // R is queued first; then L's update switches remote running off before the pass hands R over. The
    // kernel still gets R, and would compute from old data without the commit, which here fails.
    graph("R:fepart->X L->Y");
    const auto r = node("R"), l = node("L");
    ASSERT_LT(positionIn(manager->getTopologicalSort(Guid{}), r),
              positionIn(manager->getTopologicalSort(Guid{}), l));
    entry(l).duringUpdate = [&] { manager->setRemoteRunning(false); };
    Host::Faults::failCall("IPersistenceSession::commit", 1);
    EXPECT_THROW(drive([&] { manager->generateAll(Guid{}, true); }), TarnException);
    EXPECT_TRUE(payloads.empty());
    EXPECT_EQ(r->getState(), NodeState::STALE);
    EXPECT_EQ(l->getState(), NodeState::UPTODATE);
    manager->setRemoteRunning(true);
    expectSettledAndNextRunWorks("remote running switched off during the pass");
}

TEST_F(RemoteTest, ARunThatFailsWaitsForTheTasksAlreadyRunning) {
    setUpRemote();
    graph("R1:fepart R2:fepart R3:fepart R1->R3 R2->X");
    const auto r1 = node("R1"), r2 = node("R2"), r3 = node("R3");
    // R2 runs on its kernel until the test lets it finish. Meanwhile R1 completes, and handing over R3, which
    // waited for it, fails on the event thread.
    std::promise<void> started;
    std::promise<void> finish;
    entry(r2).onKernel = [&] {
        started.set_value();
        finish.get_future().wait();
    };
    auto& tasks = host->tasks();
    tasks.holdTasks(true);
    auto run = std::async(std::launch::async, [&] { manager->generateAll(Guid{}, true); });
    const auto held = heldTasks(2);
    std::thread running([&] { tasks.runHeld(held.at("R2")); });
    started.get_future().wait();
    Host::Faults::failCall("QuorITaskManager::queueTask", 1);
    tasks.runHeld(held.at("R1"));
    host->events().waitUntilDelivered();
    finish.set_value();
    running.join();
    EXPECT_THROW(run.get(), QuorUserException_24);
    // The run ended only once R2's completion had been processed.
    EXPECT_EQ(r1->getState(), NodeState::UPTODATE);
    EXPECT_EQ(r2->getState(), NodeState::UPTODATE);
    EXPECT_EQ(r3->getState(), NodeState::STALE);
    tasks.holdTasks(false);
    entry(r2).onKernel = nullptr;
    expectSettledAndNextRunWorks("a failure while a task runs");
}

TEST_F(RemoteTest, ANodeHandedOverWhileAnotherClientReleasesTheGroupEndsTheRun) {
    setUpRemote();
    graph("R1:fepart->R2:fepart R3:fepart->X R4:fepart->Y");
    const auto r1 = node("R1"), r2 = node("R2"), r3 = node("R3"), r4 = node("R4");
    // Another client releases the group while R1 and R4 run on their kernels: the release cancels R3 and
    // waits for both. R1's completion is processed meanwhile, while R4 still runs, and hands R2 over to the
    // group being released, whose kernels would never run it.
    auto& tasks = host->tasks();
    std::promise<void> r4Started;
    std::promise<void> r1Started;
    std::promise<void> r1Finished;
    entry(r4).onKernel = [&] {
        r4Started.set_value();
        r1Finished.get_future().wait();
        host->events().waitUntilDelivered();
    };
    entry(r1).onKernel = [&] {
        r1Started.set_value();
        while (!heldNow().empty()) // the release has begun once it has taken R3's task
            std::this_thread::yield();
    };
    tasks.holdTasks(true);
    auto run = std::async(std::launch::async, [&] { manager->generateAll(Guid{}, true); });
    const auto held = heldTasks(3);
    std::thread running4([&] { tasks.runHeld(held.at("R4")); });
    r4Started.get_future().wait();
    std::thread running1([&] {
        tasks.runHeld(held.at("R1"));
        r1Finished.set_value();
    });
    r1Started.get_future().wait();
    ASSERT_TRUE(host->service<QuorITaskManager>("Quor.Framework.TaskManager")->releaseKernelGroup().isOK());
    running1.join();
    running4.join();
    const bool stranded = !heldNow().empty();
    EXPECT_FALSE(stranded) << "the group being released took R2's task, and no kernel of it runs it";
    if (stranded)
        setUpRemote(); // a new group runs the task, so that the run ends
    tasks.holdTasks(false);
    if (stranded) {
        run.get();
    } else {
        // The hand-over was refused: the run ends with the failure instead of waiting for ever.
        EXPECT_THROW(run.get(), QuorUserException_24);
        EXPECT_EQ(r2->getState(), NodeState::STALE);
    }
    EXPECT_EQ(r1->getState(), NodeState::UPTODATE);
    EXPECT_EQ(r3->getState(), NodeState::STALE);
    EXPECT_EQ(r4->getState(), NodeState::UPTODATE);
    entry(r1).onKernel = nullptr;
    entry(r4).onKernel = nullptr;
    setUpRemote(); // a group released is made again
    expectSettledAndNextRunWorks("a hand-over to a group being released");
}

TEST_F(RemoteTest, AFailureOfTheCompletionReachesTheCallerAndSettlesTheNode) {
    setUpRemote();
    manager->setCallSetupOperations(true);
    {
        // postUpdate of the finished node throws on the event thread.
        graph("R:fepart->X");
        const auto r = node("R"), x = node("X");
        entry(r).postUpdateThrows = true;
        EXPECT_THROW(drive([&] { manager->generateAll(Guid{}, true); }), std::runtime_error);
        EXPECT_EQ(r->getState(), NodeState::STALE);
        EXPECT_EQ(x->getState(), NodeState::WAITING);
        expectSettledAndNextRunWorks("a postUpdate that throws");
    }
    {
        // A completion that names a position outside the order.
        startOver();
        graph("R:fepart->X");
        const auto r = node("R"), x = node("X");
        const uint64_t domainId = remoteDomainOf(host);
        const auto pick = [&](std::size_t) {
            RemoteNodeResult result;
            result.guid = r->getGuid();
            result.status = UpdateStatus::UPTODATE;
            result.sortPosition = 1000;
            EXPECT_TRUE(host->events().post({domainId, 1, marshalRemoteNodeResult(result)}));
            host->events().waitUntilDelivered();
            return std::size_t{0};
        };
        EXPECT_THROW(drive([&] { manager->generateAll(Guid{}, true); }, pick), QuorSystemException_24);
        EXPECT_NE(r->getState(), NodeState::QUEUED);
        expectSettledAndNextRunWorks("a position out of range");
    }
}

TEST_F(RemoteTest, DuplicateUnaskedAndUndecodableCompletionsAreIgnored) {
    setUpRemote();
    setUpRemote(); // a second set-up listens no twice
    manager->setCallSetupOperations(true);
    graph("R1:fepart R2:fepart X R1->X R2->X");
    const auto r1 = node("R1"), r2 = node("R2"), x = node("X");
    const uint64_t domainId = remoteDomainOf(host);
    const auto send = [&](QuorAny data) {
        EXPECT_TRUE(host->events().post({domainId, 1, std::move(data)}));
        host->events().waitUntilDelivered();
    };
    const auto resultOf = [&](const Object& node, UpdateMethodStatus status) {
        RemoteNodeResult result;
        result.guid = node->getGuid();
        result.status = status;
        result.sortPosition = positionIn(manager->getTopologicalSort(Guid{}), node);
        return marshalRemoteNodeResult(result);
    };
    int picks = 0;
    const auto pick = [&](std::size_t held) {
        if (picks++ == 0) {
            send(QuorAny(int64_t{42}));
            QuorMarshaller_24_8 cut;
            cut.writeTypeCode(RemoteTypes::result());
            cut.writeInt32(0);
            send(cut.value());
            send(resultOf(x, UpdateStatus::BROKEN)); // X is no remote node
            return std::size_t{0};
        }
        // R1 has completed; its completion comes again.
        send(resultOf(r1, UpdateStatus::BROKEN));
        return held - 1;
    };
    const std::string output = outputOf(2, [&] { drive([&] { manager->generateAll(Guid{}, true); }, pick); });
    EXPECT_EQ(r1->getState(), NodeState::UPTODATE);
    EXPECT_EQ(x->getState(), NodeState::UPTODATE);
    // Of the stray completions only the one read as zeros names no object, and only it is reported.
    const std::string invalid = "Tarn DepMan: ERROR! DM::handleEvent() called with an invalid GUID.\n";
    const auto first = output.find(invalid);
    EXPECT_NE(first, std::string::npos) << output;
    EXPECT_EQ(output.find(invalid, first + 1), std::string::npos) << output;
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "postUpdate R1 1"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "postUpdate X 1"), 1);
    expectSettledAndNextRunWorks("stray completions");
}

TEST_F(RemoteTest, StoppedAtABrokenRemoteNodeACompletionFinishesOnlyItsOwnNode) {
    setUpRemote();
    manager->setStopAtFirstBroken(true);
    {
        // The cancel fails, so the second node's task still runs: it finishes R2, and X, which waited for
        // both, is not taken up.
        graph("R1:fepart R2:fepart X R1->X R2->X");
        const auto r1 = node("R1"), r2 = node("R2"), x = node("X");
        entry(r1).update = Outcome::breaks;
        Host::Faults::failCall("QuorITaskManager::cancelQueuedTasks", 1);
        drive([&] { manager->generateAll(Guid{}, true); });
        EXPECT_EQ(ran, (std::vector<std::string>{"R1", "R2"}));
        EXPECT_EQ(r1->getState(), NodeState::BROKEN);
        EXPECT_EQ(r2->getState(), NodeState::UPTODATE);
        EXPECT_EQ(x->getState(), NodeState::WAITING);
        EXPECT_EQ(updated, (std::vector<std::string>{"R1", "R2"}));
        expectSettledAndNextRunWorks("a completion after the stop");
    }
    {
        // A remote BROKEN among the outside nodes of generate stops it before the sub-graph.
        startOver();
        manager->setStopAtFirstBroken(true);
        graph("O:fepart->S");
        const auto outside = node("O"), s = node("S");
        entry(outside).update = Outcome::breaks;
        drive([&] { manager->generate(s->getGuid(), true, false); });
        EXPECT_EQ(outside->getState(), NodeState::BROKEN);
        EXPECT_EQ(s->getState(), NodeState::STALE) << "the sub-graph was processed";
        expectSettledAndNextRunWorks("a remote BROKEN outside the sub-graph");
    }
}

TEST_F(RemoteTest, ATaskAnotherClientCancelsOrDropsWithItsGroupIsStillAnsweredAndTheRunEnds) {
    setUpRemote();
    manager->setCallSetupOperations(true);
    const auto tasks = host->service<QuorITaskManager>("Quor.Framework.TaskManager");
    const struct {
        const char* what;
        std::function<void()> drop;
    } drops[] = {
        {"cancelled",
         [&] {
             uint64_t group = 0;
             ASSERT_TRUE(tasks->getKernelGroupId(group).isOK());
             uint32_t count = 0;
             ASSERT_TRUE(tasks->cancelQueuedTasks(group, count).isOK());
             EXPECT_EQ(count, 1u);
         }},
        {"released with its group", [&] { ASSERT_TRUE(tasks->releaseKernelGroup().isOK()); }},
    };
    for (const auto& drop : drops) {
        SCOPED_TRACE(drop.what);
        startOver();
        calls.clear();
        graph("R:fepart->X");
        const auto r = node("R"), x = node("X");
        auto& held = host->tasks();
        held.holdTasks(true);
        auto run = std::async(std::launch::async, [&] { manager->generateAll(Guid{}, true); });
        std::stop_source never;
        EXPECT_EQ(held.waitForHeld(never.get_token()).size(), 1u);
        // Another client of the task manager drops R's task before any kernel has run it.
        drop.drop();
        run.get();
        held.holdTasks(false);
        // The answer has no status: R ends STALE, and X, which waited for it, is held back STALE.
        EXPECT_EQ(r->getState(), NodeState::STALE);
        EXPECT_EQ(x->getState(), NodeState::STALE);
        EXPECT_FALSE(manager->isGenerating());
        EXPECT_TRUE(updated.empty());
        EXPECT_EQ(calls, std::vector<std::string>{"postUpdate R 0"});
        const ChangeLists lists = manager->getChangeLists();
        EXPECT_EQ(lists.stale.values(), (std::vector<Guid>{r->getGuid(), x->getGuid()}));
        setUpRemote(); // a group released is made again
        expectSettledAndNextRunWorks(drop.what);
    }
}

TEST_F(RemoteTest, ACompletionOfAnEarlierRunThatArrivesAgainSettlesNothingInALaterRun) {
    setUpRemote();
    manager->setCallSetupOperations(true);
    graph("R:fepart->X");
    const auto r = node("R"), x = node("X");
    const uint64_t domainId = remoteDomainOf(host);
    const auto recorder = makeObject<Testing::EventRecorder, Testing::EventRecorder>(
        static_cast<uint32_t>(DmEventId::RemoteNodeFinished));
    ASSERT_TRUE(host->events().addListener(domainId, recorder, 2, {}).isOK());
    drive([&] { manager->generateAll(Guid{}, true); });
    ASSERT_EQ(recorder->events().size(), 1u);
    const QuorEvent earlier = recorder->events().front();

    // The next run hands R over again; R's completion of the first run arrives once more meanwhile.
    r->setState(NodeState::STALE);
    calls.clear();
    updated.clear();
    const auto pick = [&](std::size_t) {
        EXPECT_TRUE(host->events().post(earlier));
        host->events().waitUntilDelivered();
        EXPECT_EQ(r->getState(), NodeState::QUEUED);
        EXPECT_EQ(x->getState(), NodeState::WAITING);
        EXPECT_TRUE(manager->isGenerating());
        return std::size_t{0};
    };
    drive([&] { manager->generateAll(Guid{}, true); }, pick);
    EXPECT_EQ(updated, (std::vector<std::string>{"R", "X"}));
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "postUpdate R 1"), 1);
    EXPECT_EQ(r->getState(), NodeState::UPTODATE);
    EXPECT_EQ(x->getState(), NodeState::UPTODATE);
}

TEST_F(RemoteTest, ACompletionWhoseHandOverCannotBeReadStillSettlesItsNode) {
    // The values of a result are the kernel's own; a hand-over among them that is cut short or of other
    // kinds must not leave the node it answers waiting for ever.
    struct Case {
        std::string what;
        std::function<void(QuorMarshaller_24_8&)> write;
    };
    const std::vector<Case> cases{
        {"a type code alone", [](QuorMarshaller_24_8&) {}},
        {"a revision of another kind", [](QuorMarshaller_24_8& out) { out.writeText(u"7"); }},
    };
    setUpRemote();
    manager->setCallSetupOperations(true);
    graph("R:fepart->X");
    const auto r = node("R"), x = node("X");
    const uint64_t domainId = remoteDomainOf(host);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        r->setState(NodeState::STALE);
        x->setState(NodeState::STALE);
        calls.clear();
        const auto pick = [&](std::size_t) {
            RemoteNodeResult result;
            result.guid = r->getGuid();
            result.status = UpdateStatus::BROKEN;
            result.sortPosition = positionIn(manager->getTopologicalSort(Guid{}), r);
            QuorMarshaller_24_8 handOver;
            handOver.writeTypeCode(RemoteTypes::handOver());
            c.write(handOver);
            result.values.push_back(handOver.value());
            EXPECT_TRUE(host->events().post({domainId, 1, marshalRemoteNodeResult(result)}));
            host->events().waitUntilDelivered();
            EXPECT_EQ(r->getState(), NodeState::BROKEN);
            return std::size_t{0}; // the kernel's own completion then comes too late and changes nothing
        };
        drive([&] { manager->generateAll(Guid{}, true); }, pick);
        EXPECT_EQ(r->getState(), NodeState::BROKEN);
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "postUpdate R 2"), 1);
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "postUpdate R 1"), 0);
    }
    expectSettledAndNextRunWorks("an unreadable hand-over");
}

TEST_F(RemoteTest, TheCompletionOfADeletedObjectStillCounts) {
    setUpRemote();
    const auto r = graph("R:fepart").at("R");
    const Guid guid = r->getGuid();
    const auto pick = [&](std::size_t) {
        EXPECT_TRUE(r->getPersistentObject()->deleteObject().isOK());
        return std::size_t{0};
    };
    const std::string output =
        outputOf(2, [&] { drive([&] { manager->generate(guid, true, false); }, pick); });
    EXPECT_EQ(ran, std::vector<std::string>{"R"});
    EXPECT_NE(output.find("Tarn DepMan: ERROR! DM::handleEvent() called with an invalid GUID.\n"),
              std::string::npos)
        << output;
    forgetNodes();
    graph("Next:fepart->After");
    expectSettledAndNextRunWorks("a deleted object");
}

TEST_F(RemoteTest, BulkRunsWaitForTheirRemoteNodesBeforeTheyReturn) {
    setUpRemote();
    graph("A:fepart->B B->C:fepart");
    const auto a = node("A"), b = node("B"), c = node("C");
    drive([&] { manager->bulkGenerateGUIDs({a->getGuid()}); });
    EXPECT_EQ(ran, (std::vector<std::string>{"A", "C"}));
    for (const auto& object : {a, b, c})
        EXPECT_EQ(object->getState(), NodeState::UPTODATE);

    ran.clear();
    for (const auto& object : {a, b, c})
        object->setState(NodeState::STALE);
    drive([&] { manager->bulkGenerateGUIDsSubgraphs({a->getGuid()}); });
    EXPECT_EQ(ran, (std::vector<std::string>{"A", "C"}));
    for (const auto& object : {a, b, c})
        EXPECT_EQ(object->getState(), NodeState::UPTODATE);
    // The real graph is back with the run's nodes in it.
    EXPECT_EQ(manager->getDownstreamNodes(a->getGuid()).values(), std::vector<Guid>{b->getGuid()});
}

// A node handed over again while a kernel still works on it: each hand-over gets its own answer, and the run
// ends once all of them are in.

TEST_F(RemoteTest, ANodeThatAnotherClientSetsStaleWhileQueuedIsHandedOverAgainAndBothAnswersCount) {
    setUpRemote();
    graph("L->R1:fepart L->R2:fepart");
    const auto l = node("L"), r1 = node("R1"), r2 = node("R2");
    l->setState(NodeState::UPTODATE);
    // R1 and R2 are handed over together. Before R1's completion resumes the run, another client sets R2
    // STALE, so the resumed run finds it a candidate and hands it over a second time.
    bool first = true;
    drive([&] { manager->generateAll(Guid{}, true); },
          [&](std::size_t) {
              if (std::exchange(first, false)) {
                  untilTheRunWaits();
                  r2->setState(NodeState::STALE);
              }
              return preferring("R1")(0);
          });
    EXPECT_EQ(ran, (std::vector<std::string>{"R1", "R2", "R2"}));
    for (const auto& object : {l, r1, r2})
        EXPECT_EQ(object->getState(), NodeState::UPTODATE) << stringFromUString(object->getName());
    EXPECT_FALSE(manager->isGenerating());
    expectSettledAndNextRunWorks("a node handed over twice");
}

TEST_F(RemoteTest, ANodeABulkOrderHoldsTwiceIsHandedOverAtBothPlacesAndTheRunEnds) {
    setUpRemote();
    // A and B, both STALE, are bulk generated; R and S may run remotely, and S waits for R and B. When B
    // comes first in the bulk call's set, its order holds S before A's order does: S is handed over, then
    // R, which A's update made STALE, and S is found again behind R, which it now waits for. Once R is
    // answered, S is handed over a second time, while its first task still waits. Which object comes first
    // is the set's own order, so new objects are made until B does; a local run shows it by updating S
    // twice.
    Object a, b, r, s;
    const auto reset = [&] {
        for (const auto& object : {a, b})
            object->setState(NodeState::STALE);
        for (const auto& object : {r, s})
            object->setState(NodeState::UPTODATE);
        updated.clear();
        ran.clear();
    };
    const auto bulk = [&] { manager->bulkGenerateGUIDs({a->getGuid(), b->getGuid()}); };
    const std::vector<std::string> bFirst{"B", "S", "A", "R", "S"};
    bool found = false;
    for (int attempt = 0; attempt < 32 && !found; ++attempt) {
        startOver();
        graph("A->R:fepart R->S:fepart B->S");
        a = node("A");
        b = node("B");
        r = node("R");
        s = node("S");
        reset();
        manager->setRemoteRunning(false);
        bulk();
        found = updated == bFirst;
    }
    ASSERT_TRUE(found) << "no bulk call took B before A";

    reset();
    manager->setRemoteRunning(true);
    bool first = true;
    drive(bulk, [&](std::size_t) {
        if (std::exchange(first, false))
            untilTheRunWaits(); // S and R are both held
        return preferring("R")(0);
    });
    EXPECT_EQ(ran, (std::vector<std::string>{"R", "S", "S"}));
    EXPECT_EQ(updated, (std::vector<std::string>{"B", "A", "R", "S", "S"}));
    for (const auto& object : {a, b, r, s})
        EXPECT_EQ(object->getState(), NodeState::UPTODATE) << stringFromUString(object->getName());
    EXPECT_FALSE(manager->isGenerating());
}

TEST_F(RemoteTest, TheAnswerOfATaskCancelledAtAStopSettlesNoHandOverOfTheNextIteration) {
    setUpRemote();
    manager->setStopAtFirstBroken(true);
    graph("R1:fepart R2:fepart");
    const auto r1 = node("R1"), r2 = node("R2");
    entry(r1).update = Outcome::breaks;
    // R1's BROKEN answer stops the bulk call's first pass and cancels R2's task. Before that task's answer as
    // cancelled comes, the call's next iteration, which another client asked for meanwhile, hands R2 over
    // again, with the same revision: the event thread is held after R1's answer until it has.
    std::stop_source returned;
    const auto hook = makeObject<EventHook, EventHook>([&, done = false](const QuorEvent& event) mutable {
        if (event.eventId != static_cast<uint32_t>(DmEventId::RemoteNodeFinished) ||
            unmarshalRemoteNodeResult(event.value).guid != r1->getGuid() || std::exchange(done, true))
            return;
        static_cast<void>(host->tasks().waitForHeld(returned.get_token()));
    });
    ASSERT_TRUE(host->events().addListener(remoteDomainOf(host), hook, 2, {}).isOK());
    bool first = true;
    drive(
        [&] {
            manager->bulkGenerateGUIDs({r1->getGuid(), r2->getGuid()});
            returned.request_stop();
        },
        [&](std::size_t) {
            if (std::exchange(first, false)) {
                untilTheRunWaits();
                manager->bulkGenerateGUIDs({r2->getGuid()});
            }
            return preferring("R1")(0);
        });
    EXPECT_EQ(ran, (std::vector<std::string>{"R1", "R2"}));
    EXPECT_EQ(r1->getState(), NodeState::BROKEN);
    EXPECT_EQ(r2->getState(), NodeState::UPTODATE) << "the cancelled task's answer settled the new hand-over";
    EXPECT_FALSE(manager->isGenerating());
}

TEST_F(RemoteTest, ARunThatWaitsWhileTheCoreIsCleanedUpEndsWithAFailure) {
    setUpRemote();
    graph("R1:fepart R2:fepart->X");
    // Both tasks are with the task manager when the core is cleaned up. The run goes on with the manager its
    // call holds, but can no longer reach the objects the answers name: it ends, and says that it failed.
    bool first = true;
    EXPECT_ANY_THROW(drive([&] { manager->generateAll(Guid{}, true); },
                           [&](std::size_t) {
                               if (std::exchange(first, false)) {
                                   untilTheRunWaits();
                                   EXPECT_TRUE(host.core<QuorIObjectCleanupInterface>()->cleanup().isOK());
                               }
                               return std::size_t{0};
                           }));
}

// A second dependency manager of the host, set up for remote running before the core's, no longer owns the
// task manager's group once the core's has made its own there: going, it leaves that group alone.
TEST_F(RemoteTest, AManagerThatGoesLeavesAloneTheGroupAnotherManagerMadeSince) {
    auto other = asCoreServiceAccess(host.core<QuorIServiceAccess>())
                     ->createDependencyManagerSS(factory)
                     .cast<ITarnDependencyManagerInterface>();
    ASSERT_TRUE(other->initialize(DependencyCheckOptions{}, 0).isOK());
    const auto result = other->setRemoteKernelData(u("Other"), u("kernel-2"), kernelPart1(), kernelPart2(),
                                                   kernelGuid, kernelValue, {});
    ASSERT_TRUE(result.isOK()) << result.toString(0, 1);
    setUpRemote();
    uint64_t group = 0;
    ASSERT_TRUE(host->tasks().getKernelGroupId(group).isOK());

    other = {};
    uint64_t left = 0;
    EXPECT_TRUE(host->tasks().getKernelGroupId(left).isOK()) << "the group was ended";
    EXPECT_EQ(left, group);
    // The core's run still hands its node to a kernel of its group.
    graph("R:fepart->X");
    drive([&] { manager->generateAll(Guid{}, true); });
    EXPECT_EQ(ran, std::vector<std::string>{"R"});
    for (const auto& object : {node("R"), node("X")})
        EXPECT_EQ(object->getState(), NodeState::UPTODATE) << stringFromUString(object->getName());
}

// The manager, with its kernel group, goes with the core's cleanup while the host's event manager, which
// holds what listens for its completions, runs on; a completion that arrives after it reaches no one.
TEST(RemoteCleanupTest, TheCoresCleanupEndsItsKernelGroupWhileTheHostRunsOn) {
    Testing::HostOn host(Testing::defaultResourceDirectory());
    Testing::startCore(host);
    {
        const auto manager = host.core<ITarnDependencyManagerInterface>();
        const auto result = manager->setRemoteKernelData(u("Group"), u("kernel-1"), kernelPart1(),
                                                         kernelPart2(), kernelGuid, kernelValue, {});
        ASSERT_TRUE(result.isOK()) << result.toString(0, 1);
    }
    uint64_t group = 0;
    ASSERT_TRUE(host->tasks().getKernelGroupId(group).isOK());
    ASSERT_TRUE(host.core<QuorIObjectCleanupInterface>()->cleanup().isOK());
    EXPECT_EQ(host->tasks().getKernelGroupId(group).getCode(), Host::kernelGroupMissingCode);

    const uint64_t domainId = remoteDomainOf(host);
    RemoteNodeResult late;
    late.guid = {1, 2};
    late.status = UpdateStatus::UPTODATE;
    EXPECT_TRUE(host->events().post({domainId, 1, marshalRemoteNodeResult(late)}));
    host->events().waitUntilDelivered();
}

} // namespace
} // namespace Quor::Tarn
