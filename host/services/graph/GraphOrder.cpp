// The topological order and the cycle check of a new edge.
//
// Every edge that closes no cycle is "ordered": its upstream node has a lower rank than its downstream
// node. The order is a list linked through the nodes, labelled with 64-bit ranks that leave gaps, so that
// nodes can move between two neighbours without renumbering the rest. Where a gap runs out, the aligned
// range of ranks around it is spread out again, the range doubling until it is sparse enough (list
// labelling with level-dependent density limits: amortized O(log n) relabels per insertion).
//
// A new edge u -> v with rank(u) > rank(v) runs the ordered two-way search of Haeupler, Kavitha, Mathew, Sen
// and Tarjan: forward from v over ranks below rank(u), lowest rank first, and backward from u over ranks
// above rank(v), highest rank first, taking turns by the work each side has done, until the forward
// frontier lies above the backward one. The two searches meet exactly when the edge closes a cycle.
// Otherwise, for any cut between the two frontiers, the forward-visited nodes below the cut and the
// backward-visited nodes above it are the only nodes out of place, and they move to the cut, the backward
// ones first; the cut that moves the fewest is taken. The work is bounded by the smaller side of the search
// rather than by the distance between the two ranks, so it stays small in whatever order edges arrive.
//
// Edges that close a cycle (accepted by the permissive check modes, or brought by a loaded text) stay out of
// the order; each removal of an ordered edge tries them again.

#include "Graph.h"

#include <algorithm>
#include <cmath>

namespace Quor::Host::graph {

namespace {

__extension__ typedef unsigned __int128 Wide; // rank arithmetic without overflow

/// The gap left between a node placed at either end of the order and its neighbour.
constexpr uint64_t rankGap = uint64_t{1} << 32;
/// Where the first node of an empty order goes, leaving room on both sides.
constexpr uint64_t rankMiddle = uint64_t{1} << 63;

/// How many ranks an aligned range of 2^level numbers may hold before it counts as full: (2/1.5)^level, so
/// that every enlargement of a range may hold a constant factor more than the range inside it.
std::size_t rangeCapacity(int level) {
    return static_cast<std::size_t>(std::pow(2.0 / 1.5, level));
}

} // namespace

void Graph::placeNode(NodeId node, Placement placement) {
    const NodeId block[] = {node};
    if (placement == Placement::last)
        insertBetween(highestRank_, noNode, block);
    else
        insertBetween(noNode, lowestRank_, block);
}

void Graph::unlinkRank(NodeId node) {
    OrderLink& entry = order_[node];
    if (entry.lower != noNode)
        order_[entry.lower].higher = entry.higher;
    else
        lowestRank_ = entry.higher;
    if (entry.higher != noNode)
        order_[entry.higher].lower = entry.lower;
    else
        highestRank_ = entry.lower;
    entry.lower = noNode;
    entry.higher = noNode;
}

void Graph::insertBetween(NodeId low, NodeId high, std::span<const NodeId> block) {
    if (block.empty())
        return;
    NodeId previous = low;
    for (const NodeId node : block) {
        order_[node].lower = previous;
        if (previous != noNode)
            order_[previous].higher = node;
        else
            lowestRank_ = node;
        previous = node;
    }
    order_[previous].higher = high;
    if (high != noNode)
        order_[high].lower = previous;
    else
        highestRank_ = previous;

    const Wide count = block.size();
    if (low == noNode && high == noNode) {
        const Wide step = std::min<Wide>(rankGap, Wide{UINT64_MAX} / (count + 1));
        const Wide first = Wide{rankMiddle} - step * (count / 2);
        for (std::size_t i = 0; i < block.size(); ++i)
            order_[block[i]].rank = static_cast<uint64_t>(first + step * i);
        return;
    }
    const Wide lowBound = low != noNode ? Wide{order_[low].rank} : 0;
    const Wide highBound = high != noNode ? Wide{order_[high].rank} : Wide{UINT64_MAX};
    if (highBound <= lowBound || highBound - lowBound - 1 < count) {
        relabel(low, high, block.size());
        return;
    }
    Wide step = (highBound - lowBound) / (count + 1);
    if (low == noNode || high == noNode)
        step = std::min<Wide>(step, rankGap);
    for (std::size_t i = 0; i < block.size(); ++i) {
        const Wide rank = low != noNode ? lowBound + step * (i + 1) : highBound - step * (count - i);
        order_[block[i]].rank = static_cast<uint64_t>(rank);
    }
}

void Graph::relabel(NodeId low, NodeId high, std::size_t blockSize) {
    // The block lies between `low` and `high` and has no ranks yet. The range of ranks grows around the
    // anchor; `first` and `last` are the outermost nodes inside it so far.
    const NodeId anchor = low != noNode ? low : high;
    const uint64_t anchorRank = order_[anchor].rank;
    NodeId first = low != noNode ? low : lowestRank_;
    NodeId last = high != noNode ? order_[high].lower : highestRank_;
    std::size_t count = blockSize + (low != noNode ? 1 : 0);
    for (int level = 1; level <= 64; ++level) {
        const Wide size = Wide{1} << level;
        const Wide start = Wide{anchorRank} / size * size;
        const Wide end = start + size - 1;
        for (NodeId below = order_[first].lower; below != noNode && order_[below].rank >= start;
             below = order_[below].lower) {
            first = below;
            ++count;
        }
        for (NodeId above = order_[last].higher; above != noNode && order_[above].rank <= end;
             above = order_[above].higher) {
            last = above;
            ++count;
        }
        if (level < 64 && count > rangeCapacity(level))
            continue;
        const Wide step = size / (count + 1);
        Wide rank = start;
        for (NodeId node = first;; node = order_[node].higher) {
            rank += step;
            order_[node].rank = static_cast<uint64_t>(rank);
            if (node == last)
                break;
        }
        return;
    }
}

bool Graph::orderEdge(NodeId upstream, NodeId downstream, Cycle& cycle) {
    if (upstream == downstream) {
        cycle = {{upstream, downstream}};
        return false;
    }
    if (order_[upstream].rank < order_[downstream].rank)
        return true;
    if (const NodeId meeting = searchBothWays(upstream, downstream); meeting != noNode) {
        cycle = traceMeeting(upstream, downstream, meeting);
        return false;
    }
    moveAtBestCut(upstream, downstream);
    return true;
}

NodeId Graph::searchBothWays(NodeId upstream, NodeId downstream) {
    const uint64_t upRank = order_[upstream].rank;
    const uint64_t downRank = order_[downstream].rank;
    search_.forward.clear();
    search_.backward.clear();
    search_.forwardDone.clear();
    search_.backwardDone.clear();
    searchMarks_.reset(ids_.size());
    searchMarks_.setForward(downstream, noNode);
    searchMarks_.setBackward(upstream, noNode);
    search_.forward.push_back({downRank, downstream});
    search_.backward.push_back({upRank, upstream});
    std::size_t forwardWork = 0;
    std::size_t backwardWork = 0;

    // Both end nodes are searched from first, so that a cut may move either of them alone.
    NodeId meeting = searchStep<true>(upRank, forwardWork);
    if (meeting == noNode)
        meeting = searchStep<false>(downRank, backwardWork);
    while (meeting == noNode && !search_.forward.empty() && !search_.backward.empty() &&
           search_.forward.front().first < search_.backward.front().first) {
        if (forwardWork <= backwardWork)
            meeting = searchStep<true>(upRank, forwardWork);
        else
            meeting = searchStep<false>(downRank, backwardWork);
    }
    return meeting;
}

template <bool forwardSide>
NodeId Graph::searchStep(uint64_t bound, std::size_t& work) {
    // Heaps over the scratch vectors: lowest rank on top forward, highest backward.
    auto& frontier = forwardSide ? search_.forward : search_.backward;
    auto& done = forwardSide ? search_.forwardDone : search_.backwardDone;
    const auto nearestFirst = [](const auto& a, const auto& b) {
        return forwardSide ? a.first > b.first : a.first < b.first;
    };
    const auto reached = [&](NodeId node, NodeId from) {
        if constexpr (forwardSide)
            searchMarks_.setForward(node, from);
        else
            searchMarks_.setBackward(node, from);
    };
    std::pop_heap(frontier.begin(), frontier.end(), nearestFirst);
    const NodeId node = frontier.back().second;
    frontier.pop_back();
    done.push_back(node);
    const auto arcs = forwardSide ? arcs_[node].out() : arcs_[node].in();
    work += arcs.size() + 1;
    for (const Arc arc : arcs) {
        if (arc.removed || !arc.ordered)
            continue;
        if (forwardSide ? searchMarks_.backward(arc.node) : searchMarks_.forward(arc.node)) {
            reached(arc.node, node);
            return arc.node;
        }
        if (forwardSide ? searchMarks_.forward(arc.node) : searchMarks_.backward(arc.node))
            continue;
        reached(arc.node, node);
        // A node at or beyond the other end's rank cannot lead back to it, and is in place already.
        const uint64_t rank = order_[arc.node].rank;
        if (forwardSide ? rank < bound : rank > bound) {
            __builtin_prefetch(&arcs_[arc.node]); // its arcs are read when it leaves the heap
            frontier.push_back({rank, arc.node});
            std::push_heap(frontier.begin(), frontier.end(), nearestFirst);
        }
    }
    return noNode;
}

void Graph::moveAtBestCut(NodeId upstream, NodeId downstream) {
    const auto [cutAfter, cutRank] = bestCut(upstream, downstream);
    auto& before = search_.before;
    auto& after = search_.after;
    before.clear();
    after.clear();
    for (const NodeId node : search_.backwardDone)
        if (order_[node].rank > cutRank)
            before.push_back(node);
    for (const NodeId node : search_.forwardDone)
        if (order_[node].rank <= cutRank)
            after.push_back(node);
    moveToCut(cutAfter, before, after);
}

std::pair<NodeId, uint64_t> Graph::bestCut(NodeId upstream, NodeId downstream) {
    const uint64_t upRank = order_[upstream].rank;
    const uint64_t downRank = order_[downstream].rank;
    const auto& forward = search_.forward;
    const auto& backward = search_.backward;
    const auto& forwardDone = search_.forwardDone;
    auto& backwardDone = search_.backwardDone;

    // A cut splits the order; the forward nodes below it and the backward nodes above it move to it, the
    // backward ones first. It is valid where those are all the nodes out of place: above every backward
    // node not yet searched and below every forward one (the forward search stops at the upstream rank, so
    // without forward nodes left the cut may go up to just above `upstream`). That includes a cut just
    // below `downstream`, or just above `upstream`, which moves one side only. Take the valid cut that
    // moves the fewest nodes, named by the node just below it (`noNode`: the start of the order).
    const auto rankOf = [&](NodeId node) { return order_[node].rank; };
    const bool backwardLeft = !backward.empty();
    const bool forwardLeft = !forward.empty();
    std::reverse(backwardDone.begin(), backwardDone.end()); // now by rising rank, as forwardDone is
    std::size_t forwardBelow = 0;
    std::size_t backwardBelow = 0;
    NodeId cutAfter = noNode;
    uint64_t cutRank = 0; // forward nodes at or below it move, backward nodes above it
    std::size_t fewest = 0;
    if (backwardLeft) {
        cutAfter = backward.front().second;
        cutRank = backward.front().first;
        while (forwardBelow < forwardDone.size() && rankOf(forwardDone[forwardBelow]) <= cutRank)
            ++forwardBelow;
        while (backwardBelow < backwardDone.size() && rankOf(backwardDone[backwardBelow]) <= cutRank)
            ++backwardBelow;
        fewest = forwardBelow + (backwardDone.size() - backwardBelow);
    } else {
        cutAfter = order_[downstream].lower;
        cutRank = downRank - 1;
        fewest = backwardDone.size();
    }
    for (;;) {
        const bool forwardNext = forwardBelow < forwardDone.size();
        const bool backwardNext = backwardBelow < backwardDone.size();
        if (!forwardNext && !backwardNext)
            break;
        const bool takeForward = forwardNext && (!backwardNext || rankOf(forwardDone[forwardBelow]) <
                                                                      rankOf(backwardDone[backwardBelow]));
        const NodeId next = takeForward ? forwardDone[forwardBelow] : backwardDone[backwardBelow];
        if (forwardLeft ? rankOf(next) >= forward.front().first : rankOf(next) > upRank)
            break;
        if (takeForward)
            ++forwardBelow;
        else
            ++backwardBelow;
        const std::size_t moved = forwardBelow + (backwardDone.size() - backwardBelow);
        if (moved < fewest) {
            fewest = moved;
            cutAfter = next;
            cutRank = rankOf(next);
        }
    }
    return {cutAfter, cutRank};
}

void Graph::moveToCut(NodeId cutAfter, const std::vector<NodeId>& before, const std::vector<NodeId>& after) {
    // The neighbours of the cut that stay: walking over moved nodes only, so the cost follows the move.
    walkMarks_.reset(ids_.size());
    for (const NodeId node : before)
        walkMarks_.set(node);
    for (const NodeId node : after)
        walkMarks_.set(node);
    NodeId low = cutAfter;
    while (low != noNode && walkMarks_.has(low))
        low = order_[low].lower;
    NodeId high = low != noNode ? order_[low].higher : lowestRank_;
    while (high != noNode && walkMarks_.has(high))
        high = order_[high].higher;
    for (const NodeId node : before)
        unlinkRank(node);
    for (const NodeId node : after)
        unlinkRank(node);
    std::vector<NodeId>& block = search_.block;
    block.clear();
    block.insert(block.end(), before.begin(), before.end());
    block.insert(block.end(), after.begin(), after.end());
    insertBetween(low, high, block);
}

Cycle Graph::traceMeeting(NodeId upstream, NodeId downstream, NodeId meeting) const {
    Cycle cycle{{upstream, downstream}};
    std::vector<NodeId> forwardPath; // meeting back to downstream
    for (NodeId node = meeting; node != noNode; node = searchMarks_.forwardFrom(node))
        forwardPath.push_back(node);
    for (std::size_t i = forwardPath.size() - 1; i > 0; --i)
        cycle.push_back({forwardPath[i], forwardPath[i - 1]});
    for (NodeId node = meeting; node != upstream;) {
        const NodeId next = searchMarks_.backwardFrom(node);
        cycle.push_back({node, next});
        node = next;
    }
    return cycle;
}

bool Graph::findPath(NodeId from, NodeId to, Cycle& path) const {
    walkMarks_.reset(ids_.size());
    walkMarks_.set(from, noNode);
    std::vector<NodeId> queue{from};
    for (std::size_t head = 0; head < queue.size(); ++head) {
        const NodeId node = queue[head];
        if (node == to) {
            std::vector<NodeId> nodes;
            for (NodeId step = to; step != noNode; step = walkMarks_.value(step))
                nodes.push_back(step);
            path.clear();
            for (std::size_t i = nodes.size() - 1; i > 0; --i)
                path.push_back({nodes[i], nodes[i - 1]});
            return true;
        }
        forEachChild(node, [&](NodeId child, bool) {
            if (!walkMarks_.has(child)) {
                walkMarks_.set(child, node);
                queue.push_back(child);
            }
        });
    }
    return false;
}

Graph::Connection Graph::connect(NodeId upstream, NodeId downstream, bool refuseCycles, Cycle& cycle) {
    cycle.clear();
    if (hasEdge(upstream, downstream))
        return Connection::present;
    // Where edges are already left out of the order, the order alone cannot tell whether the new edge closes
    // a cycle through one of them: such a graph is searched over every edge.
    if (refuseCycles && !cyclicEdges_.empty() && upstream != downstream) {
        Cycle path;
        if (findPath(downstream, upstream, path)) {
            cycle.push_back({upstream, downstream});
            cycle.insert(cycle.end(), path.begin(), path.end());
            return Connection::refused;
        }
    }
    Cycle found;
    const bool ordered = orderEdge(upstream, downstream, found);
    if (!ordered && refuseCycles) {
        cycle = std::move(found);
        return Connection::refused;
    }
    appendEdge(upstream, downstream, ordered);
    return Connection::added;
}

void Graph::reorderCyclicEdges() {
    if (cyclicEdges_.empty())
        return;
    std::vector<EdgeRef> pending;
    pending.reserve(cyclicEdges_.size());
    for (const auto& [sequence, edge] : cyclicEdges_)
        pending.push_back(edge);
    Cycle ignored;
    for (const EdgeRef& edge : pending)
        if (orderEdge(edge.upstream, edge.downstream, ignored))
            markOrdered(edge.upstream, edge.downstream);
}

void Graph::rebuildOrder() {
    // A topological order of the whole graph, nodes on or behind a cycle after it in node order; then every
    // edge that this order holds is ordered, and the rest are tried one by one.
    std::vector<NodeId> all = nodesInOrder();
    std::vector<NodeId> order;
    Cycle ignored;
    if (!orderAll(all, order, ignored)) {
        walkMarks_.reset(ids_.size());
        for (const NodeId node : order)
            walkMarks_.set(node);
        for (const NodeId node : all)
            if (!walkMarks_.has(node))
                order.push_back(node);
    }
    for (const NodeId node : all) {
        order_[node].lower = noNode;
        order_[node].higher = noNode;
    }
    lowestRank_ = noNode;
    highestRank_ = noNode;
    insertBetween(noNode, noNode, order);
    // The edges came in as ordered; those that run against the new order are left out of it, in the order
    // of the edges.
    edges_.forEach([&](EdgeNumber number, const EdgeTable::Record& record) {
        if (order_[record.upstream].rank < order_[record.downstream].rank)
            return;
        setOrdered(record, false);
        cyclicEdges_.emplace(number, EdgeRef{record.upstream, record.downstream});
    });
    reorderCyclicEdges();
}

} // namespace Quor::Host::graph
