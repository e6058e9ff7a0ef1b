/*
 * Reads a monotonic clock in nanoseconds, gathers elapsed times per counter and per object type,
 * and prints them as text. Timers take two readings from the clock function and hand the
 * difference to the adding methods, which sum it under one mutex. The report takes that same
 * mutex, so its times belong to one moment, while the call count is a separate atomic.
 */
#include "dependency/Metrics.h"

#include <unicode/ustream.h>

#include <chrono>
#include <ostream>

namespace Quor::Tarn {

namespace {

/// Whole milliseconds of a nanosecond total, truncated toward zero, and " ms".
struct Milliseconds {
    int64_t nanoseconds;
};
std::ostream& operator<<(std::ostream& out, Milliseconds time) {
    // Integer division drops the rest: 1,999,999 ns prints as "1 ms" and 999,999 ns as "0 ms".
    return out << time.nanoseconds / 1'000'000 << " ms";
}

} // namespace

int64_t nowNanoseconds() {
    using Clock = std::chrono::steady_clock;
    // Only with a numerator of 1 is the period's denominator the tick frequency passed below.
    static_assert(Clock::period::num == 1, "the counter ticks a whole number of times a second");
    return ticksToNanoseconds(Clock::now().time_since_epoch().count(), Clock::period::den);
}

void DependencyManagerMetrics::countBulkCall() {
    bulkCalls_.fetch_add(1, std::memory_order_relaxed);
}

void DependencyManagerMetrics::add(MetricsCounter counter, int64_t nanoseconds) {
    const MutexLock lock(mutex_);
    // The enumerator is the index, and the array is sized from upstreamNodeInvalid, so that one
    // has to stay last.
    totals_[static_cast<std::size_t>(counter)] += nanoseconds;
}

void DependencyManagerMetrics::addTypeUpdate(const UnicodeString& typeName, int64_t nanoseconds) {
    const MutexLock lock(mutex_);
    // A type seen for the first time starts from a zero entry.
    typeUpdateTimes_[typeName] += nanoseconds;
}

void DependencyManagerMetrics::report(std::ostream& out) const {
    // Held until the flush, so additions on other threads wait while the text is written.
    const MutexLock lock(mutex_);
    const std::array<int64_t, counterCount> totals = totals_;
    const auto total = [&](MetricsCounter counter) {
        return Milliseconds{totals[static_cast<std::size_t>(counter)]};
    };
    // The times nest and must not be summed: nodeUpdate, for one, already contains
    // changedUpstreams, preUpdate and update.
    out << "Tarn DMMetrics: Finished bulkGenerateGUIDsSubgraphs metrics calculations...\n"
        << "Total time spent in bulkGenerateGUIDsSubgraphs() for "
        << bulkCalls_.load(std::memory_order_relaxed)
        << " calls including queued calls: " << total(MetricsCounter::bulkTotal) << '\n'
        << "Time spent in generating subgraph and other graph related work: "
        << total(MetricsCounter::graphWork) << '\n'
        << "Time spent in generating topological sort from graph: " << total(MetricsCounter::sort) << '\n'
        << "Time spent in processing the topological sort including update() methods: "
        << total(MetricsCounter::processing) << '\n'
        << "Total time spent in pre/update/post() and related work: " << total(MetricsCounter::nodeUpdate)
        << '\n'
        << "Time spent calculating changed upstreams: " << total(MetricsCounter::changedUpstreams) << '\n'
        << "Time spent in all user preUpdate() calls: " << total(MetricsCounter::preUpdate) << '\n'
        << "Time spent in all user update() calls: " << total(MetricsCounter::update) << '\n'
        << "Time spent in individual object type update methods:\n";
    for (const auto& [typeName, nanoseconds] : typeUpdateTimes_)
        out << typeName << " -> " << Milliseconds{nanoseconds} << '\n';
    out << "Time spent in all user potUpdate() calls: " << total(MetricsCounter::postUpdate) << '\n'
        << "Time spent in other potUpdate() related work: " << total(MetricsCounter::postUpdateWork) << '\n'
        << "Time spent in all user upstreamNodeInvalid() calls: "
        << total(MetricsCounter::upstreamNodeInvalid) << '\n'
        << std::flush;
}

} // namespace Quor::Tarn
