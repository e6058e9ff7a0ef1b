// The core's guarded handles: a call through one keeps the object it began with while the handle is replaced
// or let go, on the calling thread or on another, and every replaced object is let go once the last call
// that may use it has ended.

#include "generated/GuardedHandle.h"

#include <Quor/Kernel.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <latch>
#include <thread>
#include <vector>

namespace Quor::Tarn {
namespace {

class IProbe : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.Test.IProbe";
    /// Runs `step`, then tells whether the object is still whole.
    virtual bool whole(const std::function<void()>& step) = 0;

protected:
    ~IProbe() = default;
};

std::atomic<int> liveProbes{0};

class Probe final : public QuorObject<IProbe> {
public:
    Probe() { ++liveProbes; }
    ~Probe() override {
        mark_ = 0;
        --liveProbes;
    }
    bool whole(const std::function<void()>& step) override {
        step();
        return mark_ == alive;
    }

private:
    static constexpr uint32_t alive = 0x600d;
    uint32_t mark_ = alive;
};

QuorSmartPointer<IProbe> probe() {
    return makeObject<IProbe, Probe>();
}

TEST(GuardedHandle, AnObjectReplacedDuringACallThroughTheHandleIsKeptUntilTheCallEnds) {
    liveProbes = 0;
    GuardedHandle<IProbe> handle;
    handle = probe();
    EXPECT_TRUE(handle->whole([&] {
        // Replaced on the calling thread itself, which does not wait for its own call.
        handle = probe();
        EXPECT_EQ(liveProbes, 2);
        // A call made meanwhile reaches the new object; the end of it lets nothing go while the first goes
        // on.
        EXPECT_TRUE(handle->whole([&] { handle.reset(); }));
        EXPECT_EQ(liveProbes, 2);
        EXPECT_FALSE(handle);
    }));
    EXPECT_EQ(liveProbes, 0);

    // With no call under way a replacement lets the object go at once; a copy keeps it for as long as it
    // lives.
    handle = probe();
    handle = probe();
    EXPECT_EQ(liveProbes, 1);
    auto copy = handle.get();
    handle.reset();
    EXPECT_EQ(liveProbes, 1);
    copy.reset();
    EXPECT_EQ(liveProbes, 0);

    // A call through an empty handle throws, and leaves no call counted that would hold a replaced object.
    EXPECT_THROW(static_cast<void>(handle->whole([] {})), QuorSystemException_24);
    handle = probe();
    handle.reset();
    EXPECT_EQ(liveProbes, 0);
}

TEST(GuardedHandle, CallsOnManyThreadsWhileAnotherReplacesTheObjectEachReachAWholeObject) {
    liveProbes = 0;
    constexpr int callers = 4;
    constexpr int callsEach = 4000;
    constexpr int replacements = 1000;
    GuardedHandle<IProbe> handle;
    handle = probe();
    std::atomic<bool> allWhole{true};
    std::latch start(callers + 1);
    std::vector<std::thread> threads;
    for (int t = 0; t < callers; ++t)
        threads.emplace_back([&] {
            start.arrive_and_wait();
            for (int i = 0; i < callsEach; ++i) {
                if (!handle->whole([] {}))
                    allWhole = false;
                if (!handle.get()->whole([] {}))
                    allWhole = false;
            }
        });
    start.arrive_and_wait();
    for (int i = 0; i < replacements; ++i)
        handle = probe();
    for (auto& thread : threads)
        thread.join();
    EXPECT_TRUE(allWhole);
    EXPECT_EQ(liveProbes, 1);
    handle.reset();
    EXPECT_EQ(liveProbes, 0);
}

} // namespace
} // namespace Quor::Tarn
