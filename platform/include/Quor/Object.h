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

/// How a dispatched table answers one id for an object of class Self: the answer of an entry once the id is
/// known to be one the entry names. Given the id still, so that an entry that gives no such step is asked as
/// it is.
template <class Self>
using Resolver = bool (*)(Self* self, const QuorUUID& id, void*& result);

/// An entry that gives, for each id it names, the step that answers it without comparing the id again:
/// `forEachAnswer<Self>(visit)` visits each id with its `Resolver<Self>`. The entry says so by naming itself
/// `Direct`, so that an entry derived from it, which may answer otherwise, is asked by its own `answer`.
template <class Entry>
concept AnswersDirectly = requires {
    typename Entry::Direct;
}
&&std::same_as<typename Entry::Direct, Entry>;

/// One entry of an interface table: the id of I is answered with the subobject reached through `Through`.
template <class I, class Through = I>
struct Answer : IdsOf<I> {
    using Direct = Answer;

    static bool answer(auto* self, const QuorUUID& id, void*& result) {
        if (id != interfaceId<I>())
            return false;
        return matched(self, id, result);
    }
    /// The answer once the id is that of I.
    template <class Self>
    static bool matched(Self* self, const QuorUUID& /*id*/, void*& result) {
        result = static_cast<I*>(static_cast<Through*>(self));
        return true;
    }
    template <class Self>
    static void forEachAnswer(auto&& visit) {
        visit(interfaceId<I>(), &matched<Self>);
    }
};

/// An interface that extends another names it `Parent`.
template <class I>
concept ExtendsInterface = requires {
    typename I::Parent;
};

/// Calls `visit.template operator()<Link>()` for I and then for each interface it extends, in that order.
template <class I>
void forEachLink(auto&& visit) {
    visit.template operator()<I>();
    if constexpr (ExtendsInterface<I>)
        forEachLink<typename I::Parent>(visit);
}

/// I and each interface it extends, all answered through I.
template <class I, class Through = I>
struct AnswerChain {
    using Direct = AnswerChain;

    static bool answer(auto* self, const QuorUUID& id, void*& result) {
        if (Answer<I, Through>::answer(self, id, result))
            return true;
        if constexpr (ExtendsInterface<I>)
            return AnswerChain<typename I::Parent, Through>::answer(self, id, result);
        else
            return false;
    }
    static void forEachId(auto&& visit) {
        forEachLink<I>([&]<class Link>() { visit(interfaceId<Link>()); });
    }
    template <class Self>
    static void forEachAnswer(auto&& visit) {
        forEachLink<I>([&]<class Link>() {
            visit(interfaceId<Link>(), &Answer<Link, Through>::template matched<Self>);
        });
    }
};

/// Visits each id that `Entry` names with the step that answers it for Self: the entry's own where it gives
/// them, its `answer` (which compares the id again) where it does not.
template <class Self, class Entry>
void forEachAnswerOf(auto&& visit) {
    if constexpr (AnswersDirectly<Entry>)
        Entry::template forEachAnswer<Self>(visit);
    else
        Entry::forEachId([&](const QuorUUID& id) { visit(id, &Entry::template answer<Self>); });
}

/// For each id that the entries of a table name, the steps of the entries that may answer it, in the table's
/// order; found by hashing the id into slots of which at most half are used. Made once for a table and the
/// class that uses it, and only read after. An entry that answers directly (`AnswersDirectly`) gives one step
/// an id, so that a cast it answers costs one probe and one call.
template <class Self, class... Entries>
class InterfaceDispatch {
public:
    InterfaceDispatch() {
        struct Named {
            QuorUUID id;
            uint32_t place;
            Resolver<Self> step;
        };
        std::vector<Named> named;
        const auto add = [&](const QuorUUID& id, Resolver<Self> step) {
            named.push_back({id, static_cast<uint32_t>(named.size()), step});
        };
        (forEachAnswerOf<Self, Entries>(add), ...);
        // By id, and within an id in the table's order; a step given twice for an id is asked once.
        std::sort(named.begin(), named.end(), [](const Named& a, const Named& b) {
            return std::tie(a.id.first, a.id.second, a.place) < std::tie(b.id.first, b.id.second, b.place);
        });
        std::size_t ids = 0;
        for (std::size_t at = 0; at < named.size(); ++at)
            ids += at == 0 || named[at].id != named[at - 1].id;
        slots_.resize(std::bit_ceil(std::max<std::size_t>(8, 2 * ids)));
        mask_ = slots_.size() - 1;
        Slot* open = nullptr;
        for (const Named& each : named) {
            if (!open || open->id != each.id) {
                open = &slots_[freeSlot(each.id)];
                open->id = each.id;
                open->begin = open->end = static_cast<uint32_t>(steps_.size());
            }
            if (std::find(steps_.begin() + open->begin, steps_.end(), each.step) != steps_.end())
                continue;
            steps_.push_back(each.step);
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
            for (uint32_t each = slot.begin; each < slot.end; ++each)
                if (steps_[each](self, id, result))
                    return true;
            return false;
        }
    }

private:
    /// An id and where its steps lie in `steps_`; unused while it has none.
    struct Slot {
        QuorUUID id;
        uint32_t begin = 0;
        uint32_t end = 0;
    };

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
    std::vector<Resolver<Self>> steps_;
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

    /// As an entry of a larger table, its entries' steps, so that the larger table asks them directly.
    using Direct = std::conditional_t<(ListsIds<Entries> && ...), InterfaceTable, void>;
    template <class Self>
    static void forEachAnswer(auto&& visit) requires(ListsIds<Entries>&&...) {
        (forEachAnswerOf<Self, Entries>(visit), ...);
    }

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
    /// destroy the object a second time: far below 0, where `release` never finds the last reference and
    /// `tryAdd` refuses, so that a weak reference never brings back an object being destroyed.
    void holdForDestruction() noexcept { count_.store(destroying, std::memory_order_relaxed); }

private:
    static constexpr int32_t destroying = INT32_MIN / 2;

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

protected:
    /// Destroyed by its core's disposal or by the class made of it, never through this one. It is virtual
    /// only where a destructor of `Core` is, so it cannot say `override` for every `Core`.
    ~QuorImplementation() = default; // NOLINT(modernize-use-override)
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
