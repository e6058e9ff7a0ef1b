#pragma once

// The cache of object wrappers, keyed by Guid, that spares the core making a wrapper twice. While the
// configuration switch `TarnProxyCache` is off, adding, finding, removing, cleaning and flushing do nothing;
// the statistics operations work either way.

#include "TarnCore/Types.h"

#include <Quor/Interface.h>
#include <Quor/SmartPointer.h>
#include <Quor/UUID.h>

#include <cstdint>
#include <string_view>

namespace Quor::Tarn {

class ITarnObject;

/// The id that a cached wrapper is asked for through `getInterface` to learn how many interface extensions it
/// carries: an answer of 1000000 + n, n from 1 to 999999, means n extensions; any other answer means none.
inline constexpr QuorUUID extensionCountId{0x823d3006cd1b38b2u, 0xb677f7e2b3a1a727u};
/// The answers of `getInterface` for `extensionCountId` that tell extensions.
inline constexpr int32_t extensionCountBase = 1000000;
inline constexpr int32_t extensionCountLimit = 1999999;

/// Safe to call from any thread: one lock guards the entries and the statistics.
class ITarnProxyCacheInterface : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.Tarn.ITarnProxyCache";

    /// Stores `object` under its Guid, replacing an earlier entry; an object with the Guid [0,0] is not
    /// stored. Runs a cleanup pass once enough entries were added since the last one.
    virtual void addObject(const QuorSmartPointer<ITarnObject>& object) = 0;
    /// The cached wrapper of `guid`; empty when there is none or the cache is off.
    virtual QuorSmartPointer<ITarnObject> findObject(const Guid& guid) = 0;
    /// Drops every wrapper that only the cache holds and that carries no interface extensions.
    virtual void cleanupPass() = 0;
    /// Drops the entry of `guid`, if any.
    virtual void removeObject(const Guid& guid) = 0;
    /// A cleanup pass runs when `count` entries were added since the last one; 50000 after a reset.
    virtual void setCleanupTriggerCount(uint64_t count) = 0;
    /// Drops every entry.
    virtual void flushCache() = 0;
    /// Counts one wrap: 1 found through back links, 2 found in the persistence cache, any other value 0
    /// or more a new wrapper. A negative `kind` prints the wrap counts and resets them.
    virtual void recordWrap(int32_t kind) = 0;
    /// Prints the cache, cleanup, wrap and extension statistics to standard output.
    virtual void printStatistics() = 0;
    /// Sets every counter to 0 and the cleanup trigger count to 50000; the entries stay.
    virtual void resetStatistics() = 0;
    /// Does nothing.
    virtual void reserved14() = 0;

protected:
    ~ITarnProxyCacheInterface() = default;
};

} // namespace Quor::Tarn
