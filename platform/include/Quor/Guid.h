#pragma once

#include "Quor/Sequence.h"

#include <compare>
#include <cstddef>
#include <cstdint>

namespace Quor {

/// The identity of an object: two unsigned 64-bit halves; [0,0] means no object. Ordered by the first half,
/// then by the second.
struct Guid {
    uint64_t first = 0;
    uint64_t second = 0;

    constexpr bool isNull() const noexcept { return first == 0 && second == 0; }
    friend constexpr bool operator==(const Guid&, const Guid&) = default;
    // clang-tidy 14 takes the defaulted comparison for one with a literal 0.
    friend constexpr auto operator<=>(const Guid&, const Guid&) = default; // NOLINT(modernize-use-nullptr)
};

/// Two Guids that travel together: (upstream, downstream), (old, new) or (working set, copy).
struct GuidPair {
    Guid first;
    Guid second;

    friend constexpr bool operator==(const GuidPair&, const GuidPair&) = default;
};

/// The hash of a Guid: first XOR second.
struct GuidHash {
    std::size_t operator()(const Guid& guid) const noexcept {
        return static_cast<std::size_t>(guid.first ^ guid.second);
    }
};

/// The three lists of node Guids that a removal of graph nodes hands back: the removed nodes, the upstream
/// neighbours left behind and the downstream neighbours left behind.
struct NodeRemovalLists {
    QuorSequence<Guid> first;
    QuorSequence<Guid> second;
    QuorSequence<Guid> third;
};

} // namespace Quor
