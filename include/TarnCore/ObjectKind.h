#pragma once

#include <cstdint>

namespace Quor::Tarn {

/// The kinds of engineering objects. Each enumerator's name is also the kind's default base name, from
/// which new objects of the kind are named.
enum class ObjectKind : int32_t {
    Unsupported = 0,
    Assembly = 1,
    AssemblyRep = 2,
    BehaviorProperty = 3,
    Constraint = 4,
    CoordSystem = 5,
    Event = 6,
    GeomBody = 7,
    Interaction = 8,
    InteractionGroup = 9,
    InteractionRep = 10,
    Instance = 11,
    Load = 12,
    Material = 13,
    MeshBody = 14,
    MeshPart = 15,
    Model = 16,
    Part = 17,
    PartRep = 18,
    Process = 19,
    Region = 20,
    Scenario = 21,
    Scheduler = 22,
    SectionProperty = 23,
    Study = 24,
    Validation = 25,
    Association = 26,
    Geometry = 27,
    DynamicLoadTimeHistory = 28,
    Glue = 29,
    Tie = 30,
    FacePairs = 31,
};

/// The number of kinds; they run from 0 to objectKindCount - 1.
inline constexpr int32_t objectKindCount = 32;

} // namespace Quor::Tarn
