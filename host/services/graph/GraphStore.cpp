// Nodes and edges. Each node keeps its downstream and upstream arcs in the order their edges were added; a
// removed arc is only marked, and a list is compacted once half of it is marked, so that removing edges from
// a node with many neighbours stays cheap. The edge table gives each edge's arc positions and numbers the
// edges in the order of addition.

#include "Graph.h"

#include <algorithm>
#include <stdexcept>

namespace Quor::Host::graph {

std::vector<NodeId> Graph::nodesInOrder() const {
    std::vector<NodeId> order;
    order.reserve(index_.size());
    for (NodeId node = firstNode_; node != noNode; node = links_[node].next)
        order.push_back(node);
    return order;
}

std::vector<EdgeRef> Graph::edgesInOrder() const {
    std::vector<EdgeRef> edges;
    edges.reserve(edges_.size());
    edges_.forEach([&](EdgeNumber, const EdgeTable::Record& record) {
        edges.push_back({record.upstream, record.downstream});
    });
    return edges;
}

NodeId Graph::addNode(const Guid& id, Placement placement) {
    NodeId node;
    if (!freeSlots_.empty()) {
        node = freeSlots_.back();
        freeSlots_.pop_back();
    } else {
        if (ids_.size() >= maxNodes)
            throw std::length_error("the graph has no node slot left");
        node = static_cast<NodeId>(ids_.size());
        // The arrays grow by half, not by doubling: a large graph keeps less room it does not use.
        if (ids_.size() == ids_.capacity())
            reserveNodes(ids_.size() + ids_.size() / 2 + 16);
        ids_.emplace_back();
        arcs_.emplace_back();
        order_.emplace_back();
        links_.emplace_back();
        info_.emplace_back();
    }
    ids_[node] = id;
    NodeInfo& entry = info_[node];
    entry.sequence = nextNodeSequence_++;
    entry.revision = 0;
    links_[node] = {lastNode_, noNode};
    if (lastNode_ != noNode)
        links_[lastNode_].next = node;
    else
        firstNode_ = node;
    lastNode_ = node;
    recentFinds_.forget();
    forgetKeptLists();
    index_.insert(id, node);
    placeNode(node, placement);
    return node;
}

// Inline into `findPastOrder`, its one caller, which a generate reaches once a node for it.
[[gnu::always_inline]] inline NodeId Graph::amongParentsGiven(const Guid& id) const {
    // Only a few, so that a node with many upstream neighbours does not make every look-up slow. An arc not
    // removed names a node, and the recent finds forget the node they name at every change of the nodes.
    constexpr std::size_t tried = 8;
    const NodeId child = recentFinds_.parentsGivenOf();
    if (child == noNode)
        return noNode;
    std::size_t asked = 0;
    NodeId found = noNode;
    arcs_[child].forEach<false>([&](Arc arc) {
        if (!arc.removed && ids_[arc.node] == id)
            found = arc.node;
        return found != noNode || ++asked == tried;
    });
    if (found != noNode)
        return found;
    // The clearing asks about the node's children after it has asked about some of those parents, one of
    // which may have taken the node's place among the recent finds.
    return ids_[child] == id ? child : noNode;
}

NodeId Graph::findPastRecent(const Guid& id) const {
    const NodeId found = orderCursor_.find(id, [this](NodeId node) -> const Guid& { return ids_[node]; });
    if (found == noNode)
        return findPastOrder(id);
    // A generate asks about the downstream neighbours of each node of the order in its turn, and their ids
    // lie at random places of the part of `ids_` that holds the next layer, which nothing in the sweep has
    // read yet. Their loads start three nodes ahead, from arcs that lie in the lines the sweep reads next. A
    // loop rather than a call of a visitor: the compiler drops a call whose only work is a prefetch.
    if (const NodeId later = orderCursor_.after(3); later != noNode)
        for (const Arc arc : arcs_[later].out())
            __builtin_prefetch(&ids_[arc.node]);
    recentFinds_.remember(id, found);
    return found;
}

NodeId Graph::findPastOrder(const Guid& id) const {
    NodeId found = amongParentsGiven(id);
    if (found == noNode)
        found = index_.find(id, [this](NodeId node) -> const Guid& { return ids_[node]; });
    if (found != noNode)
        recentFinds_.remember(id, found);
    return found;
}

void Graph::reserveNodes(std::size_t count) {
    ids_.reserve(count);
    arcs_.reserve(count);
    order_.reserve(count);
    links_.reserve(count);
    info_.reserve(count);
}

void Graph::removeNode(NodeId node, std::vector<NodeId>& upstream, std::vector<NodeId>& downstream) {
    upstream.clear();
    downstream.clear();
    forEachParent(node, [&](NodeId parent, bool) {
        if (parent != node)
            upstream.push_back(parent);
    });
    forEachChild(node, [&](NodeId child, bool) {
        if (child != node)
            downstream.push_back(child);
    });
    bool orderedEdgeDropped = false;
    if (hasEdge(node, node))
        orderedEdgeDropped |= dropEdge(node, node);
    for (const NodeId parent : upstream)
        orderedEdgeDropped |= dropEdge(parent, node);
    for (const NodeId child : downstream)
        orderedEdgeDropped |= dropEdge(node, child);

    const NodeLink& entry = links_[node];
    if (entry.previous != noNode)
        links_[entry.previous].next = entry.next;
    else
        firstNode_ = entry.next;
    if (entry.next != noNode)
        links_[entry.next].previous = entry.previous;
    else
        lastNode_ = entry.previous;
    unlinkRank(node);
    recentFinds_.forget();
    forgetKeptLists();
    index_.erase(idOf(node), node);
    // A slot is used again: its arcs give their storage back.
    arcs_[node].clear();
    info_[node].removedOut = 0;
    info_[node].removedIn = 0;
    freeSlots_.push_back(node);

    if (orderedEdgeDropped)
        reorderCyclicEdges();
}

void Graph::rename(NodeId node, const Guid& id) {
    recentFinds_.forget();
    forgetKeptLists();
    index_.erase(idOf(node), node);
    ids_[node] = id;
    index_.insert(id, node);
}

void Graph::renameAll(const std::vector<std::pair<NodeId, Guid>>& renames) {
    recentFinds_.forget();
    forgetKeptLists();
    for (const auto& [node, id] : renames)
        index_.erase(idOf(node), node);
    for (const auto& [node, id] : renames) {
        ids_[node] = id;
        index_.insert(id, node);
    }
}

bool Graph::hasEdge(NodeId upstream, NodeId downstream) const {
    return edges_.find(upstream, downstream) != noEdge;
}

bool Graph::removeEdge(NodeId upstream, NodeId downstream) {
    if (!hasEdge(upstream, downstream))
        return false;
    if (dropEdge(upstream, downstream))
        reorderCyclicEdges();
    return true;
}

void Graph::appendEdge(NodeId upstream, NodeId downstream, bool ordered) {
    forgetKeptLists();
    NodeArcs& up = arcs_[upstream];
    NodeArcs& down = arcs_[downstream];
    const EdgeTable::Record record{upstream, downstream, static_cast<uint32_t>(up.out().size()),
                                   static_cast<uint32_t>(down.in().size())};
    up.pushOut({downstream, false, ordered});
    down.pushIn({upstream, false, ordered});
    const EdgeNumber number = edges_.add(record);
    if (!ordered)
        cyclicEdges_.emplace(number, EdgeRef{upstream, downstream});
}

bool Graph::dropEdge(NodeId upstream, NodeId downstream) {
    forgetKeptLists();
    const EdgeNumber number = edges_.find(upstream, downstream);
    const EdgeTable::Record record = edges_[number];
    Arc out = arcs_[upstream].out()[record.outIndex];
    const bool ordered = out.ordered;
    out.removed = true;
    arcs_[upstream].setOut(record.outIndex, out);
    ++info_[upstream].removedOut;
    arcs_[upstream].setAnyRemoved(true);
    Arc in = arcs_[downstream].in()[record.inIndex];
    in.removed = true;
    arcs_[downstream].setIn(record.inIndex, in);
    ++info_[downstream].removedIn;
    arcs_[downstream].setAnyRemoved(true);
    if (!ordered)
        cyclicEdges_.erase(number);
    if (edges_.remove(number))
        renumberCyclicEdges();
    if (std::size_t{2} * info_[upstream].removedOut > arcs_[upstream].out().size())
        compactOut(upstream);
    if (std::size_t{2} * info_[downstream].removedIn > arcs_[downstream].in().size())
        compactIn(downstream);
    return ordered;
}

void Graph::renumberCyclicEdges() {
    absl::btree_map<EdgeNumber, EdgeRef> renumbered;
    for (const auto& [number, edge] : cyclicEdges_)
        renumbered.emplace(edges_.find(edge.upstream, edge.downstream), edge);
    cyclicEdges_.swap(renumbered);
}

void Graph::compactOut(NodeId node) {
    const ArcList arcs = arcs_[node].out();
    std::size_t kept = 0;
    // Each arc kept moves to a place at or before its own, which the loop has read.
    for (std::size_t i = 0; i < arcs.size(); ++i) {
        const Arc arc = arcs[i];
        if (arc.removed)
            continue;
        edges_[edges_.find(node, arc.node)].outIndex = static_cast<uint32_t>(kept);
        arcs_[node].setOut(kept++, arc);
    }
    arcs_[node].truncateOut(kept);
    info_[node].removedOut = 0;
    arcs_[node].setAnyRemoved(info_[node].removedIn != 0);
}

void Graph::compactIn(NodeId node) {
    const ArcList arcs = arcs_[node].in();
    std::size_t kept = 0;
    for (std::size_t i = 0; i < arcs.size(); ++i) {
        const Arc arc = arcs[i];
        if (arc.removed)
            continue;
        edges_[edges_.find(arc.node, node)].inIndex = static_cast<uint32_t>(kept);
        arcs_[node].setIn(kept++, arc);
    }
    arcs_[node].truncateIn(kept);
    info_[node].removedIn = 0;
    arcs_[node].setAnyRemoved(info_[node].removedOut != 0);
}

void Graph::markOrdered(NodeId upstream, NodeId downstream) {
    const EdgeNumber number = edges_.find(upstream, downstream);
    setOrdered(edges_[number], true);
    cyclicEdges_.erase(number);
}

void Graph::setOrdered(const EdgeTable::Record& record, bool ordered) {
    Arc out = arcs_[record.upstream].out()[record.outIndex];
    out.ordered = ordered;
    arcs_[record.upstream].setOut(record.outIndex, out);
    Arc in = arcs_[record.downstream].in()[record.inIndex];
    in.ordered = ordered;
    arcs_[record.downstream].setIn(record.inIndex, in);
}

} // namespace Quor::Host::graph
