#pragma once

// The objects replaced while a stored project is upgraded: old object -> its replacement, kept until the
// persistence framework announces that the upgrade is complete.

#include <Quor/Guid.h>
#include <Quor/Mutex.h>

#include <absl/container/btree_map.h>

#include <optional>
#include <vector>

namespace Quor::Tarn {

/// The recorded pairs, ordered by the old object's Guid, with their lock. A replacement of [0,0] means
/// that the old object has none.
class UpgradedObjectMap {
public:
    /// Records the pair; false, changing nothing, when `oldGuid` is recorded already.
    bool add(const Guid& oldGuid, const Guid& newGuid) {
        const MutexLock lock(mutex);
        return pairs.try_emplace(oldGuid, newGuid).second;
    }
    /// The replacement recorded for `oldGuid`; nothing when none was recorded.
    std::optional<Guid> find(const Guid& oldGuid) const {
        const MutexLock lock(mutex);
        const auto found = pairs.find(oldGuid);
        return found == pairs.end() ? std::nullopt : std::optional<Guid>(found->second);
    }
    /// The recorded pairs, (old, new), in key order.
    std::vector<GuidPair> snapshot() const {
        const MutexLock lock(mutex);
        std::vector<GuidPair> copy;
        copy.reserve(pairs.size());
        for (const auto& [oldGuid, newGuid] : pairs)
            copy.push_back({oldGuid, newGuid});
        return copy;
    }
    /// Forgets the pairs of `handled`; pairs recorded since the snapshot was taken stay.
    void erase(const std::vector<GuidPair>& handled) {
        const MutexLock lock(mutex);
        for (const auto& pair : handled)
            if (const auto found = pairs.find(pair.first);
                found != pairs.end() && found->second == pair.second)
                pairs.erase(found);
    }
    void clear() {
        const MutexLock lock(mutex);
        pairs.clear();
    }

private:
    mutable Mutex mutex;
    absl::btree_map<Guid, Guid> pairs ABSL_GUARDED_BY(mutex);
};

} // namespace Quor::Tarn
