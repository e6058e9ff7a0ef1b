#include "services/RemoteNodeKernel.h"

#include <utility>

namespace Quor::Host {

RemoteNodeKernel::RemoteNodeKernel(QuorSmartPointer<EventManager> events)
    : events_(std::move(events)) {}

void RemoteNodeKernel::setUpdate(Update update) {
    auto shared = update ? std::make_shared<const Update>(std::move(update)) : nullptr;
    const MutexLock lock(mutex_);
    update_ = std::move(shared);
}

void RemoteNodeKernel::run(const QueuedTaskRecord& task) {
    Tarn::RemoteNodeResult result;
    try {
        const Tarn::RemoteNodePayload node = Tarn::unmarshalRemoteNodeTask(task.arguments.at(0));
        result.guid = node.guid;
        result.sortPosition = node.sortPosition;
        std::shared_ptr<const Update> update;
        {
            const MutexLock lock(mutex_);
            update = update_;
        }
        try {
            result.status = update ? (*update)(node) : Tarn::UpdateStatus::UPTODATE;
        } catch (...) {
            result.status = Tarn::UpdateStatus::EXCEPTION;
        }
    } catch (...) { // the payload cannot be read: the result names no node
    }
    QuorEvent completion;
    completion.eventId = static_cast<uint32_t>(Tarn::DmEventId::RemoteNodeFinished);
    completion.domainId = events_->createDomain(uStringFromString(Tarn::remoteDomainName));
    completion.value = Tarn::marshalRemoteNodeResult(result);
    static_cast<void>(events_->post(completion));
}

} // namespace Quor::Host
