// The dependency-graph service and its graphs: each graph object puts one lock around a `graph::Graph` and
// its check mode (and keeps a copy of the current revision to read without it), speaks in Guids and results,
// and leaves the work to the graph. Every call passes the fault
// seam first, under "QuorIGUIDDependencyManager::" and its name.

#include "GuidGraph.h"

#include "graph/Graph.h"
#include "services/Faults.h"

#include <Quor/Mutex.h>
#include <Quor/Object.h>
#include <Quor/Services/DependencyGraph.h>

#include <absl/container/flat_hash_set.h>

#include <atomic>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Quor::Host {

namespace {

using graph::Cycle;
using graph::Graph;
using graph::NodeId;
using graph::noNode;

// The code serves as the message id too. Only `cycleResult` builds its result itself, because one
// code has two messages there.
QuorResult_24_8 graphResult(int32_t code) {
    return QuorResult_24_8(code, 0, static_cast<uint32_t>(code));
}

// Writes the two halves in decimal with a comma between: halves 1 and 2 give "1,2", and
// `bracketed` makes "[1,2]" of it.
std::string decimalHalves(const Guid& id) {
    return std::to_string(id.first) + "," + std::to_string(id.second);
}

std::string bracketed(const Guid& id) {
    return "[" + decimalHalves(id) + "]";
}

QuorResult_24_8 unknownNode(const Guid& id) {
    return graphResult(graphUnknownNodeCode).addParam(bracketed(id));
}

/// What a cycle result tells: an edge refused because it would close the cycle, or a query that meets a
/// cycle the graph holds. Both have the code `graphCycleCode` and the same parameter; only the sentence
/// differs.
enum class CycleMet { byNewEdge, byQuery };

// Puts all edges into one parameter, in the order given and separated by blanks. A cycle between
// the ids 1,2 and 3,4 reads "<1,2|3,4> <3,4|1,2>", upstream end first in each pair.
QuorResult_24_8 cycleResult(const std::vector<std::pair<Guid, Guid>>& edges, CycleMet met) {
    std::string text;
    for (const auto& [upstream, downstream] : edges) {
        if (!text.empty())
            text += ' ';
        text += "<" + decimalHalves(upstream) + "|" + decimalHalves(downstream) + ">";
    }
    const uint32_t message =
        met == CycleMet::byNewEdge ? static_cast<uint32_t>(graphCycleCode) : graphHeldCycleMessageId;
    return QuorResult_24_8(graphCycleCode, 0, message).addParam(text);
}

// Turns the node numbers of a cycle into Guids. Call it while the graph's lock is still held,
// since the numbers mean something only in the graph that gave them.
QuorResult_24_8 cycleResult(const Graph& graph, const Cycle& cycle, CycleMet met) {
    std::vector<std::pair<Guid, Guid>> edges;
    edges.reserve(cycle.size());
    for (const auto& edge : cycle)
        edges.emplace_back(graph.idOf(edge.upstream), graph.idOf(edge.downstream));
    return cycleResult(edges, met);
}

class GuidGraph final : public QuorObject<QuorIGUIDDependencyManager> {
public:
    // A mode above 2 becomes 0, the mode that refuses cycles; `setCheckCircularDependenciesMode`
    // instead ignores such a value and keeps the mode it had.
    explicit GuidGraph(uint32_t mode)
        : mode_(mode <= 2 ? mode : 0) {}

    /// A copy of the graph, taken under its lock.
    Graph snapshot() {
        // The lock is dropped on return, so `copyFrom` can take the copy before it locks its own
        // graph and never holds two graph locks at once.
        const MutexLock lock(mutex_);
        return graph_;
    }

    QuorResult_24_8 incrementRevision(uint64_t& revision) override {
        if (auto fault = passFault("QuorIGUIDDependencyManager::incrementRevision"); fault.failed())
            return fault;
        const MutexLock lock(mutex_);
        // Read and write happen under one lock, so two callers at the same time get different
        // revisions: from 7, one gets 8 and the other 9.
        graph_.setCurrentRevision(graph_.currentRevision() + 1);
        revision = graph_.currentRevision();
        publishRevision();
        return {};
    }

    QuorResult_24_8 getCurrentRevision(uint64_t& revision) override {
        if (auto fault = passFault("QuorIGUIDDependencyManager::getCurrentRevision"); fault.failed())
            return fault;
        // Pairs with the release store in `publishRevision`. This call does not wait for a long
        // query that holds the lock.
        revision = currentRevision_.load(std::memory_order_acquire);
        return {};
    }

    // Only a known node can be given a revision; none is created here. The value is handed on
    // without comparing it with the current revision.
    QuorResult_24_8 setNodeRevision(const Guid& node, uint64_t revision) override {
        if (auto fault = passFault("QuorIGUIDDependencyManager::setNodeRevision"); fault.failed())
            return fault;
        const MutexLock lock(mutex_);
        const NodeId found = graph_.find(node);
        if (found == noNode)
            return unknownNode(node);
        graph_.setNodeRevision(found, revision);
        return {};
    }

    // An unknown node is an error here and `revision` keeps its value, unlike the list queries,
    // which answer an unknown node with OK.
    QuorResult_24_8 getNodeRevision(const Guid& node, uint64_t& revision) override {
        if (auto fault = passFault("QuorIGUIDDependencyManager::getNodeRevision"); fault.failed())
            return fault;
        const MutexLock lock(mutex_);
        const NodeId found = graph_.find(node);
        if (found == noNode)
            return unknownNode(node);
        revision = graph_.nodeRevision(found);
        return {};
    }

    void reserved9() override {}

    QuorResult_24_8 addNode(const Guid& node) override {
        if (auto fault = passFault("QuorIGUIDDependencyManager::addNode"); fault.failed())
            return fault;
        const MutexLock lock(mutex_);
        // An id the graph already holds is left as it is, so adding a node twice is OK and keeps
        // its edges and revision.
        if (graph_.find(node) == noNode)
            graph_.addNode(node);
        return {};
    }

    // Does the same as `addEdge`, creating missing end nodes as well, but the caller is not told
    // which nodes were created.
    QuorResult_24_8 addEdgeBasic(const Guid& upstream, const Guid& downstream,
                                 bool& alreadyPresent) override {
        alreadyPresent = false;
        if (auto fault = passFault("QuorIGUIDDependencyManager::addEdgeBasic"); fault.failed())
            return fault;
        bool upstreamCreated = false;
        bool downstreamCreated = false;
        const MutexLock lock(mutex_);
        return connect(upstream, downstream, alreadyPresent, upstreamCreated, downstreamCreated);
    }

    QuorResult_24_8 removeEdge(const Guid& upstream, const Guid& downstream) override {
        if (auto fault = passFault("QuorIGUIDDependencyManager::removeEdge"); fault.failed())
            return fault;
        const MutexLock lock(mutex_);
        const NodeId up = graph_.find(upstream);
        const NodeId down = graph_.find(downstream);
        // An unknown end and a missing edge give the same result, which names both ids. The tests
        // for noNode come first so that the graph is never asked about a node it does not have.
        if (up == noNode || down == noNode || !graph_.removeEdge(up, down))
            return graphResult(graphUnknownEdgeCode)
                .addParam(bracketed(upstream))
                .addParam(bracketed(downstream));
        return {};
    }

    // Returns the removed id in the first list, its upstream neighbours in the second and its
    // downstream neighbours in the third. An unknown node gives three empty lists, and the
    // injected failure is thrown because there is no result to carry it.
    NodeRemovalLists removeNode(const Guid& node) override {
        passFaultOrThrow("QuorIGUIDDependencyManager::removeNode");
        NodeRemovalLists lists;
        const MutexLock lock(mutex_);
        removeOne(node, lists);
        return lists;
    }

    QuorResult_24_8 getDownstreamNodes(const Guid& node, QuorSequence<Guid>& nodes) override {
        return neighbours<&Graph::fillChildIds>("QuorIGUIDDependencyManager::getDownstreamNodes", node,
                                                nodes);
    }

    // Works on a graph with cycles too, since the list promises no order; `getAllUpstreamNodes`
    // does promise one and fails on a cycle.
    QuorResult_24_8 getAllDownstreamNodes(const Guid& node, QuorSequence<Guid>& nodes) override {
        return listed("QuorIGUIDDependencyManager::getAllDownstreamNodes", node, nodes,
                      [](const Graph& graph, NodeId found) { return graph.idsOf(graph.descendants(found)); });
    }

    QuorResult_24_8 getSubgraph(const Guid& node, QuorSequence<Guid>& nodes,
                                QuorSequence<Guid>& entryNodes) override {
        // Both lists are emptied before the fault seam, so that a failed call or an unknown node
        // does not leave the caller with the lists of an earlier query.
        nodes = {};
        entryNodes = {};
        if (auto fault = passFault("QuorIGUIDDependencyManager::getSubgraph"); fault.failed())
            return fault;
        const MutexLock lock(mutex_);
        const NodeId found = graph_.find(node);
        if (found == noNode)
            return {};
        Cycle cycle;
        if (!graph_.subgraphIds(found, nodes, entryNodes, cycle))
            return cycleResult(graph_, cycle, CycleMet::byQuery);
        return {};
    }

    QuorResult_24_8 getUpstreamNodes(const Guid& node, QuorSequence<Guid>& nodes) override {
        return neighbours<&Graph::fillParentIds>("QuorIGUIDDependencyManager::getUpstreamNodes", node, nodes);
    }

    // The ancestors come as an ordered list, so a cycle met on the way makes the call fail with
    // the edges of that cycle and an empty list.
    QuorResult_24_8 getAllUpstreamNodes(const Guid& node, QuorSequence<Guid>& nodes) override {
        return ordered("QuorIGUIDDependencyManager::getAllUpstreamNodes", node, nodes, &Graph::ancestors);
    }

    QuorResult_24_8 getTopologicalSortFrom(const Guid& node, QuorSequence<Guid>& order) override {
        return ordered("QuorIGUIDDependencyManager::getTopologicalSortFrom", node, order, &Graph::sortFrom);
    }

    void clear() override {
        passFaultOrThrow("QuorIGUIDDependencyManager::clear");
        const MutexLock lock(mutex_);
        // The whole graph is replaced, its current revision with it, which is why the revision is
        // published again. The check mode belongs to this object and stays.
        graph_ = Graph();
        publishRevision();
    }

    // The text is made from the live graph: there is nothing to prepare.
    void prepareForSave() override { passFaultOrThrow("QuorIGUIDDependencyManager::prepareForSave"); }

    UnicodeString getDotTextOf(uintptr_t selector) override {
        passFaultOrThrow("QuorIGUIDDependencyManager::getDotTextOf");
        const MutexLock lock(mutex_);
        return uStringFromString(graph_.toDot(selector));
    }

    std::string serializeToText() override {
        passFaultOrThrow("QuorIGUIDDependencyManager::serializeToText");
        const MutexLock lock(mutex_);
        return graph_.toText();
    }

    QuorResult_24_8 loadFromText(const std::string& text) override {
        if (auto fault = passFault("QuorIGUIDDependencyManager::loadFromText"); fault.failed())
            return fault;
        std::string reason;
        // Parsed before the lock is taken: other callers are not held up by a long text, and a
        // refused text leaves the present graph untouched.
        std::optional<Graph> loaded = Graph::fromText(text, reason);
        if (!loaded)
            return graphResult(graphTextRefusedCode).addParam(reason);
        const MutexLock lock(mutex_);
        graph_ = std::move(*loaded);
        publishRevision();
        return {};
    }

    QuorResult_24_8 getComponentNodes(const Guid& node, QuorSequence<Guid>& nodes) override {
        return listed("QuorIGUIDDependencyManager::getComponentNodes", node, nodes,
                      [](const Graph& graph, NodeId found) { return graph.idsOf(graph.component(found)); });
    }

    // Holds the lock over the whole list, so no other caller sees it half done. Ids are removed in
    // the order given, and a repeated or unknown id adds nothing. With an edge from A to B,
    // removing A and then B lists B among the downstream neighbours although it is gone at the
    // end.
    NodeRemovalLists removeNodes(const QuorSequence<Guid>& nodes) override {
        passFaultOrThrow("QuorIGUIDDependencyManager::removeNodes");
        NodeRemovalLists lists;
        const MutexLock lock(mutex_);
        for (const Guid& node : nodes)
            removeOne(node, lists);
        return lists;
    }

    QuorResult_24_8 containsNode(const Guid& node, bool& contains) override {
        contains = false;
        if (auto fault = passFault("QuorIGUIDDependencyManager::containsNode"); fault.failed())
            return fault;
        const MutexLock lock(mutex_);
        contains = graph_.find(node) != noNode;
        return {};
    }

    // Renames many nodes at once. `pairs` is flat, an old id followed by its new id, so {A, B, C,
    // D} turns A into B and C into D. `root` only has to be a node of the graph; it does not limit
    // which nodes are renamed.
    QuorResult_24_8 applyICMap(const QuorSequence<Guid>& pairs, const Guid& root) override {
        if (auto fault = passFault("QuorIGUIDDependencyManager::applyICMap"); fault.failed())
            return fault;
        if (pairs.size() % 2 != 0)
            return graphResult(graphInvalidArgumentCode).addParam("the last old id has no new id");
        const MutexLock lock(mutex_);
        if (graph_.find(root) == noNode)
            return unknownNode(root);
        // Every rename is checked before any is made, so that a refused map changes nothing; the renames
        // happen at once, so ids may be swapped.
        std::vector<std::pair<NodeId, Guid>> renames;
        absl::flat_hash_set<Guid, graph::GuidKeyHash> oldIds;
        for (std::size_t i = 0; i < pairs.size(); i += 2) {
            const Guid& oldId = pairs[i];
            // The first pair of an old id counts and later ones are skipped: {A, B, A, C} renames
            // A to B only.
            if (!oldIds.insert(oldId).second)
                continue;
            const NodeId node = graph_.find(oldId);
            // Old ids the graph does not hold are passed over. A pair that maps an id to itself is
            // dropped as well, so that id does not count as given up in the check below.
            if (node != noNode && pairs[i + 1] != oldId)
                renames.emplace_back(node, pairs[i + 1]);
        }
        absl::flat_hash_set<Guid, graph::GuidKeyHash> renamed;
        // Collects the ids that their nodes give up, which makes them free as new ids for other
        // nodes.
        for (const auto& [node, newId] : renames)
            renamed.insert(graph_.idOf(node));
        absl::flat_hash_set<Guid, graph::GuidKeyHash> newIds;
        for (const auto& [node, newId] : renames) {
            // A new id may be in use only if its holder is renamed too. {A, B, B, A} passes,
            // because both ids are given up; {A, B} alone is refused when B is a node.
            const bool heldByAnother = graph_.find(newId) != noNode && !renamed.contains(newId);
            // The insert catches two nodes that want the same new id, as in {A, C, B, C}, even
            // when C is not in the graph yet.
            if (heldByAnother || !newIds.insert(newId).second)
                return graphResult(graphNodeExistsCode).addParam(bracketed(newId));
        }
        graph_.renameAll(renames);
        return {};
    }

    QuorSequence<Guid> getAllNodes() override {
        passFaultOrThrow("QuorIGUIDDependencyManager::getAllNodes");
        const MutexLock lock(mutex_);
        return graph_.idsOf(graph_.nodesInOrder());
    }

    void reserved30() override {}

    UnicodeString getDotText() override {
        passFaultOrThrow("QuorIGUIDDependencyManager::getDotText");
        const MutexLock lock(mutex_);
        // Gives the same text as `getDotTextOf` with selector 0.
        return uStringFromString(graph_.toDot(0));
    }

    // Replaces this graph, its current revision included, with a copy of the other; the check mode
    // is not copied. A refused copy leaves this graph as it was.
    QuorResult_24_8 copyFrom(const QuorSmartPointer<QuorIGUIDDependencyManager>& other) override {
        if (auto fault = passFault("QuorIGUIDDependencyManager::copyFrom"); fault.failed())
            return fault;
        if (!other)
            return graphResult(graphInvalidArgumentCode).addParam("no graph to copy");
        if (other.get() == this)
            return {};
        // Built in full before this object's lock is taken. If both locks were held together, two
        // graphs copying each other on two threads could block each other for good.
        Graph copy;
        if (auto* same = dynamic_cast<GuidGraph*>(other.get())) {
            copy = same->snapshot();
        } else {
            // A graph of another implementation: through its text.
            std::string reason;
            std::optional<Graph> loaded = Graph::fromText(other->serializeToText(), reason);
            if (!loaded)
                return graphResult(graphTextRefusedCode).addParam(reason);
            copy = std::move(*loaded);
        }
        const MutexLock lock(mutex_);
        graph_ = std::move(copy);
        publishRevision();
        return {};
    }

    // The returned result only tells whether the check ran; a cycle is reported in `finding`. An
    // unknown node leaves `finding` OK.
    QuorResult_24_8 checkNode(const Guid& node, QuorResult_24_8& finding) override {
        finding = {};
        if (auto fault = passFault("QuorIGUIDDependencyManager::checkNode"); fault.failed())
            return fault;
        const MutexLock lock(mutex_);
        const NodeId found = graph_.find(node);
        Cycle cycle;
        if (found != noNode && graph_.componentCycle(found, cycle))
            finding = cycleResult(graph_, cycle, CycleMet::byQuery);
        return {};
    }

    QuorResult_24_8 addEdge(const Guid& upstream, const Guid& downstream, bool& alreadyPresent,
                            bool& upstreamCreated, bool& downstreamCreated) override {
        // Cleared before the fault seam, so that a call failed there does not leave flags of an
        // earlier call.
        alreadyPresent = upstreamCreated = downstreamCreated = false;
        if (auto fault = passFault("QuorIGUIDDependencyManager::addEdge"); fault.failed())
            return fault;
        const MutexLock lock(mutex_);
        return connect(upstream, downstream, alreadyPresent, upstreamCreated, downstreamCreated);
    }

    void setCheckCircularDependenciesMode(uint32_t mode) override {
        passFaultOrThrow("QuorIGUIDDependencyManager::setCheckCircularDependenciesMode");
        // An unknown mode is ignored without a word to the caller, since this call has no result.
        if (mode > 2)
            return;
        const MutexLock lock(mutex_);
        // Affects later edges only: edges already in the graph are not checked, so cycles let in
        // earlier stay and are then met by the ordered queries.
        mode_ = mode;
    }

    // Orders the whole graph, where `getTopologicalSortFrom` starts at one node. One cycle
    // anywhere makes it fail, with the edges of that cycle in the result.
    QuorResult_24_8 getTopologicalSort(QuorSequence<Guid>& order) override {
        order = {};
        if (auto fault = passFault("QuorIGUIDDependencyManager::getTopologicalSort"); fault.failed())
            return fault;
        const MutexLock lock(mutex_);
        Cycle cycle;
        if (!graph_.sortAllIds(order, cycle))
            return cycleResult(graph_, cycle, CycleMet::byQuery);
        return {};
    }

    QuorResult_24_8 setCurrentRevision(uint64_t revision) override {
        if (auto fault = passFault("QuorIGUIDDependencyManager::setCurrentRevision"); fault.failed())
            return fault;
        const MutexLock lock(mutex_);
        graph_.setCurrentRevision(revision);
        // Without this, `getCurrentRevision` would go on giving the old value, because it reads
        // the copy and not the graph.
        publishRevision();
        return {};
    }

    // Renames one node and keeps it in place, so its edges need no change. The new id must not
    // belong to another node; `applyICMap` is the call that can swap ids.
    QuorResult_24_8 replaceGUIDs(const Guid& oldId, const Guid& newId) override {
        if (auto fault = passFault("QuorIGUIDDependencyManager::replaceGUIDs"); fault.failed())
            return fault;
        const MutexLock lock(mutex_);
        const NodeId node = graph_.find(oldId);
        if (node == noNode)
            return unknownNode(oldId);
        // Has to come before the next check, which would find the node itself under `newId` and
        // refuse the rename.
        if (newId == oldId)
            return {};
        if (graph_.find(newId) != noNode)
            return graphResult(graphNodeExistsCode).addParam(bracketed(newId));
        graph_.rename(node, newId);
        return {};
    }

private:
    /// A query whose list needs no order, and so cannot fail; `operation` names it at the fault seam. The
    /// query is given the graph under its lock.
    template <class Query>
    QuorResult_24_8 listed(std::string_view operation, const Guid& node, QuorSequence<Guid>& list,
                           Query&& query) {
        list = {};
        if (auto fault = passFault(operation); fault.failed())
            return fault;
        const MutexLock lock(mutex_);
        // An unknown node is no error: the list stays empty and the call is OK.
        if (const NodeId found = graph_.find(node); found != noNode)
            list = query(graph_, found);
        return {};
    }

    using NeighbourQuery = void (Graph::*)(NodeId, std::vector<Guid>&) const;

    /// A query of direct neighbours, written into the storage `list` has when no other sequence shares it:
    /// asked for every node a generate walks, it then allocates nothing. `operation` names it at the fault
    /// seam. The query is a template argument, so that it is called directly.
    template <NeighbourQuery query>
    QuorResult_24_8 neighbours(std::string_view operation, const Guid& node, QuorSequence<Guid>& list) {
        // Taken before the fault seam and the lock; the graph then writes the ids straight into
        // this storage, with no list of node numbers in between.
        auto& ids = list.refill();
        if (auto fault = passFault(operation); fault.failed())
            return fault;
        const MutexLock lock(mutex_);
        if (const NodeId found = graph_.find(node); found != noNode)
            (graph_.*query)(found, ids);
        return {};
    }

    using OrderedQuery = bool (Graph::*)(NodeId, std::vector<NodeId>&, Cycle&) const;

    /// A query whose list is an order, and so fails on a cycle; `operation` names it at the fault seam.
    QuorResult_24_8 ordered(std::string_view operation, const Guid& node, QuorSequence<Guid>& list,
                            OrderedQuery query) {
        // Emptied first and filled only after the query has succeeded, so the caller never gets
        // part of an order.
        list = {};
        if (auto fault = passFault(operation); fault.failed())
            return fault;
        const MutexLock lock(mutex_);
        const NodeId found = graph_.find(node);
        if (found == noNode)
            return {};
        std::vector<NodeId> nodes;
        Cycle cycle;
        // The query returns false when it meets a cycle and has then put the edges into `cycle`.
        // They are turned into text here, while the lock still keeps the node numbers valid.
        if (!(graph_.*query)(found, nodes, cycle))
            return cycleResult(graph_, cycle, CycleMet::byQuery);
        list = graph_.idsOf(nodes);
        return {};
    }

    // Adds an edge and whichever of its end nodes are missing, for both `addEdgeBasic` and
    // `addEdge`. The caller holds the lock, so that finding the nodes, creating them and
    // connecting them is one step for everyone else.
    QuorResult_24_8 connect(const Guid& upstream, const Guid& downstream, bool& alreadyPresent,
                            bool& upstreamCreated, bool& downstreamCreated)
        ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_) {
        alreadyPresent = false;
        upstreamCreated = false;
        downstreamCreated = false;
        // Only mode 0 refuses cycles; modes 1 and 2 act alike here and let the edge in.
        const bool refuseCycles = mode_ == 0;
        NodeId up = graph_.find(upstream);
        NodeId down = graph_.find(downstream);
        // A new node closes no cycle, except with itself.
        if (refuseCycles && up == noNode && upstream == downstream)
            return cycleResult({{upstream, downstream}}, CycleMet::byNewEdge);
        // A new upstream node goes first in the order and a new downstream node last, so that the new edge
        // needs no reordering.
        if (up == noNode) {
            // With the order [X], a new N upstream of X gives [N, X]. If both ends are new, M goes
            // last and N after it, giving [X, M, N]. Either way the upstream node stands before
            // the downstream one.
            up = graph_.addNode(upstream, down == noNode ? Graph::Placement::last : Graph::Placement::first);
            upstreamCreated = true;
            // An edge from a new node to itself gets this far only when cycles are allowed.
            // Sharing the node keeps the same id from being added a second time below.
            if (upstream == downstream)
                down = up;
        }
        if (down == noNode) {
            down = graph_.addNode(downstream, Graph::Placement::last);
            downstreamCreated = true;
        }
        Cycle cycle;
        switch (graph_.connect(up, down, refuseCycles, cycle)) {
        case Graph::Connection::present:
            // An edge can be present only if both nodes were, so the two created flags are still
            // false here.
            alreadyPresent = true;
            return {};
        case Graph::Connection::refused:
            // Both nodes existed before, since an edge with a new end closes no cycle and a new
            // node's edge to itself was refused above. A refusal therefore leaves no freshly
            // created node behind.
            return cycleResult(graph_, cycle, CycleMet::byNewEdge);
        case Graph::Connection::added:
            break;
        }
        return {};
    }

    // Removes one node and appends to `lists` rather than replacing them, so that `removeNodes`
    // can collect over many calls. An unknown node leaves the lists as they are.
    void removeOne(const Guid& node, NodeRemovalLists& lists) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_) {
        const NodeId found = graph_.find(node);
        if (found == noNode)
            return;
        std::vector<NodeId> upstream;
        std::vector<NodeId> downstream;
        // Also hands back the neighbours the node had, which could not be asked for once it is
        // gone.
        graph_.removeNode(found, upstream, downstream);
        // The neighbours are still nodes; only the removed node's id must be taken from the caller.
        lists.first.push_back(node);
        for (const NodeId neighbour : upstream)
            lists.second.push_back(graph_.idOf(neighbour));
        for (const NodeId neighbour : downstream)
            lists.third.push_back(graph_.idOf(neighbour));
    }

    /// Makes `currentRevision_` the graph's again after a change of it.
    void publishRevision() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_) {
        // Call it under the same lock as the change itself; otherwise a slower thread could store
        // an older revision over a newer one.
        currentRevision_.store(graph_.currentRevision(), std::memory_order_release);
    }

    Mutex mutex_;
    Graph graph_ ABSL_GUARDED_BY(mutex_);
    // 0 refuses an edge that would close a cycle, 1 and 2 accept it. Kept outside the graph so
    // that it survives `clear`, `loadFromText` and `copyFrom`.
    uint32_t mode_ ABSL_GUARDED_BY(mutex_);
    /// The graph's current revision, which a generate reads twice a node, for reads without the lock: stored
    /// under `mutex_` with every change of it (`publishRevision`), so that a read gives the revision before
    /// or after a change that is under way, as a locked read would.
    std::atomic<uint64_t> currentRevision_{0};
};

// Keeps no state of its own: each `createGraph` call makes a separate graph with its own lock,
// revision and mode, and the service does not keep track of it.
class DependencyGraphService final : public QuorObject<QuorIService, QuorIDependencyManager> {
public:
    QuorSmartPointer<QuorIGUIDDependencyManager>
    createGraph(uintptr_t /*context*/, uint32_t checkCircularDependenciesMode) override {
        passFaultOrThrow("QuorIDependencyManager::createGraph");
        return makeObject<QuorIGUIDDependencyManager, GuidGraph>(checkCircularDependenciesMode);
    }
};

} // namespace

QuorSmartPointer<QuorIService> createDependencyGraphService() {
    return makeObject<QuorIService, DependencyGraphService>();
}

} // namespace Quor::Host
