// The host's services of remote processing: the task manager's kernel group, which runs every task it
// accepted and did not cancel exactly once, cancels exactly what no worker started and answers each of
// those exactly once as not run; the distributed event domain; and the kernel that answers a dependency
// manager's node task with its completion, also when the task was cancelled.

#include "support/EventRecorder.h"
#include "support/HostFixture.h"

#include <services/Results.h>
#include <services/TaskManager.h>

#include <TarnCore/RemoteNodeProtocol.h>

#include <Quor/Exception.h>
#include <Quor/Object.h>
#include <Quor/Services/Events.h>
#include <Quor/Services/ServiceManager.h>
#include <Quor/Services/Tasks.h>

#include <gtest/gtest.h>

#include <latch>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace Quor::Testing {
namespace {

UnicodeString u(std::string_view text) {
    return uStringFromString(text);
}

QueuedTaskRecord task(const std::string& name) {
    return {u(name), {QuorAny(name)}, 0, 0, 1, 4};
}

/// A task manager whose kernel counts the tasks it ran by name and runs `onTask` first, and counts those it
/// answered as not run.
class TaskManagerTest : public ::testing::Test {
protected:
    std::map<std::string, int> runs() {
        const std::lock_guard lock(mutex);
        return counted;
    }
    std::map<std::string, int> notRun() {
        const std::lock_guard lock(mutex);
        return answered;
    }

    std::mutex mutex;
    std::map<std::string, int> counted;
    std::map<std::string, int> answered;
    std::vector<std::string> order;
    std::function<void(const std::string&)> onTask;
    QuorSmartPointer<Host::TaskManager> tasks = makeObject<Host::TaskManager, Host::TaskManager>(
        [this](const QueuedTaskRecord& record) {
            const std::string name = record.arguments.at(0).as<std::string>();
            {
                const std::lock_guard lock(mutex);
                ++counted[name];
                order.push_back(name);
            }
            if (onTask)
                onTask(name);
        },
        [this](const QueuedTaskRecord& record) {
            const std::lock_guard lock(mutex);
            ++answered[record.arguments.at(0).as<std::string>()];
        });
};

TEST_F(TaskManagerTest, AGroupRunsEachTaskOnceAlsoWhenItsKernelThrowsAndItsKernelsAtOnce) {
    uint64_t group = 0;
    ASSERT_TRUE(tasks->createKernelGroup(3, u("G"), true, group).isOK());
    uint64_t asked = 0;
    ASSERT_TRUE(tasks->getKernelGroupId(asked).isOK());
    EXPECT_EQ(asked, group);

    // Three tasks that each wait for all three to have started pass only on three kernels at once.
    std::latch together(3);
    std::latch finished(5);
    onTask = [&](const std::string& name) {
        if (name.starts_with("together"))
            together.arrive_and_wait();
        finished.count_down();
        if (name == "throws")
            throw std::runtime_error("kernel failed");
    };
    for (const char* name : {"together1", "together2", "together3", "throws", "last"}) {
        uint64_t id = 0;
        ASSERT_TRUE(tasks->queueTask(group, u("G"), {}, task(name), id).isOK());
    }
    finished.wait();
    ASSERT_TRUE(tasks->releaseKernelGroup().isOK());
    const std::map<std::string, int> expected{
        {"together1", 1}, {"together2", 1}, {"together3", 1}, {"throws", 1}, {"last", 1}};
    EXPECT_EQ(runs(), expected);
    EXPECT_TRUE(notRun().empty());
}

TEST_F(TaskManagerTest, HeldTasksRunInTheOrderChosenAndACancelRemovesExactlyTheUnstarted) {
    uint64_t group = 0;
    ASSERT_TRUE(tasks->createKernelGroup(2, u("G"), true, group).isOK());
    tasks->holdTasks(true);
    std::map<std::string, uint64_t> ids;
    for (const char* name : {"a", "b", "c", "d"})
        ASSERT_TRUE(tasks->queueTask(group, u("G"), {}, task(name), ids[name]).isOK());
    std::stop_source stop;
    const auto held = tasks->waitForHeld(stop.get_token());
    ASSERT_EQ(held.size(), 4u);
    EXPECT_EQ(held[0].name, u("a"));
    EXPECT_EQ(held[3].name, u("d"));

    EXPECT_TRUE(tasks->runHeld(ids["c"]));
    EXPECT_TRUE(tasks->runHeld(ids["a"]));
    EXPECT_FALSE(tasks->runHeld(ids["a"])) << "a has run";
    EXPECT_FALSE(tasks->runHeld(12345));
    {
        const std::lock_guard lock(mutex);
        EXPECT_EQ(order, (std::vector<std::string>{"c", "a"}));
    }

    // Each task cancelled is answered once, before the cancel returns.
    uint32_t cancelled = 0;
    ASSERT_TRUE(tasks->cancelQueuedTasks(group, cancelled).isOK());
    EXPECT_EQ(cancelled, 2u);
    EXPECT_EQ(notRun(), (std::map<std::string, int>{{"b", 1}, {"d", 1}}));
    ASSERT_TRUE(tasks->cancelQueuedTasks(group, cancelled).isOK());
    EXPECT_EQ(cancelled, 0u);
    stop.request_stop();
    EXPECT_TRUE(tasks->waitForHeld(stop.get_token()).empty());
    ASSERT_TRUE(tasks->releaseKernelGroup().isOK());
    EXPECT_EQ(runs(), (std::map<std::string, int>{{"a", 1}, {"c", 1}}));
    EXPECT_EQ(notRun(), (std::map<std::string, int>{{"b", 1}, {"d", 1}}));
}

TEST_F(TaskManagerTest, OnlyTheGroupItOwnsTakesTasks) {
    uint64_t id = 0;
    uint32_t cancelled = 0;
    EXPECT_EQ(tasks->getKernelGroupId(id).getCode(), Host::kernelGroupMissingCode);
    EXPECT_EQ(tasks->queueTask(1, u("G"), {}, task("x"), id).getCode(), Host::kernelGroupUnknownCode);
    EXPECT_EQ(tasks->createKernelGroup(0, u("G"), true, id).getCode(), Host::kernelGroupSizeCode);

    uint64_t first = 0;
    uint64_t second = 0;
    ASSERT_TRUE(tasks->createKernelGroup(1, u("G"), true, first).isOK());
    tasks->holdTasks(true);
    ASSERT_TRUE(tasks->queueTask(first, u("G"), {}, task("old"), id).isOK());
    // A new group replaces the old one: the old id is refused, and the task queued to it is not lost.
    ASSERT_TRUE(tasks->createKernelGroup(1, u("G"), true, second).isOK());
    EXPECT_NE(second, first);
    EXPECT_EQ(tasks->queueTask(first, u("G"), {}, task("x"), id).getCode(), Host::kernelGroupUnknownCode);
    EXPECT_EQ(tasks->cancelQueuedTasks(first, cancelled).getCode(), Host::kernelGroupUnknownCode);
    const uint64_t old = id;
    ASSERT_TRUE(tasks->queueTask(second, u("G"), {}, task("new"), id).isOK());
    EXPECT_TRUE(tasks->runHeld(id));
    EXPECT_TRUE(tasks->runHeld(old));
    // Released, the group cancels what is queued, and answers it.
    ASSERT_TRUE(tasks->queueTask(second, u("G"), {}, task("dropped"), id).isOK());
    ASSERT_TRUE(tasks->releaseKernelGroup().isOK());
    EXPECT_FALSE(tasks->runHeld(id));
    EXPECT_EQ(tasks->getKernelGroupId(id).getCode(), Host::kernelGroupMissingCode);
    EXPECT_EQ(runs(), (std::map<std::string, int>{{"new", 1}, {"old", 1}}));
    EXPECT_EQ(notRun(), (std::map<std::string, int>{{"dropped", 1}}));
}

TEST_F(TaskManagerTest, ATaskQueuedWhileItsGroupIsReleasedIsRefusedOrAnswered) {
    // A release waits for the running task; a task that this one's completion hands over meanwhile must
    // not be taken and then never run nor answered.
    uint64_t group = 0;
    ASSERT_TRUE(tasks->createKernelGroup(1, u("G"), true, group).isOK());
    tasks->holdTasks(true);
    uint64_t running = 0;
    uint64_t waiting = 0;
    ASSERT_TRUE(tasks->queueTask(group, u("G"), {}, task("running"), running).isOK());
    ASSERT_TRUE(tasks->queueTask(group, u("G"), {}, task("waiting"), waiting).isOK());
    std::latch started(1);
    std::optional<QuorResult_24_8> late;
    onTask = [&](const std::string& name) {
        if (name != "running")
            return;
        started.count_down();
        // The release has begun once it has taken the waiting task.
        for (;;) {
            std::stop_source now;
            now.request_stop();
            if (tasks->waitForHeld(now.get_token()).empty())
                break;
            std::this_thread::yield();
        }
        uint64_t id = 0;
        late = tasks->queueTask(group, u("G"), {}, task("late"), id);
    };
    std::thread runner([&] { tasks->runHeld(running); });
    started.wait();
    ASSERT_TRUE(tasks->releaseKernelGroup().isOK());
    runner.join();

    ASSERT_TRUE(late.has_value());
    if (late->isOK()) {
        EXPECT_EQ(runs().count("late") + notRun().count("late"), 1u) << "an accepted task was never answered";
    } else {
        EXPECT_EQ(late->getCode(), Host::kernelGroupUnknownCode) << late->toString();
    }
    EXPECT_EQ(runs(), (std::map<std::string, int>{{"running", 1}}));
    EXPECT_EQ(notRun().count("waiting"), 1u);
}

class RemotingServicesTest : public HostTest {};

TEST_F(RemotingServicesTest, ADomainIsCreatedOnceAndFoundByName) {
    const auto events = host->service<QuorIDistributedEventManager>("Quor.Framework.EventManager");
    uint64_t id = 0;
    ASSERT_TRUE(events->createDomain(u("Remote"), id).isOK());
    EXPECT_NE(id, 0u);
    uint64_t again = 77;
    EXPECT_EQ(events->createDomain(u("Remote"), again).getCode(), eventDomainExistsCode);
    EXPECT_EQ(again, 77u) << "a refused creation leaves the id alone";
    uint64_t found = 0;
    ASSERT_TRUE(events.cast<QuorIEventManager>()->getDomainId(u("Remote"), found).isOK());
    EXPECT_EQ(found, id);
}

TEST_F(RemotingServicesTest, TheKernelAnswersEachNodeTaskWithItsCompletion) {
    using namespace Tarn;
    const uint64_t domain = host->events().createDomain(u(remoteDomainName));
    const auto collector = makeObject<EventRecorder, EventRecorder>();
    ASSERT_TRUE(
        host->events()
            .addListener(domain, QuorSmartPointer<QuorIEventListenerInterface>(collector.get()), 2, {})
            .isOK());
    host->remoteNodes().setUpdate([](const RemoteNodePayload& node) {
        if (node.name == u("throws"))
            throw std::runtime_error("update failed");
        return node.nodeRevision == 1 ? UpdateStatus::BROKEN : UpdateStatus::UPTODATE;
    });
    const auto tasks = host->service<QuorITaskManager>("Quor.Framework.TaskManager");
    uint64_t group = 0;
    ASSERT_TRUE(tasks->createKernelGroup(1, u("G"), true, group).isOK());
    // Each task is let run on its own, so the completions come in the order queued.
    const auto queue = [&](const char* name, const QuorAny& payload) {
        uint64_t id = 0;
        ASSERT_TRUE(tasks->queueTask(group, u("G"), {}, {u(name), {payload}, 0, 0, 1, 4}, id).isOK());
        ASSERT_TRUE(host->tasks().runHeld(id));
    };
    const auto payload = [](const char* name, uint64_t nodeRevision, Guid guid, uint64_t position) {
        RemoteNodePayload node;
        node.name = u(name);
        node.nodeRevision = nodeRevision;
        node.currentRevision = 40 + position;
        node.guid = guid;
        node.sortPosition = position;
        return marshalRemoteNodeTask(node);
    };
    host->tasks().holdTasks(true);
    queue("ok", payload("ok", 0, {1, 2}, 7));
    queue("broken", payload("broken", 1, {3, 4}, 8));
    queue("throws", payload("throws", 0, {5, 6}, 9));
    queue("unreadable", QuorAny(int64_t{5}));
    // A task cancelled before it ran is answered too.
    uint64_t id = 0;
    ASSERT_TRUE(tasks
                    ->queueTask(group, u("G"), {},
                                {u("cancelled"), {payload("cancelled", 0, {7, 8}, 10)}, 0, 0, 1, 4}, id)
                    .isOK());
    uint32_t cancelled = 0;
    ASSERT_TRUE(tasks->cancelQueuedTasks(group, cancelled).isOK());
    EXPECT_EQ(cancelled, 1u);
    host->events().waitUntilDelivered();

    // Each answer echoes the run's revision of its payload, and says whether the task ran.
    struct Expected {
        Guid guid;
        UpdateMethodStatus status;
        uint64_t position;
        std::optional<RemoteHandOver> handOver;
    };
    const Expected expected[] = {{{1, 2}, UpdateStatus::UPTODATE, 7, RemoteHandOver{47, false}},
                                 {{3, 4}, UpdateStatus::BROKEN, 8, RemoteHandOver{48, false}},
                                 {{5, 6}, UpdateStatus::EXCEPTION, 9, RemoteHandOver{49, false}},
                                 {{0, 0}, UpdateStatus::NO_STATUS, 0, std::nullopt},
                                 {{7, 8}, UpdateStatus::NO_STATUS, 10, RemoteHandOver{50, true}}};
    const auto received = collector->events();
    ASSERT_EQ(received.size(), std::size(expected));
    for (std::size_t i = 0; i < received.size(); ++i) {
        EXPECT_EQ(received[i].eventId, static_cast<uint32_t>(DmEventId::RemoteNodeFinished));
        const RemoteNodeResult result = unmarshalRemoteNodeResult(received[i].value);
        EXPECT_EQ(result.guid, expected[i].guid) << i;
        EXPECT_EQ(result.status, expected[i].status) << i;
        EXPECT_EQ(result.sortPosition, expected[i].position) << i;
        const auto handOver = remoteHandOverOf(result);
        ASSERT_EQ(handOver.has_value(), expected[i].handOver.has_value()) << i;
        if (handOver) {
            EXPECT_EQ(handOver->currentRevision, expected[i].handOver->currentRevision) << i;
            EXPECT_EQ(handOver->cancelled, expected[i].handOver->cancelled) << i;
        }
    }
    host->tasks().holdTasks(false);
    host->remoteNodes().setUpdate({});
}

} // namespace
} // namespace Quor::Testing
