/*
 * Queues events under one mutex and hands them to their listeners on a thread of its own. A send
 * copies the domain's current listener list into a Delivery, queues it and raises sentCount_;
 * `run` takes deliveries from the front, calls the listeners unlocked and raises deliveredCount_.
 * `waitUntilDelivered` compares the two counters to know when to return. `shutdown` sets
 * stopping_, which refuses new sends while the thread works off the queue.
 */
#include "services/EventManager.h"

#include "services/Faults.h"
#include "services/Results.h"

#include <algorithm>
#include <string>

namespace Quor::Host {

namespace {

QuorResult_24_8 unknownDomain(const std::string& domain) {
    auto result = hostResult(eventDomainUnknownCode);
    result.addParam(domain);
    return result;
}

} // namespace

// The thread may enter `run` before this constructor returns, so thread_ must stay the last
// member: the mutex, queue and counters are then built before it.
EventManager::EventManager()
    : thread_([this] { run(); }) {}

EventManager::~EventManager() {
    shutdown();
}

QuorResult_24_8 EventManager::getDomainId(const UnicodeString& name, uint64_t& domainId) {
    if (auto fault = passFault("QuorIEventManager::getDomainId"); fault.failed())
        return fault;
    const MutexLock lock(mutex_);
    const auto found = domainIds_.find(name);
    if (found == domainIds_.end())
        return unknownDomain(stringFromUString(name));
    domainId = found->second;
    return {};
}

QuorResult_24_8 EventManager::addListener(uint64_t domainId, const Listener& listener, int32_t /*mode*/,
                                          const QuorSequence<QuorAny>& /*options*/) {
    if (auto fault = passFault("QuorIEventManager::addListener"); fault.failed())
        return fault;
    // `run` calls listeners without a check, and `post` passes an empty sender to mean none, so an
    // empty listener must not get into a list.
    if (!listener)
        return kernelResult(KernelInvalidArgument, "an empty event listener");
    const MutexLock lock(mutex_);
    if (stopping_)
        return hostResult(eventManagerStoppedCode);
    const auto domain = listeners_.find(domainId);
    if (domain == listeners_.end())
        return unknownDomain(std::to_string(domainId));
    if (std::find(domain->second.begin(), domain->second.end(), listener) == domain->second.end())
        domain->second.push_back(listener);
    return {};
}

QuorResult_24_8 EventManager::sendEvent(const QuorEvent& event, int32_t /*mode*/, const Listener& sender) {
    if (auto fault = passFault("QuorIEventManager::sendEvent"); fault.failed())
        return fault;
    return queueDelivery(event, sender);
}

bool EventManager::post(const QuorEvent& event) {
    return queueDelivery(event, {}).isOK();
}

QuorResult_24_8 EventManager::queueDelivery(const QuorEvent& event, const Listener& sender) {
    const MutexLock lock(mutex_);
    if (stopping_)
        return hostResult(eventManagerStoppedCode);
    const auto domain = listeners_.find(event.domainId);
    if (domain == listeners_.end())
        return unknownDomain(std::to_string(event.domainId));
    // The list is a copy: a listener added later does not get this event, and `run` can walk it
    // without the lock.
    Delivery delivery{event, {}};
    for (const auto& listener : domain->second)
        if (listener != sender)
            delivery.listeners.push_back(listener);
    queue_.push_back(std::move(delivery));
    ++sentCount_;
    wake_.notifyOne();
    return {};
}

QuorResult_24_8 EventManager::createDomain(const UnicodeString& name, uint64_t& domainId) {
    if (auto fault = passFault("QuorIDistributedEventManager::createDomain"); fault.failed())
        return fault;
    const MutexLock lock(mutex_);
    if (domainIds_.contains(name)) {
        auto exists = hostResult(eventDomainExistsCode);
        exists.addParam(stringFromUString(name));
        return exists;
    }
    // Names are never erased, so no id is given twice: with two domains the next id is 3.
    const uint64_t id = domainIds_.size() + 1;
    domainIds_.emplace(name, id);
    listeners_.try_emplace(id);
    domainId = id;
    return {};
}

uint64_t EventManager::createDomain(const UnicodeString& name) {
    const MutexLock lock(mutex_);
    const auto [entry, added] = domainIds_.try_emplace(name, domainIds_.size() + 1);
    listeners_.try_emplace(entry->second);
    return entry->second;
}

void EventManager::waitUntilDelivered() {
    // An event counts as delivered only after its listeners return, so a listener waiting here
    // would wait for itself.
    if (std::this_thread::get_id() == thread_.get_id())
        return;
    UniqueLock lock(mutex_);
    // The target is fixed once: with 5 sent and 3 delivered this waits for 5, even if more are
    // sent meanwhile.
    const uint64_t target = sentCount_;
    while (deliveredCount_ < target)
        delivered_.wait(lock);
}

void EventManager::shutdown() {
    {
        const MutexLock lock(mutex_);
        stopping_ = true;
        wake_.notifyOne();
    }
    if (thread_.joinable()) {
        // The last reference may go on the event thread itself, while it releases a delivered listener.
        if (std::this_thread::get_id() == thread_.get_id())
            thread_.detach();
        else
            thread_.join();
    }
    // Declared outside the block, so that the listeners are released after the lock is dropped and
    // their destructors may call the manager.
    std::map<uint64_t, std::vector<Listener>> released;
    {
        const MutexLock lock(mutex_);
        released.swap(listeners_);
    }
}

void EventManager::run() {
    UniqueLock lock(mutex_);
    for (;;) {
        while (!stopping_ && queue_.empty())
            wake_.wait(lock);
        // The queue is empty here only when stopping, so what was queued before the stop is
        // delivered first.
        if (queue_.empty())
            return;
        Delivery delivery = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        for (const auto& listener : delivery.listeners) {
            try {
                listener->handleEvent(delivery.event);
            } catch (...) {
                // A listener's failure is its own: the other listeners still get the event.
            }
        }
        // Drops the listener references while unlocked and before the event counts as delivered.
        delivery = Delivery{};
        lock.lock();
        ++deliveredCount_;
        delivered_.notifyAll();
    }
}

} // namespace Quor::Host
