#pragma once

// How long the phases of the manager's runs and the objects' own operations take, added up from the
// manager's construction and never reset. The clock is read only while the metrics switch is on.

#include <Quor/Mutex.h>
#include <Quor/StringUtility.h>

#include <absl/container/btree_map.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iosfwd>

namespace Quor::Tarn {

/// The counters of the metrics, in the order of the report: the run phases, then the object calls.
enum class MetricsCounter : std::size_t {
    bulkTotal,
    graphWork,
    sort,
    processing,
    nodeUpdate,
    changedUpstreams,
    preUpdate,
    update,
    postUpdate,
    postUpdateWork,
    upstreamNodeInvalid,
};

/// Nanoseconds of `count` ticks of a clock that ticks `frequency` times a second, without overflowing for
/// any count a clock reaches: (count / frequency) x 10^9 + ((count mod frequency) x 10^9) / frequency.
constexpr int64_t ticksToNanoseconds(int64_t count, int64_t frequency) noexcept {
    constexpr int64_t perSecond = 1'000'000'000;
    return (count / frequency) * perSecond + ((count % frequency) * perSecond) / frequency;
}

/// The current reading of the high-resolution counter, in nanoseconds.
int64_t nowNanoseconds();

/// The totals and the report. Safe to use from several threads.
class DependencyManagerMetrics {
public:
    /// One more bulk sub-graph call with a non-empty argument; counted also while the metrics are off.
    void countBulkCall();
    /// Adds `nanoseconds` to a counter.
    void add(MetricsCounter counter, int64_t nanoseconds);
    /// Adds `nanoseconds` to the update time of objects of the type; the type's entry is made at its first
    /// update. The update counter itself is not touched.
    void addTypeUpdate(const UnicodeString& typeName, int64_t nanoseconds);

    /// Writes the report lines to `out`, each ended by a line end, and flushes it. Times are shown in whole
    /// milliseconds, truncated. The per-type lines come in the order of the type names' UTF-16 code units.
    void report(std::ostream& out) const;

private:
    static constexpr std::size_t counterCount =
        static_cast<std::size_t>(MetricsCounter::upstreamNodeInvalid) + 1;

    std::atomic<int64_t> bulkCalls_{0};
    /// Held for one addition or for the report, never across a call out of the component.
    mutable Mutex mutex_;
    std::array<int64_t, counterCount> totals_ ABSL_GUARDED_BY(mutex_) = {};
    absl::btree_map<UnicodeString, int64_t> typeUpdateTimes_ ABSL_GUARDED_BY(mutex_);
};

/// Times one step into a counter when the switch is on; with it off the clock is never read. The time is
/// added when the timer ends, also when the step throws.
class MetricsTimer {
public:
    MetricsTimer(DependencyManagerMetrics& metrics, MetricsCounter counter, bool enabled)
        : metrics_(metrics)
        , counter_(counter)
        , start_(enabled ? nowNanoseconds() : -1) {}
    ~MetricsTimer() {
        if (start_ >= 0)
            metrics_.add(counter_, nowNanoseconds() - start_);
    }
    MetricsTimer(const MetricsTimer&) = delete;
    MetricsTimer& operator=(const MetricsTimer&) = delete;

private:
    DependencyManagerMetrics& metrics_;
    MetricsCounter counter_;
    int64_t start_;
};

} // namespace Quor::Tarn
