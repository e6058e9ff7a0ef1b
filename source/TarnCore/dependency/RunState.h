#pragma once

// The state of the generate runs: which kind of run is going on, what it walks, the objects it has fetched,
// the nodes queued for remote kernels and the change lists of the last run.

#include "TarnCore/DependencyTypes.h"
#include "TarnCore/ITarnObject.h"
#include "dependency/GuidHashes.h"
#include "dependency/RemoteNodes.h"

#include <Quor/Guid.h>
#include <Quor/Mutex.h>
#include <Quor/Sequence.h>
#include <Quor/SmartPointer.h>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace Quor::Tarn {

/// The kind of the generate call that runs; a call runs while the kind is `EndingBulkRun` or above
/// (`callRuns`).
enum class GenerateKind : uint32_t {
    Idle = 0,
    Paused = 1,
    /// A bulk call that is ending: it still counts as running, so no other call starts and no edit made
    /// meanwhile is saved, but it is no bulk kind, so a late bulk call is refused instead of being queued
    /// into a set that nobody walks any more.
    EndingBulkRun = 2,
    Generate = 3,
    GenerateAsImmediate = 4,
    GenerateAll = 5,
    BulkGenerate = 6,
    BulkGenerateSubgraph = 7,
};

/// A generate call runs, or a bulk call is ending: no other call starts and no edit is saved meanwhile.
constexpr bool callRuns(GenerateKind kind) noexcept {
    return kind >= GenerateKind::EndingBulkRun;
}

/// The result of one node's update and of a pass: a `NodeState` value as a signed 32-bit number.
using UpdateResult = int32_t;

constexpr UpdateResult resultOf(NodeState state) noexcept {
    return static_cast<UpdateResult>(state);
}

/// A node handed to a remote kernel, waiting in the queue of the pass that met it.
struct RemoteNodeTask {
    QuorSmartPointer<ITarnDistributedObjectOperation> operation;
    UnicodeString name;
    uint64_t nodeRevision = 0;
    uint64_t currentRevision = 0;
    UnicodeString payloadName;
    QuorSequence<Guid> changedUpstreams;
    Guid guid;
    uint64_t sortPosition = 0;
};

/// The objects a run has fetched, by Guid, so that each is got from the core once a run. Only the thread
/// that started the run uses the cache, or a remote completion that takes it over while the run waits
/// (`takeOver`); any other thread, and every call between runs, gets the object afresh, so that no two
/// threads ever use the cache at once.
///
/// The entries lie in chunks that never move, numbered in the order they were made; a small hash set of
/// their numbers finds the entry of a Guid, so that the table a look-up probes stays dense, and the entries
/// of nodes processed together lie together. An entry holds the object and the last mark put on it.
///
/// The cache lends its objects without a count (`lend`): a lent object stays alive until the cache lets go of
/// the forgotten ones (`letGoOfForgotten`) or the run ends. Forgetting the entry of a removed or replaced
/// node only takes its Guid out of the set, so that the next look-up fetches afresh; the entry and its object
/// stay until then. A caller may thus call into a lent object, or into anything that removes nodes, while it
/// holds lent objects, as long as it lets go of the forgotten ones only where it holds none.
///
/// Letting go of an object may destroy its wrapper, whose destructor may call the manager and so reach this
/// cache again on the same thread. The cache therefore lets go of objects only once it is whole again.
class RunObjects {
public:
    /// An object of the run: the cache's own handle, lent without a count while the cache keeps the object,
    /// or a counted handle of its own, given on a thread that is not the run's. Empty when default-made.
    class Lent {
    public:
        Lent() noexcept = default;
        /// Lends `kept`, a handle that stays put and holds its object while the lent one is used.
        static Lent of(const QuorSmartPointer<ITarnObject>& kept) noexcept {
            Lent lent;
            lent.lent_ = &kept;
            return lent;
        }
        /// Holds `object` with a count of its own.
        static Lent owning(QuorSmartPointer<ITarnObject> object) noexcept {
            Lent lent;
            lent.own_ = std::move(object);
            return lent;
        }

        const QuorSmartPointer<ITarnObject>& operator*() const noexcept { return lent_ ? *lent_ : own_; }
        const QuorSmartPointer<ITarnObject>& operator->() const noexcept { return **this; }

    private:
        const QuorSmartPointer<ITarnObject>* lent_ = nullptr;
        QuorSmartPointer<ITarnObject> own_;
    };

    struct Entry {
        Guid guid;
        QuorSmartPointer<ITarnObject> object;
        /// The last mark put on the entry; 0: none.
        uint32_t mark = 0;
        /// The number of the last step of the run's trail (`RunTrail`) that processed the entry's node; 0:
        /// none.
        uint32_t step = 0;
    };
    /// The number of no entry.
    static constexpr uint32_t noEntry = UINT32_MAX;
    /// The entry that keeps a lent object and its number: none on a thread that is not the run's.
    struct Kept {
        Entry* entry = nullptr;
        uint32_t number = noEntry;
    };

    RunObjects() = default;
    /// The set of entry numbers hashes through the entries: the cache stays where it was made.
    RunObjects(const RunObjects&) = delete;
    RunObjects& operator=(const RunObjects&) = delete;

    /// A counted handle of the cached object of the Guid, or of the one `fetch` gives, which is then kept
    /// when the caller is the run's thread.
    template <typename Fetch>
    QuorSmartPointer<ITarnObject> get(const Guid& guid, Fetch&& fetch) {
        if (!active())
            return fetch(guid);
        if (const Entry* const found = lookUp(guid))
            return found->object;
        return entry(add(guid, fetch(guid))).object;
    }
    /// As `get`, lent without a count on the run's thread.
    template <typename Fetch>
    Lent lend(const Guid& guid, Fetch&& fetch) {
        Kept kept;
        return lend(guid, std::forward<Fetch>(fetch), kept);
    }
    /// As `lend`, also giving the entry that keeps the object and its number in `kept`: none on a thread
    /// that is not the run's.
    template <typename Fetch>
    Lent lend(const Guid& guid, Fetch&& fetch, Kept& kept) {
        kept = {};
        if (!active())
            return Lent::owning(fetch(guid));
        const auto found = index_.find(guid);
        kept.number = found != index_.end() ? *found : add(guid, fetch(guid));
        kept.entry = &entry(kept.number);
        return Lent::of(kept.entry->object);
    }
    /// Calls `use` with the object of the Guid as `lend` would lend it, and gives what `use` gives; `kept` is
    /// set before `use` is called. On the run's thread `use` is handed the cache's own handle, without the
    /// lent handle's indirection, since the walks over a node's parents and children call this once a
    /// neighbour; on any other thread a counted handle of a fresh fetch.
    template <typename Fetch, typename Use>
    decltype(auto) withObject(const Guid& guid, Fetch&& fetch, Kept& kept, Use&& use) {
        kept = {};
        if (!active()) {
            const QuorSmartPointer<ITarnObject> object = fetch(guid);
            return use(object);
        }
        const auto found = index_.find(guid);
        kept.number = found != index_.end() ? *found : add(guid, fetch(guid));
        kept.entry = &entry(kept.number);
        return use(std::as_const(kept.entry->object));
    }
    /// The entry of the Guid, or null when it has none or the calling thread is not the run's. It stays put
    /// until the run ends; once the cache has forgotten it (`forgotten` moved on), look-ups no longer give
    /// it.
    Entry* find(const Guid& guid) { return active() ? lookUp(guid) : nullptr; }
    /// Forgets the entry of a removed or replaced node. Called on another thread while a run goes on, it
    /// cannot reach the run's cache: that run keeps the object it had.
    void forget(const Guid& guid) {
        if (!active())
            return;
        ++forgotten_;
        const auto found = index_.find(guid);
        if (found == index_.end())
            return;
        const uint32_t number = *found;
        index_.erase(found);
        if (const uint32_t mark = entry(number).mark; mark != 0)
            droppedMarks_.emplace_back(guid, mark);
        forgottenEntries_.push_back(number);
    }
    /// Lets go of the objects of the entries forgotten since the last call; the caller holds no lent object.
    void letGoOfForgotten() {
        // Called between every two nodes, and nearly always with none forgotten: the letting go is apart.
        if (active() && !forgottenEntries_.empty())
            releaseForgotten();
    }
    /// Makes room for `more` entries besides those held, on the run's thread, so that the set of entry
    /// numbers is not rebuilt as it grows.
    void reserve(std::size_t more) {
        if (active())
            index_.reserve(index_.size() + more);
    }
    /// Starts loading the slots of the Guids' entry numbers into the processor's cache, so that the look-ups
    /// of a list that follow wait for memory once rather than once a Guid; only on the run's thread.
    void prefetch(const std::vector<Guid>& guids) const {
        if (!active())
            return;
        for (const auto& guid : guids)
            index_.prefetch(guid);
    }
    /// The entry numbered `number`, one that `lend` gave on the run's thread; it stays put until the run
    /// ends.
    Entry& entry(uint32_t number) noexcept { return chunks_[number >> chunkBits][number & (chunkSize - 1)]; }
    const Entry& entry(uint32_t number) const noexcept {
        return chunks_[number >> chunkBits][number & (chunkSize - 1)];
    }
    /// The cache is the calling thread's: `get` keeps what it fetches.
    bool active() const noexcept {
        return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id();
    }
    /// Counts the entries `forget` has been asked to drop on the run's thread: while it stays the same,
    /// `get` gives for a Guid the object it gave before.
    uint64_t forgotten() const noexcept { return forgotten_; }

    /// A new mark, which no entry carries yet; marks are numbered within a run.
    uint32_t newMark() noexcept { return ++lastMark_; }
    /// True when `mark` was put on `found`, the entry `find` gives for the Guid, or on an entry of the Guid
    /// forgotten since; false on a thread that is not the run's.
    bool marked(const Guid& guid, const Entry* found, uint32_t mark) const {
        if (found && found->mark == mark)
            return true;
        // An entry that `find` gave says the caller is the run's thread, which need not be asked again; the
        // dropped marks, which only that thread reads, are nearly always none.
        return (found || active()) && !droppedMarks_.empty() &&
               std::find(droppedMarks_.begin(), droppedMarks_.end(), std::pair{guid, mark}) !=
                   droppedMarks_.end();
    }
    /// Puts `mark` on the cached entry of the Guid; false when the Guid has none here.
    bool setMark(const Guid& guid, uint32_t mark) {
        Entry* const found = find(guid);
        if (!found)
            return false;
        found->mark = mark;
        return true;
    }
    /// Lets the calling thread use the cache in place of the run's thread, which waits meanwhile: a remote
    /// completion resumes the run's loop on the event thread. Both use the cache only while they hold the
    /// run mutex. Gives the thread to hand the cache back to; a cache that is off stays off.
    std::thread::id takeOver() {
        const std::thread::id owner = owner_.load();
        if (owner != std::thread::id())
            owner_.store(std::this_thread::get_id());
        return owner;
    }
    void handBack(std::thread::id owner) { owner_.store(owner); }
    /// Turns the cache on for a run on the calling thread, or off after it, and empty either way. The objects
    /// of the run before are let go of once the cache is in its new state: a wrapper that calls back then
    /// finds an empty cache of the new run, or no cache.
    void setActive(bool active);

private:
    /// Entries a chunk: 32 KB, so that a small run takes little and a large one few allocations.
    static constexpr uint32_t chunkBits = 10;
    static constexpr uint32_t chunkSize = uint32_t{1} << chunkBits;

    /// Hashes and compares entry numbers by the Guids of their entries, and Guids as they are, so that the
    /// set holds numbers alone and is looked up by Guid.
    struct NumberHash {
        using is_transparent = void;
        const RunObjects* objects;
        std::size_t operator()(uint32_t number) const noexcept {
            return MixedGuidHash{}(objects->entry(number).guid);
        }
        std::size_t operator()(const Guid& guid) const noexcept { return MixedGuidHash{}(guid); }
    };
    struct NumberEq {
        using is_transparent = void;
        const RunObjects* objects;
        bool operator()(uint32_t a, uint32_t b) const noexcept { return a == b; }
        bool operator()(uint32_t number, const Guid& guid) const noexcept {
            return objects->entry(number).guid == guid;
        }
        bool operator()(const Guid& guid, uint32_t number) const noexcept { return (*this)(number, guid); }
    };

    Entry* lookUp(const Guid& guid) {
        const auto found = index_.find(guid);
        return found == index_.end() ? nullptr : &entry(*found);
    }
    /// The number of the entry of a Guid that had none when its object was fetched: a new one holding
    /// `object`, or the one a fetch that reached the cache again has made meanwhile, which is kept.
    uint32_t add(const Guid& guid, QuorSmartPointer<ITarnObject> object);
    /// `letGoOfForgotten` once it has found some, on the run's thread.
    void releaseForgotten();

    /// The thread of the run; no thread's id while no run goes on.
    std::atomic<std::thread::id> owner_{};
    std::vector<std::unique_ptr<Entry[]>> chunks_;
    /// The entries made so far, in `chunks_`.
    uint32_t size_ = 0;
    absl::flat_hash_set<uint32_t, NumberHash, NumberEq> index_{0, NumberHash{this}, NumberEq{this}};
    /// The entries `forget` took out of `index_` whose objects are still held.
    std::vector<uint32_t> forgottenEntries_;
    uint64_t forgotten_ = 0;
    uint32_t lastMark_ = 0;
    /// The marks of the entries `forget` dropped; rarely any.
    std::vector<std::pair<Guid, uint32_t>> droppedMarks_;
};

/// The lists the processing loop and the clearing of the change lists fill again for every node, so that
/// their graph queries write into storage the lists have and allocate nothing. Like the order, they are used
/// by the run's thread, or by a remote completion that has taken the run over, and by one step at a time:
/// each step is done with a list before the next step fills it.
struct RunLists {
    /// The direct neighbours a step asks the graph about: the parents of the parent check, of the changed
    /// upstreams and of the clearing, and the children of the marking and of the clearing.
    QuorSequence<Guid> neighbours;
    /// The users of an upstream node in the clearing, asked while its parents' list is walked.
    QuorSequence<Guid> users;
    /// The changed upstreams of the node being updated. The object's calls may keep the list: a kept one is
    /// not filled again (`refillHandedOut`).
    QuorSequence<Guid> changedUpstreams;
};

/// Empties a list the run handed to an object's calls, for the next node's values. A list of which a copy is
/// still kept is left to that copy and a fresh one taken; one whose copies are all let go of is filled where
/// it lies (`QuorSequence::refill`). An object may have let go of its copy on a thread of its own after
/// reading it, and the look at the count that tells so orders nothing: holding the count for a moment first
/// does, since taking it reads the count where the letting go left it, so that the writes that follow come
/// after the object's reads.
inline std::vector<Guid>& refillHandedOut(QuorSequence<Guid>& list) {
    if (!list.isShared()) {
        const QuorSequence<Guid> held = list;
        static_cast<void>(held);
    }
    return list.refill();
}

/// What the loop found of each node it processed, for the clearing of the change lists, which asks the graph
/// about the same nodes again once the run is over: the cache entries of the node's parents, as its parent
/// check read them, and of its children, as the marking of its children read them. The clearing takes the
/// entries of a list from the trail instead of looking each Guid up again when the graph gives the same list
/// and the cache has forgotten no entry since the trail began, so that every Guid still finds the entry it
/// found then; any other answer leaves it to the look-ups. An entry is only ever taken for the Guid it holds,
/// so no slip of the trail's own bookkeeping can give a wrong one.
///
/// The trail holds the cache's numbers of its entries, 4 bytes each, which stay valid until the cache is
/// emptied, and is reset with the cache: the run writes it for every node and reads it again in the
/// clearing, so that every byte of it is a byte of what the run sweeps. Like the cache and the order, it is
/// used by the run's thread, or by a remote completion that has taken the run over.
class RunTrail {
public:
    /// One node's step: the number of the node's entry (`RunObjects::noEntry` for a Guid without one), and
    /// the place of its entries, its parents' and then its children's, up to the next step's `first`. The
    /// step keeps no count of either: the parents are the list's first entries and the children its last, as
    /// many as the graph gives, and the Guids they hold tell whether they are the ones the graph gives.
    struct Step {
        uint32_t node = RunObjects::noEntry;
        uint32_t first = 0;
    };
    /// The entries of a list the trail holds; none when it holds none for the list.
    class Entries {
    public:
        Entries() noexcept = default;
        Entries(RunObjects& objects, const uint32_t* numbers) noexcept
            : objects_(&objects)
            , numbers_(numbers) {}
        explicit operator bool() const noexcept { return numbers_ != nullptr; }
        RunObjects::Entry* operator[](std::size_t i) const noexcept { return &objects_->entry(numbers_[i]); }

    private:
        RunObjects* objects_ = nullptr;
        const uint32_t* numbers_ = nullptr;
    };

    explicit RunTrail(RunObjects& objects) noexcept
        : objects_(objects) {}
    RunTrail(const RunTrail&) = delete;
    RunTrail& operator=(const RunTrail&) = delete;

    /// Empties the trail and lets go of its room; it begins again at the cache's count of forgotten entries
    /// `forgotten`. What the trail held says how many entries a step the next run makes room for.
    void reset(uint64_t forgotten) noexcept;
    /// Makes room for the steps of `more` nodes and for their entries, as many a step as the trail held
    /// when it was last reset but no more than it held then, so that its lists are filled in place instead
    /// of being copied as they grow.
    void reserve(std::size_t more);
    /// Opens the step of the node the loop processes next, linked to its entry when it has one; the
    /// parents, then the children the loop adds belong to it.
    void open(const RunObjects::Kept& node) {
        steps_.push_back({node.number, static_cast<uint32_t>(numbers_.size())});
        if (node.entry)
            node.entry->step = static_cast<uint32_t>(steps_.size());
    }
    /// An entry the open step found, none for a Guid without one: its parents' first, then its children's.
    void add(const RunObjects::Kept& found) {
        if (!steps_.empty())
            numbers_.push_back(found.number);
    }
    /// True while the cache has forgotten no entry since the trail began (`forgotten` is the cache's count
    /// now): every entry the trail holds is then the one a look-up of its Guid gives.
    bool holds(uint64_t forgotten) const noexcept { return forgotten == forgotten_; }
    /// The last step of the entry's node, or null when it has none or the cache has forgotten entries since
    /// the trail began (`forgotten` is the cache's count now).
    const Step* stepOf(const RunObjects::Entry& node, uint64_t forgotten) const noexcept {
        return holds(forgotten) && node.step != 0 && node.step <= steps_.size() ? &steps_[node.step - 1]
                                                                                : nullptr;
    }
    /// The entry of the node of the step numbered `step` (from 1, as `Entry::step`) when that node is
    /// `guid` and the cache has forgotten no entry since the trail began (`forgotten` is the cache's count
    /// now), so that a look-up of `guid` would give the same entry; null otherwise.
    RunObjects::Entry* nodeOf(std::size_t step, const Guid& guid, uint64_t forgotten) const noexcept {
        if (!holds(forgotten) || step == 0 || step > steps_.size())
            return nullptr;
        const uint32_t number = steps_[step - 1].node;
        if (number == RunObjects::noEntry)
            return nullptr;
        RunObjects::Entry& node = objects_.entry(number);
        return node.guid == guid ? &node : nullptr;
    }
    /// The entries of the step's parents, or of its children, when their Guids are `guids` in order; none
    /// otherwise.
    Entries parentsOf(const Step& step, const std::vector<Guid>& guids) const noexcept {
        return endOf(step) - step.first < guids.size() ? Entries() : same(step.first, guids);
    }
    Entries childrenOf(const Step& step, const std::vector<Guid>& guids) const noexcept {
        const std::size_t end = endOf(step);
        return end - step.first < guids.size() ? Entries() : same(end - guids.size(), guids);
    }

private:
    /// The place past the step's entries.
    std::size_t endOf(const Step& step) const noexcept {
        const std::size_t next = static_cast<std::size_t>(&step - steps_.data()) + 1;
        return next < steps_.size() ? steps_[next].first : numbers_.size();
    }
    /// The entries from `first` on, when they hold `guids`; `first + guids.size()` lies within the list.
    Entries same(std::size_t first, const std::vector<Guid>& guids) const noexcept {
        const uint32_t* const numbers = numbers_.data() + first;
        for (std::size_t i = 0; i < guids.size(); ++i)
            if (numbers[i] == RunObjects::noEntry || objects_.entry(numbers[i]).guid != guids[i])
                return {};
        return {objects_, numbers};
    }

    RunObjects& objects_;
    std::vector<Step> steps_;
    /// The numbers of the entries of the steps' parents and children, in the steps' order.
    std::vector<uint32_t> numbers_;
    uint64_t forgotten_ = 0;
    /// The steps and entries the trail held when it was last reset with any: the graphs a client runs on
    /// keep their shape from one run to the next.
    std::size_t lastSteps_ = 0;
    std::size_t lastEntries_ = 0;
};

/// The change lists of the last run: the nodes it left STALE, brought up to date and left BROKEN. The run
/// appends to them while clients read them on their threads. A reader copies under the lists' lock, held
/// only for a copy, never across a call out of the component; it is given lists of its own, which share
/// nothing with the ones the run goes on filling.
///
/// Every change of the lists is the run's: one writer at a time (the run's thread, or a remote completion
/// that has taken the run over under the run mutex), ordered after the last by the start check's atomic kind
/// or by that mutex. So an append into room the list has takes no lock: it writes the slot past the listed
/// ones, which no reader reads, then publishes the new size. Only what moves the slots (growing them,
/// emptying, taking or prepending the lists) is done under the lock, which the readers' copies wait for.
class RunChangeLists {
public:
    enum class List { stale, updated, broken };

    void clear();
    /// Only by the run's writer.
    void append(List list, const Guid& guid) { of(list).append(guid, mutex_, expected_); }
    /// Says that the pass that starts may append up to `more` Guids, one a node of its order: a list that
    /// grows large during it takes room for them at once. Only by the run's writer.
    void expect(std::size_t more) noexcept { expected_ = more; }
    /// Copies of the three lists.
    ChangeLists copy() const;
    /// How many Guids the list holds, and the one at `place`, below that count: only by the run's writer,
    /// which reads the list where it lies, since no one else changes it.
    std::size_t size(List list) const noexcept { return of(list).size(); }
    const Guid& at(List list, std::size_t place) const noexcept { return of(list).at(place); }
    /// Empties the lists and gives what they held; only by the run's writer.
    ChangeLists take();
    /// Puts `earlier` in front of what the lists hold; only by the run's writer.
    void prepend(const ChangeLists& earlier);
    /// Gives back the room past the listed Guids, which only a run that goes on appends to; by the run's
    /// writer once the run is over. The lists keep their room when memory runs out.
    void fit() noexcept;

private:
    /// One list: its Guids are the first `size_` of `slots_`, and the slots past them room for appends.
    class Appended {
    public:
        void append(const Guid& guid, Mutex& mutex, std::size_t expected) {
            // Only the writer changes the size.
            const std::size_t size = size_.load(std::memory_order_relaxed);
            if (size == slots_.size())
                grow(mutex, expected);
            slots_[size] = guid;
            size_.store(size + 1, std::memory_order_release);
        }
        /// By the writer.
        std::size_t size() const noexcept { return size_.load(std::memory_order_relaxed); }
        const Guid& at(std::size_t place) const noexcept { return slots_[place]; }
        /// The listed Guids, in a sequence of their own; with the lock held or by the writer.
        QuorSequence<Guid> copy() const;
        /// The listed Guids, the list left empty; with the lock held by the writer.
        QuorSequence<Guid> take();
        /// Lists `guids` instead; with the lock held by the writer.
        void assign(std::vector<Guid> guids);
        /// Keeps only the slots of the listed Guids; with the lock held by the writer.
        void fit();

    private:
        /// Doubles the room, or once the list is on its way to the `expected` appends of the pass, takes
        /// room for all of them, so that a long list is not copied at every doubling; under the lock, since
        /// readers copy the slots under it. By the writer.
        void grow(Mutex& mutex, std::size_t expected);

        /// Moved only under the lists' lock, by the writer, so a reader that holds the lock and the writer
        /// may read it without one; the writer writes slots past `size_` alone, which no reader reads.
        std::vector<Guid> slots_;
        /// Stored by the writer after the slot it publishes is written; read by readers with acquire.
        std::atomic<std::size_t> size_{0};
    };

    Appended& of(List list) noexcept { return lists_[static_cast<std::size_t>(list)]; }
    const Appended& of(List list) const noexcept { return lists_[static_cast<std::size_t>(list)]; }

    mutable Mutex mutex_;
    /// Stale, updated, broken.
    std::array<Appended, 3> lists_;
    /// The appends the pass that runs may make (`expect`); the run's writer's alone.
    std::size_t expected_ = 0;
};

/// Which object types are stamped with a time after an update, asked of the core once a type a run: the
/// core's list does not change while a run goes on.
class TimeStampTypes {
public:
    template <typename Ask>
    bool contains(const UnicodeString& typeName, Ask&& ask) {
        // Nodes of one type tend to follow one another: the last answer is compared before any hashing.
        if (asked_ && lastName_ == typeName)
            return lastAnswer_;
        bool stamped = false;
        if (const auto found = answers_.find(typeName); found != answers_.end()) {
            stamped = found->second;
        } else {
            stamped = ask(typeName);
            answers_.emplace(typeName, stamped);
        }
        lastName_ = typeName;
        lastAnswer_ = stamped;
        asked_ = true;
        return stamped;
    }
    void clear() {
        answers_.clear();
        asked_ = false;
    }

private:
    struct TypeNameHash {
        std::size_t operator()(const UnicodeString& text) const noexcept {
            return static_cast<std::size_t>(text.hashCode());
        }
    };
    absl::flat_hash_map<UnicodeString, bool, TypeNameHash> answers_;
    /// The type asked last since the clear, and its answer.
    bool asked_ = false;
    UnicodeString lastName_;
    bool lastAnswer_ = false;
};

/// The node whose update runs now, stored by the run without a lock and read by any thread. It has one writer
/// at a time: the run's thread, or a remote completion that has taken the run over under the run mutex, each
/// ordered after the last by the start check's atomic kind or by that mutex. A write makes the sequence odd
/// while it changes the two halves, so a read that saw it odd, or changed between its two looks, reads again:
/// no reader sees half of one Guid and half of another, and the writer never waits.
class CurrentNodeGuid {
public:
    Guid load() const noexcept {
        for (;;) {
            const uint64_t before = sequence_.load(std::memory_order_acquire);
            // A half acquired from a write that began after `before` makes the sequence's second look see
            // that write's odd step or later.
            const Guid guid{first_.load(std::memory_order_acquire), second_.load(std::memory_order_acquire)};
            if ((before & 1U) == 0 && sequence_.load(std::memory_order_relaxed) == before)
                return guid;
        }
    }
    /// Only by the run's one writer.
    void store(const Guid& guid) noexcept {
        const uint64_t sequence = sequence_.load(std::memory_order_relaxed);
        sequence_.store(sequence + 1, std::memory_order_relaxed);
        first_.store(guid.first, std::memory_order_release);
        second_.store(guid.second, std::memory_order_release);
        sequence_.store(sequence + 2, std::memory_order_release);
    }

private:
    std::atomic<uint64_t> sequence_{0};
    std::atomic<uint64_t> first_{0};
    std::atomic<uint64_t> second_{0};
};

/// The state of the runs. Unless a field says otherwise, it is touched only by the thread of the run that
/// goes on, between its start check and its end, and by a remote completion, which takes the run over under
/// `runMutex` while the run waits for it under the same mutex: one thread at a time, ordered by the start
/// check's atomic kind and by the mutex, so these fields need no lock of their own.
struct RunState {
    /// Set by the start check and the end of every run, and read by every thread: atomic.
    std::atomic<GenerateKind> generateKind{GenerateKind::Idle};
    /// The switches of the pass that runs, set by its driver.
    bool staleAsUptodate = false;
    bool honorUpdateMode = true;
    /// The revision of the run.
    uint64_t currentRevision = 0;
    /// The order the processing loop walks.
    QuorSequence<Guid> currentSort;
    /// The node whose update runs now; set before each update and never reset. Read by the component guard
    /// of edits made on any thread while the run goes on, so each read and write is whole.
    CurrentNodeGuid currentNodeGuid;
    RunObjects objects;
    /// Reset whenever `objects` is turned on or off.
    RunTrail trail{objects};
    RunLists lists;
    TimeStampTypes timeStampTypes;

    /// Guards the pending sets, to which nested calls and other threads add while the running bulk call
    /// takes them. Held only to insert, take or empty a set.
    Mutex pendingMutex;
    /// Objects that nested bulk calls queued for the running bulk call of their kind.
    GuidSet pendingBulkGuids ABSL_GUARDED_BY(pendingMutex);
    GuidSet pendingSubgraphGuids ABSL_GUARDED_BY(pendingMutex);

    /// Held by generate and generateAll for their run (let go of only while they wait for remote nodes), by
    /// a bulk run while remote running is on, and by a remote completion for its processing. The objects'
    /// operations are called with it held, so that an update may call back into the manager on the run's
    /// thread (nothing there takes it again) but must not wait for another thread that calls a generate.
    Mutex runMutex;
    /// Broadcast when the last queued remote node has completed.
    ConditionVariable remoteDone;
    std::deque<RemoteNodeTask> remoteTaskQueue;
    /// Raised on the run's thread and lowered by completions on the event thread: atomic.
    std::atomic<uint64_t> remoteNodeCount{0};
    /// Switched by clients on their threads and read by the run: atomic.
    std::atomic<bool> remoteRunning{false};
    /// The nodes of the pass that remote kernels hold, and how the pass stops.
    RemoteNodesOfRun remoteNodes;

    /// Read by clients on any thread; locked on its own.
    RunChangeLists changeLists;

    /// Lets go of what only the run that ended used: the order it walked, which nothing reads once the run is
    /// over, and the room the change lists had for more. What they list stays for the clients. Either is
    /// kept as it is when memory runs out; the next run replaces both.
    void releaseFinished() noexcept;

    bool generating() const noexcept { return callRuns(generateKind.load(std::memory_order_relaxed)); }
    bool inBulkSubgraphRun() const noexcept {
        return generateKind.load(std::memory_order_relaxed) == GenerateKind::BulkGenerateSubgraph;
    }
};

} // namespace Quor::Tarn
