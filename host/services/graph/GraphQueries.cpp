// Queries over the graph. Walks follow neighbours in the order their edges were added; topological orders
// are Kahn's algorithm with ties taken in the order the nodes were added, so that they depend on the graph
// alone and not on the history of the maintained order. A node on or behind a cycle never becomes free in
// Kahn's algorithm; the cycle is then found by walking upstream among the nodes left behind.

#include "Graph.h"

#include <queue>

namespace Quor::Host::graph {

void Graph::collectDownstream(NodeId node, std::vector<NodeId>& region) const {
    regionMarks_.reset(ids_.size());
    regionMarks_.set(node);
    region.assign(1, node);
    for (std::size_t head = 0; head < region.size(); ++head)
        forEachChild(region[head], [&](NodeId child, bool) {
            if (!regionMarks_.has(child)) {
                regionMarks_.set(child);
                region.push_back(child);
            }
        });
}

template <class FreeNodes>
bool Graph::orderFreed(const std::vector<NodeId>& region, FreeNodes& free, std::vector<NodeId>& order,
                       Cycle& cycle) const {
    // A region mark's value counts the node's upstream neighbours in the region not yet ordered.
    for (const NodeId node : region) {
        uint32_t waiting = 0;
        forEachParent(node, [&](NodeId parent, bool) {
            if (regionMarks_.has(parent))
                ++waiting;
        });
        regionMarks_.value(node) = waiting;
        if (waiting == 0)
            free.push(node);
    }
    order.clear();
    order.reserve(region.size());
    while (!free.empty()) {
        const NodeId node = free.pop();
        order.push_back(node);
        forEachChild(node, [&](NodeId child, bool) {
            if (regionMarks_.has(child) && --regionMarks_.value(child) == 0)
                free.push(child);
        });
    }
    if (order.size() == region.size())
        return true;
    cycle = cycleAmongLeftovers(region);
    return false;
}

bool Graph::orderRegion(const std::vector<NodeId>& region, std::vector<NodeId>& order, Cycle& cycle) const {
    // A region of a good part of the graph is put in node order by one walk of the node list, so that its
    // free nodes are kept by their places; those of a smaller one, in a heap by the order the nodes were
    // added. Both give the same order: which node is free first does not depend on the order they are
    // listed in.
    if (std::size_t{4} * region.size() >= index_.size()) {
        std::vector<NodeId> inNodeOrder;
        inNodeOrder.reserve(region.size());
        for (NodeId node = firstNode_; node != noNode; node = links_[node].next)
            if (regionMarks_.has(node))
                inNodeOrder.push_back(node);
        return orderByPlace(inNodeOrder, order, cycle);
    }
    struct BySequence {
        const std::vector<NodeInfo>& info;
        std::priority_queue<std::pair<uint64_t, NodeId>, std::vector<std::pair<uint64_t, NodeId>>,
                            std::greater<>>
            heap;

        bool empty() const { return heap.empty(); }
        void push(NodeId node) { heap.push({info[node].sequence, node}); }
        NodeId pop() {
            const NodeId node = heap.top().second;
            heap.pop();
            return node;
        }
    } free{info_, {}};
    return orderFreed(region, free, order, cycle);
}

bool Graph::orderAll(const std::vector<NodeId>& all, std::vector<NodeId>& order, Cycle& cycle) const {
    regionMarks_.reset(ids_.size());
    for (const NodeId node : all)
        regionMarks_.set(node);
    return orderByPlace(all, order, cycle);
}

bool Graph::orderByPlace(const std::vector<NodeId>& inNodeOrder, std::vector<NodeId>& order,
                         Cycle& cycle) const {
    // A node's place in the list stands for its sequence, so the free nodes are a set of places below the
    // region's size, which gives back its least at a few instructions where a heap takes some hundred. A
    // walk mark holds the node's place.
    walkMarks_.reset(ids_.size());
    for (std::size_t place = 0; place < inNodeOrder.size(); ++place)
        walkMarks_.set(inNodeOrder[place], static_cast<uint32_t>(place));
    freePlaces_.reset(inNodeOrder.size());
    struct ByPlace {
        const std::vector<NodeId>& inNodeOrder;
        const NodeMarks& places;
        RankQueue& queue;

        bool empty() const { return queue.empty(); }
        void push(NodeId node) { queue.push(places.value(node)); }
        NodeId pop() { return inNodeOrder[queue.popLeast()]; }
    } free{inNodeOrder, walkMarks_, freePlaces_};
    return orderFreed(inNodeOrder, free, order, cycle);
}

Cycle Graph::cycleAmongLeftovers(const std::vector<NodeId>& region) const {
    // Every node left behind still waits for an upstream neighbour that was left behind too, so walking to
    // the first such neighbour must come back to a node already walked: that closes a cycle.
    const auto leftBehind = [&](NodeId node) {
        return regionMarks_.has(node) && regionMarks_.value(node) > 0;
    };
    NodeId start = noNode;
    for (const NodeId node : region)
        if (leftBehind(node) && (start == noNode || info_[node].sequence < info_[start].sequence))
            start = node;
    walkMarks_.reset(ids_.size());
    std::vector<NodeId> walked;
    NodeId node = start;
    while (!walkMarks_.has(node)) {
        walkMarks_.set(node, static_cast<uint32_t>(walked.size()));
        walked.push_back(node);
        NodeId next = noNode;
        for (const Arc arc : arcs_[node].in())
            if (!arc.removed && leftBehind(arc.node)) {
                next = arc.node;
                break;
            }
        node = next;
    }
    // walked[i + 1] is upstream of walked[i]; `node` (walked[first]) is upstream of the last one walked.
    const std::size_t first = walkMarks_.value(node);
    Cycle cycle{{node, walked.back()}};
    for (std::size_t i = walked.size() - 1; i > first; --i)
        cycle.push_back({walked[i], walked[i - 1]});
    return cycle;
}

std::vector<NodeId> Graph::descendants(NodeId node) const {
    std::vector<NodeId> region;
    collectDownstream(node, region);
    region.erase(region.begin());
    return region;
}

bool Graph::sortFrom(NodeId node, std::vector<NodeId>& order, Cycle& cycle) const {
    std::vector<NodeId> region;
    collectDownstream(node, region);
    return orderRegion(region, order, cycle);
}

bool Graph::sortAll(std::vector<NodeId>& order, Cycle& cycle) const {
    return orderAll(nodesInOrder(), order, cycle);
}

QuorSequence<Guid> Graph::idsOf(const std::vector<NodeId>& nodes) const {
    std::vector<Guid> ids;
    ids.reserve(nodes.size());
    for (const NodeId node : nodes)
        ids.push_back(idOf(node));
    return QuorSequence<Guid>(std::move(ids));
}

bool Graph::sortAllIds(QuorSequence<Guid>& ids, Cycle& cycle) const {
    if (!sortedIds_) {
        std::vector<NodeId> order;
        if (!sortAll(order, cycle))
            return false;
        QuorSequence<Guid> sorted = idsOf(order);
        sortedIds_ = KeptSort{std::move(sorted), std::move(order)};
    }
    ids = sortedIds_->ids;
    orderCursor_.follow(sortedIds_->nodes);
    return true;
}

bool Graph::subgraphIds(NodeId node, QuorSequence<Guid>& nodes, QuorSequence<Guid>& entries,
                        Cycle& cycle) const {
    if (!subgraphIds_ || subgraphIds_->node != node) {
        std::vector<NodeId> inside;
        std::vector<NodeId> fedFromOutside;
        if (!subgraph(node, inside, fedFromOutside, cycle))
            return false;
        QuorSequence<Guid> insideIds = idsOf(inside);
        QuorSequence<Guid> entryIds = idsOf(fedFromOutside);
        subgraphIds_ = KeptSubgraph{node, std::move(insideIds), runOrder(node, inside, fedFromOutside),
                                    std::move(entryIds)};
    }
    nodes = subgraphIds_->nodes;
    entries = subgraphIds_->entries;
    orderCursor_.follow(subgraphIds_->slots);
    return true;
}

std::vector<NodeId> Graph::runOrder(NodeId node, const std::vector<NodeId>& inside,
                                    const std::vector<NodeId>& entries) const {
    // A generate first runs the nodes upstream of the entry nodes that lie outside the sub-graph, the
    // upstream closure of each entry node in turn with later repeats dropped, then the node and the rest of
    // the sub-graph, and it asks about each node first in that turn: the place in the order follows all of
    // them. The region marks still hold the sub-graph. A cycle upstream leaves the nodes outside out of the
    // order, which then costs their look-ups the index and nothing else.
    std::vector<NodeId> order;
    Cycle cycle;
    if (appendAncestors(entries, order, cycle))
        std::erase_if(order, [this](NodeId member) { return regionMarks_.has(member); });
    else
        order.clear();
    order.reserve(order.size() + 1 + inside.size());
    order.push_back(node);
    order.insert(order.end(), inside.begin(), inside.end());
    return order;
}

bool Graph::subgraph(NodeId node, std::vector<NodeId>& nodes, std::vector<NodeId>& entries,
                     Cycle& cycle) const {
    nodes.clear();
    entries.clear();
    std::vector<NodeId> region;
    collectDownstream(node, region);
    std::vector<NodeId> order;
    if (!orderRegion(region, order, cycle))
        return false;
    for (const NodeId member : order) {
        bool fedFromOutside = false;
        forEachParent(member, [&](NodeId parent, bool) { fedFromOutside |= !regionMarks_.has(parent); });
        if (fedFromOutside)
            entries.push_back(member);
    }
    nodes.assign(order.begin() + 1, order.end());
    return true;
}

bool Graph::ancestors(NodeId node, std::vector<NodeId>& order, Cycle& cycle) const {
    order.clear();
    return appendAncestors({&node, 1}, order, cycle);
}

bool Graph::appendAncestors(std::span<const NodeId> roots, std::vector<NodeId>& order, Cycle& cycle) const {
    // Depth first over the upstream neighbours with an explicit stack. A walk mark's value is the node's
    // depth on the stack plus one while it is there, and 0 once it is done.
    struct Frame {
        NodeId node;
        std::size_t nextArc;
    };
    walkMarks_.reset(ids_.size());
    std::vector<Frame> stack;
    for (const NodeId root : roots) {
        if (walkMarks_.has(root))
            continue;
        stack.push_back({root, 0});
        walkMarks_.set(root, 1);
        while (!stack.empty()) {
            const NodeId current = stack.back().node;
            const auto arcs = arcs_[current].in();
            if (stack.back().nextArc < arcs.size()) {
                const Arc arc = arcs[stack.back().nextArc++];
                if (arc.removed)
                    continue;
                if (!walkMarks_.has(arc.node)) {
                    walkMarks_.set(arc.node, static_cast<uint32_t>(stack.size() + 1));
                    stack.push_back({arc.node, 0});
                } else if (const uint32_t depth = walkMarks_.value(arc.node); depth != 0) {
                    // An upstream neighbour still on the stack: the stack from it to here is a cycle.
                    order.clear();
                    cycle = {{arc.node, current}};
                    for (std::size_t i = stack.size() - 1; i >= depth; --i)
                        cycle.push_back({stack[i].node, stack[i - 1].node});
                    return false;
                }
                continue;
            }
            walkMarks_.value(current) = 0;
            stack.pop_back();
            if (current != root)
                order.push_back(current);
        }
    }
    return true;
}

std::vector<NodeId> Graph::component(NodeId node) const {
    regionMarks_.reset(ids_.size());
    regionMarks_.set(node);
    std::vector<NodeId> members{node};
    const auto visit = [&](NodeId neighbour, bool) {
        if (!regionMarks_.has(neighbour)) {
            regionMarks_.set(neighbour);
            members.push_back(neighbour);
        }
    };
    for (std::size_t head = 0; head < members.size(); ++head) {
        forEachChild(members[head], visit);
        forEachParent(members[head], visit);
    }
    return members;
}

bool Graph::componentCycle(NodeId node, Cycle& cycle) const {
    // Every edge of the maintained order runs from a lower rank to a higher one, so a cycle needs an edge
    // that is left out of the order: without any, there is no cycle to look for.
    if (cyclicEdges_.empty())
        return false;
    const std::vector<NodeId> members = component(node);
    std::vector<NodeId> order;
    return !orderRegion(members, order, cycle);
}

} // namespace Quor::Host::graph
