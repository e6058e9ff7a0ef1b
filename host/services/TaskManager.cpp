#include "services/TaskManager.h"

#include "services/Faults.h"
#include "services/Results.h"

#include <algorithm>
#include <string>
#include <utility>

namespace Quor::Host {

namespace {

constexpr int32_t largestGroup = 1000;

QuorResult_24_8 unknownGroup(uint64_t groupId) {
    auto result = hostResult(kernelGroupUnknownCode);
    result.addParam(std::to_string(groupId));
    return result;
}

} // namespace

TaskManager::TaskManager(Kernel kernel, Answer notRun)
    : kernel_(std::move(kernel))
    , notRun_(std::move(notRun)) {}

TaskManager::~TaskManager() {
    releaseGroup();
}

QuorResult_24_8 TaskManager::createKernelGroup(int32_t size, const UnicodeString& /*name*/, bool /*flag*/,
                                               uint64_t& groupId) {
    if (auto fault = passFault("QuorITaskManager::createKernelGroup"); fault.failed())
        return fault;
    if (size < 1 || size > largestGroup) {
        auto result = hostResult(kernelGroupSizeCode);
        result.addParam(std::to_string(size));
        return result;
    }
    const MutexLock group(groupMutex_);
    static_cast<void>(endGroup(false));
    const MutexLock lock(mutex_);
    groupId_ = ++lastGroupId_;
    for (int32_t i = 0; i < size; ++i)
        workers_.emplace_back([this] { work(); });
    groupId = groupId_;
    return {};
}

QuorResult_24_8 TaskManager::getKernelGroupId(uint64_t& groupId) {
    if (auto fault = passFault("QuorITaskManager::getKernelGroupId"); fault.failed())
        return fault;
    const MutexLock lock(mutex_);
    if (groupId_ == 0)
        return hostResult(kernelGroupMissingCode);
    groupId = groupId_;
    return {};
}

QuorResult_24_8 TaskManager::queueTask(uint64_t groupId, const UnicodeString& /*groupName*/,
                                       const UnicodeString& /*kernelName*/, const QueuedTaskRecord& task,
                                       uint64_t& taskId) {
    if (auto fault = passFault("QuorITaskManager::queueTask"); fault.failed())
        return fault;
    const MutexLock lock(mutex_);
    if (groupId_ == 0 || groupId != groupId_)
        return unknownGroup(groupId);
    const uint64_t id = ++lastTaskId_;
    unfinished_.insert(id);
    if (holding_) {
        held_.push_back({id, task});
        changed_.notifyAll();
    } else {
        queued_.push_back({id, task});
        workReady_.notifyOne();
    }
    taskId = id;
    return {};
}

std::deque<TaskManager::Task> TaskManager::takeQueued() {
    std::deque<Task> taken;
    taken.swap(queued_);
    std::move(held_.begin(), held_.end(), std::back_inserter(taken));
    held_.clear();
    for (const auto& task : taken)
        unfinished_.erase(task.id);
    return taken;
}

void TaskManager::answerNotRun(const std::deque<Task>& tasks) const {
    for (const auto& task : tasks) {
        try {
            notRun_(task.record);
        } catch (...) { // the answer is the kernel's; one that fails stops no other
        }
    }
}

QuorResult_24_8 TaskManager::cancelQueuedTasks(uint64_t groupId, uint32_t& count) {
    if (auto fault = passFault("QuorITaskManager::cancelQueuedTasks"); fault.failed())
        return fault;
    std::deque<Task> cancelled;
    {
        const MutexLock lock(mutex_);
        if (groupId_ == 0 || groupId != groupId_)
            return unknownGroup(groupId);
        cancelled = takeQueued();
        changed_.notifyAll();
    }
    answerNotRun(cancelled);
    count = static_cast<uint32_t>(cancelled.size());
    return {};
}

QuorResult_24_8 TaskManager::releaseKernelGroup() {
    if (auto fault = passFault("QuorITaskManager::releaseKernelGroup"); fault.failed())
        return fault;
    releaseGroup();
    return {};
}

void TaskManager::releaseGroup() {
    std::deque<Task> cancelled;
    {
        const MutexLock group(groupMutex_);
        cancelled = endGroup(true);
    }
    answerNotRun(cancelled);
}

void TaskManager::holdTasks(bool hold) {
    const MutexLock lock(mutex_);
    holding_ = hold;
    if (hold)
        return;
    std::move(held_.begin(), held_.end(), std::back_inserter(queued_));
    held_.clear();
    workReady_.notifyAll();
}

std::vector<TaskManager::HeldTask> TaskManager::waitForHeld(const std::stop_token& stop) {
    // A stop wakes the wait. It notifies under the lock, so that it cannot fall between the check and the
    // wait.
    const std::stop_callback wake(stop, [this] {
        const MutexLock lock(mutex_);
        changed_.notifyAll();
    });
    UniqueLock lock(mutex_);
    while (held_.empty() && !stop.stop_requested())
        changed_.wait(lock);
    std::vector<HeldTask> tasks;
    for (const auto& task : held_)
        tasks.push_back({task.id, task.record.name});
    return tasks;
}

bool TaskManager::runHeld(uint64_t id) {
    UniqueLock lock(mutex_);
    const auto found =
        std::find_if(held_.begin(), held_.end(), [&](const Task& task) { return task.id == id; });
    if (found == held_.end())
        return false;
    queued_.push_front(std::move(*found));
    held_.erase(found);
    workReady_.notifyAll();
    while (unfinished_.contains(id))
        changed_.wait(lock);
    return true;
}

void TaskManager::work() {
    UniqueLock lock(mutex_);
    for (;;) {
        while (!stopping_ && queued_.empty())
            workReady_.wait(lock);
        if (stopping_)
            return;
        Task task = std::move(queued_.front());
        queued_.pop_front();
        lock.unlock();
        try {
            kernel_(task.record);
        } catch (...) { // the kernel answers for its task; a throw still finishes it
        }
        const uint64_t id = task.id;
        task = {};
        lock.lock();
        unfinished_.erase(id);
        changed_.notifyAll();
    }
}

std::deque<TaskManager::Task> TaskManager::endGroup(bool cancelQueued) {
    std::vector<std::thread> workers;
    std::deque<Task> cancelled;
    {
        const MutexLock lock(mutex_);
        stopping_ = true;
        // A group that is released takes no task from now on: one queued while its running tasks finish
        // would be run by no worker. A group that is replaced hands such a task on with the others.
        if (cancelQueued) {
            groupId_ = 0;
            cancelled = takeQueued();
        }
        workers.swap(workers_);
        workReady_.notifyAll();
        changed_.notifyAll();
    }
    for (auto& worker : workers)
        worker.join();
    const MutexLock lock(mutex_);
    stopping_ = false;
    groupId_ = 0;
    return cancelled;
}

} // namespace Quor::Host
