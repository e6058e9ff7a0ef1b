#pragma once

// The Guid mapping of the immutable-copy environment: which working-set object each object of a copy
// stands for, in both directions, and the record format in which the working-set direction is stored in
// the copy's model.

#include <Quor/Guid.h>
#include <Quor/Mutex.h>
#include <Quor/Sequence.h>

#include <absl/container/btree_map.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace Quor::Tarn {

/// Both directions of the mapping, with their lock. Each direction keeps the first partner it was given
/// for a Guid.
class CopyMapping {
public:
    /// Maps `pair.first` (working set) to `pair.second` (copy) unless the working-set Guid is mapped
    /// already, and the copy back to the working set unless the copy's Guid is.
    void add(const GuidPair& pair);
    void clear();
    /// Replaces both directions with `pairs`, added in order, in one step.
    void replace(const std::vector<GuidPair>& pairs);

    /// The copy of a working-set Guid; nothing when it is not mapped.
    std::optional<Guid> toCopy(const Guid& workingSet) const;
    /// The working-set Guid of a copy's Guid; nothing when it is not mapped.
    std::optional<Guid> fromCopy(const Guid& copy) const;
    /// The working-set direction, (working set, copy), in the order of the working-set Guids.
    std::vector<GuidPair> workingSetPairs() const;

private:
    mutable Mutex mutex;
    absl::btree_map<Guid, Guid> workingSetToCopy ABSL_GUARDED_BY(mutex);
    absl::btree_map<Guid, Guid> copyToWorkingSet ABSL_GUARDED_BY(mutex);
};

/// The bytes of one stored pair: the working-set Guid's halves, then the copy's, each a little-endian u64.
inline constexpr std::size_t mappingRecordSize = 32;

/// The stored form of `pairs`: one record per pair, in order, nothing else.
QuorSequence<uint8_t> encodeMappingRecords(const std::vector<GuidPair>& pairs);
/// The pairs of a stored mapping, in order; nothing when its length is no multiple of the record size.
std::optional<std::vector<GuidPair>> decodeMappingRecords(const QuorSequence<uint8_t>& data);

} // namespace Quor::Tarn
