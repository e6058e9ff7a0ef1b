#pragma once

// The dependency-graph service "Quor.Framework.DependencyManager": directed graphs over object ids, with an
// edge from an upstream node to a downstream node, node revisions and a current revision.
//
// Every graph is deterministic: the same calls give the same lists. Direct neighbours come in the order their
// edges were added; wherever an order leaves a choice, nodes come in the order they were added. Out lists are
// replaced, and are empty after a failed result. A node the graph does not hold has no neighbours, an empty
// sub-graph and an empty sort, and asking about it is no error.
//
// Cycles: check mode 0 refuses an edge that would close a cycle; modes 1 and 2 accept it (they differ in
// nothing), and every query that needs an order through the cycle fails instead. A graph that was loaded or
// copied keeps the cycles of its source in any mode. Either failure has the code `graphCycleCode` and one
// parameter: each edge of the cycle, in the cycle's order, as "<a1,a2|b1,b2>" (upstream id, "|", downstream
// id, each id as its two halves in decimal), separated by blanks; a refused edge comes first in its cycle.
// Their sentences differ: a refused edge would close the cycle, a query meets one the graph holds.
//
// DOT text (`getDotText`, `getDotTextOf`): every node is written once, in node order, its id appearing as
// the two tokens "part1:" + first half and "part2:" + second half, both in hexadecimal, in that order. The
// edge statements and the closing brace begin exactly 4 characters after the end of the last node's
// "part2:" token, and they name nodes by their 0-based position in node order.

#include "Quor/Guid.h"
#include "Quor/Interface.h"
#include "Quor/Result.h"
#include "Quor/Sequence.h"
#include "Quor/SmartPointer.h"
#include "Quor/StringUtility.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace Quor {

/// Result codes of the graphs (module 0, message id = code). Parameters: the node as "[first,second]" in
/// decimal (2302, 2304; 2303 names upstream and downstream), what is wrong (2305, 2306), the cycle (2308).
inline constexpr int32_t graphUnknownNodeCode = 2302;
inline constexpr int32_t graphUnknownEdgeCode = 2303;
inline constexpr int32_t graphNodeExistsCode = 2304;
inline constexpr int32_t graphInvalidArgumentCode = 2305;
inline constexpr int32_t graphTextRefusedCode = 2306;
inline constexpr int32_t graphCycleCode = 2308;
/// The message id of a `graphCycleCode` result of a query that meets a cycle the graph holds; an edge
/// refused because it would close a cycle has the code as its message id, as every other result does.
inline constexpr uint32_t graphHeldCycleMessageId = 2309;

/// One dependency graph. It may be called from several threads at once; each call acts as one step.
class QuorIGUIDDependencyManager : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.Framework.QuorIGUIDDependencyManager";

    /// Adds one to the current revision and gives the new value.
    virtual QuorResult_24_8 incrementRevision(uint64_t& revision) = 0;
    virtual QuorResult_24_8 getCurrentRevision(uint64_t& revision) = 0;
    /// Stores a revision for the node; `graphUnknownNodeCode` when it is no node.
    virtual QuorResult_24_8 setNodeRevision(const Guid& node, uint64_t revision) = 0;
    /// The revision last stored for the node (0 when none was); `graphUnknownNodeCode`, `revision` untouched,
    /// when it is no node.
    virtual QuorResult_24_8 getNodeRevision(const Guid& node, uint64_t& revision) = 0;
    /// An unused slot; does nothing.
    virtual void reserved9() = 0;
    /// Adds the node without edges; OK when it is there already.
    virtual QuorResult_24_8 addNode(const Guid& node) = 0;
    /// Adds the edge as `addEdge` does, creating missing nodes; `alreadyPresent` is true when it was there.
    virtual QuorResult_24_8 addEdgeBasic(const Guid& upstream, const Guid& downstream,
                                         bool& alreadyPresent) = 0;
    /// Removes the edge; `graphUnknownEdgeCode`, the graph unchanged, when there is no such edge.
    virtual QuorResult_24_8 removeEdge(const Guid& upstream, const Guid& downstream) = 0;
    /// Removes the node and its edges; gives the removed node, its remaining upstream neighbours and its
    /// remaining downstream neighbours, in that order (all empty for no node).
    virtual NodeRemovalLists removeNode(const Guid& node) = 0;
    /// The direct downstream nodes, in the order their edges were added.
    virtual QuorResult_24_8 getDownstreamNodes(const Guid& node, QuorSequence<Guid>& nodes) = 0;
    /// Every node reachable downstream of the node, without the node itself, nearest first (breadth first).
    virtual QuorResult_24_8 getAllDownstreamNodes(const Guid& node, QuorSequence<Guid>& nodes) = 0;
    /// `nodes`: what lies downstream of the node, each after its upstream nodes, without the node itself;
    /// `entryNodes`: the nodes of that sub-graph, the node included, that have a parent outside it, in
    /// sub-graph order (the node first).
    virtual QuorResult_24_8 getSubgraph(const Guid& node, QuorSequence<Guid>& nodes,
                                        QuorSequence<Guid>& entryNodes) = 0;
    /// The direct upstream nodes, in the order their edges were added.
    virtual QuorResult_24_8 getUpstreamNodes(const Guid& node, QuorSequence<Guid>& nodes) = 0;
    /// Every ancestor of the node, not the node, in depth-first post-order over the parents.
    virtual QuorResult_24_8 getAllUpstreamNodes(const Guid& node, QuorSequence<Guid>& nodes) = 0;
    /// The node, then everything downstream of it, each node after its upstream nodes.
    virtual QuorResult_24_8 getTopologicalSortFrom(const Guid& node, QuorSequence<Guid>& order) = 0;
    /// Removes every node and edge and sets the current revision to 0.
    virtual void clear() = 0;
    /// Called before the graph text is taken for saving; changes nothing a caller can see.
    virtual void prepareForSave() = 0;
    /// The DOT text of the part of the graph that `selector` names: 0 the whole graph, n the sub-graph of the
    /// n-th node in node order (the node and everything downstream of it); beyond the nodes, no node.
    virtual UnicodeString getDotTextOf(uintptr_t selector) = 0;
    /// A versioned text of nodes, edges in order, node revisions and the current revision.
    virtual std::string serializeToText() = 0;
    /// Rebuilds the graph from a `serializeToText` text; a damaged, truncated, foreign or other-version text
    /// fails with `graphTextRefusedCode` and leaves the graph as it was.
    virtual QuorResult_24_8 loadFromText(const std::string& text) = 0;
    /// The nodes of the connected part of the graph (edges taken either way) that holds the node: the node
    /// first, then nearest first, downstream neighbours before upstream ones.
    virtual QuorResult_24_8 getComponentNodes(const Guid& node, QuorSequence<Guid>& nodes) = 0;
    /// `removeNode` for every listed node, the three lists joined in list order.
    virtual NodeRemovalLists removeNodes(const QuorSequence<Guid>& nodes) = 0;
    /// `contains` is true when the graph holds the node.
    virtual QuorResult_24_8 containsNode(const Guid& node, bool& contains) = 0;
    /// Renames each old id of `pairs` (old, new, old, new, ...) that is a node to its new id, all at once,
    /// edges and revisions kept; an old id listed again is skipped. Fails, the graph unchanged, when `root`
    /// is no node (`graphUnknownNodeCode`), when a new id would name two nodes (`graphNodeExistsCode`) or
    /// when an old id has no new one (`graphInvalidArgumentCode`).
    virtual QuorResult_24_8 applyICMap(const QuorSequence<Guid>& pairs, const Guid& root) = 0;
    /// Every node, in the order the nodes were added.
    virtual QuorSequence<Guid> getAllNodes() = 0;
    /// An unused slot; does nothing.
    virtual void reserved30() = 0;
    /// The DOT text of the whole graph.
    virtual UnicodeString getDotText() = 0;
    /// Makes this graph a copy of `other`: nodes, edges, revisions and current revision; this graph's check
    /// mode stays. A failure (an empty handle: `graphInvalidArgumentCode`) leaves this graph as it was.
    virtual QuorResult_24_8 copyFrom(const QuorSmartPointer<QuorIGUIDDependencyManager>& other) = 0;
    /// Checks the connected part of the graph that holds the node; `finding` is OK when it holds no cycle,
    /// otherwise the cycle failure naming one. The result is OK, also for no node.
    virtual QuorResult_24_8 checkNode(const Guid& node, QuorResult_24_8& finding) = 0;
    /// Adds the edge, creating missing nodes (the two `...Created` flags); `alreadyPresent` true means no new
    /// edge. A refused edge fails (`graphCycleCode`), all flags false, and leaves the graph as it was.
    virtual QuorResult_24_8 addEdge(const Guid& upstream, const Guid& downstream, bool& alreadyPresent,
                                    bool& upstreamCreated, bool& downstreamCreated) = 0;
    /// The check mode (0 to 2) that later edge additions follow; another value changes nothing.
    virtual void setCheckCircularDependenciesMode(uint32_t mode) = 0;
    /// Every node, each after its upstream nodes.
    virtual QuorResult_24_8 getTopologicalSort(QuorSequence<Guid>& order) = 0;
    virtual QuorResult_24_8 setCurrentRevision(uint64_t revision) = 0;
    /// Gives the node `oldId` the id `newId`, its edges, revision and place kept; fails, the graph unchanged,
    /// when `oldId` is no node (`graphUnknownNodeCode`) or `newId` is another node (`graphNodeExistsCode`).
    virtual QuorResult_24_8 replaceGUIDs(const Guid& oldId, const Guid& newId) = 0;

protected:
    ~QuorIGUIDDependencyManager() = default;
};

/// Makes dependency graphs.
class QuorIDependencyManager : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.Framework.QuorIDependencyManager";

    /// A new, empty graph with the check mode `checkCircularDependenciesMode` (0 to 2; another value gives
    /// mode 0); `context` is not used (the component passes 0).
    virtual QuorSmartPointer<QuorIGUIDDependencyManager>
    createGraph(uintptr_t context, uint32_t checkCircularDependenciesMode) = 0;

protected:
    ~QuorIDependencyManager() = default;
};

} // namespace Quor
