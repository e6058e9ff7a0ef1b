// Remote processing. A pass queues the nodes whose objects may run remotely (Processing.cpp), and at its end
// commits the data and hands them to the task manager's kernel group; each completion comes back as an
// event of the manager's own domain, finishes its node here and resumes the pass at the node's place, so
// that what waited for it is processed.
//
// Every hand-over is settled exactly once, also when a pass hands one node over more than once (an order
// that holds it twice, or a node taken up again while a kernel still works on it). A hand-over is settled
// by a completion of its node; a node whose task is dropped (the queue emptied at a stop, a cancelled task,
// the tasks left after a failed hand-over or a failed commit) goes back to STALE and is no longer waited for.
// Whatever fails while completions are processed stops the pass, and the exception reaches the caller of the
// generate once the nodes that are still running have completed.

#include "TarnCore/ITarnObject.h"
#include "TarnCore/ITarnObjectFactory.h"
#include "TarnCore/RemoteNodeProtocol.h"
#include "dependency/DependencyManagerSS.h"
#include "dependency/Diagnostics.h"
#include "generated/Exceptions.h"
#include "generated/Trace.h"

#include <Quor/Exception.h>
#include <Quor/Object.h>

#include <absl/cleanup/cleanup.h>

#include <exception>
#include <limits>
#include <optional>
#include <utility>

namespace Quor::Tarn {

namespace {

constexpr char eventManagerName[] = "Quor.Framework.EventManager";
constexpr char persistenceName[] = "Quor.PersistenceFW.CAEData.PFW";
constexpr char taskManagerName[] = "Quor.Framework.TaskManager";

/// The size of the kernel group: the second option when it reads as a 32-bit integer from 1 to 100, else 5.
int32_t groupSize(const QuorSequence<QuorAny>& options) {
    constexpr int32_t defaultSize = 5;
    if (options.size() < 2)
        return defaultSize;
    const QuorAny& option = options[1];
    int64_t size = 0;
    if (option.holds<int64_t>())
        size = option.as<int64_t>();
    else if (option.holds<uint64_t>() && option.as<uint64_t>() <= 100)
        size = static_cast<int64_t>(option.as<uint64_t>());
    return size >= 1 && size <= 100 ? static_cast<int32_t>(size) : defaultSize;
}

const char* statusToString(UpdateMethodStatus status) {
    constexpr const char* literals[] = {"NO_STATUS", "UPTODATE",  "BROKEN",           "STALE",
                                        "SKIPPED",   "EXCEPTION", "PREUPDATE_BROKEN", "PREUPDATE_EXCEPTION"};
    return status < std::size(literals) ? literals[status] : literals[0];
}

/// How a remote outcome ends the node: UPTODATE, BROKEN for a failed update, STALE for any other.
UpdateResult resultOfStatus(UpdateMethodStatus status) {
    switch (status) {
    case UpdateStatus::UPTODATE:
        return resultOf(NodeState::UPTODATE);
    case UpdateStatus::BROKEN:
    case UpdateStatus::EXCEPTION:
        return resultOf(NodeState::BROKEN);
    default:
        return resultOf(NodeState::STALE);
    }
}

/// Passes the events of the manager's domain on to the manager while it lives. The event manager holds its
/// listeners until it shuts down, and a manager listening in person would live as long, its kernel group
/// with it, however long ago the core that owned it was cleaned up.
class CompletionListener final : public QuorObject<QuorIEventListenerInterface> {
public:
    explicit CompletionListener(QuorSmartPointer<QuorIWeakReferenceInterface> manager)
        : manager_(std::move(manager)) {}

    bool handleEvent(const QuorEvent& event) override {
        const auto manager = manager_->getService();
        return manager && manager.cast<QuorIEventListenerInterface>()->handleEvent(event);
    }

private:
    const QuorSmartPointer<QuorIWeakReferenceInterface> manager_;
};

/// A node whose task was dropped goes back to STALE; an object that can no longer be set is passed over.
void backToStale(const QuorSmartPointer<ITarnObject>& object) noexcept {
    try {
        object->setState(NodeState::STALE);
    } catch (...) {
    }
}

} // namespace

// Set-up.

QuorResult_24_8 DependencyManagerSS::setRemoteKernelData(UnicodeString groupName, UnicodeString kernelText,
                                                         RemoteKernelDataPart1 part1,
                                                         RemoteKernelDataPart2 part2, Guid kernelGuid,
                                                         uint64_t kernelValue,
                                                         QuorSequence<QuorAny> options) {
    const int64_t level = settings.level();
    const MutexLock lock(remote.mutex);
    if (auto result = remote.remotingControl->setRemoteKernel(groupName, kernelText); result.failed())
        return result;

    RemoteSetup& setup = remote.setup;
    QuorResult_24_8 fetched;
    const auto lookUp = [&]<class I>(QuorSmartPointer<I>& handle, const char* name) {
        if (!handle) {
            const auto service = getService(name, "", fetched);
            if (fetched.isOK())
                handle = service.template cast<I>();
        }
        return fetched.isOK();
    };
    if (!lookUp(setup.eventManager, eventManagerName) || !lookUp(setup.persistence, persistenceName) ||
        !lookUp(setup.taskManager, taskManagerName))
        return fetched;

    const UnicodeString domainName = uStringFromString(remoteDomainName);
    uint64_t domainId = remote.domainId.load();
    auto created =
        setup.eventManager.cast<QuorIDistributedEventManager>()->createDomain(domainName, domainId);
    if (created.getCode() == eventDomainExistsCode)
        created = setup.eventManager->getDomainId(domainName, domainId);
    if (created.failed())
        return created;
    remote.domainId.store(domainId);

    // Without the listener no completion would ever arrive and every run with remote nodes would wait for
    // ever, so its failure is returned; a domain listened to already is not listened to twice.
    if (setup.listeningTo != domainId) {
        if (!setup.listener)
            setup.listener = makeObject<QuorIEventListenerInterface, CompletionListener>(getWeakReference());
        if (auto added = setup.eventManager->addListener(domainId, setup.listener, 2, {}); added.failed())
            return added;
        setup.listeningTo = domainId;
    }
    trace(level, 1, "Tarn DepMan: Added as a listener to DM Domain ID:", domainId);

    const int32_t size = groupSize(options);
    trace(level, 1, "Tarn DepMan: Creating a remote kernel group in Task Manager. Group size:", size);
    uint64_t createdGroup = 0;
    if (auto result = setup.taskManager->createKernelGroup(size, groupName, true, createdGroup);
        result.failed())
        return result;
    if (auto result = setup.taskManager->getKernelGroupId(setup.kernelGroupId); result.failed())
        return result;
    trace(level, 1, "Tarn DepMan:   Kernel group created with QuorResult:", "0");

    setup.kernelId = remote.remotingControl->getKernelId(
        QuorSmartPointer<QuorIEventListenerInterface>(this).cast<QuorIService>());
    setup.kernelGroupName = groupName;
    setup.kernelData = {std::move(part1), std::move(part2)};
    setup.kernelGuid = kernelGuid;
    setup.kernelValue = kernelValue;
    setup.options = std::move(options);
    run.remoteRunning.store(true);
    return {};
}

void DependencyManagerSS::setRemoteRunning(bool on) {
    if (on && remote.domainId.load() == 0)
        throwUserExceptionWithText(
            u"Cannot turn on remote running. Please call setRemoteKernelData() method to "
            u"initialize remoting data first.");
    run.remoteRunning.store(on);
}

// The queue of a pass and its hand-over.

void DependencyManagerSS::clearDistributedNodeQueue() noexcept {
    for (const auto& task : run.remoteTaskQueue) {
        backToStale(task.operation);
        run.remoteNodeCount.fetch_sub(1);
    }
    run.remoteTaskQueue.clear();
}

void DependencyManagerSS::processDistributedNodes() {
    const int64_t level = settings.level();
    const RemoteSetup setup = remote.current();
    if (level >= 1) {
        writeLine("");
        writeLine(
            "Tarn DepMan: Finished processing the local roots of the graph. Now starting to process the "
            "accumulated distributed nodes. Current no of distributed nodes: ",
            run.remoteTaskQueue.size(), ". My Kernel ID:", setup.kernelId);
    }
    // The nodes not handed over when this throws go back to STALE.
    const absl::Cleanup dropRest = [this] { clearDistributedNodeQueue(); };

    // The remote kernels compute from the committed data: without a commit they would compute from old
    // data, so a failed one ends the run before any task is queued. The nodes were queued while remote
    // running was on, and are handed over even when it has been switched off since, so they are committed
    // for whatever the switch says now.
    QuorSmartPointer<PersistenceFW::CAEData::IPersistenceSession> session;
    check(setup.persistence->getPersistenceSession(session));
    check(session->commit());

    // A task leaves the queue once the task manager has it, so that whatever fails leaves it to the cleanup.
    while (!run.remoteTaskQueue.empty()) {
        const RemoteNodeTask& task = run.remoteTaskQueue.front();
        trace(level, 1, "Tarn DepMan:   Queuing remote node <", Utf8{task.name}, "> with Task Manager");
        RemoteNodePayload payload;
        payload.nodeRevision = task.nodeRevision;
        payload.currentRevision = task.currentRevision;
        payload.changedUpstreams = task.changedUpstreams;
        payload.name = task.payloadName;
        payload.guid = task.guid;
        payload.sortPosition = task.sortPosition;
        payload.kernelData = setup.kernelData;
        payload.remoteKernelGuid = setup.kernelGuid;
        payload.remoteKernelValue = setup.kernelValue;
        payload.remoteOptions = setup.options;
        payload.diagnostics = level != 0;
        const Quor::QueuedTaskRecord record{task.name, {marshalRemoteNodeTask(payload)}, 0, 0, 1, 4};

        uint64_t taskId = 0;
        const auto queued = setup.taskManager->queueTask(setup.kernelGroupId, setup.kernelGroupName,
                                                         UnicodeString(), record, taskId);
        if (queued.failed()) {
            const std::string text = queued.toString(0, 1);
            if (level != 0)
                writeLine("Tarn DepMan::ERROR! Task Manager returned error:", text);
            throwUserExceptionWithText(u"ERROR! Failed to run remote node:", uStringFromString(text));
        }
        run.remoteNodes.handed(task.guid, task.currentRevision, task.operation);
        run.remoteTaskQueue.pop_front();
    }
    trace(level, 1, "Tarn DepMan: Finished processing remote nodes.");
}

// The pass of a driver that waits for its remote nodes, and the ways it stops.

UpdateResult DependencyManagerSS::processAndWaitForRemoteNodes(UniqueLock& lock, bool logWaiting) {
    run.remoteNodes.open(run.currentRevision);
    const absl::Cleanup close = [this] { run.remoteNodes.close(); };
    UpdateResult result = resultOf(NodeState::UPTODATE);
    try {
        result = internal_generate(0);
    } catch (...) {
        // Nothing new starts, and the nodes handed over so far are waited for before the exception leaves.
        abandonRemoteNodes();
        waitForRemoteNodes(lock, false);
        throw;
    }
    waitForRemoteNodes(lock, logWaiting);
    if (auto failure = run.remoteNodes.takeFailure())
        std::rethrow_exception(failure);
    return result;
}

void DependencyManagerSS::abandonRemoteNodes() noexcept {
    run.remoteNodes.stop();
    clearDistributedNodeQueue();
    if (run.remoteNodes.outstanding() != 0)
        cancelQueuedRemoteTasks();
}

void DependencyManagerSS::cancelQueuedRemoteTasks() noexcept {
    try {
        const RemoteSetup setup = remote.current();
        uint32_t cancelled = 0;
        if (setup.taskManager)
            ignoreResult(setup.taskManager->cancelQueuedTasks(setup.kernelGroupId, cancelled));
        trace(settings.level(), 2, "Tarn DepMan:     Task Manager said ", cancelled,
              " got cancelled from the queue.");
        run.remoteNodes.dropped(cancelled);
    } catch (...) { // a cancel that fails leaves the tasks to complete
    }
    for (const auto& object : run.remoteNodes.takeDropped()) {
        backToStale(object);
        run.remoteNodeCount.fetch_sub(1);
    }
}

// Completions.

bool DependencyManagerSS::handleEvent(const QuorEvent& event) {
    if (!run.generating() || event.eventId != static_cast<uint32_t>(DmEventId::RemoteNodeFinished))
        return false;
    // An event reaches the manager without its core's caller; while the core is gone there is nothing to do.
    const auto pinned = core.pin();
    if (!pinned)
        return false;
    RemoteNodeResult result;
    std::optional<RemoteHandOver> handOver;
    try {
        result = unmarshalRemoteNodeResult(event.value);
    } catch (...) { // an undecodable completion names no node it could settle
        return false;
    }
    try {
        handOver = remoteHandOverOf(result);
    } catch (...) {
        // The values are the kernel's own: a hand-over that cannot be read is taken as none, as from a peer
        // that does not echo it, so that the node it answers is still settled and its run does not wait for
        // ever.
    }

    uint64_t remaining = 0;
    {
        const MutexLock lock(run.runMutex);
        // A duplicate completion, one that no node of this run asked for, or one of another run's hand-over
        // would settle a node twice, or with an answer that is not its own. One that names no object at all
        // is still reported.
        if (!run.remoteNodes.settle(result.guid, handOver)) {
            if (settings.level() >= 2) {
                try {
                    static_cast<void>(objectOf(result.guid));
                } catch (const QuorUserException_24&) {
                    writeLine("Tarn DepMan: ERROR! DM::handleEvent() called with an invalid GUID.");
                } catch (...) { // the event thread gets no exception of the manager's
                }
            }
            return false;
        }
        const std::thread::id owner = run.objects.takeOver();
        const absl::Cleanup handBack = [&] { run.objects.handBack(owner); };
        try {
            finishRemoteNode(result);
        } catch (...) {
            run.remoteNodes.fail(std::current_exception());
            abandonRemoteNodes();
        }
        for (const auto& object : run.remoteNodes.takeDropped()) {
            backToStale(object);
            run.remoteNodeCount.fetch_sub(1);
        }
        remaining = run.remoteNodeCount.fetch_sub(1) - 1;
        trace(settings.level(), 2, "Tarn DepMan:     Num of queued remote nodes decremented to:", remaining);
    }
    if (remaining != 0)
        return true;

    trace(settings.level(), 1, "Tarn DepMan:   Finished processing all nodes.");
    run.remoteDone.notifyAll();
    const RemoteSetup setup = remote.current();
    if (setup.eventManager) {
        QuorEvent done;
        done.domainId = remote.domainId.load();
        done.eventId = static_cast<uint32_t>(DmEventId::RemoteNodesDone);
        ignoreResult(setup.eventManager->sendEvent(done, 1, {}));
    }
    return true;
}

void DependencyManagerSS::finishRemoteNode(const RemoteNodeResult& result) {
    const int64_t level = settings.level();
    QuorSmartPointer<ITarnObject> object;
    try {
        object = objectOf(result.guid);
    } catch (const QuorUserException_24&) {
        // The object was deleted meanwhile: its completion still counts, and the pass still resumes for
        // the nodes that waited for it.
        trace(level, 2, "Tarn DepMan: ERROR! DM::handleEvent() called with an invalid GUID.");
        run.objects.forget(result.guid);
    }
    UpdateResult finished = resultOfStatus(result.status);
    if (object) {
        const NodeState stateBefore = object->getState();
        if (level >= 1)
            writeLine("Tarn DepMan: handleEvent() called for <", Utf8{object->getName()},
                      "> Update method status: ", statusToString(result.status),
                      ". Top Sort pos: ", result.sortPosition);
        try {
            doPostUpdate(object, stateBefore, finished, result.status);
        } catch (...) {
            // A node left QUEUED would never be taken up again.
            if (object->getState() == NodeState::QUEUED)
                backToStale(object);
            throw;
        }
        // postUpdate has run: what follows is written by the level as it stands now.
        trace(settings.level(), 2, "Tarn DepMan:    Back from calling doPostUpdate()");
    }

    // The loop skips the finished node from now on; a position outside the order throws.
    run.currentSort.mutableAt(result.sortPosition).first = 0;

    if (settings.stopAtFirstBroken.load() && finished == resultOf(NodeState::BROKEN)) {
        trace(settings.level(), 1,
              "Tarn DepMan:     Node returned BROKEN. Application has requested to break on BROKEN. Calling "
              "Task "
              "Manager to cancel any queued tasks.");
        run.remoteNodes.stopAtBroken();
        cancelQueuedRemoteTasks();
    } else if (!run.remoteNodes.stopped()) {
        trace(settings.level(), 1,
              "Tarn DepMan:   Calling a new iteration of internal_generate with sort pos: ",
              result.sortPosition);
        static_cast<void>(internal_generate(result.sortPosition));
    }
}

} // namespace Quor::Tarn
