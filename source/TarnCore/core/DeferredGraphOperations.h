#pragma once

// Graph changes kept per model while that model is not loaded: node operations and new dependencies,
// replayed when the model is next created or opened, and Guid replacements and node removals, applied to
// its stored graph when the upgrade asks for them.

#include "TarnCore/CoreTypes.h"

#include <Quor/Guid.h>
#include <Quor/Mutex.h>
#include <Quor/Sequence.h>

#include <absl/container/btree_map.h>

#include <cstddef>
#include <vector>

namespace Quor::Tarn {

/// The four record tables, keyed by the model's Guid, with their lock. Recording validates nothing; the
/// records of a model stay until they are taken away.
class DeferredGraphOperations {
public:
    void recordNodeOperation(const Guid& model, const DeferredNodeOperation& operation);
    void recordDependency(const Guid& model, const GuidPair& dependency);
    void recordGuidReplacement(const Guid& model, const GuidPair& replacement);
    /// Appends every Guid of `nodes` in order; an empty sequence records nothing.
    void recordNodeRemovals(const Guid& model, const QuorSequence<Guid>& nodes);

    /// Copies of the model's records, in recording order; empty when it has none.
    std::vector<DeferredNodeOperation> nodeOperations(const Guid& model) const;
    QuorSequence<GuidPair> dependencies(const Guid& model) const;
    QuorSequence<GuidPair> guidReplacements(const Guid& model) const;
    QuorSequence<Guid> nodeRemovals(const Guid& model) const;

    /// Drops the first `count` node operations of the model, or its first `count` dependencies, once a replay
    /// has made them: those recorded since the replay took its copy stay for the next one.
    void eraseNodeOperations(const Guid& model, std::size_t count);
    void eraseDependencies(const Guid& model, std::size_t count);

private:
    mutable Mutex mutex;
    absl::btree_map<Guid, std::vector<DeferredNodeOperation>> nodeOperationsByModel ABSL_GUARDED_BY(mutex);
    absl::btree_map<Guid, QuorSequence<GuidPair>> dependenciesByModel ABSL_GUARDED_BY(mutex);
    absl::btree_map<Guid, QuorSequence<GuidPair>> guidReplacementsByModel ABSL_GUARDED_BY(mutex);
    absl::btree_map<Guid, QuorSequence<Guid>> nodeRemovalsByModel ABSL_GUARDED_BY(mutex);
};

} // namespace Quor::Tarn
