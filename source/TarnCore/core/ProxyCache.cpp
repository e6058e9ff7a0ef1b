// The proxy cache: wrappers kept by Guid so that the core hands out the same wrapper again, a cleanup pass
// that drops those nobody else holds, and the statistics of the cache and of the wraps.

#include "core/ProxyCache.h"

#include "core/TarnCore.h"

#include "generated/Trace.h"

#include "TarnCore/ITarnProxyCache.h"

#include <absl/container/btree_map.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <iomanip>
#include <sstream>
#include <string>
#include <string_view>

namespace Quor::Tarn {

namespace {

std::string hexHalf(uint64_t half) {
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, half, 16).ptr;
    return std::string(digits, end);
}

/// An object in a trace line: its name, then " GUID(first,second)" in lowercase hexadecimal.
struct TracedObject {
    UnicodeString name;
    Guid guid;
};

std::ostream& operator<<(std::ostream& stream, const TracedObject& object) {
    return stream << stringFromUString(object.name) << " GUID(" << hexHalf(object.guid.first) << ","
                  << hexHalf(object.guid.second) << ")";
}

TracedObject traced(ITarnObject& object, const Guid& guid) {
    return {object.getName(), guid};
}

/// The extension count a wrapper carries, from its answer for the extension-count id; 0 for none.
int64_t extensionCountOf(ITarnObject& object) {
    void* unused = nullptr;
    const int32_t answer = object.getInterface(extensionCountId, unused);
    return answer > extensionCountBase && answer <= extensionCountLimit ? answer - extensionCountBase : 0;
}

double seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::string number(uint64_t value) {
    return std::to_string(value);
}

std::string realNumber(double value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

/// The four lines of the wrap counts, each handed to `line` with `indent` first.
template <class Line>
void writeWrapCounts(const ProxyCache::Statistics& s, std::string_view indent, Line&& line) {
    line(indent, "Total number of Tarn wraps on PFW objects was ", number(s.totalWraps));
    line(indent, "Total number done using PFW object backlinks was ", number(s.backlinkWraps),
         percentageText(s.backlinkWraps, s.totalWraps));
    line(indent, "Total number done using PFW cache was ", number(s.cacheWraps),
         percentageText(s.cacheWraps, s.totalWraps));
    const uint64_t fresh = s.totalWraps - s.cacheWraps - s.backlinkWraps;
    line(indent, "Total number requiring new proxy allocation was ", number(fresh),
         percentageText(fresh, s.totalWraps));
}

/// The statistics report, built line by line and written whole.
class StatisticsReport {
public:
    template <class... Parts>
    void line(const Parts&... parts) {
        ((out_ << parts), ...) << "\n";
    }
    std::ostream& stream() { return out_; }
    /// Writes the report. It ends with its own line end: the last line is written without another.
    void write() && {
        std::string text = std::move(out_).str();
        text.pop_back();
        writeOutputLine(text);
    }

private:
    std::ostringstream out_;
};

void writeCacheCounts(StatisticsReport& report, const ProxyCache::Statistics& s, std::size_t size) {
    report.line("");
    report.line("Tarn Proxy cache statistics");
    report.line("  Total number of current cache objects is ", static_cast<int64_t>(size));
    report.line("  Total number of cache lookups was ", number(s.lookups));
    report.line("  Total number of cache hits was ", number(s.hits), percentageText(s.hits, s.lookups));
    report.line("  Total number of cache additions was ", number(s.additions));
    report.line("  Total number of cache explicit deletes was ", number(s.explicitDeletes));
    report.line("  Maximum size of cache was ", number(s.maxSize));
}

void writeCleanupCounts(StatisticsReport& report, const ProxyCache::Statistics& s) {
    report.line("");
    report.line("Tarn Proxy cache cleanup statistics");
    report.line("  Total number of cleanup passes on cache was ", number(s.cleanupPasses));
    report.line("  Total time spent in cleanup passes was ", realNumber(s.cleanupSeconds), " seconds");
    report.line("  Total number of object checks was ", number(s.objectChecks));
    report.line("  Total number of objects with no references was ", number(s.unreferencedObjects),
                percentageText(s.unreferencedObjects, s.objectChecks));
    report.line("  Total number of these locked because of extensions was ", number(s.extensionLocked),
                percentageText(s.extensionLocked, s.unreferencedObjects));
    report.line("  Total number of these deleted was ", number(s.cleanupDeletes),
                percentageText(s.cleanupDeletes, s.unreferencedObjects));
}

/// The extension counts of a set of cache entries.
struct ExtensionCounts {
    int64_t count = 0;
    int64_t sum = 0;
    int64_t minimum = 999999999;
    int64_t maximum = 0;

    void add(int64_t extensions) {
        ++count;
        sum += extensions;
        minimum = std::min(minimum, extensions);
        maximum = std::max(maximum, extensions);
    }
};

void writeExtensionSummary(StatisticsReport& report, const ExtensionCounts& all) {
    const bool anyExtensions = all.maximum != 0;
    report.line("");
    report.line("Tarn Proxy extension summary");
    report.line("  Minimum interface extenstion count is ", anyExtensions ? all.minimum : 0);
    report.line("  Maximum interface extenstion count is ", all.maximum);
    report.line(
        "  Average interface extenstion count is ",
        realNumber(anyExtensions ? static_cast<double>(all.sum) / static_cast<double>(all.count) : 0.0));
}

void writeTypeCounts(StatisticsReport& report,
                     const absl::btree_map<UnicodeString, ExtensionCounts>& byType) {
    report.line("");
    report.line("Tarn Proxy cache entry type counts");
    report.line(
        "  Type name                                            count     minext    maxext    avgext");
    report.line(
        "  -------------------------------------------------- --------- --------- --------- ---------");
    for (const auto& [typeName, counts] : byType) {
        report.stream() << "  " << std::left << std::setw(50) << stringFromUString(typeName) << std::right
                        << std::setw(10) << counts.count << std::setw(10) << counts.minimum << std::setw(10)
                        << counts.maximum << std::setw(10)
                        << realNumber(static_cast<double>(counts.sum) / static_cast<double>(counts.count))
                        << std::setw(0) << "\n";
    }
}

} // namespace

std::string percentageText(uint64_t part, uint64_t whole) {
    int32_t percent = 0;
    if (whole != 0)
        percent = static_cast<int32_t>(
            static_cast<double>(static_cast<float>(part) / static_cast<float>(whole)) * 100.0);
    return " (" + std::to_string(percent) + "%)";
}

/// Marks the operation that declares it, with the lock held, as calling out to the wrappers: what the calls
/// drop goes into `released`, unless an operation further out is calling out already.
class ProxyCache::CallingOut {
public:
    CallingOut(ProxyCache& cache, Released& released) ABSL_EXCLUSIVE_LOCKS_REQUIRED(cache.mutex_)
        : cache_(cache)
        , outer_(cache.callingOut_ != nullptr) {
        if (!outer_)
            cache.callingOut_ = &released;
    }
    // Declared after the operation's lock, so it ends while the lock is still held.
    ~CallingOut() ABSL_NO_THREAD_SAFETY_ANALYSIS {
        if (!outer_)
            cache_.callingOut_ = nullptr;
    }
    CallingOut(const CallingOut&) = delete;
    CallingOut& operator=(const CallingOut&) = delete;

private:
    ProxyCache& cache_;
    const bool outer_;
};

ProxyCache::~ProxyCache() {
    const Released released = takeAll();
}

void ProxyCache::add(const Handle& object, const Guid& guid, bool trace, Released& released) {
    const RecursiveLock_24_8 lock(mutex_);
    auto [entry, added] = map_.try_emplace(guid, object);
    if (!added)
        releasedInto(released).push_back(std::exchange(entry->second, object));
    ++statistics_.additionsSinceCleanup;
    ++statistics_.additions;
    statistics_.maxSize = std::max<uint64_t>(statistics_.maxSize, map_.size());
    if (statistics_.additionsSinceCleanup >= statistics_.cleanupTriggerCount && callingOut_ == nullptr)
        cleanupLocked(trace, released);
}

ProxyCache::Handle ProxyCache::find(const Guid& guid, bool trace) {
    if (guid.isNull())
        return {};
    Released released;
    const RecursiveLock_24_8 lock(mutex_);
    ++statistics_.lookups;
    const auto found = map_.find(guid);
    if (found == map_.end())
        return {};
    ++statistics_.hits;
    Handle object = found->second;
    if (trace) {
        const CallingOut callingOut(*this, released);
        writeLine("Tarn: object found in cache: ", traced(*object, guid));
    }
    return object;
}

void ProxyCache::cleanupPass(bool trace, Released& released) {
    const RecursiveLock_24_8 lock(mutex_);
    cleanupLocked(trace, released);
}

void ProxyCache::cleanupLocked(bool trace, Released& own) {
    Released& released = releasedInto(own);
    const CallingOut callingOut(*this, released);
    const double start = seconds();
    if (trace)
        writeLine("Tarn: Starting cleanup pass on cache: ", "Beginning size id ",
                  static_cast<int64_t>(map_.size()));
    // The record handed to every wrapper in turn; what a wrapper leaves in it is printed with its deletion.
    Guid record;
    // A wrapper's call may change the map: the walk goes on after the key it was at, and an entry is dropped
    // only when it still holds the wrapper that was asked. A wrapper dropped meanwhile lives on in
    // `released`, so that its call can return.
    const auto holds = [this](const Guid& guid,
                              const ITarnObject* wrapper) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_) {
        const auto found = map_.find(guid);
        return found != map_.end() && found->second.get() == wrapper ? found : map_.end();
    };
    for (auto entry = map_.begin(); entry != map_.end();) {
        const Guid guid = entry->first;
        ITarnObject* const wrapper = entry->second.get();
        ++statistics_.objectChecks;
        const bool unreferenced = wrapper->getReferenceCount(record, record) == 1;
        if (unreferenced) {
            ++statistics_.unreferencedObjects;
            if (extensionCountOf(*wrapper) > 0) {
                ++statistics_.extensionLocked;
            } else if (holds(guid, wrapper) != map_.end()) {
                if (trace)
                    writeLine("Tarn: object deleted from cache: ", traced(*wrapper, record));
                ++statistics_.cleanupDeletes;
                // Only the cache holds the wrapper: it is let go after the walk, when the map is whole again.
                // The name asked for the trace may have dropped it already.
                if (const auto kept = holds(guid, wrapper); kept != map_.end()) {
                    released.push_back(std::move(kept->second));
                    map_.erase(kept);
                }
            }
        }
        entry = map_.upper_bound(guid);
    }
    statistics_.additionsSinceCleanup = 0;
    ++statistics_.cleanupPasses;
    if (trace)
        writeLine("Tarn: Finishing cleanup pass on cache: ", "Ending size id ",
                  static_cast<int64_t>(map_.size()));
    statistics_.cleanupSeconds += seconds() - start;
}

void ProxyCache::remove(const Guid& guid, bool count, bool trace, Released& released) {
    if (guid.isNull())
        return;
    const RecursiveLock_24_8 lock(mutex_);
    if (count)
        ++statistics_.lookups;
    const auto found = map_.find(guid);
    if (found == map_.end())
        return;
    Released& into = releasedInto(released);
    into.push_back(std::move(found->second));
    map_.erase(found);
    if (count) {
        ++statistics_.hits;
        ++statistics_.explicitDeletes;
        if (trace) {
            const CallingOut callingOut(*this, into);
            writeLine("Tarn: object deleted from cache: ", traced(*into.back(), guid));
        }
    }
}

void ProxyCache::setCleanupTriggerCount(uint64_t count, bool trace) {
    if (trace)
        writeLine("Tarn: Setting cleanup trigger count to ", count);
    const RecursiveLock_24_8 lock(mutex_);
    statistics_.cleanupTriggerCount = count;
}

void ProxyCache::flush(bool count, bool trace, Released& released) {
    const RecursiveLock_24_8 lock(mutex_);
    if (count && trace)
        writeLine("Tarn: Flushing cache");
    Released& into = releasedInto(released);
    for (auto& [guid, wrapper] : map_)
        into.push_back(std::move(wrapper));
    map_.clear();
    if (count)
        statistics_.additionsSinceCleanup = 0;
}

ProxyCache::Statistics ProxyCache::withWraps(Statistics statistics) const {
    return wrapsInto(*this, statistics, [](const std::atomic<uint64_t>& count) {
        return count.load(std::memory_order_relaxed);
    });
}

ProxyCache::Statistics ProxyCache::takeWraps() {
    return wrapsInto(
        *this, {}, [](std::atomic<uint64_t>& count) { return count.exchange(0, std::memory_order_relaxed); });
}

void ProxyCache::printAndClearWraps() {
    writeWrapCounts(takeWraps(), "", [](const auto&... parts) { writeLine(parts...); });
}

void ProxyCache::printStatistics() {
    // The wrappers walked, held for the walk: their calls may change the map.
    Released walked;
    const RecursiveLock_24_8 lock(mutex_);
    const CallingOut callingOut(*this, walked);
    walked.reserve(map_.size());
    for (const auto& [guid, wrapper] : map_)
        walked.push_back(wrapper);
    const std::size_t entries = walked.size();
    StatisticsReport report;
    writeCacheCounts(report, statistics_, map_.size());
    writeCleanupCounts(report, statistics_);
    report.line("");
    report.line("Tarn wrap statistics");
    writeWrapCounts(withWraps(statistics_), "  ", [&](const auto&... parts) { report.line(parts...); });

    ExtensionCounts all;
    absl::btree_map<UnicodeString, ExtensionCounts> byType;
    for (std::size_t i = 0; i < entries; ++i) {
        ITarnObject& wrapper = *walked[i];
        const int64_t extensions = extensionCountOf(wrapper);
        all.add(extensions);
        byType[wrapper.getTypeName()].add(extensions);
    }
    writeExtensionSummary(report, all);
    writeTypeCounts(report, byType);
    std::move(report).write();
}

void ProxyCache::resetStatistics() {
    const RecursiveLock_24_8 lock(mutex_);
    statistics_ = Statistics{};
    takeWraps();
}

ProxyCache::Released ProxyCache::takeAll() {
    Released released;
    const RecursiveLock_24_8 lock(mutex_);
    Released& into = releasedInto(released);
    for (auto& [guid, wrapper] : map_)
        into.push_back(std::move(wrapper));
    map_.clear();
    return released;
}

ProxyCache::Statistics ProxyCache::statistics() const {
    const RecursiveLock_24_8 lock(mutex_);
    return withWraps(statistics_);
}

std::size_t ProxyCache::size() const {
    const RecursiveLock_24_8 lock(mutex_);
    return map_.size();
}

// The core's proxy-cache interface. While the cache is off, adding, finding and cleaning do nothing; removal
// and flushing still drop entries, without counting or tracing, so that no entry outlives its object.

bool TarnCore::proxyCacheTraced() const {
    return settings.proxyCacheTrace.load(std::memory_order_relaxed) != 0;
}

void TarnCore::addObject(const QuorSmartPointer<ITarnObject>& object) {
    if (!proxyCacheOn() || !object)
        return;
    const Guid guid = object->getGuid();
    if (guid.isNull())
        return;
    const bool trace = proxyCacheTraced();
    if (trace)
        writeLine("Tarn: Adding object to cache: ", traced(*object, guid));
    ProxyCache::Released released;
    proxyCache.add(object, guid, trace, released);
}

QuorSmartPointer<ITarnObject> TarnCore::findObject(const Guid& guid) {
    if (!proxyCacheOn())
        return {};
    return proxyCache.find(guid, proxyCacheTraced());
}

void TarnCore::cleanupPass() {
    if (!proxyCacheOn())
        return;
    ensureInitialized();
    ProxyCache::Released released;
    proxyCache.cleanupPass(proxyCacheTraced(), released);
}

void TarnCore::removeObject(const Guid& guid) {
    ProxyCache::Released released;
    proxyCache.remove(guid, proxyCacheOn(), proxyCacheTraced(), released);
}

void TarnCore::setCleanupTriggerCount(uint64_t count) {
    proxyCache.setCleanupTriggerCount(count, proxyCacheTraced());
}

void TarnCore::flushCache() {
    const bool on = proxyCacheOn();
    if (on)
        ensureInitialized();
    ProxyCache::Released released;
    proxyCache.flush(on, proxyCacheTraced(), released);
}

void TarnCore::recordWrap(int32_t kind) {
    proxyCache.recordWrap(kind);
}

void TarnCore::printStatistics() {
    ensureInitialized();
    proxyCache.printStatistics();
}

void TarnCore::resetStatistics() {
    proxyCache.resetStatistics();
}

void TarnCore::reserved14() {}

} // namespace Quor::Tarn
