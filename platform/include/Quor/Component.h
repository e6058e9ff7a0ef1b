#pragma once

// The entry points through which the framework loads a component library. A component exports exactly
// these three names, undecorated.

#include "Quor/Factory.h"
#include "Quor/Sequence.h"
#include "Quor/SmartPointer.h"

#include <string>

namespace Quor {

/// Publishes the component's services by creating one factory for each; returns 0.
using QuorCompInitFunction = int(QuorSmartPointer<QuorIServicePublisherInterface>& publisher);
/// The component-information value of a key; "" for an unknown key.
using QuorCompInfoFunction = std::string(std::string key);
/// Empties the table and fills it with the component's service versions.
using QuorServiceVersionTableFunction = void(QuorSequence<std::string>& table);

inline constexpr const char* compInitSymbol = "Quor_Comp_Init";
inline constexpr const char* compInfoSymbol = "Quor_Comp_Info";
inline constexpr const char* serviceVersionTableSymbol = "Quor_Get_ServiceVersionTable";

} // namespace Quor
