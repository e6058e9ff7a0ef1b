#pragma once

// A handle that one thread may replace or let go while other threads call through it: the core's dependency
// manager (a retried start makes a new one, the cleanup lets it go), its current model, its immutable copy
// and the framework services that the cleanup lets go.
//
// Every read takes a counted copy under a small lock of the handle's own, so the object read stays alive for
// as long as the copy does, whatever the handle is set to meanwhile. The lock is held only to copy or swap
// the pointer, never across a call of the object: reading never waits for more than that, and a call made
// through the handle may set the handle again. A replaced object is let go after the lock is given back,
// since its release may run its destructor, which may call anywhere.

#include <Quor/Mutex.h>
#include <Quor/SmartPointer.h>

#include <utility>

namespace Quor::Tarn {

template <class I>
class GuardedHandle {
public:
    using Interface = I;

    GuardedHandle() = default;
    GuardedHandle(const GuardedHandle&) = delete;
    GuardedHandle& operator=(const GuardedHandle&) = delete;

    /// A counted copy of the object held now; empty when none is.
    QuorSmartPointer<I> get() const ABSL_LOCKS_EXCLUDED(mutex_) {
        const MutexLock lock(mutex_);
        return handle_;
    }
    /// The same, for the places that take a handle.
    operator QuorSmartPointer<I>() const { return get(); }
    /// Calls through a copy that lives to the end of the full expression; on an empty handle the call throws
    /// the failure that names I, as `->` on an empty handle does.
    QuorSmartPointer<I> operator->() const { return get(); }
    explicit operator bool() const { return static_cast<bool>(get()); }

    template <class T>
    QuorSmartPointer<T> cast() const {
        return get().template cast<T>();
    }
    template <class T>
    QuorSmartPointer<T> tryCast() const {
        return get().template tryCast<T>();
    }

    /// Puts `handle` in place and hands back the object it replaces, for the caller to let go.
    [[nodiscard]] QuorSmartPointer<I> exchange(QuorSmartPointer<I> handle) ABSL_LOCKS_EXCLUDED(mutex_) {
        {
            const MutexLock lock(mutex_);
            std::swap(handle_, handle);
        }
        return handle;
    }
    /// Puts `handle` in place; the object replaced is let go on return, with the lock given back.
    GuardedHandle& operator=(QuorSmartPointer<I> handle) {
        static_cast<void>(exchange(std::move(handle)));
        return *this;
    }
    /// Lets the object go; the handle is empty from now on.
    void reset() { static_cast<void>(exchange({})); }

private:
    mutable Mutex mutex_;
    QuorSmartPointer<I> handle_ ABSL_GUARDED_BY(mutex_);
};

} // namespace Quor::Tarn
