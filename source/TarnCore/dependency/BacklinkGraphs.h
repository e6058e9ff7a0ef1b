#pragma once

// The temporary graphs of a bulk generate. An object's admitted back links (BacklinksFile.h) count as its
// downstream nodes, so that a back link is brought up to date after the object it refers to. These walks add
// such edges to graphs they are handed; the real graph is never one of them unless the caller makes it so.
//
// The walks need no service: they are given the graphs, the objects and the look-ups they use. No walk
// recurses, and each expands an object once, which ends cycles of back links and keeps diamonds linear.

#include "dependency/BacklinksFile.h"
#include "dependency/GuidHashes.h"

#include <Quor/Guid.h>
#include <Quor/Sequence.h>
#include <Quor/Services/DependencyGraph.h>
#include <Quor/SmartPointer.h>

#include <absl/functional/function_ref.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <unordered_set>

namespace Quor::Tarn {

class ITarnObject;

/// The objects a walk has expanded, by Guid.
using ExpandedObjects = std::unordered_set<Guid, MixedGuidHash>;

/// What the walks read besides the graphs and objects they are handed.
struct BacklinkWalk {
    const BacklinkTypeMap& types;
    /// The manager's diagnostics level, read as each line is written: the objects' own code, which the
    /// walks call, may change it.
    const std::atomic<int64_t>* diagnosticsLevel;
    /// The object of a Guid; may throw for a Guid without one.
    absl::FunctionRef<QuorSmartPointer<ITarnObject>(const Guid&)> objectOf;

    int64_t level() const noexcept { return diagnosticsLevel->load(std::memory_order_relaxed); }
};

/// Adds to `graph` an edge from `object` to each of its admitted back links, then does the same for each back
/// link, depth first in the objects' order; every back link given an edge is left STALE. An object in
/// `expanded` is not expanded again, and each one expanded is added to it. A null object adds nothing.
/// Throws a user exception for an edge the graph refuses; the edges added before it stay.
void addBacklinksToGraph(const BacklinkWalk& walk, const QuorSmartPointer<ITarnObject>& object,
                         const QuorSmartPointer<QuorIGUIDDependencyManager>& graph,
                         ExpandedObjects& expanded);

/// `addBacklinksToGraph` for the object of each Guid in order, one set of expanded objects shared by all. A
/// Guid whose object or walk throws a user exception is reported at level 3 and skipped; any other exception
/// passes.
void addBacklinksOfObjects(const BacklinkWalk& walk, std::span<const Guid> guids,
                           const QuorSmartPointer<QuorIGUIDDependencyManager>& graph);

/// Copies into every graph of `graphs`, in list order, an edge from `object` to each of its downstream nodes
/// (`downstreamOf`, when `subgraph`) and to each of its admitted back links (when `backlinks`), then does the
/// same for each of those nodes, depth first. Refused edges go unnoticed. An object in `expanded` is not
/// expanded again, and each one expanded is added to it: the calls for the objects of one bulk iteration
/// share one set, so that a node reached from several of them is walked once, which keeps n objects along a
/// chain linear instead of n(n+1)/2 and gives the same graphs. An admitted back link is told so
/// (`prepareAsBacklink`) every time its object is expanded.
void addSubgraphAndBacklinks(const BacklinkWalk& walk,
                             absl::FunctionRef<QuorSequence<Guid>(const Guid&)> downstreamOf,
                             const QuorSequence<QuorSmartPointer<QuorIGUIDDependencyManager>>& graphs,
                             const QuorSmartPointer<ITarnObject>& object, bool subgraph, bool backlinks,
                             ExpandedObjects& expanded);

} // namespace Quor::Tarn
