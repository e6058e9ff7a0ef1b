#pragma once

#include "Quor/Export.h"
#include "Quor/Interface.h"
#include "Quor/SmartPointer.h"

#include <atomic>
#include <concepts>
#include <cstdint>
#include <string>
#include <utility>

namespace Quor {

/// A new process-wide instance id, counting from 1.
QUOR_KERNEL_API int64_t nextInstanceId() noexcept;

/// One entry of an interface table: the id of I is answered with the subobject reached through `Through`.
template <class I, class Through = I>
struct Answer {
    static bool answer(auto* self, const QuorUUID& id, void*& result) {
        if (id != interfaceId<I>())
            return false;
        result = static_cast<I*>(static_cast<Through*>(self));
        return true;
    }
};

/// An interface that extends another names it `Parent`.
template <class I>
concept ExtendsInterface = requires {
    typename I::Parent;
};

/// I and each interface it extends, all answered through I.
template <class I, class Through = I>
struct AnswerChain {
    static bool answer(auto* self, const QuorUUID& id, void*& result) {
        if (Answer<I, Through>::answer(self, id, result))
            return true;
        if constexpr (ExtendsInterface<I>)
            return AnswerChain<typename I::Parent, Through>::answer(self, id, result);
        else
            return false;
    }
};

/// A `getInterface` table: entries are tried in order, the first match answers.
template <class... Entries>
struct InterfaceTable {
    static bool answer(auto* self, const QuorUUID& id, void*& result) {
        return (Entries::answer(self, id, result) || ...);
    }
};

/// The count of references to an object, starting at one for its creator. `tryAdd` is the step a weak
/// reference takes: it never brings back an object whose count has reached 0 and that is being destroyed.
class QuorReferenceCounter {
public:
    void add() noexcept { count_.fetch_add(1, std::memory_order_relaxed); }
    /// Drops one reference; true when it was the last.
    bool release() noexcept { return count_.fetch_sub(1, std::memory_order_acq_rel) == 1; }
    /// A new reference unless the count has reached 0.
    bool tryAdd() noexcept {
        for (int32_t seen = count_.load(std::memory_order_relaxed); seen > 0;)
            if (count_.compare_exchange_weak(seen, seen + 1, std::memory_order_acq_rel))
                return true;
        return false;
    }
    int32_t value() const noexcept { return count_.load(std::memory_order_acquire); }
    /// Holds one reference again while a destructor runs, so that handles it makes and drops do not
    /// destroy the object a second time.
    void holdForDestruction() noexcept { count_.store(1, std::memory_order_relaxed); }

private:
    std::atomic<int32_t> count_{1};
};

/// The reference count of a plain object. The count starts at one, held for the creator, so that a
/// constructor may hand out handles to the object; `dispose` holds one again while the destructor runs.
class QuorRefCount : public QuorIDisposable {
public:
    QuorRefCount(const QuorRefCount&) = delete;
    QuorRefCount& operator=(const QuorRefCount&) = delete;

    void addReference() noexcept { count_.add(); }
    void releaseReference(QuorIDisposable*& objectToDestroy) noexcept {
        objectToDestroy = count_.release() ? this : nullptr;
    }
    int32_t getInterface(const QuorUUID&, void*&) noexcept { return 1; }
    std::string getImplementationName() { return "Quor.Object"; }
    int64_t getInstanceID() const noexcept { return instanceId_; }
    /// The number of references; for tests and diagnostics.
    int32_t referenceCount() const noexcept { return count_.value(); }

    void dispose() override {
        count_.holdForDestruction();
        delete this;
    }

protected:
    QuorRefCount() noexcept
        : instanceId_(nextInstanceId()) {}
    virtual ~QuorRefCount() = default;

private:
    QuorReferenceCounter count_;
    const int64_t instanceId_;
};

/// Supplies the five base operations once for a class that implements `Interfaces` on top of `Core`
/// (the count of a plain object or a service's access base). `Table` answers `getInterface`; whatever it
/// does not hold goes to `Core`.
template <class Core, class Table, class... Interfaces>
class QuorImplementation : public Core, public Interfaces... {
public:
    using Core::Core;

    void addReference() override { Core::addReference(); }
    void releaseReference(QuorIDisposable*& objectToDestroy) override {
        Core::releaseReference(objectToDestroy);
    }
    int32_t getInterface(const QuorUUID& id, void*& result) override {
        return Table::answer(this, id, result) ? 0 : Core::getInterface(id, result);
    }
    std::string getImplementationName() override { return Core::getImplementationName(); }
    int64_t getInstanceID() override { return Core::getInstanceID(); }
};

/// A plain counted object implementing `Interfaces`, each answered with the interfaces it extends.
template <class... Interfaces>
using QuorObject =
    QuorImplementation<QuorRefCount, InterfaceTable<AnswerChain<Interfaces>...>, Interfaces...>;

/// Makes an object and hands its creator's reference to the returned handle.
template <class I, class T, class... Args>
QuorSmartPointer<I> makeObject(Args&&... args) {
    return QuorSmartPointer<I>::adopt(new T(std::forward<Args>(args)...));
}

} // namespace Quor
