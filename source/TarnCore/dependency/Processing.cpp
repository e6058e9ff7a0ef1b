// The processing loop: walks the order a driver set up and brings each node up to date once its parents
// are. A node with a STALE or BROKEN parent takes that state without being updated, one waiting on a remote
// parent waits, a DEFERRED one is only told when its update mode is honored, and every other candidate goes
// through preUpdate, update (here or on a remote kernel) and postUpdate, after which its UPTODATE children
// become STALE. Later nodes of the order see the states written for earlier ones.

#include "TarnCore/ITarnCoreAccessor.h"
#include "TarnCore/ITarnObject.h"
#include "TarnCore/ITarnObjectFactory.h"
#include "dependency/DependencyManagerSS.h"
#include "dependency/Diagnostics.h"
#include "generated/Exceptions.h"
#include "generated/Trace.h"

#include <Quor/PersistenceFW/PersistentObject.h>

#include <absl/container/flat_hash_set.h>

#include <algorithm>
#include <exception>
#include <string>
#include <string_view>

namespace Quor::Tarn {

namespace {

constexpr UpdateResult uptodate = resultOf(NodeState::UPTODATE);
constexpr UpdateResult broken = resultOf(NodeState::BROKEN);
constexpr UpdateResult stale = resultOf(NodeState::STALE);

/// Times an update into the update counter and the counter of the object's type, also when it throws.
class UpdateTimer {
public:
    UpdateTimer(DependencyManagerMetrics& metrics, const QuorSmartPointer<ITarnObject>& object, bool enabled)
        : metrics_(metrics)
        , object_(object)
        , start_(enabled ? nowNanoseconds() : -1) {}
    ~UpdateTimer() {
        if (start_ < 0)
            return;
        const int64_t elapsed = nowNanoseconds() - start_;
        metrics_.add(MetricsCounter::update, elapsed);
        try {
            metrics_.addTypeUpdate(object_->getTypeName(), elapsed);
        } catch (...) { // an object that cannot name its type is counted in the total only
        }
    }
    UpdateTimer(const UpdateTimer&) = delete;
    UpdateTimer& operator=(const UpdateTimer&) = delete;

private:
    DependencyManagerMetrics& metrics_;
    const QuorSmartPointer<ITarnObject>& object_;
    int64_t start_;
};

} // namespace

QuorSmartPointer<ITarnObject> DependencyManagerSS::runObject(const Guid& guid) {
    return run.objects.get(guid, [this](const Guid& node) { return objectOf(node); });
}

RunObjects::Lent DependencyManagerSS::lendObject(const Guid& guid) {
    return run.objects.lend(guid, [this](const Guid& node) { return objectOf(node); });
}

RunObjects::Lent DependencyManagerSS::lendObject(const Guid& guid, RunObjects::Kept& kept) {
    return run.objects.lend(
        guid, [this](const Guid& node) { return objectOf(node); }, kept);
}

UpdateResult DependencyManagerSS::internal_generate(uint64_t start) {
    if (settings.level() >= 1 && !run.currentSort.empty()) {
        writeLine("");
        writeLine("Tarn DepMan: !! Start processing the topological sort. Sort size:", run.currentSort.size(),
                  ". Start pos: ", start);
    }
    const bool timed = settings.metricsEnabled.load() != 0;
    // Every node of the order is fetched, leaves a step on the trail and goes into a change list at most
    // once: room for them at once when a pass starts, so that the cache is not rebuilt and the lists are not
    // copied as they grow. A pass resumed after a remote node has made that room already.
    if (start == 0) {
        run.objects.reserve(run.currentSort.size());
        run.trail.reserve(run.currentSort.size());
        run.changeLists.expect(run.currentSort.size());
    }
    UpdateResult result = uptodate;
    bool stopped = false;
    // The size is read at every step: the order is the driver's and stays put while the loop runs.
    for (uint64_t position = start; position < run.currentSort.size() && !stopped; ++position) {
        const Guid guid = run.currentSort[position];
        if (guid.first == 0)
            continue;
        // No object of the run is lent between two nodes.
        run.objects.letGoOfForgotten();
        stopped = processNode(guid, position, timed, result);
        if (!stopped)
            trace(settings.level(), 2, "Tarn DepMan: Finished Processing this node");
    }

    if (stopped) {
        trace(settings.level(), 1,
              "Tarn DepMan: Object returned BROKEN. Stopping the topological sort precess.");
        trace(settings.level(), 1, "");
        // The pass stays stopped for the completions still to come, and the driver sees why it stopped.
        run.remoteNodes.stopAtBroken();
        clearDistributedNodeQueue();
    } else if (run.remoteTaskQueue.empty()) {
        if (settings.level() >= 1 && !run.currentSort.empty()) {
            writeLine("Tarn DepMan: Finished processing the topological sort. Sort size:",
                      run.currentSort.size());
            writeLine("");
        }
    } else {
        processDistributedNodes();
    }
    return result;
}

bool DependencyManagerSS::processNode(const Guid& guid, uint64_t position, bool timed, UpdateResult& result) {
    // The node's object, its parents' and its children's are lent by the run's cache for the node's step,
    // through every call below: the cache lets go of forgotten objects only between nodes.
    RunObjects::Kept kept;
    const RunObjects::Lent lent = [&] {
        try {
            return lendObject(guid, kept);
        } catch (...) {
            // The driver that called the loop returns the manager to Idle as the exception leaves it.
            trace(settings.level(), 1,
                  "Tarn DepMan:   Error!! Invalid GUID found in the graph Cannot complete generate() "
                  "operation. Throwing exception!");
            throw;
        }
    }();
    run.trail.open(kept);
    const QuorSmartPointer<ITarnObject>& object = *lent;
    const NodeState state = object->getState();
    if (settings.level() >= 1)
        logCurrentNode(object);
    trace(settings.level(), 3, "Tarn DepMan:   Checking parents validity");

    ParentHold hold = ParentHold::none;
    if (!run.inBulkSubgraphRun()) {
        QuorSequence<Guid>& parents = run.lists.neighbours;
        readList(&QuorIGUIDDependencyManager::getUpstreamNodes, graphs.processing, guid, parents);
        hold = checkParentsValidity(parents);
    }
    if (hold != ParentHold::none) {
        holdBackByParent(guid, object, state, hold);
        return false;
    }

    trace(settings.level(), 3, "Tarn DepMan:   All parents valid.");
    const bool failedOrWaiting = state == NodeState::BROKEN || state == NodeState::WAITING;
    const bool candidate = failedOrWaiting || (!run.staleAsUptodate && state == NodeState::STALE);
    if (!candidate) {
        trace(settings.level(), 3,
              run.staleAsUptodate
                  ? "Tarn DepMan:   current node is UPTODATE or STALE. Moving on to next item."
                  : "Tarn DepMan:   current node is UPTODATE. moving on to next item");
        return false;
    }
    if (run.honorUpdateMode && !isImmediate(object->getUpdateMode())) {
        callObjectSetToDeferred(object);
        return false;
    }
    bool markChildren = false;
    {
        const MetricsTimer timer(metrics, MetricsCounter::nodeUpdate, timed);
        result = updateNode(guid, kept.entry, object, position, state, markChildren);
    }
    if (settings.stopAtFirstBroken.load() && result == broken)
        return true;
    if (markChildren)
        markUptodateChildrenStale(guid);
    return false;
}

DependencyManagerSS::ParentHold DependencyManagerSS::checkParentsValidity(const QuorSequence<Guid>& parents) {
    // What one parent's state holds the node in: a STALE or BROKEN parent ends the check.
    const auto holdOf = [&](const QuorSmartPointer<ITarnObject>& parent) {
        switch (parent->getState()) {
        case NodeState::UPTODATE:
            break;
        case NodeState::STALE:
            if (run.staleAsUptodate) {
                trace(settings.level(), 3, "Tarn DepMan:   A parent:", DisplayName{parent},
                      " is STALE but the user requested STALE to be treated as UPTODATE.");
                break;
            }
            trace(settings.level(), 3, "Tarn DepMan:   A parent:", DisplayName{parent}, " is STALE");
            return ParentHold::stale;
        case NodeState::BROKEN:
            trace(settings.level(), 3, "Tarn DepMan:   A parent:", DisplayName{parent}, " is BROKEN");
            return ParentHold::broken;
        case NodeState::QUEUED:
        case NodeState::WAITING:
            trace(settings.level(), 3, "Tarn DepMan:   A parent:", DisplayName{parent},
                  " is QUEUED/WAITING.");
            return ParentHold::queuedOrWaiting;
        default: // a state outside the table, which postUpdate may give, holds nothing back
            break;
        }
        return ParentHold::none;
    };
    ParentHold hold = ParentHold::none;
    run.objects.prefetch(parents.values());
    for (const auto& parentGuid : parents) {
        RunObjects::Kept kept;
        const ParentHold held =
            withObject(parentGuid, kept, [&](const QuorSmartPointer<ITarnObject>& parent) {
                run.trail.add(kept);
                return holdOf(parent);
            });
        if (held == ParentHold::stale || held == ParentHold::broken)
            return held;
        if (held == ParentHold::queuedOrWaiting)
            hold = held;
    }
    return hold;
}

void DependencyManagerSS::holdBackByParent(const Guid& guid, const QuorSmartPointer<ITarnObject>& object,
                                           NodeState state, ParentHold hold) {
    switch (hold) {
    case ParentHold::stale:
        trace(settings.level(), 3,
              "Tarn DepMan:   update() method not called due to STALE parent. Setting state to STALE");
        object->setState(NodeState::STALE);
        run.changeLists.append(RunChangeLists::List::stale, guid);
        callUpstreamNodeInvalid(object);
        break;
    case ParentHold::broken:
        trace(settings.level(), 3,
              "Tarn DepMan:   update() method not called due to BROKEN parent. Setting state to BROKEN");
        object->setState(NodeState::BROKEN);
        run.changeLists.append(RunChangeLists::List::broken, guid);
        callUpstreamNodeInvalid(object);
        break;
    case ParentHold::queuedOrWaiting:
        trace(settings.level(), 3, "Tarn DepMan:   update() method not called due to QUEUED/WAITING parent.");
        if (state == NodeState::WAITING) {
            trace(settings.level(), 3, "Tarn DepMan:     State is already set WAITING.");
        } else {
            trace(settings.level(), 3,
                  "Tarn DepMan:     State is set to WAITING. Once the QUEUED/WAITING parent is executed, "
                  "this node will be executed.");
            object->setState(NodeState::WAITING);
        }
        break;
    case ParentHold::none:
        break;
    }
}

UpdateResult DependencyManagerSS::updateNode(const Guid& guid, const RunObjects::Entry* node,
                                             const QuorSmartPointer<ITarnObject>& object, uint64_t position,
                                             NodeState stateBefore, bool& markChildren) {
    const auto operation = object.tryCast<ITarnObjectOperation>();
    const auto distributed = object.tryCast<ITarnDistributedObjectOperation>();
    markChildren = true;
    if (!operation && !distributed) {
        if (settings.level() >= 1)
            writeLine(
                "Tarn DepMan:   Update operation could not be completed. An operation is not registered "
                "for the type:",
                Utf8{object->getTypeName()});
        object->setState(NodeState::UPTODATE);
        setObjectRevision(object, run.currentRevision);
        run.changeLists.append(RunChangeLists::List::updated, guid);
        return uptodate;
    }

    const bool timed = settings.metricsEnabled.load() != 0;
    trace(settings.level(), 1, "Tarn DepMan:   Updating node:");
    run.currentNodeGuid.store(guid);
    const QuorSequence<Guid>& changedUpstreams = run.lists.changedUpstreams;
    const uint64_t nodeRevision = getObjectRevision(object);
    {
        const MetricsTimer timer(metrics, MetricsCounter::changedUpstreams, timed);
        computeChangedUpstreams(guid, node, nodeRevision, run.lists.changedUpstreams);
    }

    // The graph's revision is read outside the object's calls: a graph that fails ends the run, and is no
    // fault of the object's.
    const uint64_t revisionBeforePreUpdate = currentRevisionOfRun();
    UpdateOutcome outcome;
    const NodeState pre =
        runPreUpdate(object, nodeRevision, revisionBeforePreUpdate, changedUpstreams, outcome);
    if (pre == NodeState::STALE) {
        // A node is handed over only in a pass whose driver waits for it under the run mutex; remote
        // running switched on during a pass that does not leaves the node to be updated here.
        if (distributed && run.remoteRunning.load() && run.remoteNodes.isOpen()) {
            queueRemoteNode(distributed, object, guid, nodeRevision, changedUpstreams, position);
            return resultOf(NodeState::QUEUED);
        }
        if (!operation) {
            // Only a remote kernel could update it, and remote running is off.
            trace(settings.level(), 1,
                  "Tarn DepMan:   Update operation could not be completed. The node can only be updated "
                  "remotely and remote running is off. Setting state to BROKEN");
            outcome = {broken, UpdateStatus::BROKEN};
        } else {
            outcome = runUpdate(operation, object, nodeRevision, changedUpstreams, timed);
        }
    }

    doPostUpdate(object, stateBefore, outcome.result, outcome.status);
    return outcome.result;
}

NodeState DependencyManagerSS::runPreUpdate(const QuorSmartPointer<ITarnObject>& object,
                                            uint64_t nodeRevision, uint64_t currentRevision,
                                            const QuorSequence<Guid>& changedUpstreams,
                                            UpdateOutcome& outcome) {
    try {
        const NodeState pre = callPreUpdate(object, nodeRevision, currentRevision, changedUpstreams);
        if (pre == NodeState::BROKEN) {
            outcome = {broken, UpdateStatus::PREUPDATE_BROKEN};
            trace(settings.level(), 2,
                  "Tarn DepMan:   preUpdate() returned BROKEN. Skipping update() method.");
        } else if (pre == NodeState::UPTODATE) {
            trace(settings.level(), 2,
                  "Tarn DepMan:   preUpdate() returned UPTODATE. Skipping update() method.");
            outcome = {uptodate, UpdateStatus::SKIPPED};
        } else {
            trace(settings.level(), 2, "Tarn DepMan:   preUpdate() returned STALE. Calling update() method.");
            outcome = {resultOf(pre), UpdateStatus::NO_STATUS};
        }
        return pre;
    } catch (const std::exception& error) {
        trace(settings.level(), 1,
              "Tarn DepMan:   Error! preUpdate() method threw an exception:", error.what(),
              ". Setting object to BROKEN.");
    } catch (...) {
        trace(
            settings.level(), 1,
            "Tarn DepMan:   Error! preUpdate() method threw an unknown exception. Setting object to BROKEN.");
    }
    outcome = {broken, UpdateStatus::PREUPDATE_EXCEPTION};
    return NodeState::BROKEN;
}

void DependencyManagerSS::queueRemoteNode(
    const QuorSmartPointer<ITarnDistributedObjectOperation>& distributed,
    const QuorSmartPointer<ITarnObject>& object, const Guid& guid, uint64_t nodeRevision,
    const QuorSequence<Guid>& changedUpstreams, uint64_t position) {
    trace(settings.level(), 1, "Tarn DepMan:   Distributed node found. Node will be queued.");
    RemoteNodeTask task{distributed,       object->getName(), nodeRevision, run.currentRevision,
                        object->getName(), changedUpstreams,  guid,         position};
    // Queued and counted together, so that every node counted is in the queue, where whatever ends the pass
    // finds it: handed over, or dropped back to STALE and no longer counted. A node that cannot be set
    // QUEUED is thus dropped with the rest when its exception ends the pass.
    run.remoteTaskQueue.push_back(std::move(task));
    const uint64_t queued = run.remoteNodeCount.fetch_add(1) + 1;
    object->setState(NodeState::QUEUED);
    trace(settings.level(), 1, "Tarn DepMan:     Num of remote nodes queued incremented to:", queued);
}

DependencyManagerSS::UpdateOutcome
DependencyManagerSS::runUpdate(const QuorSmartPointer<ITarnObjectOperation>& operation,
                               const QuorSmartPointer<ITarnObject>& object, uint64_t nodeRevision,
                               const QuorSequence<Guid>& changedUpstreams, bool timed) {
    const uint64_t currentRevision = currentRevisionOfRun();
    try {
        const UpdateTimer timer(metrics, object, timed);
        const UpdateResult result =
            resultOf(operation->update(nodeRevision, currentRevision, changedUpstreams));
        if (result == uptodate) {
            trace(settings.level(), 2, "Tarn DepMan:   update() method returned UPTODATE.");
            return {result, UpdateStatus::UPTODATE};
        }
        if (result == stale) {
            trace(settings.level(), 2, "Tarn DepMan:   update() method returned STALE.");
            return {result, UpdateStatus::STALE};
        }
        if (result == broken) {
            trace(settings.level(), 2, "Tarn DepMan:   update() method returned BROKEN.");
            return {result, UpdateStatus::BROKEN};
        }
        return {result, UpdateStatus::NO_STATUS};
    } catch (const QuorUserException_24& error) {
        trace(settings.level(), 1,
              "Tarn DepMan:   Error! update() method threw a QuorUserException:", error.getText());
    } catch (const std::exception& error) {
        trace(settings.level(), 1,
              "Tarn DepMan:   Error! update() method threw a C++ exception:", error.what());
    } catch (...) {
        trace(settings.level(), 1, "Tarn DepMan:   Error! update() method threw an unknown exception.");
    }
    return {broken, UpdateStatus::EXCEPTION};
}

NodeState DependencyManagerSS::callPreUpdate(const QuorSmartPointer<ITarnObject>& object,
                                             uint64_t nodeRevision, uint64_t currentRevision,
                                             const QuorSequence<Guid>& changedUpstreams) {
    if (!settings.callSetupOperations.load())
        return NodeState::STALE;
    const auto setup = object.tryCast<ITarnObjectOperationSetup>();
    if (!setup)
        return NodeState::STALE;
    trace(settings.level(), 2, "Tarn DepMan:    Calling preUpdate() on object", DisplayName{object});
    NodeState pre = NodeState::STALE;
    {
        const MetricsTimer timer(metrics, MetricsCounter::preUpdate, settings.metricsEnabled.load() != 0);
        pre = setup->preUpdate(nodeRevision, currentRevision, changedUpstreams);
    }
    trace(settings.level(), 2, "Tarn DepMan:      preUpdate() returned: ", stateToString(pre));
    return pre;
}

NodeState DependencyManagerSS::callPostUpdate(const QuorSmartPointer<ITarnObject>& object,
                                              UpdateMethodStatus status) {
    if (!settings.callSetupOperations.load())
        return NodeState::UPTODATE;
    const auto setup = object.tryCast<ITarnObjectOperationSetup>();
    if (!setup)
        return NodeState::UPTODATE;
    trace(settings.level(), 2, "Tarn DepMan:    calling postUpdate() on object:");
    const NodeState post = setup->postUpdate(status);
    trace(settings.level(), 2, "Tarn DepMan:      postUpdate() returned: ", stateToString(post));
    return post;
}

void DependencyManagerSS::doPostUpdate(const QuorSmartPointer<ITarnObject>& object, NodeState stateBefore,
                                       UpdateResult result, UpdateMethodStatus status) {
    const bool timed = settings.metricsEnabled.load() != 0;
    const Guid guid = object->getGuid();
    NodeState post = NodeState::UPTODATE;
    {
        const MetricsTimer timer(metrics, MetricsCounter::postUpdate, timed);
        post = callPostUpdate(object, status);
    }
    const MetricsTimer timer(metrics, MetricsCounter::postUpdateWork, timed);
    if (post == NodeState::UPTODATE)
        trace(settings.level(), 2, "Tarn DepMan:   postUpdate() method returned UPTODATE.");
    else if (post == NodeState::BROKEN)
        trace(settings.level(), 2, "Tarn DepMan:   postUpdate() method returned BROKEN.");
    else
        trace(settings.level(), 2,
              "Tarn DepMan:   ERROR! postUpdate() method returned STALE. postUpdate() must ONLY return "
              "UPTODATE "
              "or BROKEN.");

    // postUpdate decides the state only when the update itself succeeded or was skipped by preUpdate.
    using List = RunChangeLists::List;
    auto& lists = run.changeLists;
    if (result == broken) {
        object->setState(NodeState::BROKEN);
        if (stateBefore != NodeState::BROKEN)
            lists.append(List::broken, guid);
    } else if (result == stale) {
        object->setState(NodeState::STALE);
        if (stateBefore != NodeState::STALE)
            lists.append(List::stale, guid);
    } else {
        object->setState(post);
        if (post == NodeState::UPTODATE && stateBefore != NodeState::UPTODATE)
            lists.append(List::updated, guid);
        else if (post == NodeState::BROKEN && stateBefore != NodeState::BROKEN)
            lists.append(List::broken, guid);
    }

    if (!run.inBulkSubgraphRun() && !(result == uptodate && post == NodeState::UPTODATE))
        return;
    setObjectRevision(object, run.currentRevision);
    if (!run.timeStampTypes.contains(object->getTypeName(), [this](const UnicodeString& typeName) {
            return core.accessor()->isTimeStampType(typeName);
        }))
        return;
    const auto persistent = object->getPersistentObject();
    bool stamped = false;
    check(persistent->getTimeStampFlag(stamped));
    if (stamped) {
        trace(settings.level(), 2, "Tarn DepMan:     setting time stamp on PFW object.");
        ignoreResult(persistent->setTimeStamp());
    }
}

namespace {

/// The texts of one notification of an object that is not updated.
struct Notification {
    void (ITarnObjectOperationNotify::*call)();
    std::string_view name;
};

constexpr Notification setToDeferred{&ITarnObjectOperationNotify::objectSetToDeferred,
                                     "objectSetToDeferred()"};
constexpr Notification upstreamInvalid{&ITarnObjectOperationNotify::upstreamNodeInvalid,
                                       "upstreamNodeInvalid()"};

/// Calls the notification when the object has the interface; its exceptions are only logged. With `timed`
/// the call alone is timed into the counter.
void notify(const QuorSmartPointer<ITarnObject>& object, const Notification& notification,
            const ManagerSettings& settings, DependencyManagerMetrics& metrics, MetricsCounter counter,
            bool timed) {
    const auto notified = object.tryCast<ITarnObjectOperationNotify>();
    if (!notified) {
        trace(settings.level(), 3, "Tarn DepMan:   Cannot call ", notification.name,
              ". Node does not implement ITarnObjectOperationNotify");
        return;
    }
    trace(settings.level(), 2, "Tarn DepMan:   Calling ", notification.name, ":");
    try {
        const MetricsTimer timer(metrics, counter, timed);
        ((*notified).*notification.call)();
    } catch (const QuorUserException_24& error) {
        trace(settings.level(), 2, "Tarn DepMan:     Calling ", notification.name,
              " threw a QuorUserException:", error.getText());
    } catch (const std::exception& error) {
        trace(settings.level(), 2, "Tarn DepMan:     Calling ", notification.name,
              " threw a C++ exception:", error.what());
    } catch (...) {
        trace(settings.level(), 2, "Tarn DepMan:     Calling ", notification.name, " threw an exception.");
    }
}

} // namespace

void DependencyManagerSS::callObjectSetToDeferred(const QuorSmartPointer<ITarnObject>& object) {
    trace(settings.level(), 1,
          "Tarn DepMan:   update() method not called. Current node is DEFERRED. Try calling "
          "objectSetToDeferred()");
    // objectSetToDeferred has no counter of its own.
    notify(object, setToDeferred, settings, metrics, MetricsCounter::upstreamNodeInvalid, false);
}

void DependencyManagerSS::callUpstreamNodeInvalid(const QuorSmartPointer<ITarnObject>& object) {
    notify(object, upstreamInvalid, settings, metrics, MetricsCounter::upstreamNodeInvalid,
           settings.metricsEnabled.load() != 0);
}

void DependencyManagerSS::computeChangedUpstreams(const Guid& guid, const RunObjects::Entry* node,
                                                  uint64_t nodeRevision, QuorSequence<Guid>& changed) {
    // Asked again, not taken from the parent check: the objects' calls in between may have changed the graph.
    QuorSequence<Guid>& parents = run.lists.neighbours;
    readList(&QuorIGUIDDependencyManager::getUpstreamNodes, graphs.processing, guid, parents);
    const std::vector<Guid>& upstreams = parents.values();
    // The entries the parent check left on the trail, while the graph gives the same parents and the cache
    // forgets none; otherwise each object is looked up, as the check's would be.
    const RunTrail::Step* const step = node ? run.trail.stepOf(*node, run.objects.forgotten()) : nullptr;
    const RunTrail::Entries checked = step ? run.trail.parentsOf(*step, upstreams) : RunTrail::Entries();
    std::vector<Guid>& listed = refillHandedOut(changed);
    for (std::size_t i = 0; i < upstreams.size(); ++i) {
        const uint64_t revision = checked && run.trail.holds(run.objects.forgotten())
                                      ? checked[i]->object->getRevision()
                                      : lendObject(upstreams[i])->getRevision();
        if (revision > nodeRevision)
            listed.push_back(upstreams[i]);
    }
}

void DependencyManagerSS::markUptodateChildrenStale(const Guid& guid) {
    QuorSequence<Guid>& children = run.lists.neighbours;
    readList(&QuorIGUIDDependencyManager::getDownstreamNodes, graphs.mainOfRun(), guid, children);
    if (children.empty())
        return;
    trace(settings.level(), 3, "Tarn DepMan:   Marking UPTODATE children as STALE:");
    run.objects.prefetch(children.values());
    for (const auto& childGuid : children) {
        RunObjects::Kept kept;
        withObject(childGuid, kept, [&](const QuorSmartPointer<ITarnObject>& child) {
            run.trail.add(kept);
            if (child->getState() != NodeState::UPTODATE)
                return;
            trace(settings.level(), 3, "Tarn DepMan:     ", DisplayName{child});
            child->setState(NodeState::STALE);
        });
    }
}

// Inline in the clearing, which asks it for an updated node's upstream nodes and their users, about four
// times a node.
[[gnu::always_inline]] inline uint64_t
DependencyManagerSS::revisionOfNode(const Guid& guid, const QuorSmartPointer<ITarnObject>* known) {
    // The clearing holds the object of nearly every node it asks about: its revision is read here, without
    // the calls of the general way, which the others take.
    if (!known || !*known)
        return static_cast<uint64_t>(revisionOf(guid, known));
    try {
        return (*known)->getRevision();
    } catch (const QuorUserException_24&) {
        traceNoRevision();
        return static_cast<uint64_t>(-1);
    }
}

void DependencyManagerSS::clearChangeLists() {
    // The walk is over the nodes updated up to here, read where the list holds them instead of from a copy
    // of the list (at 100,000 nodes 1.6 MB taken and given back at every run): the objects called below
    // can only make the run add to the list, since only the drivers empty or replace it, between their
    // passes and clearings, so its first `count` stay as they are.
    using List = RunChangeLists::List;
    const std::size_t count = run.changeLists.size(List::updated);
    trace(settings.level(), 1, "Tarn DepMan: Start Clearing ChangeLists. UptoDate no of nodes:", count);
    ClearedNodes cleared{run.objects.newMark(), {}};
    // The updated nodes were updated in the trail's order: the step after the last updated node's is
    // nearly always the next one's, whose entry then needs no look-up.
    std::size_t nextStep = 1;
    for (std::size_t place = 0; place < count && place < run.changeLists.size(List::updated); ++place) {
        // A copy: the list's room moves when an append grows it.
        const Guid updated = run.changeLists.at(List::updated, place);
        // No object of the run is lent between two updated nodes.
        run.objects.letGoOfForgotten();
        QuorSequence<Guid>& parents = run.lists.neighbours;
        readList(&QuorIGUIDDependencyManager::getUpstreamNodes, graphs.processing, updated, parents);
        // The node's entry, and through the run's trail the entries of its parents when the graph gives the
        // parents the check read; the look-ups of the others are prefetched.
        RunObjects::Entry* node = run.trail.nodeOf(nextStep, updated, run.objects.forgotten());
        if (!node)
            node = run.objects.find(updated);
        if (node && node->step != 0)
            nextStep = std::size_t{node->step} + 1;
        const uint64_t forgottenAtNode = run.objects.forgotten();
        const RunTrail::Step* const step = node ? run.trail.stepOf(*node, forgottenAtNode) : nullptr;
        const RunTrail::Entries trailed =
            step ? run.trail.parentsOf(*step, parents.values()) : RunTrail::Entries();
        if (!trailed)
            run.objects.prefetch(parents.values());
        for (std::size_t i = 0; i < parents.size(); ++i) {
            // While the cache forgets nothing, a look-up would give the trail's entry again.
            RunObjects::Entry* const entry = trailed && run.trail.holds(run.objects.forgotten())
                                                 ? trailed[i]
                                                 : run.objects.find(parents[i]);
            // Most parents have been cleared for an updated node before.
            if (!cleared.contains(run.objects, parents[i], entry))
                clearChangesOfUpstream(parents[i], entry, cleared);
        }

        // A node without users keeps no change that anyone has still to consume.
        QuorSequence<Guid>& children = run.lists.neighbours;
        readList(&QuorIGUIDDependencyManager::getDownstreamNodes, graphs.mainOfRun(), updated, children);
        if (!children.empty())
            continue;
        const bool nodeKept = node && run.objects.forgotten() == forgottenAtNode;
        if (const RunObjects::Lent object =
                nodeKept ? RunObjects::Lent::of(node->object) : existingObject(updated);
            *object) {
            object->clearChanges(0, revisionOfNode(updated, &*object));
            cleared.add(run.objects, updated);
        }
    }
    trace(settings.level(), 2, "Tarn DepMan: Finished Clearing ChangeLists");
}

void DependencyManagerSS::clearChangesOfUpstream(const Guid& upstream, RunObjects::Entry* entry,
                                                 ClearedNodes& cleared) {
    // The entry, when the cache keeps the node, gives its revision and its object. It stays put and its
    // object alive through the calls below; while the cache forgets nothing, a look-up would give that same
    // entry again.
    const uint64_t forgotten = run.objects.forgotten();
    const auto unchanged = [&] { return entry && run.objects.forgotten() == forgotten; };
    uint64_t oldest = revisionOfNode(upstream, entry ? &entry->object : nullptr);
    QuorSequence<Guid>& users = run.lists.users;
    readList(&QuorIGUIDDependencyManager::getDownstreamNodes, graphs.processing, upstream, users);
    // The entries of the users as the marking of the node's children read them, when the graph gives the
    // same children; the look-ups of the others are prefetched.
    const RunTrail::Step* const step =
        unchanged() ? run.trail.stepOf(*entry, run.objects.forgotten()) : nullptr;
    const RunTrail::Entries trailed =
        step ? run.trail.childrenOf(*step, users.values()) : RunTrail::Entries();
    if (!trailed)
        run.objects.prefetch(users.values());
    for (std::size_t i = 0; i < users.size(); ++i)
        oldest = std::min(oldest, trailed && run.trail.holds(run.objects.forgotten())
                                      ? revisionOfNode(users[i], &trailed[i]->object)
                                      : revisionOfNode(users[i], nullptr));

    const RunObjects::Lent object =
        unchanged() ? RunObjects::Lent::of(entry->object) : existingObject(upstream);
    if (!*object)
        return;
    if (oldest != 0) {
        trace(settings.level(), 2, "Tarn DepMan:   Calling clearChanges() for ", DisplayName{*object},
              " with [0,", oldest - 1, "]");
        object->clearChanges(0, oldest - 1);
    }
    if (unchanged())
        entry->mark = cleared.mark;
    else
        cleared.add(run.objects, upstream);
}

RunObjects::Lent DependencyManagerSS::existingObject(const Guid& guid) {
    try {
        return lendObject(guid);
    } catch (const QuorUserException_24&) {
        return {};
    }
}

int64_t DependencyManagerSS::revisionOf(const Guid& guid, const QuorSmartPointer<ITarnObject>* known) {
    try {
        // The run's cache nearly always holds the object already: its entry, which stays put through the
        // call, is read where it lies, and only a Guid that it lacks goes the way of a fetch.
        if (const RunObjects::Entry* const entry = known ? nullptr : run.objects.find(guid))
            known = &entry->object;
        return static_cast<int64_t>(getObjectRevision(known ? *known : *lendObject(guid)));
    } catch (const QuorUserException_24&) {
        traceNoRevision();
        return -1;
    }
}

void DependencyManagerSS::traceNoRevision() {
    trace(settings.level(), 2, "Tarn DepMan: Cannot get Revision number. Invalid GUID passed to method.");
}

void DependencyManagerSS::logCurrentNode(const QuorSmartPointer<ITarnObject>& object) {
    const Guid guid = object->getGuid();
    writeLine("Tarn DepMan: Current obj name", DisplayName{object}, " GUID", HexGuid{guid}, " State<",
              stateToString(object->getState()), "> Update Mode<", modeToString(object->getUpdateMode()),
              ">");
}

} // namespace Quor::Tarn
