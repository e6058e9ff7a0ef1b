#pragma once

// The values that the dependency manager's interface takes and gives besides Guids and handles.

#include "TarnCore/Types.h"

#include <Quor/Sequence.h>
#include <Quor/StringUtility.h>

#include <array>
#include <cstdint>

namespace Quor::Tarn {

/// The nodes that the last generate run left STALE, brought up to date, and left BROKEN.
struct ChangeLists {
    QuorSequence<Guid> stale;
    QuorSequence<Guid> updated;
    QuorSequence<Guid> broken;
};

/// The first part of the remoting configuration. The caller gives it and every remote task carries it;
/// nothing here reads its values.
struct RemoteKernelDataPart1 {
    std::array<UnicodeString, 4> texts;
    int32_t value = 0;
};

/// The numbers record at the end of the second part of the remoting configuration.
struct RemoteKernelNumbers {
    int16_t first = 0;
    int32_t second = 0;
    std::array<int16_t, 5> shorts{};
    std::array<int64_t, 6> longs{};
};

/// The second part of the remoting configuration, passed on like the first.
struct RemoteKernelDataPart2 {
    std::array<UnicodeString, 3> texts;
    int32_t value = 0;
    RemoteKernelNumbers numbers;
};

/// The remoting configuration as the dependency manager keeps it between setting it up and sending tasks.
struct RemoteKernelData {
    RemoteKernelDataPart1 part1;
    RemoteKernelDataPart2 part2;
};

} // namespace Quor::Tarn
