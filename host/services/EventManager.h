#pragma once

// "Quor.Framework.EventManager": event domains, their listeners and the delivery of events on one event
// thread. A listener is registered once per domain however often it is given, and held until shutdown.
// Every event accepted (sent or posted while the manager runs) is delivered exactly once to each listener
// its domain had when it was accepted, the sender excepted, also those accepted just before a shutdown;
// events are delivered in the order they were accepted, never from inside `sendEvent`, and with no lock of
// the manager held, so a listener may call the manager again. What a listener throws is dropped. A refused
// event (an unknown domain, a manager that has shut down) is delivered to no one, and the call says so.

#include <Quor/Mutex.h>
#include <Quor/Object.h>
#include <Quor/Services/Events.h>

#include <cstdint>
#include <deque>
#include <map>
#include <thread>
#include <vector>

namespace Quor::Host {

class EventManager final : public QuorObject<QuorIService, QuorIEventManager, QuorIDistributedEventManager> {
public:
    /// Starts the event thread.
    EventManager();
    ~EventManager() override;

    QuorResult_24_8 getDomainId(const UnicodeString& name, uint64_t& domainId) override;
    QuorResult_24_8 addListener(uint64_t domainId,
                                const QuorSmartPointer<QuorIEventListenerInterface>& listener, int32_t mode,
                                const QuorSequence<QuorAny>& options) override;
    QuorResult_24_8 sendEvent(const QuorEvent& event, int32_t mode,
                              const QuorSmartPointer<QuorIEventListenerInterface>& sender) override;

    /// Creates the domain `name`; fails with `eventDomainExistsCode` when it exists. The host runs every
    /// kernel in this process, so a local domain is a distributed one.
    QuorResult_24_8 createDomain(const UnicodeString& name, uint64_t& domainId) override;

    /// The id of the domain `name`, created when it is new; ids count from 1.
    uint64_t createDomain(const UnicodeString& name);
    /// Sends as `sendEvent` does, to every listener, without passing the fault seam: for the host's own
    /// senders, whose events must not be lost. False once the manager has shut down or for an unknown domain.
    bool post(const QuorEvent& event);
    /// Returns once every event sent before the call has been delivered; at once on the event thread.
    void waitUntilDelivered();
    /// Delivers what is queued, stops the event thread and releases every listener; later sends fail.
    void shutdown();

private:
    using Listener = QuorSmartPointer<QuorIEventListenerInterface>;
    struct Delivery {
        QuorEvent event;
        std::vector<Listener> listeners;
    };

    void run() ABSL_LOCKS_EXCLUDED(mutex_);
    QuorResult_24_8 queueDelivery(const QuorEvent& event, const Listener& sender) ABSL_LOCKS_EXCLUDED(mutex_);

    Mutex mutex_;
    ConditionVariable wake_;
    ConditionVariable delivered_;
    std::map<UnicodeString, uint64_t> domainIds_ ABSL_GUARDED_BY(mutex_);
    std::map<uint64_t, std::vector<Listener>> listeners_ ABSL_GUARDED_BY(mutex_);
    std::deque<Delivery> queue_ ABSL_GUARDED_BY(mutex_);
    uint64_t sentCount_ ABSL_GUARDED_BY(mutex_) = 0;
    uint64_t deliveredCount_ ABSL_GUARDED_BY(mutex_) = 0;
    bool stopping_ ABSL_GUARDED_BY(mutex_) = false;
    /// Started by the constructor and ended by `shutdown` only: no other thread changes it, so reading its
    /// id needs no lock.
    std::thread thread_;
};

} // namespace Quor::Host
