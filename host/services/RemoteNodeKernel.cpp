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
        std::shared_ptr<const Update> update;
        {
            const MutexLock lock(mutex_);
            update = update_;
        }
        Tarn::UpdateMethodStatus status = Tarn::UpdateStatus::UPTODATE;
        try {
            if (update)
                status = (*update)(node);
        } catch (...) {
            status = Tarn::UpdateStatus::EXCEPTION;
        }
        result = Tarn::remoteNodeResultFor(node, status);
    } catch (...) { // the payload cannot be read: the result names no node
    }
    answer(result);
}

void RemoteNodeKernel::cancel(const QueuedTaskRecord& task) {
    Tarn::RemoteNodeResult result;
    try {
        result = Tarn::remoteNodeResultFor(Tarn::unmarshalRemoteNodeTask(task.arguments.at(0)),
                                           Tarn::UpdateStatus::NO_STATUS, true);
    } catch (...) { // the payload cannot be read: the result names no node
    }
    answer(result);
}

void RemoteNodeKernel::answer(const Tarn::RemoteNodeResult& result) {
    QuorEvent completion;
    completion.eventId = static_cast<uint32_t>(Tarn::DmEventId::RemoteNodeFinished);
    completion.domainId = events_->createDomain(uStringFromString(Tarn::remoteDomainName));
    completion.value = Tarn::marshalRemoteNodeResult(result);
    static_cast<void>(events_->post(completion));
}

} // namespace Quor::Host
