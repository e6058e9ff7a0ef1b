#pragma once

// The locks of the kernel layer, annotated for clang's thread-safety analysis (-Wthread-safety): a field
// declared `ABSL_GUARDED_BY(mutex)` may be touched only while `mutex` is held, and clang checks every
// access at compile time. The types are thin: each holds a standard mutex and adds no state of its own.

#include <absl/base/thread_annotations.h>

#include <condition_variable>
#include <mutex>
#include <shared_mutex>

namespace Quor {

/// A mutex that its owner may take again.
class ABSL_LOCKABLE RecursiveMutex_24_8 {
public:
    void lock() ABSL_EXCLUSIVE_LOCK_FUNCTION() { mutex_.lock(); }
    void unlock() ABSL_UNLOCK_FUNCTION() { mutex_.unlock(); }
    bool try_lock() ABSL_EXCLUSIVE_TRYLOCK_FUNCTION(true) { return mutex_.try_lock(); }

private:
    std::recursive_mutex mutex_;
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

class UniqueLock;

/// A plain mutex: taking it again on the thread that holds it deadlocks.
class ABSL_LOCKABLE Mutex {
public:
    void lock() ABSL_EXCLUSIVE_LOCK_FUNCTION() { mutex_.lock(); }
    void unlock() ABSL_UNLOCK_FUNCTION() { mutex_.unlock(); }
    bool try_lock() ABSL_EXCLUSIVE_TRYLOCK_FUNCTION(true) { return mutex_.try_lock(); }

private:
    friend class UniqueLock;
    std::mutex mutex_;
};

/// Holds a `Mutex` for its scope.
using MutexLock = ScopedLock<Mutex>;

/// Holds a `Mutex` for its scope, may let it go and take it again within it, and is what a
/// `ConditionVariable` waits with.
class ABSL_SCOPED_LOCKABLE [[nodiscard]] UniqueLock {
public:
    explicit UniqueLock(Mutex& mutex) ABSL_EXCLUSIVE_LOCK_FUNCTION(mutex)
        : lock_(mutex.mutex_) {}
    ~UniqueLock() ABSL_UNLOCK_FUNCTION() = default;
    UniqueLock(const UniqueLock&) = delete;
    UniqueLock& operator=(const UniqueLock&) = delete;

    void unlock() ABSL_UNLOCK_FUNCTION() { lock_.unlock(); }
    void lock() ABSL_EXCLUSIVE_LOCK_FUNCTION() { lock_.lock(); }
    [[nodiscard]] bool ownsLock() const { return lock_.owns_lock(); }

private:
    friend class ConditionVariable;
    std::unique_lock<std::mutex> lock_;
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
    std::condition_variable condition_;
};

} // namespace Quor
