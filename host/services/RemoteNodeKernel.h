#pragma once

// What a kernel of the host's kernel group does with a node task of the dependency manager: it reads the
// task's payload, works out the node's outcome with the update it was given, and answers with the node's
// completion on the manager's event domain, echoing the hand-over. It sees nothing but the task, as a
// kernel of another machine would; an update that needs the node's data reads it where the commit before
// the hand-over put it. A task that no kernel will run is answered too, as cancelled.

#include "services/EventManager.h"

#include <TarnCore/RemoteNodeProtocol.h>

#include <Quor/Mutex.h>
#include <Quor/Services/Tasks.h>

#include <functional>
#include <memory>

namespace Quor::Host {

class RemoteNodeKernel {
public:
    /// The outcome of one node, from its payload; called on a worker thread, for several nodes at once.
    using Update = std::function<Tarn::UpdateMethodStatus(const Tarn::RemoteNodePayload& node)>;

    explicit RemoteNodeKernel(QuorSmartPointer<EventManager> events);

    /// Later tasks are worked out by `update`; empty: every node is UPTODATE.
    void setUpdate(Update update);

    /// Runs one task and sends its completion, exactly once: an update that throws gives EXCEPTION. A task
    /// whose payload cannot be read is answered with a result that names no node.
    void run(const QueuedTaskRecord& task);
    /// Answers a task that no kernel will run, cancelled or dropped with its group: its completion has the
    /// status NO_STATUS and a hand-over that says it was cancelled.
    void cancel(const QueuedTaskRecord& task);

private:
    void answer(const Tarn::RemoteNodeResult& result);

    const QuorSmartPointer<EventManager> events_;
    Mutex mutex_;
    std::shared_ptr<const Update> update_ ABSL_GUARDED_BY(mutex_);
};

} // namespace Quor::Host
