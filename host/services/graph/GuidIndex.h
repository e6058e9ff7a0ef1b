#pragma once

// The graph's index of nodes by id: an open-addressing table with linear probing whose places hold a node
// slot and 32 bits of the id's hash, 8 bytes a place. The ids stay with the nodes: a look-up reads one place
// of a table small enough to stay in the cache, then the node's own id. The tag makes a comparison with
// another node's id rare.

#include <Quor/Guid.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Quor::Host::graph {

using NodeId = uint32_t;
inline constexpr NodeId noNode = UINT32_MAX;

class GuidIndex {
public:
    std::size_t size() const noexcept { return size_; }

    /// The node whose id is `id`, or `noNode`; `idOf` gives a node's id.
    template <class IdOf>
    NodeId find(const Guid& id, const IdOf& idOf) const {
        if (places_.empty())
            return noNode;
        const uint32_t tag = tagOf(id);
        for (std::size_t at = tag & mask_;; at = (at + 1) & mask_) {
            const Place place = places_[at];
            if (place.node == noNode)
                return noNode;
            if (place.tag == tag && idOf(place.node) == id)
                return place.node;
        }
    }

    /// Files `node` under `id`, which no node has yet.
    void insert(const Guid& id, NodeId node) {
        // At most three places in four are taken, so that a search meets an empty place soon.
        if (4 * (size_ + 1) > 3 * places_.size())
            grow();
        place({node, tagOf(id)});
        ++size_;
    }

    /// Takes `node`, filed under `id`, out of the index.
    void erase(const Guid& id, NodeId node) noexcept {
        std::size_t hole = tagOf(id) & mask_;
        while (places_[hole].node != node)
            hole = (hole + 1) & mask_;
        // Every later place of the run that may stand in the hole moves into it, so that no search stops
        // short of its node: a place may move back as long as it stays at or after its first choice.
        for (std::size_t at = (hole + 1) & mask_; places_[at].node != noNode; at = (at + 1) & mask_) {
            const std::size_t home = places_[at].tag & mask_;
            if (((at - home) & mask_) >= ((at - hole) & mask_)) {
                places_[hole] = places_[at];
                hole = at;
            }
        }
        places_[hole] = {};
        --size_;
    }

private:
    struct Place {
        NodeId node = noNode;
        /// 32 bits of the id's hash; its low bits are the place the search starts at, so the table never
        /// needs the ids to grow (it has fewer than 2^32 places, since a graph has at most 2^30 nodes).
        uint32_t tag = 0;
    };

    /// Both halves mixed by two multiplications, each followed by a fold of the high half onto the low one:
    /// ids that share a half, or whose halves differ by a constant, still spread.
    static uint32_t tagOf(const Guid& id) noexcept {
        uint64_t mixed = (id.first * 0x9E3779B97F4A7C15U) ^ id.second;
        mixed ^= mixed >> 32U;
        mixed *= 0xD6E8FEB86659FD93U;
        mixed ^= mixed >> 32U;
        return static_cast<uint32_t>(mixed);
    }

    void place(Place entry) noexcept {
        std::size_t at = entry.tag & mask_;
        while (places_[at].node != noNode)
            at = (at + 1) & mask_;
        places_[at] = entry;
    }

    void grow() {
        std::vector<Place> old(places_.empty() ? 16 : 2 * places_.size());
        old.swap(places_);
        mask_ = places_.size() - 1;
        for (const Place& entry : old)
            if (entry.node != noNode)
                place(entry);
    }

    std::vector<Place> places_;
    std::size_t mask_ = 0;
    std::size_t size_ = 0;
};

} // namespace Quor::Host::graph
