#pragma once

// The locks of the kernel layer, annotated for clang's thread-safety analysis (-Wthread-safety): a field
// declared `ABSL_GUARDED_BY(mutex)` may be touched only while `mutex` is held, and clang checks every
// access at compile time.
//
// `Mutex` and `RecursiveMutex_24_8` are taken and given back inline: a lock that no other thread holds
// costs one atomic read-modify-write to take and one to give, and a recursive mutex taken again by the
// thread that holds it costs none. A thread that finds the lock held sleeps in the kernel until it is
// given back. `SharedMutex` holds a standard shared mutex.

#include <Quor/Export.h>

#include <absl/base/thread_annotations.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <thread>

#if defined(__SANITIZE_THREAD__)
#define QUOR_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QUOR_THREAD_SANITIZER 1
#endif
#endif
#ifdef QUOR_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
#endif

namespace Quor {

namespace LockDetail {

// The thread sanitizer is told what a `Mutex` does, so that it orders a take after the give before it,
// reports which locks were held at a race, and finds locks taken in opposite orders, as it does for the
// standard mutexes. Elsewhere these cost nothing.
#ifdef QUOR_THREAD_SANITIZER
inline void beforeLock(void* mutex, unsigned flags) {
    __tsan_mutex_pre_lock(mutex, flags);
}
inline void afterLock(void* mutex, unsigned flags) {
    __tsan_mutex_post_lock(mutex, flags, 0);
}
inline void beforeUnlock(void* mutex) {
    __tsan_mutex_pre_unlock(mutex, 0);
}
inline void afterUnlock(void* mutex) {
    __tsan_mutex_post_unlock(mutex, 0);
}
inline void destroyed(void* mutex) {
    __tsan_mutex_destroy(mutex, 0);
}
inline constexpr unsigned tryLock = __tsan_mutex_try_lock;
inline constexpr unsigned tryLockFailed = __tsan_mutex_try_lock_failed;
#else
inline void beforeLock(void*, unsigned) {}
inline void afterLock(void*, unsigned) {}
inline void beforeUnlock(void*) {}
inline void afterUnlock(void*) {}
inline void destroyed(void*) {}
inline constexpr unsigned tryLock = 0;
inline constexpr unsigned tryLockFailed = 0;
#endif

} // namespace LockDetail

/// A plain mutex: taking it again on the thread that holds it deadlocks.
///
/// The three-state mutex of "Futexes Are Tricky" (U. Drepper, 2011; its third form, given back by an
/// exchange where the paper decrements): the state is `unlocked`, `locked` when held and no thread
/// sleeps on it, or `contended` when held and a thread may sleep on it. Taking it is a compare-and-swap
/// from `unlocked` to `locked` (acquire). A thread that finds it held swaps in `contended` (acquire) until
/// the value it swapped out was `unlocked`, and sleeps while the state stays `contended` between tries.
/// Giving it back swaps in `unlocked` (release) and wakes one sleeper only if the state was `contended`.
/// A thread that took it after sleeping leaves it `contended`, since others may still sleep: at worst
/// one wake-up too many, never one too few. Sleeping and waking are out of line in the kernel library, so
/// that one copy of the standard library's waiting code, which keeps a table of sleeping threads of its
/// own, serves the mutexes of every library.
class ABSL_LOCKABLE Mutex {
public:
    Mutex() = default;
#ifdef QUOR_THREAD_SANITIZER
    ~Mutex() {
        LockDetail::destroyed(this);
    }
#endif
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void lock() ABSL_EXCLUSIVE_LOCK_FUNCTION() {
        LockDetail::beforeLock(this, 0);
        uint32_t expected = unlocked;
        if (!state_.compare_exchange_strong(expected, locked, std::memory_order_acquire,
                                            std::memory_order_relaxed))
            lockContended();
        LockDetail::afterLock(this, 0);
    }
    void unlock() ABSL_UNLOCK_FUNCTION() {
        LockDetail::beforeUnlock(this);
        if (state_.exchange(unlocked, std::memory_order_release) == contended)
            wakeOne();
        LockDetail::afterUnlock(this);
    }
    bool try_lock() ABSL_EXCLUSIVE_TRYLOCK_FUNCTION(true) {
        LockDetail::beforeLock(this, LockDetail::tryLock);
        uint32_t expected = unlocked;
        const bool taken = state_.compare_exchange_strong(expected, locked, std::memory_order_acquire,
                                                          std::memory_order_relaxed);
        LockDetail::afterLock(this,
                              taken ? LockDetail::tryLock : LockDetail::tryLock | LockDetail::tryLockFailed);
        return taken;
    }

private:
    static constexpr uint32_t unlocked = 0;
    static constexpr uint32_t locked = 1;
    /// Held, and a thread may sleep waiting for it.
    static constexpr uint32_t contended = 2;

    /// Sleeps until the mutex is free and takes it, leaving it marked as waited for.
    QUOR_KERNEL_API void lockContended() noexcept;
    /// Wakes one thread that sleeps in `lockContended`, if any.
    QUOR_KERNEL_API void wakeOne() noexcept;

    std::atomic<uint32_t> state_{unlocked};
};

/// A mutex that its owner may take again. The first take takes the inner `Mutex`; a take by the thread
/// that holds it only counts, and the last give gives the inner mutex back.
///
/// The owner is read without ordering, which is sound for the one question it answers: whether this
/// thread holds the mutex. Only a thread itself stores its own id there, and it clears it before it gives
/// the inner mutex back, so a thread reads its own id exactly while it holds the mutex; any other value it
/// may read, however stale, is not its own.
class ABSL_LOCKABLE RecursiveMutex_24_8 {
public:
    void lock() ABSL_EXCLUSIVE_LOCK_FUNCTION() ABSL_NO_THREAD_SAFETY_ANALYSIS {
        const std::thread::id self = std::this_thread::get_id();
        if (takenAgainBy(self))
            return;
        mutex_.lock();
        takenFirstBy(self);
    }
    void unlock() ABSL_UNLOCK_FUNCTION() ABSL_NO_THREAD_SAFETY_ANALYSIS {
        if (--depth_ != 0)
            return;
        owner_.store(std::thread::id(), std::memory_order_relaxed);
        mutex_.unlock();
    }
    bool try_lock() ABSL_EXCLUSIVE_TRYLOCK_FUNCTION(true) ABSL_NO_THREAD_SAFETY_ANALYSIS {
        const std::thread::id self = std::this_thread::get_id();
        if (takenAgainBy(self))
            return true;
        if (!mutex_.try_lock())
            return false;
        takenFirstBy(self);
        return true;
    }

private:
    static_assert(std::atomic<std::thread::id>::is_always_lock_free);

    /// Counts one more take if `self` holds the mutex already.
    bool takenAgainBy(std::thread::id self) noexcept {
        if (owner_.load(std::memory_order_relaxed) != self)
            return false;
        ++depth_;
        return true;
    }
    /// Records `self`, which has just taken the inner mutex, as the owner of one take.
    void takenFirstBy(std::thread::id self) noexcept {
        owner_.store(self, std::memory_order_relaxed);
        depth_ = 1;
    }

    Mutex mutex_;
    /// The thread that holds `mutex_`, or no thread.
    std::atomic<std::thread::id> owner_{};
    /// How many takes the owner has not given back; touched only by the owner, under `mutex_`.
    uint32_t depth_ = 0;
};

/// Holds a mutex for its scope.
template <typename LockedMutex>
class ABSL_SCOPED_LOCKABLE [[nodiscard]] ScopedLock {
public:
    explicit ScopedLock(LockedMutex& mutex) ABSL_EXCLUSIVE_LOCK_FUNCTION(mutex)
        : mutex_(mutex) {
        mutex_.lock();
    }
    ~ScopedLock() ABSL_UNLOCK_FUNCTION() { mutex_.unlock(); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    LockedMutex& mutex_;
};

/// Holds a `RecursiveMutex_24_8` for its scope.
using RecursiveLock_24_8 = ScopedLock<RecursiveMutex_24_8>;

/// A mutex that one writer holds alone, or any number of readers together.
class ABSL_LOCKABLE SharedMutex {
public:
    void lock() ABSL_EXCLUSIVE_LOCK_FUNCTION() { mutex_.lock(); }
    void unlock() ABSL_UNLOCK_FUNCTION() { mutex_.unlock(); }
    void lock_shared() ABSL_SHARED_LOCK_FUNCTION() { mutex_.lock_shared(); }
    void unlock_shared() ABSL_UNLOCK_FUNCTION() { mutex_.unlock_shared(); }

private:
    std::shared_mutex mutex_;
};

/// Holds a `SharedMutex` alone for its scope.
using WriterLock = ScopedLock<SharedMutex>;

/// Holds a `SharedMutex` for its scope together with the other readers.
class ABSL_SCOPED_LOCKABLE [[nodiscard]] ReaderLock {
public:
    explicit ReaderLock(SharedMutex& mutex) ABSL_SHARED_LOCK_FUNCTION(mutex)
        : mutex_(mutex) {
        mutex_.lock_shared();
    }
    ~ReaderLock() ABSL_UNLOCK_FUNCTION() { mutex_.unlock_shared(); }
    ReaderLock(const ReaderLock&) = delete;
    ReaderLock& operator=(const ReaderLock&) = delete;

private:
    SharedMutex& mutex_;
};

/// Holds a `Mutex` for its scope.
using MutexLock = ScopedLock<Mutex>;

/// Holds a `Mutex` for its scope, may let it go and take it again within it, and is what a
/// `ConditionVariable` waits with.
class ABSL_SCOPED_LOCKABLE [[nodiscard]] UniqueLock {
public:
    explicit UniqueLock(Mutex& mutex) ABSL_EXCLUSIVE_LOCK_FUNCTION(mutex)
        : lock_(mutex) {}
    ~UniqueLock() ABSL_UNLOCK_FUNCTION() = default;
    UniqueLock(const UniqueLock&) = delete;
    UniqueLock& operator=(const UniqueLock&) = delete;

    void unlock() ABSL_UNLOCK_FUNCTION() { lock_.unlock(); }
    void lock() ABSL_EXCLUSIVE_LOCK_FUNCTION() { lock_.lock(); }
    [[nodiscard]] bool ownsLock() const { return lock_.owns_lock(); }

private:
    friend class ConditionVariable;
    std::unique_lock<Mutex> lock_;
};

/// Waits, with the mutex of a `UniqueLock` let go, until another thread notifies. The mutex is held again
/// when a wait returns, so to the analysis the lock is held throughout.
class ConditionVariable {
public:
    void wait(UniqueLock& lock) { condition_.wait(lock.lock_); }
    template <typename Predicate>
    void wait(UniqueLock& lock, Predicate ready) {
        condition_.wait(lock.lock_, std::move(ready));
    }
    void notifyOne() { condition_.notify_one(); }
    void notifyAll() { condition_.notify_all(); }

private:
    std::condition_variable_any condition_;
};

} // namespace Quor
