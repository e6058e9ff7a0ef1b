#pragma once

// The GUID graph behind the host's dependency-graph service: nodes with revisions, edges from an upstream
// node to a downstream node, and a topological order of the edges kept up to date as edges arrive, so that
// the cycle check of a new edge only looks at the nodes whose order it may change.
//
// Nodes are numbered by slots (`NodeId`); a removed node's slot is used again. Every list the graph gives
// follows the order in which nodes or edges were added, never the slot numbers or hash order, so the same
// calls give the same lists. No walk recurses. Not thread-safe: the service serializes the calls.

#include "EdgeTable.h"
#include "GuidIndex.h"
#include "NodeArcs.h"

#include <Quor/Guid.h>
#include <Quor/Sequence.h>

#include <absl/container/btree_map.h>
#include <absl/hash/hash.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Quor::Host::graph {

/// The number of node slots a graph can have.
inline constexpr NodeId maxNodes = NodeId{1} << 30;

/// An edge by its end nodes.
struct EdgeRef {
    NodeId upstream = noNode;
    NodeId downstream = noNode;

    friend bool operator==(const EdgeRef&, const EdgeRef&) = default;
};

/// The edges of one cycle in order: each edge starts where the one before ends, the last ends where the first
/// starts.
using Cycle = std::vector<EdgeRef>;

/// Sets of ids; the kernel's `GuidHash` (first XOR second) would put ids with equal halves in one
/// bucket.
struct GuidKeyHash {
    std::size_t operator()(const Guid& id) const noexcept {
        return absl::Hash<std::pair<uint64_t, uint64_t>>{}({id.first, id.second});
    }
};

/// Marks by node slot for one walk, cleared in constant time by moving to a new epoch; `Mark` holds the
/// epochs it was set in. Copies start empty: they are scratch space, not state.
template <class Mark>
class EpochMarks {
public:
    EpochMarks() = default;
    EpochMarks(const EpochMarks&) {}
    EpochMarks& operator=(const EpochMarks&) { return *this; }

    /// Clears every mark for a walk over at most `nodeCount` slots.
    void reset(std::size_t nodeCount) {
        // The room grows by half, as the node arrays' does, where a resize would double it, and only when
        // the marks outgrow it: a graph that gains a node between two walks asks for one mark more each
        // time, and room made for that one mark alone would copy every mark each time.
        if (marks_.size() < nodeCount) {
            if (nodeCount > marks_.capacity())
                marks_.reserve(std::max(nodeCount, marks_.capacity() + marks_.capacity() / 2));
            marks_.resize(nodeCount);
        }
        if (++epoch_ == 0) {
            std::fill(marks_.begin(), marks_.end(), Mark{});
            epoch_ = 1;
        }
    }

protected:
    std::vector<Mark> marks_;
    uint32_t epoch_ = 0;
};

/// The nodes that recent look-ups by id found, a few of them by a few bits of the id: one node is asked
/// about several times a few calls apart (its parents, then its children, then its parents again), and each
/// look-up in the index reaches a random place in a large table. Holds only while the node set stays as it
/// was: the graph forgets it on every change of the node set. Copies start empty: it is scratch space, not
/// state.
class RecentFinds {
public:
    RecentFinds() = default;
    RecentFinds(const RecentFinds&) {}
    RecentFinds& operator=(const RecentFinds&) {
        forget();
        return *this;
    }

    /// The node found for `id`, or `noNode` when none is remembered.
    NodeId find(const Guid& id) const noexcept {
        const Entry& entry = entries_[place(id)];
        return entry.id == id ? entry.node : noNode;
    }
    /// Remembers a node the index found, in the place of the one its id shares the place with.
    void remember(const Guid& id, NodeId node) noexcept { entries_[place(id)] = {id, node}; }
    /// The node whose upstream neighbours were given last, or `noNode`: a generate's clearing of the change
    /// lists asks about those neighbours next, one by one, and they lie anywhere in the index.
    NodeId parentsGivenOf() const noexcept { return parentsGivenOf_; }
    void gaveParentsOf(NodeId node) noexcept { parentsGivenOf_ = node; }
    void forget() noexcept {
        entries_.fill({});
        parentsGivenOf_ = noNode;
    }

private:
    /// An empty entry gives `noNode`, so that asking for its id is only a miss.
    struct Entry {
        Guid id;
        NodeId node = noNode;
    };
    /// A power of two: `place` takes the top three bits.
    static constexpr std::size_t size = 8;

    /// The top bits of a multiplicative hash, so that ids that differ only in their high bits, or whose
    /// halves differ by a constant, still take different places.
    static std::size_t place(const Guid& id) noexcept {
        return static_cast<std::size_t>(((id.first ^ id.second) * 0x9E3779B97F4A7C15U) >> 61U);
    }

    std::array<Entry, size> entries_{};
    NodeId parentsGivenOf_ = noNode;
};

/// The last order the graph gave out (its sort of the whole graph, or with a sub-graph the order a generate
/// of it runs, by slot), and a place in it: a generate walks that order and asks about each node first in its
/// turn, once in its loop and once more in its clearing of the change lists, which starts again from the
/// order's first node. A look-up that the recent finds miss tries the node at the place, then, once the place
/// has reached the order's end, its first node, before the index, whose places lie anywhere in a large table.
/// The first node is tried only then: the clearing also asks about the parents of the nodes it walks, the
/// first node among them, and going back to it there would lose the place for the rest of the walk. Holds
/// only while the kept lists do: the graph forgets it with them. Copies start empty: it is scratch space, not
/// state.
///
/// It compares the ids of the graph's own nodes, never those of the list given out: the caller's copy shares
/// that list until either side lets go, and a caller may then change its copy in place on a thread of its
/// own.
class OrderCursor {
public:
    OrderCursor() = default;
    OrderCursor(const OrderCursor&) {}
    OrderCursor& operator=(const OrderCursor& other) {
        if (&other != this)
            forget();
        return *this;
    }

    /// Follows the order of the slots `nodes` from its start; they must stay as they are until `forget`.
    void follow(const std::vector<NodeId>& nodes) noexcept {
        nodes_ = nodes.data();
        size_ = nodes.size();
        at_ = 0;
    }
    /// The node of `id` when it is the one at the place (which then moves on), or the first once the place
    /// is at the end; otherwise `noNode`. `idOf` gives the id of a slot.
    template <class IdOf>
    NodeId find(const Guid& id, IdOf&& idOf) noexcept {
        if (at_ < size_) {
            if (idOf(nodes_[at_]) == id)
                return nodes_[at_++];
        } else if (size_ != 0 && idOf(nodes_[0]) == id) {
            at_ = 1;
            return nodes_[0];
        }
        return noNode;
    }
    void forget() noexcept {
        nodes_ = nullptr;
        size_ = 0;
        at_ = 0;
    }
    /// The node `distance` places after the one the place gave last, or `noNode` past the order's end; only
    /// after `find` has given a node.
    NodeId after(std::size_t distance) const noexcept {
        return at_ - 1 + distance < size_ ? nodes_[at_ - 1 + distance] : noNode;
    }

private:
    const NodeId* nodes_ = nullptr;
    std::size_t size_ = 0;
    std::size_t at_ = 0;
};

/// A set of ranks below a bound that gives back the least first: a tree of 64-bit words, each bit of a word
/// above the lowest telling whether the word below it holds a rank. Adding a rank and taking the least cost
/// a few instructions a level, and 100,000 ranks take three levels. Copies start empty: it is scratch space,
/// not state.
class RankQueue {
public:
    RankQueue() = default;
    RankQueue(const RankQueue&) {}
    RankQueue& operator=(const RankQueue&) { return *this; }

    /// Empties the queue for ranks below `bound`.
    void reset(std::size_t bound) {
        levels_.resize(1);
        std::size_t words = (bound + 63) / 64;
        levels_[0].assign(std::max<std::size_t>(words, 1), 0);
        while (words > 1) {
            words = (words + 63) / 64;
            levels_.emplace_back(words, 0);
        }
    }
    bool empty() const noexcept { return levels_.back()[0] == 0; }
    void push(std::size_t rank) noexcept {
        for (auto& level : levels_) {
            uint64_t& word = level[rank / 64];
            const bool had = word != 0;
            word |= uint64_t{1} << (rank % 64);
            if (had)
                return;
            rank /= 64;
        }
    }
    /// Takes the least rank out; the queue must not be empty.
    std::size_t popLeast() noexcept {
        std::size_t rank = 0;
        for (auto level = levels_.rbegin(); level != levels_.rend(); ++level)
            rank = rank * 64 + static_cast<std::size_t>(std::countr_zero((*level)[rank]));
        for (std::size_t below = rank; auto& level : levels_) {
            uint64_t& word = level[below / 64];
            word &= ~(uint64_t{1} << (below % 64));
            if (word != 0)
                break;
            below /= 64;
        }
        return rank;
    }

private:
    /// The lowest level first: bit r of the lowest holds rank r; bit w of a level above says whether word w
    /// of the level below is not zero. The highest level is one word.
    std::vector<std::vector<uint64_t>> levels_;
};

struct NodeMark {
    uint32_t stamp = 0;
    uint32_t value = 0;
};

/// One mark, with a value, per node.
class NodeMarks : public EpochMarks<NodeMark> {
public:
    bool has(NodeId node) const noexcept { return marks_[node].stamp == epoch_; }
    void set(NodeId node, uint32_t value = 0) noexcept { marks_[node] = {epoch_, value}; }
    /// The value stored with the mark; only meaningful where `has` holds.
    uint32_t& value(NodeId node) noexcept { return marks_[node].value; }
    uint32_t value(NodeId node) const noexcept { return marks_[node].value; }
};

struct TwoWayMark {
    uint32_t forward = 0;
    NodeId forwardFrom = noNode;
    uint32_t backward = 0;
    NodeId backwardFrom = noNode;
};

/// The marks of the two searches of the cycle check, kept together: the check asks about both at once.
class TwoWayMarks : public EpochMarks<TwoWayMark> {
public:
    bool forward(NodeId node) const noexcept { return marks_[node].forward == epoch_; }
    bool backward(NodeId node) const noexcept { return marks_[node].backward == epoch_; }
    /// Marks the node as reached by one search from `from`.
    void setForward(NodeId node, NodeId from) noexcept {
        marks_[node].forward = epoch_;
        marks_[node].forwardFrom = from;
    }
    void setBackward(NodeId node, NodeId from) noexcept {
        marks_[node].backward = epoch_;
        marks_[node].backwardFrom = from;
    }
    NodeId forwardFrom(NodeId node) const noexcept { return marks_[node].forwardFrom; }
    NodeId backwardFrom(NodeId node) const noexcept { return marks_[node].backwardFrom; }
};

class Graph {
public:
    /// Where a new node goes in the topological order.
    enum class Placement { first, last };
    /// What `connect` did.
    enum class Connection { added, present, refused };

    // Nodes, edges and revisions (GraphStore.cpp) ------------------------------------------------------

    /// The node of `id`, or `noNode`. Inline as far as the recent finds go, which answer half the look-ups
    /// of a generate; the index is searched apart.
    [[gnu::always_inline]] NodeId find(const Guid& id) const {
        if (const NodeId recent = recentFinds_.find(id); recent != noNode)
            return recent;
        return findPastRecent(id);
    }
    const Guid& idOf(NodeId node) const { return ids_[node]; }
    /// The ids of `nodes`, in their order.
    QuorSequence<Guid> idsOf(const std::vector<NodeId>& nodes) const;
    /// Every node in the order the nodes were added.
    std::vector<NodeId> nodesInOrder() const;
    /// Every edge in the order the edges were added.
    std::vector<EdgeRef> edgesInOrder() const;

    /// Adds a node without edges; `id` must be no node yet. Throws `std::length_error` when the graph has
    /// `maxNodes` slots in use.
    NodeId addNode(const Guid& id, Placement placement = Placement::last);
    /// Removes the node and its edges; gives its upstream and downstream neighbours, itself left out.
    void removeNode(NodeId node, std::vector<NodeId>& upstream, std::vector<NodeId>& downstream);
    /// Gives the node the id `id`, which must be no node yet; edges, revision and place are kept.
    void rename(NodeId node, const Guid& id);
    /// Renames all the nodes at once, so that ids may be swapped; the new ids must name one node each.
    void renameAll(const std::vector<std::pair<NodeId, Guid>>& renames);

    bool hasEdge(NodeId upstream, NodeId downstream) const;
    /// Removes the edge; false when there is none.
    bool removeEdge(NodeId upstream, NodeId downstream);
    /// Replaces what `ids` holds with the ids of the direct downstream or upstream neighbours, in the order
    /// their edges were added, made without a list of node numbers in between and in the storage `ids` has:
    /// the dependency manager asks for them several times for every node it updates.
    void fillChildIds(NodeId node, std::vector<Guid>& ids) const { fillNeighbourIds<true>(arcs_[node], ids); }
    void fillParentIds(NodeId node, std::vector<Guid>& ids) const {
        fillNeighbourIds<false>(arcs_[node], ids);
        recentFinds_.gaveParentsOf(node);
    }

    uint64_t nodeRevision(NodeId node) const { return info_[node].revision; }
    void setNodeRevision(NodeId node, uint64_t revision) { info_[node].revision = revision; }
    uint64_t currentRevision() const noexcept { return currentRevision_; }
    void setCurrentRevision(uint64_t revision) noexcept { currentRevision_ = revision; }

    // Topological order and the cycle check (GraphOrder.cpp) --------------------------------------------

    /// Adds the edge between two nodes. An edge that closes a cycle is refused when `refuseCycles` is set,
    /// with `cycle` naming every edge of the cycle, the new edge first, and nothing changed; otherwise it is
    /// added all the same and left out of the topological order.
    Connection connect(NodeId upstream, NodeId downstream, bool refuseCycles, Cycle& cycle);

    // Queries (GraphQueries.cpp) --------------------------------------------------------------------------
    // Lists that follow edges take neighbours in the order their edges were added; topological orders break
    // ties by the order the nodes were added. A query that needs an order through a cycle fails and names
    // the cycle.

    /// Every node reachable downstream, nearest first, without the node itself.
    std::vector<NodeId> descendants(NodeId node) const;
    /// The node, then everything downstream of it, each after its upstream nodes.
    bool sortFrom(NodeId node, std::vector<NodeId>& order, Cycle& cycle) const;
    /// Every node, each after its upstream nodes.
    bool sortAll(std::vector<NodeId>& order, Cycle& cycle) const;
    /// `sortAll` by the nodes' ids. The list is kept while the nodes and edges stay as they are, and given
    /// again, shared: a generate of the whole graph asks for it at every run, and a sort of a large graph
    /// reaches every node's record.
    bool sortAllIds(QuorSequence<Guid>& ids, Cycle& cycle) const;
    /// `subgraph` by the nodes' ids, kept for the last node asked about as `sortAllIds` keeps its list: a
    /// generate asks for the sub-graph of its node at every run.
    bool subgraphIds(NodeId node, QuorSequence<Guid>& nodes, QuorSequence<Guid>& entries, Cycle& cycle) const;
    /// `nodes`: `sortFrom` without the node; `entries`: the nodes of the sub-graph, the node included, that
    /// have an upstream neighbour outside it, in sub-graph order.
    bool subgraph(NodeId node, std::vector<NodeId>& nodes, std::vector<NodeId>& entries, Cycle& cycle) const;
    /// Every ancestor, not the node, in depth-first post-order over the upstream neighbours.
    bool ancestors(NodeId node, std::vector<NodeId>& order, Cycle& cycle) const;
    /// The node and every node connected to it by edges taken either way, nearest first.
    std::vector<NodeId> component(NodeId node) const;
    /// A cycle in the node's component, if there is one.
    bool componentCycle(NodeId node, Cycle& cycle) const;

    // Text forms (GraphText.cpp) ------------------------------------------------------------------------

    /// The versioned, checksummed text of nodes, edges in order, node revisions and the current revision.
    std::string toText() const;
    /// The graph of a `toText` text, or nothing with `reason` saying why the text is refused.
    static std::optional<Graph> fromText(std::string_view text, std::string& reason);
    /// DOT text of the whole graph (`selector` 0) or of the sub-graph of the selector-th node in node order
    /// (counted from 1); a selector beyond the nodes gives a graph without nodes.
    std::string toDot(uint64_t selector) const;

private:
    // A node's data in five arrays by slot, by how often the cycle check, the queries and the sorts read
    // it: its id and its arcs (`ids_`, `arcs_`: four ids and two nodes' arcs a cache line), its order link,
    // its neighbours in node order (eight a line, for the walks of every node in that order) and its info.
    /// The node's place in the topological order: its rank and its neighbours there.
    struct OrderLink {
        uint64_t rank = 0;
        NodeId lower = noNode;
        NodeId higher = noNode;
    };
    /// The node's neighbours in the order the nodes were added.
    struct NodeLink {
        NodeId previous = noNode;
        NodeId next = noNode;
    };
    struct NodeInfo {
        /// Position in the order the nodes were added.
        uint64_t sequence = 0;
        uint64_t revision = 0;
        /// The downstream and upstream arcs of `arcs_` that are marked removed.
        uint32_t removedOut = 0;
        uint32_t removedIn = 0;
    };
    /// Working lists of the cycle check, kept between calls; copies start empty.
    struct SearchScratch {
        SearchScratch() = default;
        SearchScratch(const SearchScratch&) {}
        SearchScratch& operator=(const SearchScratch&) { return *this; }

        std::vector<std::pair<uint64_t, NodeId>> forward;
        std::vector<std::pair<uint64_t, NodeId>> backward;
        std::vector<NodeId> forwardDone;
        std::vector<NodeId> backwardDone;
        std::vector<NodeId> before;
        std::vector<NodeId> after;
        std::vector<NodeId> block;
    };
    // GraphStore.cpp
    /// `find` past the recent finds: the place in the last order given out, the upstream neighbours given
    /// last, or the index; the found node is remembered. When the place answers, the ids of the downstream
    /// neighbours of the node three places on start to load.
    NodeId findPastRecent(const Guid& id) const;
    /// The node of `id` among the first few upstream neighbours given last or the node they were given of,
    /// or `noNode`.
    NodeId amongParentsGiven(const Guid& id) const;
    /// `findPastRecent` once the place in the order has missed: the upstream neighbours given last and their
    /// node, or the index. Apart, so that a look-up that the place answers needs no frame.
    [[gnu::noinline]] NodeId findPastOrder(const Guid& id) const;
    /// Called by every change of the nodes or the edges.
    void forgetKeptLists() noexcept {
        orderCursor_.forget();
        sortedIds_.reset();
        subgraphIds_.reset();
    }
    /// Gives the node arrays room for `count` slots.
    void reserveNodes(std::size_t count);
    void appendEdge(NodeId upstream, NodeId downstream, bool ordered);
    /// Removes the edge's arcs and record; true when the edge was part of the order.
    bool dropEdge(NodeId upstream, NodeId downstream);
    /// Numbers `cyclicEdges_` afresh after the edge table renumbered its edges.
    void renumberCyclicEdges();
    void compactOut(NodeId node);
    void compactIn(NodeId node);
    void markOrdered(NodeId upstream, NodeId downstream);
    /// Sets the ordered flag of both arcs of the edge.
    void setOrdered(const EdgeTable::Record& record, bool ordered);
    /// Sets `ids` to the ids of the downstream or upstream neighbours of the arcs not removed.
    template <bool downstream>
    void fillNeighbourIds(const NodeArcs& arcs, std::vector<Guid>& ids) const {
        // The ids lie by slot in `ids_`, four to a line; their loads do not wait for one another. A list
        // that the caller asks with again and again has its room already; one that is short of it takes it
        // at once, so that the copy needs no growth path and keeps the list's end in a register. The list is
        // emptied here rather than trusted to come empty, so that its room is its capacity whoever calls:
        // a push past it would be undefined.
        ids.clear();
        if (const std::size_t count = (downstream ? arcs.out() : arcs.in()).size(); ids.capacity() < count)
            reserveIds(ids, count);
        const bool anyRemoved = arcs.anyRemoved();
        arcs.forEach<downstream>([&](Arc arc) {
            if (!anyRemoved || !arc.removed) {
                if (ids.size() == ids.capacity())
                    __builtin_unreachable();
                ids.push_back(ids_[arc.node]);
            }
        });
    }
    /// Apart, so that the copy of the ids keeps its registers.
    [[gnu::noinline]] static void reserveIds(std::vector<Guid>& ids, std::size_t count) {
        ids.reserve(count);
    }
    template <class Visit>
    void forEachChild(NodeId node, Visit&& visit) const {
        arcs_[node].forEach<true>([&](Arc arc) {
            if (!arc.removed)
                visit(arc.node, arc.ordered);
        });
    }
    template <class Visit>
    void forEachParent(NodeId node, Visit&& visit) const {
        arcs_[node].forEach<false>([&](Arc arc) {
            if (!arc.removed)
                visit(arc.node, arc.ordered);
        });
    }

    // GraphOrder.cpp
    void placeNode(NodeId node, Placement placement);
    void unlinkRank(NodeId node);
    /// Puts the nodes of `block`, in that order, between the neighbours `low` and `high` of the order
    /// (`noNode`: its ends) and gives them ranks there, relabelling around them where the gap is too narrow.
    void insertBetween(NodeId low, NodeId high, std::span<const NodeId> block);
    /// Spreads the ranks of the smallest aligned range around the block that is sparse enough.
    void relabel(NodeId low, NodeId high, std::size_t blockSize);
    /// Makes the order hold the edge if that closes no cycle among the ordered edges; otherwise gives the
    /// cycle and changes nothing.
    bool orderEdge(NodeId upstream, NodeId downstream, Cycle& cycle);
    /// The two searches of `orderEdge`; gives the node where they met, or `noNode`.
    NodeId searchBothWays(NodeId upstream, NodeId downstream);
    /// One step of the forward or the backward search: takes its frontier node nearest the other side and
    /// marks that node's ordered neighbours, queueing those short of `bound` (the rank of the other end).
    /// Gives the node where it met the other search, or `noNode`.
    template <bool forwardSide>
    NodeId searchStep(uint64_t bound, std::size_t& work);
    /// After searches that did not meet, moves the nodes out of place to the cut that moves the fewest.
    void moveAtBestCut(NodeId upstream, NodeId downstream);
    /// The cut of `moveAtBestCut`: the node just below it (`noNode`: the start of the order) and the rank
    /// up to which forward nodes move. Puts the backward search's nodes in rising rank order.
    std::pair<NodeId, uint64_t> bestCut(NodeId upstream, NodeId downstream);
    /// The cycle that the two searches of `orderEdge` found where they met.
    Cycle traceMeeting(NodeId upstream, NodeId downstream, NodeId meeting) const;
    /// Moves the nodes that a search found out of place to the cut just above `cutAfter`, those that reach
    /// the new edge's upstream node first.
    void moveToCut(NodeId cutAfter, const std::vector<NodeId>& before, const std::vector<NodeId>& after);
    /// A path over every edge; true when `to` is reachable from `from`.
    bool findPath(NodeId from, NodeId to, Cycle& path) const;
    /// Takes every edge left out of the order into it again where it no longer closes a cycle.
    void reorderCyclicEdges();
    /// Ranks every node afresh from a topological order of the whole graph, and leaves the edges that run
    /// against it out of the order; used after a load, whose edges come in as ordered.
    void rebuildOrder();

    // GraphText.cpp
    /// The graph of the lines of a checked text after its first line; nothing where they are malformed, with
    /// `reason` set where it says more than the caller's.
    static std::optional<Graph> fromLines(std::string_view body, std::string& reason);

    // GraphQueries.cpp
    /// Appends the ancestors of each root in turn, as `ancestors` gives them, leaving out those listed before
    /// and the roots that no earlier root's walk reached; a walk that meets a cycle empties `order`, names
    /// the cycle and gives false.
    bool appendAncestors(std::span<const NodeId> roots, std::vector<NodeId>& order, Cycle& cycle) const;
    /// The order a generate of `node` runs, by slot, for the place in the order: the nodes outside the
    /// sub-graph that its entry nodes need, then the node and the rest of its sub-graph (`inside`), while
    /// `regionMarks_` holds the sub-graph.
    std::vector<NodeId> runOrder(NodeId node, const std::vector<NodeId>& inside,
                                 const std::vector<NodeId>& entries) const;
    /// Orders the nodes that `regionMarks_` holds; `region` lists them.
    bool orderRegion(const std::vector<NodeId>& region, std::vector<NodeId>& order, Cycle& cycle) const;
    /// Orders every node; `all` lists them in node order. Sets `regionMarks_` for all of them.
    bool orderAll(const std::vector<NodeId>& all, std::vector<NodeId>& order, Cycle& cycle) const;
    /// `orderRegion` of the nodes of `inNodeOrder`, which lists them in node order.
    bool orderByPlace(const std::vector<NodeId>& inNodeOrder, std::vector<NodeId>& order, Cycle& cycle) const;
    /// Kahn's algorithm over the nodes of `orderRegion`; `free` holds the nodes whose upstream neighbours
    /// in the region are ordered and gives back the one added first.
    template <class FreeNodes>
    bool orderFreed(const std::vector<NodeId>& region, FreeNodes& free, std::vector<NodeId>& order,
                    Cycle& cycle) const;
    /// Walks upstream from a node that a failed ordering left behind until a node repeats.
    Cycle cycleAmongLeftovers(const std::vector<NodeId>& region) const;
    void collectDownstream(NodeId node, std::vector<NodeId>& region) const;

    std::vector<Guid> ids_;
    std::vector<NodeArcs> arcs_;
    std::vector<OrderLink> order_;
    std::vector<NodeLink> links_;
    std::vector<NodeInfo> info_;
    std::vector<NodeId> freeSlots_;
    GuidIndex index_;
    NodeId firstNode_ = noNode;
    NodeId lastNode_ = noNode;
    uint64_t nextNodeSequence_ = 0;

    EdgeTable edges_;
    /// Edges left out of the order, by edge number.
    absl::btree_map<EdgeNumber, EdgeRef> cyclicEdges_;

    /// The ends of the topological order, a list linked through `lower` and `higher`.
    NodeId lowestRank_ = noNode;
    NodeId highestRank_ = noNode;
    SearchScratch search_;

    uint64_t currentRevision_ = 0;

    /// Changed by `find` and `sortAllIds`, which are const: the service serializes every call, queries
    /// included.
    mutable RecentFinds recentFinds_;
    /// The last lists of `sortAllIds` and `subgraphIds`, with the slots of the orders a generate runs;
    /// forgotten by every change of the nodes or the edges (`forgetKeptLists`).
    struct KeptSort {
        QuorSequence<Guid> ids;
        std::vector<NodeId> nodes;
    };
    mutable std::optional<KeptSort> sortedIds_;
    struct KeptSubgraph {
        NodeId node;
        QuorSequence<Guid> nodes;
        /// The order a generate of the node runs (`runOrder`), followed by the place in the order.
        std::vector<NodeId> slots;
        QuorSequence<Guid> entries;
    };
    mutable std::optional<KeptSubgraph> subgraphIds_;
    /// Follows the kept list last given out; changed by `find`, which is const, as `recentFinds_` is.
    mutable OrderCursor orderCursor_;
    mutable NodeMarks regionMarks_;
    mutable RankQueue freePlaces_;
    mutable NodeMarks walkMarks_;
    TwoWayMarks searchMarks_;
};

} // namespace Quor::Host::graph
