#pragma once

// What a generate run leaves for the other operations of the dependency manager to read: which kind of run
// is going on, which node is being updated, the edits saved while a bulk sub-graph run works on a copy of
// the graph, and the change lists of the last run.

#include "TarnCore/DependencyTypes.h"

#include <Quor/Guid.h>
#include <Quor/Sequence.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace Quor::Tarn {

/// The kind of the generate call that runs; a call runs while the kind is `Generate` or above.
enum class GenerateKind : uint32_t {
    Idle = 0,
    Paused = 1,
    Generate = 3,
    GenerateAsImmediate = 4,
    GenerateAll = 5,
    BulkGenerate = 6,
    BulkGenerateSubgraph = 7,
};

struct RunState {
    /// Set by the generate drivers; read without a lock by edits that an update makes.
    std::atomic<GenerateKind> generateKind{GenerateKind::Idle};
    /// The node whose update runs now; [0,0] outside an update.
    Guid currentNodeGuid;
    /// Edges added and removed during a bulk sub-graph run, as (upstream, downstream) pairs in the order the
    /// edits were made, to be replayed on the real graph after the run.
    std::vector<Guid> savedAddedDependencies;
    std::vector<Guid> savedRemovedDependencies;
    /// The nodes that the last run left STALE, brought up to date, and left BROKEN.
    ChangeLists changeLists;

    /// A generate call runs (the kind compared as a signed 32-bit value).
    bool generating() const noexcept {
        return static_cast<int32_t>(generateKind.load(std::memory_order_relaxed)) >= 2;
    }
    bool inBulkSubgraphRun() const noexcept {
        return generateKind.load(std::memory_order_relaxed) == GenerateKind::BulkGenerateSubgraph;
    }
};

} // namespace Quor::Tarn
