#pragma once

// Small parts of the dependency manager's state, each with the rule that governs it.

#include "TarnCore/DependencyTypes.h"
#include "TarnCore/ITarnCoreAccessor.h"
#include "TarnCore/ITarnObjectFactory.h"
#include "TarnCore/Types.h"
#include "dependency/GraphHandles.h"
#include "generated/GuardedValue.h"

#include <Quor/Guid.h>
#include <Quor/Mutex.h>
#include <Quor/PersistenceFW/PFW.h>
#include <Quor/ServiceAccess.h>
#include <Quor/Services/DependencyGraph.h>
#include <Quor/Services/Events.h>
#include <Quor/Services/ServiceManager.h>
#include <Quor/Services/Tasks.h>
#include <Quor/SmartPointer.h>

#include <unicode/regex.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace Quor::Tarn {

/// The core that owns the manager, reached through its object factory and accessor.
///
/// The link does not keep the core alive. The core holds the manager until its cleanup or its destruction;
/// a counted handle back would keep both alive for ever whenever the cleanup never comes, as for a core
/// that is not the registered singleton of its service. The link is sound because every interface call
/// reaches the manager through the core, whose caller keeps it alive. A call that does not (an event, a
/// task's completion) holds `pin()` for its duration and does nothing when that is empty.
class CoreLink {
public:
    /// Throws the cast failure when the object has no accessor.
    explicit CoreLink(const QuorSmartPointer<ITarnObjectFactoryInterface>& objectFactory)
        : objectFactory_(objectFactory.operator->())
        , accessor_(objectFactory.cast<ITarnCoreAccessorInterface>().get())
        , weak_(objectFactory.cast<QuorIWeakReferenceSupportInterface>()->getWeakReference()) {}

    ITarnObjectFactoryInterface* objectFactory() const noexcept { return objectFactory_; }
    ITarnCoreAccessorInterface* accessor() const noexcept { return accessor_; }
    /// A counted handle of the core while it lives; empty once it is gone.
    QuorSmartPointer<QuorIService> pin() const { return weak_->getService(); }

private:
    ITarnObjectFactoryInterface* objectFactory_;
    ITarnCoreAccessorInterface* accessor_;
    QuorSmartPointer<QuorIWeakReferenceInterface> weak_;
};

/// The manager's switches. Clients set them on their own threads while a run reads them on its own, so
/// each is atomic; a run reads a switch where it uses it.
struct ManagerSettings {
    /// Trace level of the manager's lines; every test is a signed `>=` comparison, so any level above 3
    /// acts as 3.
    std::atomic<int64_t> diagnosticsLevel{0};
    /// Not 0: the metrics are collected and reported.
    std::atomic<int64_t> metricsEnabled{0};
    /// As `initialize` or `setDependencyCheckOptions` last gave them.
    std::atomic<DependencyCheckOptions> dependencyCheckOptions{DependencyCheckOptions{}};
    /// A run stops at the first node that ends BROKEN.
    std::atomic<bool> stopAtFirstBroken{false};
    /// Updates call preUpdate and postUpdate.
    std::atomic<bool> callSetupOperations{false};

    int64_t level() const noexcept { return diagnosticsLevel.load(std::memory_order_relaxed); }
};

/// Finds the node tokens of a graph's DOT text. `initialize` makes it; it is not examined there, so a
/// matcher whose pattern failed keeps its status for the code that uses it. Each dump reads its text with a
/// matcher of its own made from this one's compiled pattern, which several threads may use at once; an
/// `initialize` on another thread puts a new matcher in place while the dumps going on keep the one they
/// began with.
class DotNodeMatcher {
public:
    static constexpr char16_t pattern[] = u"part[1|2]:[a-zA-Z0-9]*";

    /// Makes a new matcher with flags 0, replacing the one held.
    void create();
    /// Lets go of the matcher.
    void reset() { made_.store(nullptr); }
    /// A matcher of the pattern for one dump, which keeps the matcher it was made from alive; none before
    /// `create`, or when the pattern or the new matcher failed.
    std::shared_ptr<icu::RegexMatcher> newMatcher() const;

private:
    struct Made {
        std::unique_ptr<icu::RegexMatcher> matcher;
        UErrorCode status = U_ZERO_ERROR;
    };
    GuardedValue<std::shared_ptr<const Made>> made_;
};

/// Remote processing as `setRemoteKernelData` set it up: the framework services, the kernel group, the event
/// domain and the values that every task carries.
struct RemoteSetup {
    /// Its kernel group is released when the manager is destroyed, unless another manager has made its own
    /// there since.
    QuorSmartPointer<QuorITaskManager> taskManager;
    QuorSmartPointer<QuorIEventManager> eventManager;
    QuorSmartPointer<PersistenceFW::CAEData::IPFW> persistence;
    UnicodeString kernelGroupName;
    uint64_t kernelGroupId = 0;
    uint64_t kernelId = 0;
    /// What listens to the domain for the manager, made with the first set-up; see `listenerFor`.
    QuorSmartPointer<QuorIEventListenerInterface> listener;
    /// The domain the manager listens to, so that a second set-up does not listen twice; 0: none.
    uint64_t listeningTo = 0;
    RemoteKernelData kernelData;
    Guid kernelGuid;
    uint64_t kernelValue = 0;
    QuorSequence<QuorAny> options;
};

/// The framework services of remote processing that the manager holds. A client sets remote processing up
/// on its thread while runs read it on theirs, so the set-up is read and written under `mutex` alone.
///
/// `setRemoteKernelData` holds `mutex` across its calls to the framework's remoting control, event manager
/// and task manager, so that two set-ups do not mix. No deadlock follows: those services call nothing of the
/// manager's while they are called (events are delivered on the event thread with no host lock held), and
/// everything else takes `mutex` only for a copy, with no lock of its own taken inside it.
struct RemoteServices {
    mutable Mutex mutex;
    /// From the service manager at `initialize`; empty when there is none.
    QuorSmartPointer<QuorIRemotingControl> remotingControl ABSL_GUARDED_BY(mutex);
    RemoteSetup setup ABSL_GUARDED_BY(mutex);
    /// The id of the event domain, 0 until one is created or found; atomic, read without the lock.
    std::atomic<uint64_t> domainId{0};

    /// A copy of the set-up.
    RemoteSetup current() const {
        const MutexLock lock(mutex);
        return setup;
    }
    QuorSmartPointer<QuorIRemotingControl> control() const {
        const MutexLock lock(mutex);
        return remotingControl;
    }
};

} // namespace Quor::Tarn
