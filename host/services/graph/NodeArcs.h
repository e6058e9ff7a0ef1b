#pragma once

// A node's downstream and upstream arcs in 32 bytes, so that two nodes share a cache line: a generate reads
// the arcs of every node of the graph in each of its sweeps, and the fewer lines those take, the more of the
// rest of a large model stays in the cache. Up to nine arcs of both sides together lie inside the node, the
// downstream ones first, in three bytes each, as long as every node they name has a slot below 2^22; a node
// with more arcs, or with an arc to a higher slot, keeps both lists in one block of its own, in four bytes
// an arc, the downstream arcs first, each side with room to grow. A block costs a query another line at a
// place of the heap of its own: nine arcs inside the node keep there those of a node with three upstream
// neighbours and up to six downstream ones, where seven arcs of four bytes kept four.

#include "GuidIndex.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace Quor::Host::graph {

/// An arc packs its node and its two flags into one word; node slots are therefore numbered below 2^30.
struct Arc {
    NodeId node : 30 = 0;
    uint32_t removed : 1 = 0;
    /// The edge is part of the topological order (it closes no cycle).
    uint32_t ordered : 1 = 0;
};
static_assert(sizeof(Arc) == 4);

/// One side's arcs where they lie: narrow, three bytes an arc inside the node, or an `Arc` each in its
/// block. Valid until the node's arcs change.
class ArcList {
public:
    ArcList(const uint8_t* data, std::size_t size, bool narrow) noexcept
        : data_(data)
        , size_(size)
        , narrow_(narrow) {}

    std::size_t size() const noexcept { return size_; }
    Arc operator[](std::size_t index) const noexcept {
        return narrow_ ? narrowAt(data_, index) : wideAt(data_, index);
    }
    /// The first `count` arcs; `count` is at most the size.
    ArcList first(std::size_t count) const noexcept { return {data_, count, narrow_}; }

    class Iterator {
    public:
        Iterator(const ArcList& list, std::size_t at) noexcept
            : list_(&list)
            , at_(at) {}
        Arc operator*() const noexcept { return (*list_)[at_]; }
        Iterator& operator++() noexcept {
            ++at_;
            return *this;
        }
        bool operator!=(const Iterator& other) const noexcept { return at_ != other.at_; }

    private:
        const ArcList* list_;
        std::size_t at_;
    };
    Iterator begin() const noexcept { return {*this, 0}; }
    Iterator end() const noexcept { return {*this, size_}; }

private:
    friend class NodeArcs;

    /// The three-byte form: the node in the low 22 bits, then the removed and the ordered flag.
    static constexpr uint32_t narrowNodes = uint32_t{1} << 22U;
    static Arc decodeNarrow(uint32_t word) noexcept {
        Arc arc;
        arc.node = word & (narrowNodes - 1);
        arc.removed = (word >> 22U) & 1U;
        arc.ordered = (word >> 23U) & 1U;
        return arc;
    }
    static uint32_t encodeNarrow(Arc arc) noexcept {
        return arc.node | (uint32_t{arc.removed} << 22U) | (uint32_t{arc.ordered} << 23U);
    }

    /// Reads four bytes, the arc's three and one after it: the node's arcs end at least one byte before it
    /// does.
    static Arc narrowAt(const uint8_t* data, std::size_t index) noexcept {
        uint32_t word = 0;
        std::memcpy(&word, data + 3 * index, sizeof word);
        return decodeNarrow(word);
    }
    static Arc wideAt(const uint8_t* data, std::size_t index) noexcept {
        Arc arc;
        std::memcpy(&arc, data + sizeof(Arc) * index, sizeof arc);
        return arc;
    }

    const uint8_t* data_;
    std::size_t size_;
    bool narrow_;
};

class alignas(32) NodeArcs {
public:
    NodeArcs() noexcept
        : local_{} {}
    NodeArcs(const NodeArcs& other)
        : local_{} {
        if (!other.spilled()) {
            local_ = other.local_;
            return;
        }
        const Spilled& from = other.far_;
        reserveFar(from.outSize, from.inSize);
        far_.anyRemoved = from.anyRemoved;
        std::copy_n(from.block, from.outSize, far_.block);
        std::copy_n(from.block + from.outCapacity, from.inSize, far_.block + far_.outCapacity);
        far_.outSize = from.outSize;
        far_.inSize = from.inSize;
    }
    NodeArcs(NodeArcs&& other) noexcept
        : local_{} {
        take(other);
    }
    NodeArcs& operator=(NodeArcs other) noexcept {
        clear();
        take(other);
        return *this;
    }
    ~NodeArcs() { release(); }

    ArcList out() const noexcept {
        if (!spilled())
            return {local_.bytes.data(), local_.outSize, true};
        return {reinterpret_cast<const uint8_t*>(far_.block), far_.outSize, false};
    }
    ArcList in() const noexcept {
        if (!spilled())
            return {local_.bytes.data() + arcBytes * local_.outSize, local_.inSize, true};
        return {reinterpret_cast<const uint8_t*>(far_.block + far_.outCapacity), far_.inSize, false};
    }
    /// Calls `visit` with each arc of the downstream or the upstream side in order, until a `visit` that
    /// gives a `bool` gives true: one test of the form, then a loop for it, for the queries that read the
    /// arcs of a side.
    template <bool downstream, class Visit>
    void forEach(Visit&& visit) const {
        const auto stop = [&](Arc arc) {
            if constexpr (std::is_same_v<decltype(visit(arc)), bool>) {
                return visit(arc);
            } else {
                visit(arc);
                return false;
            }
        };
        if (!spilled()) {
            const uint8_t* const arcs = local_.bytes.data() + (downstream ? 0 : arcBytes * local_.outSize);
            const std::size_t size = downstream ? local_.outSize : local_.inSize;
            for (std::size_t i = 0; i < size; ++i)
                if (stop(ArcList::narrowAt(arcs, i)))
                    return;
            return;
        }
        const Arc* const arcs = far_.block + (downstream ? 0 : far_.outCapacity);
        const std::size_t size = downstream ? far_.outSize : far_.inSize;
        for (std::size_t i = 0; i < size; ++i)
            if (stop(arcs[i]))
                return;
    }
    /// Replaces the arc at `index` of a side; a node that keeps its arcs inside takes only an arc to a node
    /// it could name before, such as one of its own arcs with other flags or from another place of the side.
    void setOut(std::size_t index, Arc arc) noexcept { set(index, arc); }
    void setIn(std::size_t index, Arc arc) noexcept {
        set((spilled() ? far_.outCapacity : local_.outSize) + index, arc);
    }
    /// Whether an arc of either side may be marked removed; the graph keeps it. A query of a node without
    /// such arcs copies its lists without testing each arc.
    bool anyRemoved() const noexcept { return local_.anyRemoved; }
    void setAnyRemoved(bool value) noexcept {
        if (spilled())
            far_.anyRemoved = value;
        else
            local_.anyRemoved = value;
    }

    void pushOut(Arc arc) {
        if (fitsInside(arc)) {
            // The upstream arcs move up one place to make room.
            uint8_t* const at = local_.bytes.data() + arcBytes * local_.outSize;
            std::memmove(at + arcBytes, at, arcBytes * local_.inSize);
            ++local_.outSize;
            set(local_.outSize - std::size_t{1}, arc);
            return;
        }
        if (!spilled() || far_.outSize == far_.outCapacity)
            reserveFar(grown(out().size()), inRoom());
        far_.block[far_.outSize++] = arc;
    }
    void pushIn(Arc arc) {
        if (fitsInside(arc)) {
            ++local_.inSize;
            set(localSize() - 1, arc);
            return;
        }
        if (!spilled() || far_.inSize == far_.inCapacity)
            reserveFar(outRoom(), grown(in().size()));
        far_.block[far_.outCapacity + far_.inSize++] = arc;
    }
    /// Keeps the first `count` downstream or upstream arcs; `count` is at most the side's size.
    void truncateOut(std::size_t count) noexcept {
        if (spilled()) {
            far_.outSize = static_cast<uint32_t>(count);
            return;
        }
        uint8_t* const bytes = local_.bytes.data();
        std::memmove(bytes + arcBytes * count, bytes + arcBytes * local_.outSize, arcBytes * local_.inSize);
        local_.outSize = static_cast<uint8_t>(count);
    }
    void truncateIn(std::size_t count) noexcept {
        if (spilled())
            far_.inSize = static_cast<uint32_t>(count);
        else
            local_.inSize = static_cast<uint8_t>(count);
    }
    /// Removes every arc and gives the block back.
    void clear() noexcept {
        release();
        local_ = {};
    }

private:
    /// The bytes of an arc inside the node, and the arcs it holds.
    static constexpr std::size_t arcBytes = 3;
    static constexpr std::size_t localCapacity = 9;

    // The two forms share their first four members, so `kind` and `anyRemoved` may be read through either.
    enum class Kind : uint8_t { local, spilled };
    struct Local {
        uint8_t outSize = 0;
        uint8_t inSize = 0;
        Kind kind = Kind::local;
        bool anyRemoved = false;
        /// The downstream arcs, then the upstream ones, three bytes each; they end at least one byte before
        /// the node, so that each reads as a word.
        std::array<uint8_t, 28> bytes{};
    };
    struct Spilled {
        uint8_t unusedOut = 0;
        uint8_t unusedIn = 0;
        Kind kind = Kind::spilled;
        bool anyRemoved = false;
        uint32_t outSize = 0;
        /// `outCapacity` downstream arcs, then `inCapacity` upstream ones.
        Arc* block = nullptr;
        uint32_t inSize = 0;
        uint32_t outCapacity = 0;
        uint32_t inCapacity = 0;
    };
    static_assert(sizeof(Local) == 32 && sizeof(Spilled) == 32);
    static_assert(arcBytes * localCapacity < sizeof(Local::bytes));

    bool spilled() const noexcept { return local_.kind == Kind::spilled; }
    std::size_t localSize() const noexcept { return std::size_t{local_.outSize} + local_.inSize; }
    static std::size_t grown(std::size_t size) { return std::max<std::size_t>(4, size + size / 2 + 1); }
    /// The room a side keeps when the other grows: a block keeps its spare room, so that a node given
    /// downstream and upstream arcs in turn moves its block only as often as either side grows.
    std::size_t outRoom() const noexcept { return spilled() ? far_.outCapacity : local_.outSize; }
    std::size_t inRoom() const noexcept { return spilled() ? far_.inCapacity : local_.inSize; }

    /// Whether `arc` can be added inside the node: false when the node keeps its arcs in a block or must.
    bool fitsInside(Arc arc) const noexcept {
        return !spilled() && localSize() < localCapacity && arc.node < ArcList::narrowNodes;
    }
    /// Writes the arc at `place` of the storage in use, counted over both sides.
    void set(std::size_t place, Arc arc) noexcept {
        if (spilled()) {
            far_.block[place] = arc;
            return;
        }
        const uint32_t word = ArcList::encodeNarrow(arc);
        uint8_t* const at = local_.bytes.data() + arcBytes * place;
        at[0] = static_cast<uint8_t>(word);
        at[1] = static_cast<uint8_t>(word >> 8U);
        at[2] = static_cast<uint8_t>(word >> 16U);
    }

    /// Moves the arcs into a block with room for `outCapacity` and `inCapacity` arcs, at least their sizes.
    void reserveFar(std::size_t outCapacity, std::size_t inCapacity) {
        const ArcList outArcs = out();
        const ArcList inArcs = in();
        if (outCapacity >= UINT32_MAX || inCapacity >= UINT32_MAX)
            throw std::length_error("a node has too many arcs");
        Arc* const block = static_cast<Arc*>(::operator new((outCapacity + inCapacity) * sizeof(Arc)));
        for (std::size_t i = 0; i < outArcs.size(); ++i)
            block[i] = outArcs[i];
        for (std::size_t i = 0; i < inArcs.size(); ++i)
            block[outCapacity + i] = inArcs[i];
        Spilled spilled;
        spilled.anyRemoved = anyRemoved();
        spilled.outSize = static_cast<uint32_t>(outArcs.size());
        spilled.inSize = static_cast<uint32_t>(inArcs.size());
        spilled.block = block;
        spilled.outCapacity = static_cast<uint32_t>(outCapacity);
        spilled.inCapacity = static_cast<uint32_t>(inCapacity);
        release();
        far_ = spilled;
    }
    /// Takes over the arcs of `other`, which is left empty; this holds no block.
    void take(NodeArcs& other) noexcept {
        if (other.spilled())
            far_ = other.far_;
        else
            local_ = other.local_;
        other.local_ = {};
    }
    void release() noexcept {
        if (spilled())
            ::operator delete(far_.block);
    }

    union {
        Local local_;
        Spilled far_;
    };
};
static_assert(sizeof(NodeArcs) == 32);

} // namespace Quor::Host::graph
