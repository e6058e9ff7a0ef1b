#pragma once

// A handle that one thread may replace or let go while other threads call through it: the core's dependency
// manager (a retried start makes a new one, the cleanup lets it go), its current model, its immutable copy
// and the framework services that the cleanup lets go.
//
// Every read takes a counted copy, so the object read stays alive for as long as the copy does, whatever the
// handle is set to meanwhile. A read takes no lock: it counts itself among the readers while it loads the
// pointer and adds its reference, and a replacement, after it has swapped the pointer, waits until no reader
// is left before it hands back the object it replaced, so that no reader adds a reference to an object whose
// last one is being given back. Readers never wait; a replacement waits only for the reads under way, each a
// load and a count, never a call made through the handle, so a call made through the handle may set the
// handle again. A replaced object is let go by the caller of `exchange`, since its release may run its
// destructor, which may call anywhere.

#include <Quor/SmartPointer.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <utility>

namespace Quor::Tarn {

template <class I>
class GuardedHandle {
public:
    using Interface = I;

    GuardedHandle() = default;
    GuardedHandle(const GuardedHandle&) = delete;
    GuardedHandle& operator=(const GuardedHandle&) = delete;
    ~GuardedHandle() { reset(); }

    /// A counted copy of the object held now; empty when none is.
    QuorSmartPointer<I> get() const {
        // Sequentially consistent with the swap and the replacement's look at the readers: a read that loaded
        // the replaced pointer counted itself before the swap, so the replacement sees it and waits.
        readers_.fetch_add(1, std::memory_order_seq_cst);
        QuorSmartPointer<I> copy(object_.load(std::memory_order_seq_cst));
        readers_.fetch_sub(1, std::memory_order_release);
        return copy;
    }
    /// The same, for the places that take a handle.
    operator QuorSmartPointer<I>() const { return get(); }
    /// Calls through a copy that lives to the end of the full expression; on an empty handle the call throws
    /// the failure that names I, as `->` on an empty handle does.
    QuorSmartPointer<I> operator->() const { return get(); }
    explicit operator bool() const { return object_.load(std::memory_order_acquire) != nullptr; }

    template <class T>
    QuorSmartPointer<T> cast() const {
        return get().template cast<T>();
    }
    template <class T>
    QuorSmartPointer<T> tryCast() const {
        return get().template tryCast<T>();
    }

    /// Puts `handle` in place and hands back the object it replaces, for the caller to let go.
    [[nodiscard]] QuorSmartPointer<I> exchange(QuorSmartPointer<I> handle) {
        I* const replaced = object_.exchange(handle.release(), std::memory_order_seq_cst);
        // A read that loaded `replaced` adds its reference before it leaves the readers.
        while (readers_.load(std::memory_order_seq_cst) != 0)
            std::this_thread::yield();
        return QuorSmartPointer<I>::adopt(replaced);
    }
    /// Puts `handle` in place; the object replaced is let go on return.
    GuardedHandle& operator=(QuorSmartPointer<I> handle) {
        static_cast<void>(exchange(std::move(handle)));
        return *this;
    }
    /// Lets the object go; the handle is empty from now on.
    void reset() { static_cast<void>(exchange({})); }

private:
    /// The object held, with one reference that the handle owns; swapped whole, so without a lock.
    std::atomic<I*> object_{nullptr};
    /// The reads that are loading `object_` and adding their reference now.
    mutable std::atomic<uint32_t> readers_{0};
};

} // namespace Quor::Tarn
