#pragma once

// "Quor.Framework.TaskManager": one kernel group, a pool of worker threads that run the queued tasks in the
// order they were queued. A worker sees only the task's record, which it hands to the kernel the host gave
// the manager; the kernel answers for the task itself (the host's answers through events).
//
// What every accepted task is promised: it is handed exactly once either to the kernel, which runs it (a
// kernel that throws has still run it), or, when it is cancelled or its group is released before any
// worker started it, to the kernel's answer for a task that does not run, whoever cancelled it. So whoever
// queued a task hears of it exactly once, whatever another client does to the group. A group replaced by
// a new one hands its queued tasks on; a group being released refuses new tasks from the start of the
// release, while its running tasks finish. The count of cancelled tasks is exact.
//
// For tests the manager can hold tasks instead of running them, so that a test lets them run one by one in
// an order of its choosing and no thread is ordered by timing.

#include <Quor/Mutex.h>
#include <Quor/Object.h>
#include <Quor/Services/Tasks.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <stop_token>
#include <thread>
#include <unordered_set>
#include <vector>

namespace Quor::Host {

class TaskManager final : public QuorObject<QuorIService, QuorITaskManager> {
public:
    /// What a worker does with a task; called on the worker's thread with no lock of the manager held.
    using Kernel = std::function<void(const QueuedTaskRecord& task)>;
    /// Answers a task that will not run; called, with no lock of the manager held, on the thread that
    /// cancels or releases, before that call returns.
    using Answer = std::function<void(const QueuedTaskRecord& task)>;

    TaskManager(Kernel kernel, Answer notRun);
    /// Ends the group.
    ~TaskManager() override;

    /// Replaces the group it owns, if any: the old group's running tasks finish first, and its queued tasks
    /// are taken over by the new group, so that no task accepted is lost; the old id is refused from then
    /// on. `size` is 1 to 1000.
    QuorResult_24_8 createKernelGroup(int32_t size, const UnicodeString& name, bool flag,
                                      uint64_t& groupId) override;
    QuorResult_24_8 getKernelGroupId(uint64_t& groupId) override;
    QuorResult_24_8 queueTask(uint64_t groupId, const UnicodeString& groupName,
                              const UnicodeString& kernelName, const QueuedTaskRecord& task,
                              uint64_t& taskId) override;
    QuorResult_24_8 cancelQueuedTasks(uint64_t groupId, uint32_t& count) override;
    /// Cancels the queued tasks, refuses new ones from the start, and returns once the running ones have
    /// finished and the cancelled ones are answered.
    QuorResult_24_8 releaseKernelGroup() override;

    /// A task that waits to be let run.
    struct HeldTask {
        uint64_t id = 0;
        UnicodeString name;
    };
    /// From now on, while `hold` is set, a queued task is held instead of run, until `runHeld` lets it run;
    /// a held task counts as queued, so a cancel removes it. Clearing `hold` lets the held tasks run.
    void holdTasks(bool hold) ABSL_LOCKS_EXCLUDED(mutex_);
    /// Waits until a task is held, or `stop` is requested; gives the held tasks in the order they were
    /// queued (none when stopped with none held).
    std::vector<HeldTask> waitForHeld(const std::stop_token& stop) ABSL_LOCKS_EXCLUDED(mutex_);
    /// Lets the held task run before every other queued task and returns once the kernel has returned from
    /// it; false when no such task is held.
    bool runHeld(uint64_t id) ABSL_LOCKS_EXCLUDED(mutex_);

private:
    struct Task {
        uint64_t id = 0;
        QueuedTaskRecord record;
    };

    void work() ABSL_LOCKS_EXCLUDED(mutex_);
    /// Takes every queued and held task out; they will not run. The caller answers them (`answerNotRun`)
    /// once it no longer holds the lock.
    std::deque<Task> takeQueued() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);
    void answerNotRun(const std::deque<Task>& tasks) const ABSL_LOCKS_EXCLUDED(mutex_);
    /// Ends the group: stops its workers once their running tasks have finished, and, when asked to, cancels
    /// the queued and held tasks and refuses new ones at once; gives the cancelled tasks, for the caller to
    /// answer once it holds no lock. Not to be called by a kernel, which runs on one of them.
    [[nodiscard]] std::deque<Task> endGroup(bool cancelQueued) ABSL_EXCLUSIVE_LOCKS_REQUIRED(groupMutex_)
        ABSL_LOCKS_EXCLUDED(mutex_);
    /// Ends the group, cancelling its queued tasks, and answers them.
    void releaseGroup() ABSL_LOCKS_EXCLUDED(groupMutex_, mutex_);

    const Kernel kernel_;
    const Answer notRun_;
    /// Held while a group is ended or made, so that one ending never overlaps another; taken before
    /// `mutex_`, never after it.
    Mutex groupMutex_ ABSL_ACQUIRED_BEFORE(mutex_);
    Mutex mutex_;
    /// Wakes the workers.
    ConditionVariable workReady_;
    /// Tells the test hooks that a task was held or has finished, or that a wait for held tasks is to stop.
    ConditionVariable changed_;
    uint64_t groupId_ ABSL_GUARDED_BY(mutex_) = 0;
    uint64_t lastGroupId_ ABSL_GUARDED_BY(mutex_) = 0;
    uint64_t lastTaskId_ ABSL_GUARDED_BY(mutex_) = 0;
    std::deque<Task> queued_ ABSL_GUARDED_BY(mutex_);
    std::deque<Task> held_ ABSL_GUARDED_BY(mutex_);
    /// Tasks queued or held or running: those a `runHeld` may wait for.
    std::unordered_set<uint64_t> unfinished_ ABSL_GUARDED_BY(mutex_);
    bool holding_ ABSL_GUARDED_BY(mutex_) = false;
    bool stopping_ ABSL_GUARDED_BY(mutex_) = false;
    std::vector<std::thread> workers_ ABSL_GUARDED_BY(mutex_);
};

} // namespace Quor::Host
