#pragma once

// A handle that one thread may replace or let go while other threads call through it: the core's dependency
// manager (a retried start makes a new one, the cleanup lets it go), its current model, its immutable copy
// and the framework services that the cleanup lets go.
//
// A read takes no lock and no reference of its own: it counts itself among the handle's reads while it
// loads the pointer and, for a call through `->`, while the call runs, so that the object it loaded stays
// alive for the call; `get` takes a counted copy within its read instead. A replacement never waits: it
// swaps the pointer and sets the replaced object aside, and whoever ends the last read under way (the
// replacement itself when none is) lets it go, so that no read uses an object whose last reference is
// being given back. A call through the handle may therefore set the handle again, and a replaced object
// lives as long as a call made through it, as it would with a counted copy; its release may run its
// destructor, which may call anywhere, so it is made with no lock of the handle held.
//
// The handle's owner outlives every call made through it (a member of the object whose operation is
// running, whose caller keeps it alive), since a read ends on the handle after the call has returned.

#include <Quor/Mutex.h>
#include <Quor/SmartPointer.h>

#include <absl/base/thread_annotations.h>

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

namespace Quor::Tarn {

template <class I>
class GuardedHandle {
public:
    using Interface = I;

    GuardedHandle() = default;
    GuardedHandle(const GuardedHandle&) = delete;
    GuardedHandle& operator=(const GuardedHandle&) = delete;
    ~GuardedHandle() { reset(); }

    /// A call through the handle: the object held when the call began, kept alive by the read it counts
    /// until the end of the full expression that made it.
    class Call {
    public:
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;
        ~Call() { handle_.endRead(); }

        I* operator->() const noexcept { return object_; }

    private:
        friend GuardedHandle;
        Call(const GuardedHandle& handle, I* object) noexcept
            : handle_(handle)
            , object_(object) {}

        const GuardedHandle& handle_;
        I* object_;
    };

    /// A counted copy of the object held now; empty when none is.
    QuorSmartPointer<I> get() const {
        QuorSmartPointer<I> copy(beginRead());
        endRead();
        return copy;
    }
    /// The same, for the places that take a handle.
    operator QuorSmartPointer<I>() const { return get(); }
    /// Calls the object held now, without a reference of the call's own; on an empty handle the call throws
    /// the failure that names I, as `->` on an empty handle does.
    Call operator->() const {
        I* const object = beginRead();
        if (!object) {
            endRead();
            throwEmptyHandle(handleRecord<I>());
        }
        return Call(*this, object);
    }
    explicit operator bool() const { return object_.load(std::memory_order_acquire) != nullptr; }

    template <class T>
    QuorSmartPointer<T> cast() const {
        return get().template cast<T>();
    }
    template <class T>
    QuorSmartPointer<T> tryCast() const {
        return get().template tryCast<T>();
    }

    /// Puts `handle` in place; the object replaced is let go once no read that may use it is under way.
    GuardedHandle& operator=(QuorSmartPointer<I> handle) {
        replace(std::move(handle));
        return *this;
    }
    /// Lets the object go; the handle is empty from now on.
    void reset() { replace({}); }

private:
    /// Set in `reads_` while replaced objects wait in `retired_`.
    static constexpr uint64_t retiredBit = uint64_t{1} << 63;

    // Sequentially consistent, with the swap and the mark of a replacement: a read that loaded the replaced
    // pointer counted itself before the swap, so it is counted when the replaced object is set aside, and
    // that object is let go only once the count has come back to 0 after it.
    I* beginRead() const noexcept {
        reads_.fetch_add(1, std::memory_order_seq_cst);
        return object_.load(std::memory_order_seq_cst);
    }
    void endRead() const noexcept {
        if (reads_.fetch_sub(1, std::memory_order_seq_cst) == (retiredBit | 1))
            letGoRetired();
    }

    void replace(QuorSmartPointer<I> handle) {
        {
            const MutexLock lock(mutex_);
            retired_.reserve(retired_.size() + 1);
            I* const replaced = object_.exchange(handle.release(), std::memory_order_seq_cst);
            if (!replaced)
                return;
            retired_.push_back(replaced);
            reads_.fetch_or(retiredBit, std::memory_order_seq_cst);
        }
        letGoRetired();
    }
    /// Lets the replaced objects go when no read is under way. The mark and the objects are taken together
    /// under the mutex, so that no replacement sets aside an object between the two that a read may still
    /// use.
    void letGoRetired() const noexcept {
        std::vector<I*> taken;
        {
            const MutexLock lock(mutex_);
            uint64_t quiet = retiredBit;
            if (!reads_.compare_exchange_strong(quiet, 0, std::memory_order_seq_cst))
                return;
            taken.swap(retired_);
        }
        for (I* const object : taken)
            QuorSmartPointer<I>::adopt(object).reset();
    }

    /// The object held, with one reference that the handle owns; swapped whole, so read without the mutex.
    std::atomic<I*> object_{nullptr};
    /// The reads under way, and `retiredBit`; atomic, so counted without the mutex.
    mutable std::atomic<uint64_t> reads_{0};
    /// Serializes the replacements and the letting go of the objects they replaced.
    mutable Mutex mutex_;
    /// The replaced objects, each with the reference the handle owned, waiting for the reads under way.
    mutable std::vector<I*> retired_ ABSL_GUARDED_BY(mutex_);
};

} // namespace Quor::Tarn
