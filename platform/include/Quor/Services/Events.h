#pragma once

// The event manager "Quor.Framework.EventManager": event domains, their listeners and the delivery of
// events. One service object answers both manager interfaces.

#include "Quor/Any.h"
#include "Quor/Interface.h"
#include "Quor/Result.h"
#include "Quor/Sequence.h"
#include "Quor/SmartPointer.h"
#include "Quor/StringUtility.h"

#include <cstdint>
#include <string_view>

namespace Quor {

/// One event: the domain it belongs to, its id within the domain and its data.
struct QuorEvent {
    static constexpr std::string_view typeName = "Quor.Framework.Event";

    uint64_t domainId = 0;
    uint32_t eventId = 0;
    QuorAny value;
};

/// The result code of `createDomain` for a domain name that is taken.
inline constexpr int32_t eventDomainExistsCode = 1801;

/// Receives the events of the domains it listens to.
class QuorIEventListenerInterface : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.Framework.QuorIEventListener";

    /// Called on the event thread for each event of the domain; true when the listener acted on it.
    virtual bool handleEvent(const QuorEvent& event) = 0;

protected:
    ~QuorIEventListenerInterface() = default;
};

/// Finds event domains, registers listeners and sends events.
class QuorIEventManager : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.Framework.QuorIEventManager";

    /// `domainId` receives the id of the domain `name`; fails, leaving it as it was, for an unknown domain.
    virtual QuorResult_24_8 getDomainId(const UnicodeString& name, uint64_t& domainId) = 0;
    /// Registers `listener` for the events of the domain, once however often it is given, holding it until
    /// shutdown; the component passes the delivery `mode` 2 and no `options`.
    virtual QuorResult_24_8 addListener(uint64_t domainId,
                                        const QuorSmartPointer<QuorIEventListenerInterface>& listener,
                                        int32_t mode, const QuorSequence<QuorAny>& options) = 0;
    /// Delivers `event` on the event thread to the listeners of its domain except `sender` (empty: to all);
    /// never calls a listener from inside this call. The component passes `mode` 1.
    virtual QuorResult_24_8 sendEvent(const QuorEvent& event, int32_t mode,
                                      const QuorSmartPointer<QuorIEventListenerInterface>& sender) = 0;

protected:
    ~QuorIEventManager() = default;
};

/// Creates event domains that listeners of other kernels reach as well.
class QuorIDistributedEventManager : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.Framework.QuorIDistributedEventManager";

    /// Creates the domain `name` and gives its id; fails with `eventDomainExistsCode`, leaving `domainId` as
    /// it was, when the name is taken.
    virtual QuorResult_24_8 createDomain(const UnicodeString& name, uint64_t& domainId) = 0;

protected:
    ~QuorIDistributedEventManager() = default;
};

} // namespace Quor
