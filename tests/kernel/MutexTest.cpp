#include <Quor/Mutex.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

namespace Quor {
namespace {

constexpr int threads = 8;
constexpr int incrementsEach = 20000;

// A count that threads raise together under the lock: a take that does not exclude, a give that does not
// publish what was written before it, or a sleeper never woken shows as a lost increment or a hang.
template <typename LockType>
struct GuardedCount {
    LockType mutex;
    int64_t count ABSL_GUARDED_BY(mutex) = 0;

    void raiseTogether() {
        std::vector<std::thread> raisers;
        for (int t = 0; t < threads; ++t)
            raisers.emplace_back([this] {
                for (int i = 0; i < incrementsEach; ++i) {
                    const ScopedLock<LockType> lock(mutex);
                    ++count;
                }
            });
        for (auto& raiser : raisers)
            raiser.join();
    }
};

TEST(MutexTest, ThreadsRaisingAGuardedCountLoseNoIncrement) {
    GuardedCount<Mutex> plain;
    plain.raiseTogether();
    GuardedCount<RecursiveMutex_24_8> recursive;
    recursive.raiseTogether();

    const MutexLock plainLock(plain.mutex);
    const RecursiveLock_24_8 recursiveLock(recursive.mutex);
    EXPECT_EQ(plain.count, int64_t{threads} * incrementsEach);
    EXPECT_EQ(recursive.count, int64_t{threads} * incrementsEach);
}

// Whether another thread can take `mutex` at this moment; it gives it back at once if it could.
template <typename LockType>
bool takenElsewhere(LockType& mutex) {
    bool taken = false;
    std::thread([&]() ABSL_NO_THREAD_SAFETY_ANALYSIS {
        taken = mutex.try_lock();
        if (taken)
            mutex.unlock();
    }).join();
    return taken;
}

TEST(MutexTest, AHeldMutexRefusesOtherThreadsUntilItIsGivenBack) {
    Mutex mutex;
    EXPECT_TRUE(takenElsewhere(mutex));
    {
        const MutexLock lock(mutex);
        EXPECT_FALSE(takenElsewhere(mutex));
    }
    EXPECT_TRUE(takenElsewhere(mutex));
}

// Takes the recursive mutex three times on this thread, once through try_lock, and gives it back one take
// at a time: other threads are refused until the last give.
void takeThreeTimesAndGiveBack(RecursiveMutex_24_8& mutex) ABSL_NO_THREAD_SAFETY_ANALYSIS {
    mutex.lock();
    mutex.lock();
    EXPECT_TRUE(mutex.try_lock()) << "the owner's own try is refused";
    for (int left = 3; left > 0; --left) {
        EXPECT_FALSE(takenElsewhere(mutex)) << "another thread took it with " << left << " takes held";
        mutex.unlock();
    }
    EXPECT_TRUE(takenElsewhere(mutex)) << "the last give did not give it back";
}

TEST(MutexTest, ARecursiveMutexIsGivenBackByItsLastGive) {
    RecursiveMutex_24_8 mutex;
    takeThreeTimesAndGiveBack(mutex);
    // Once given back, it counts from one again, here and on another thread.
    takeThreeTimesAndGiveBack(mutex);
    std::thread([&] { takeThreeTimesAndGiveBack(mutex); }).join();
    takeThreeTimesAndGiveBack(mutex);
}

// A slot two threads hand a value back and forth through: each waits for the other's value and answers it.
// A notify that reaches no waiter, or a wait that misses the value, hangs the hand-over.
struct HandOver {
    Mutex mutex;
    ConditionVariable changed;
    int slot ABSL_GUARDED_BY(mutex) = 0;

    bool answerDue() const ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex) { return slot % 2 == 1; }
};

TEST(MutexTest, AConditionVariableHandsValuesOverInTurn) {
    constexpr int rounds = 2000;
    HandOver handOver;
    std::vector<int> seenByAnswerer;

    std::thread answerer([&] {
        UniqueLock lock(handOver.mutex);
        for (int round = 0; round < rounds; ++round) {
            handOver.changed.wait(lock,
                                  [&]() ABSL_NO_THREAD_SAFETY_ANALYSIS { return handOver.answerDue(); });
            seenByAnswerer.push_back(handOver.slot);
            ++handOver.slot;
            handOver.changed.notifyOne();
        }
    });
    {
        UniqueLock lock(handOver.mutex);
        for (int round = 0; round < rounds; ++round) {
            ++handOver.slot;
            handOver.changed.notifyAll();
            while (handOver.answerDue())
                handOver.changed.wait(lock);
            // The lock may be let go and taken again within its scope.
            lock.unlock();
            EXPECT_FALSE(lock.ownsLock());
            lock.lock();
        }
    }
    answerer.join();

    ASSERT_EQ(seenByAnswerer.size(), size_t{rounds});
    for (int round = 0; round < rounds; ++round)
        EXPECT_EQ(seenByAnswerer[round], 2 * round + 1) << "round " << round;
    const MutexLock lock(handOver.mutex);
    EXPECT_EQ(handOver.slot, 2 * rounds);
}

} // namespace
} // namespace Quor
