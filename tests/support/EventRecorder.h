#pragma once

#include <Quor/Object.h>
#include <Quor/Services/Events.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace Quor::Testing {

/// A listener that keeps the events that reach it, in the order they came, or only those of one id.
class EventRecorder final : public QuorObject<QuorIEventListenerInterface> {
public:
    explicit EventRecorder(std::optional<uint32_t> eventId = std::nullopt)
        : eventId_(eventId) {}

    bool handleEvent(const QuorEvent& event) override {
        const std::lock_guard lock(mutex_);
        if (!eventId_ || event.eventId == *eventId_)
            events_.push_back(event);
        return true;
    }
    std::vector<QuorEvent> events() {
        const std::lock_guard lock(mutex_);
        return events_;
    }

private:
    const std::optional<uint32_t> eventId_;
    std::mutex mutex_;
    std::vector<QuorEvent> events_;
};

} // namespace Quor::Testing
