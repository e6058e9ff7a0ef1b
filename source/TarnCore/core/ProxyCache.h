#pragma once

// The cache of object wrappers by Guid, its statistics and its lock. It knows nothing of the core's switches:
// the core says for each call whether to count and whether to trace.
//
// A wrapper's destructor may call back into the cache (or into anything else). So no wrapper is let go
// while the map is walked or changed: every operation that drops entries moves their handles into a
// `Released` list that the caller declares before the call, and that list is destroyed only after the
// operation has given the lock back.
//
// The wrappers' own calls that the cache makes with its lock held may call back into the cache on the same
// thread and change it, even drop the wrapper being called. So no operation keeps an iterator across such a
// call, and while one of them is calling out, whatever the calls drop goes into that operation's `Released`
// list: every wrapper it reaches lives until it has given the lock back.

#include "TarnCore/ITarnObject.h"

#include <Quor/Guid.h>
#include <Quor/Mutex.h>
#include <Quor/SmartPointer.h>

#include <absl/container/btree_map.h>

#include <atomic>

#include <cstdint>
#include <vector>

namespace Quor::Tarn {

class ProxyCache {
public:
    using Handle = QuorSmartPointer<ITarnObject>;
    /// Wrappers dropped from the map, let go when the list is destroyed.
    using Released = std::vector<Handle>;

    /// The counters, in the order the report reads them.
    struct Statistics {
        uint64_t additionsSinceCleanup = 0;
        uint64_t cleanupTriggerCount = 50000;
        uint64_t lookups = 0;
        uint64_t hits = 0;
        uint64_t additions = 0;
        uint64_t cleanupPasses = 0;
        double cleanupSeconds = 0.0;
        uint64_t cleanupDeletes = 0;
        uint64_t objectChecks = 0;
        uint64_t unreferencedObjects = 0;
        uint64_t extensionLocked = 0;
        uint64_t explicitDeletes = 0;
        uint64_t maxSize = 0;
        /// The wrap counts, kept apart from the others (see `wraps_`) and filled in for the report.
        uint64_t totalWraps = 0;
        uint64_t backlinkWraps = 0;
        uint64_t cacheWraps = 0;
    };

    ProxyCache() = default;
    /// Lets the wrappers go once the map is empty.
    ~ProxyCache();
    ProxyCache(const ProxyCache&) = delete;
    ProxyCache& operator=(const ProxyCache&) = delete;

    /// Stores `object` under `guid` (not [0,0]), replacing an entry; runs a cleanup pass once the additions
    /// since the last one reach the trigger count, unless it is called from a wrapper's call that the cache
    /// made: the next addition runs the pass then.
    void add(const Handle& object, const Guid& guid, bool trace, Released& released);
    /// The wrapper of `guid`, counted as a lookup; empty when there is none. [0,0] counts nothing.
    Handle find(const Guid& guid, bool trace);
    /// Drops every wrapper that only the cache holds and that carries no interface extensions.
    void cleanupPass(bool trace, Released& released);
    /// Drops the entry of `guid`; counted and traced only when `count` is set. [0,0] does nothing.
    void remove(const Guid& guid, bool count, bool trace, Released& released);
    void setCleanupTriggerCount(uint64_t count, bool trace);
    /// Drops every entry; when `count` is set, traces and starts the additions since the last cleanup anew.
    void flush(bool count, bool trace, Released& released);
    /// Counts a wrap of `kind` without the lock; a negative kind prints the wrap counts and sets them to 0.
    /// Inline, since every look-up of an object counts one.
    void recordWrap(int32_t kind) {
        if (kind < 0) {
            printAndClearWraps();
            return;
        }
        auto& count = kind == 1 ? wraps_.backlink : kind == 2 ? wraps_.cache : wraps_.fresh;
        count.fetch_add(1, std::memory_order_relaxed);
    }
    /// Writes the whole report to standard output.
    void printStatistics();
    void resetStatistics();
    /// Every entry, the map left empty, with no counter changed: for the cleanup and the destructor.
    Released takeAll();

    Statistics statistics() const;
    std::size_t size() const;

private:
    class CallingOut;

    void cleanupLocked(bool trace, Released& own) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);
    /// Where an operation puts the wrappers it drops: `own`, unless it runs inside a wrapper's call made by
    /// another operation, which then lets them go.
    Released& releasedInto(Released& own) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_) {
        return callingOut_ ? *callingOut_ : own;
    }

    /// Held by every operation for its whole run, across the wrappers' `getGuid`, `getName`,
    /// `getReferenceCount` and `getInterface` that the cleanup pass, the traces and the report ask: a wrapper
    /// that calls back into the cache from them, on the same thread, passes, since the lock is recursive.
    /// No wrapper is let go under it (see `Released`), and no other lock of the core is taken under it.
    mutable RecursiveMutex_24_8 mutex_;
    absl::btree_map<Guid, Handle> map_ ABSL_GUARDED_BY(mutex_);
    Statistics statistics_ ABSL_GUARDED_BY(mutex_);
    /// The list of the outermost operation that is calling out to the wrappers; null while none is.
    Released* callingOut_ ABSL_GUARDED_BY(mutex_) = nullptr;

    /// The wraps counted by kind, one count each, without the lock: every lookup of an object counts one, on
    /// any thread. Each count is whole on its own, and the total is their sum, so a report made while wraps
    /// are counted gives counts that agree with one another.
    struct WrapCounts {
        std::atomic<uint64_t> backlink{0};
        std::atomic<uint64_t> cache{0};
        std::atomic<uint64_t> fresh{0};
    };
    WrapCounts wraps_;
    /// Writes the wrap counts as a negative kind of `recordWrap` asks, and sets them to 0.
    void printAndClearWraps();
    /// `statistics` with the wrap counts of `wraps_`.
    Statistics withWraps(Statistics statistics) const;
    /// Empty statistics with the wrap counts of `wraps_`, which are set to 0.
    Statistics takeWraps();
    /// `statistics` with the wrap counts that `take` gives of each count of `wraps_`.
    template <class Self, class Take>
    static Statistics wrapsInto(Self& self, Statistics statistics, Take&& take) {
        statistics.backlinkWraps = take(self.wraps_.backlink);
        statistics.cacheWraps = take(self.wraps_.cache);
        statistics.totalWraps = statistics.backlinkWraps + statistics.cacheWraps + take(self.wraps_.fresh);
        return statistics;
    }
};

/// " (p%)": `part` of `whole` in whole percent, truncated; 0 when `whole` is 0.
std::string percentageText(uint64_t part, uint64_t whole);

} // namespace Quor::Tarn
