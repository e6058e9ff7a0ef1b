#pragma once

#include <Quor/Guid.h>

#include <cstdint>

namespace Quor::Tarn {

// Guid, GuidPair and GuidHash are the kernel's (Quor/Guid.h) and visible here unqualified.

/// An object's update state.
enum class NodeState : int32_t {
    STALE = 0,
    UPTODATE = 1,
    BROKEN = 2,
    QUEUED = 3,
    WAITING = 4,
};

/// An object's update mode: IMMEDIATE is 0, every other value counts as DEFERRED.
enum class UpdateMode : int32_t {
    IMMEDIATE = 0,
    DEFERRED = 1,
};

constexpr bool isImmediate(UpdateMode mode) noexcept {
    return mode == UpdateMode::IMMEDIATE;
}

/// The configuration pair that the dependency manager receives at its start.
struct DependencyCheckOptions {
    bool checkUpdateMethodDependencies = false;
    uint32_t checkCircularDependenciesMode = 0;
};

} // namespace Quor::Tarn
