#pragma once

// A node's downstream and upstream arcs in 32 bytes, so that two nodes share a cache line: a generate reads
// the arcs of every node of the graph in each of its sweeps, and the fewer lines those take, the more of the
// rest of a large model stays in the cache. Up to seven arcs of both sides together lie inside the node, the
// downstream ones first; a node with more keeps both lists in one block of its own, the downstream arcs
// first, each side with room to grow.

#include "GuidIndex.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <stdexcept>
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

    std::span<const Arc> out() const noexcept {
        return spilled() ? std::span<const Arc>(far_.block, far_.outSize)
                         : std::span<const Arc>(local_.arcs.data(), local_.outSize);
    }
    std::span<const Arc> in() const noexcept {
        return spilled() ? std::span<const Arc>(far_.block + far_.outCapacity, far_.inSize)
                         : std::span<const Arc>(local_.arcs.data() + local_.outSize, local_.inSize);
    }
    std::span<Arc> out() noexcept {
        const auto arcs = std::as_const(*this).out();
        return {const_cast<Arc*>(arcs.data()), arcs.size()};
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
    std::span<Arc> in() noexcept {
        const auto arcs = std::as_const(*this).in();
        return {const_cast<Arc*>(arcs.data()), arcs.size()};
    }

    void pushOut(Arc arc) {
        if (!spilled() && localSize() < localCapacity) {
            // The upstream arcs move up one place to make room.
            auto& arcs = local_.arcs;
            std::copy_backward(arcs.begin() + local_.outSize, arcs.begin() + localSize(),
                               arcs.begin() + localSize() + 1);
            arcs[local_.outSize++] = arc;
            return;
        }
        if (!spilled() || far_.outSize == far_.outCapacity)
            reserveFar(grown(out().size()), inRoom());
        far_.block[far_.outSize++] = arc;
    }
    void pushIn(Arc arc) {
        if (!spilled() && localSize() < localCapacity) {
            local_.arcs[localSize()] = arc;
            ++local_.inSize;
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
        auto& arcs = local_.arcs;
        std::copy(arcs.begin() + local_.outSize, arcs.begin() + localSize(), arcs.begin() + count);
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
    static constexpr std::size_t localCapacity = 7;

    // The two forms share their first four members, so `kind` and `anyRemoved` may be read through either.
    enum class Kind : uint8_t { local, spilled };
    struct Local {
        uint8_t outSize = 0;
        uint8_t inSize = 0;
        Kind kind = Kind::local;
        bool anyRemoved = false;
        /// The downstream arcs, then the upstream ones.
        std::array<Arc, localCapacity> arcs{};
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

    bool spilled() const noexcept { return local_.kind == Kind::spilled; }
    std::size_t localSize() const noexcept { return std::size_t{local_.outSize} + local_.inSize; }
    static std::size_t grown(std::size_t size) { return std::max<std::size_t>(4, size + size / 2 + 1); }
    /// The room a side keeps when the other grows: a block keeps its spare room, so that a node given
    /// downstream and upstream arcs in turn moves its block only as often as either side grows.
    std::size_t outRoom() const noexcept { return spilled() ? far_.outCapacity : local_.outSize; }
    std::size_t inRoom() const noexcept { return spilled() ? far_.inCapacity : local_.inSize; }

    /// Moves the arcs into a block with room for `outCapacity` and `inCapacity` arcs, at least their sizes.
    void reserveFar(std::size_t outCapacity, std::size_t inCapacity) {
        const auto outArcs = out();
        const auto inArcs = in();
        if (outCapacity >= UINT32_MAX || inCapacity >= UINT32_MAX)
            throw std::length_error("a node has too many arcs");
        Arc* const block = static_cast<Arc*>(::operator new((outCapacity + inCapacity) * sizeof(Arc)));
        std::copy(outArcs.begin(), outArcs.end(), block);
        std::copy(inArcs.begin(), inArcs.end(), block + outCapacity);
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
