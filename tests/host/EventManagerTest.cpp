// Event delivery: on the event thread, in order, once per listener, with the manager free to be called.

#include "support/HostFixture.h"

#include <services/Results.h>

#include <Quor/Exception.h>
#include <Quor/Object.h>
#include <Quor/Services/Events.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Quor::Testing {
namespace {

struct Received {
    uint32_t eventId;
    int64_t value;
    std::thread::id thread;
};

/// Records what it receives; `onEvent` runs inside handleEvent.
class Recorder final : public QuorObject<QuorIEventListenerInterface> {
public:
    explicit Recorder(std::shared_ptr<std::atomic<bool>> destroyed)
        : destroyed_(std::move(destroyed)) {}
    ~Recorder() override { destroyed_->store(true); }

    bool handleEvent(const QuorEvent& event) override {
        {
            const std::lock_guard lock(mutex_);
            received_.push_back({event.eventId, event.value.as<int64_t>(), std::this_thread::get_id()});
        }
        if (onEvent)
            onEvent(event);
        return true;
    }

    std::vector<Received> received() {
        const std::lock_guard lock(mutex_);
        return received_;
    }

    std::function<void(const QuorEvent&)> onEvent;

private:
    std::shared_ptr<std::atomic<bool>> destroyed_;
    std::mutex mutex_;
    std::vector<Received> received_;
};

class EventManagerTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        events = host->service<QuorIEventManager>("Quor.Framework.EventManager");
        ASSERT_TRUE(events->getDomainId(uStringFromString("PFW"), domain).isOK());
    }

    QuorSmartPointer<Recorder> recorder(std::shared_ptr<std::atomic<bool>> destroyed = nullptr) {
        return makeObject<Recorder, Recorder>(destroyed ? destroyed : std::make_shared<std::atomic<bool>>());
    }
    QuorResult_24_8 listen(const QuorSmartPointer<Recorder>& listener) {
        return events->addListener(domain, QuorSmartPointer<QuorIEventListenerInterface>(listener.get()), 2,
                                   {});
    }
    QuorResult_24_8 send(uint32_t eventId, const QuorSmartPointer<Recorder>& sender = nullptr) {
        const QuorEvent event{domain, eventId, QuorAny(int64_t{eventId} * 10)};
        return events->sendEvent(event, 1, QuorSmartPointer<QuorIEventListenerInterface>(sender.get()));
    }

    QuorSmartPointer<QuorIEventManager> events;
    uint64_t domain = 0;
};

TEST_F(EventManagerTest, DeliversOnTheEventThreadInOrderOncePerListenerButNotToTheSender) {
    const auto destroyed = std::make_shared<std::atomic<bool>>(false);
    auto listener = recorder(destroyed);
    const auto sender = recorder();
    ASSERT_TRUE(listen(listener).isOK());
    ASSERT_TRUE(listen(listener).isOK());
    ASSERT_TRUE(listen(sender).isOK());
    auto* held = listener.get();
    listener = nullptr; // the manager keeps it alive

    for (const uint32_t id : {1u, 2u, 3u})
        ASSERT_TRUE(send(id, sender).isOK());
    host->events().waitUntilDelivered();

    const auto received = held->received();
    ASSERT_EQ(received.size(), 3u) << "registered twice, delivered once";
    for (std::size_t i = 0; i < received.size(); ++i) {
        EXPECT_EQ(received[i].eventId, i + 1);
        EXPECT_EQ(received[i].value, static_cast<int64_t>(i + 1) * 10);
        EXPECT_NE(received[i].thread, std::this_thread::get_id()) << "delivered inside sendEvent";
        EXPECT_EQ(received[i].thread, received[0].thread) << "one event thread";
    }
    EXPECT_TRUE(sender->received().empty());
    EXPECT_FALSE(destroyed->load());

    host->shutdown();
    EXPECT_TRUE(destroyed->load()) << "shutdown lets go of the listeners";
}

TEST_F(EventManagerTest, AListenerMayCallTheManagerAndAThrowingOneStopsNoOther) {
    const auto first = recorder();
    const auto late = recorder();
    const auto thrower = recorder();
    thrower->onEvent = [](const QuorEvent&) { throwSystemException(1, "a listener fails"); };
    first->onEvent = [&](const QuorEvent& event) {
        if (event.eventId != 1)
            return;
        // No lock of the manager is held here: each of these would otherwise never return.
        uint64_t id = 0;
        EXPECT_TRUE(events->getDomainId(uStringFromString("PFW"), id).isOK());
        EXPECT_TRUE(listen(late).isOK());
        EXPECT_TRUE(send(2).isOK());
    };
    ASSERT_TRUE(listen(thrower).isOK());
    ASSERT_TRUE(listen(first).isOK());

    ASSERT_TRUE(send(1).isOK());
    host->events().waitUntilDelivered();
    host->events().waitUntilDelivered(); // the event sent while the first was delivered

    const auto ids = [](const std::vector<Received>& received) {
        std::vector<uint32_t> out;
        for (const auto& r : received)
            out.push_back(r.eventId);
        return out;
    };
    EXPECT_EQ(ids(first->received()), (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(ids(thrower->received()), (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(ids(late->received()), (std::vector<uint32_t>{2}));
}

TEST_F(EventManagerTest, RefusesUnknownDomainsAndSendsAfterShutdown) {
    uint64_t id = 77;
    EXPECT_EQ(events->getDomainId(uStringFromString("Unknown"), id).getCode(), Host::eventDomainUnknownCode);
    EXPECT_EQ(id, 77u);
    const auto listener = recorder();
    EXPECT_EQ(
        events
            ->addListener(domain + 100, QuorSmartPointer<QuorIEventListenerInterface>(listener.get()), 2, {})
            .getCode(),
        Host::eventDomainUnknownCode);
    EXPECT_EQ(events->sendEvent(QuorEvent{domain + 100, 1, {}}, 1, nullptr).getCode(),
              Host::eventDomainUnknownCode);

    host->events().shutdown();
    EXPECT_EQ(send(1).getCode(), Host::eventManagerStoppedCode);
}

} // namespace
} // namespace Quor::Testing
