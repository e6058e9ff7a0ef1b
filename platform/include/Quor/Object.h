#pragma once

#include "Quor/Export.h"
#include "Quor/Interface.h"
#include "Quor/SmartPointer.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <concepts>
#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace Quor {

/// A new process-wide instance id, counting from 1.
QUOR_KERNEL_API int64_t nextInstanceId() noexcept;

/// The `forEachId` of an entry of an interface table that answers no ids but those of `Interfaces`.
template <class... Interfaces>
struct IdsOf {
    static void forEachId(auto&& visit) { (visit(interfaceId<Interfaces>()), ...); }
};

/// An entry of an interface table that names the ids it may answer: `forEachId` visits each, and the entry
/// answers no other. A table whose entries all name theirs asks only the entries that may answer an id.
template <class Entry>
concept ListsIds = requires(void (*visit)(const QuorUUID&)) {
    Entry::forEachId(visit);
};

/// One entry of an interface table: the id of I is answered with the subobject reached through `Through`.
template <class I, class Through = I>
struct Answer : IdsOf<I> {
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
    static void forEachId(auto&& visit) {
        visit(interfaceId<I>());
        if constexpr (ExtendsInterface<I>)
            AnswerChain<typename I::Parent, Through>::forEachId(visit);
    }
};

/// For each id that the entries of a table name, the entries that may answer it, in the table's order; found
/// by hashing the id into slots of which at most half are used. Made once for a table and the class that
/// uses it, and only read after.
template <class Self, class... Entries>
class InterfaceDispatch {
public:
    InterfaceDispatch() {
        static_assert(sizeof...(Entries) <= UINT8_MAX);
        std::vector<std::pair<QuorUUID, uint8_t>> named;
        uint8_t entry = 0;
        ((Entries::forEachId([&](const QuorUUID& id) { named.emplace_back(id, entry); }), ++entry), ...);
        // By id, and within an id in the table's order, no entry twice.
        std::sort(named.begin(), named.end(), [](const auto& a, const auto& b) {
            return std::tie(a.first.first, a.first.second, a.second) <
                   std::tie(b.first.first, b.first.second, b.second);
        });
        named.erase(std::unique(named.begin(), named.end()), named.end());
        std::size_t ids = 0;
        for (std::size_t at = 0; at < named.size(); ++at)
            ids += at == 0 || named[at].first != named[at - 1].first;
        slots_.resize(std::bit_ceil(std::max<std::size_t>(8, 2 * ids)));
        mask_ = slots_.size() - 1;
        Slot* open = nullptr;
        for (const auto& [id, answering] : named) {
            if (!open || open->id != id) {
                open = &slots_[freeSlot(id)];
                open->id = id;
                open->begin = open->end = static_cast<uint16_t>(order_.size());
            }
            order_.push_back(answering);
            ++open->end;
        }
    }

    /// The answer of the first entry in the table's order that answers `id`.
    bool answer(Self* self, const QuorUUID& id, void*& result) const {
        for (std::size_t at = slotOf(id);; at = (at + 1) & mask_) {
            const Slot& slot = slots_[at];
            if (slot.begin == slot.end)
                return false;
            if (slot.id != id)
                continue;
            for (uint16_t each = slot.begin; each < slot.end; ++each)
                if (answerers[order_[each]](self, id, result))
                    return true;
            return false;
        }
    }

private:
    /// An id and where its entries lie in `order_`; unused while it has none.
    struct Slot {
        QuorUUID id;
        uint16_t begin = 0;
        uint16_t end = 0;
    };
    static constexpr bool (*answerers[])(Self*, const QuorUUID&,
                                         void*&) = {&Entries::template answer<Self>...};

    std::size_t slotOf(const QuorUUID& id) const noexcept {
        return static_cast<std::size_t>(((id.first ^ id.second) * 0x9e3779b97f4a7c15u) >> 32) & mask_;
    }
    std::size_t freeSlot(const QuorUUID& id) const noexcept {
        std::size_t at = slotOf(id);
        while (slots_[at].begin != slots_[at].end)
            at = (at + 1) & mask_;
        return at;
    }

    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
    std::vector<uint8_t> order_;
};

/// A `getInterface` table: entries are tried in order, the first match answers. A table of many entries
/// that all name their ids goes straight to those that may answer the id asked for.
template <class... Entries>
struct InterfaceTable {
    static bool answer(auto* self, const QuorUUID& id, void*& result) {
        if constexpr (dispatched) {
            static const InterfaceDispatch<std::remove_pointer_t<decltype(self)>, Entries...> dispatch;
            return dispatch.answer(self, id, result);
        } else {
            return (Entries::answer(self, id, result) || ...);
        }
    }
    static void forEachId(auto&& visit) requires(ListsIds<Entries>&&...) { (Entries::forEachId(visit), ...); }

    /// Whether `answer` goes straight to the entries that may answer; a short table is quicker tried in
    /// order.
    static constexpr bool dispatched = sizeof...(Entries) >= 6 && (ListsIds<Entries> && ...);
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
