#pragma once

// The two ways the dependency manager hashes Guids.

#include <Quor/Guid.h>

#include <cstddef>
#include <unordered_set>

namespace Quor::Tarn {

/// Hashes both halves of a Guid together, so that Guids whose halves are equal do not all meet. For the
/// manager's own sets and maps, whose order nobody sees.
struct MixedGuidHash {
    std::size_t operator()(const Guid& guid) const noexcept {
        return static_cast<std::size_t>((guid.first * 0x9E3779B97F4A7C15U) ^ guid.second);
    }
};

/// A set of Guids, equal when both halves are, hashed as first XOR second. It asks for 8 buckets and a
/// maximum load factor of 1.0; the standard library rounds the bucket count up to a prime of its own and
/// picks a bucket by remainder, so the order of iteration is the library's, fixed by the Guids and the
/// order they were inserted in.
class GuidSet : public std::unordered_set<Guid, GuidHash> {
public:
    GuidSet()
        : std::unordered_set<Guid, GuidHash>(8) {
        max_load_factor(1.0F);
    }
    /// Empties the set and gives it back its 8 buckets.
    void reset() { *this = GuidSet(); }
};

} // namespace Quor::Tarn
