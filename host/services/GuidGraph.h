#pragma once

// The host's dependency-graph service "Quor.Framework.DependencyManager". It answers QuorIDependencyManager,
// whose `createGraph` makes independent GUID graphs (QuorIGUIDDependencyManager, declared with its contract
// in Quor/Services/DependencyGraph.h). Each graph has its own lock; the service itself holds no state.

#include <Quor/Interface.h>
#include <Quor/SmartPointer.h>

namespace Quor::Host {

/// A new instance of the dependency-graph service.
QuorSmartPointer<QuorIService> createDependencyGraphService();

} // namespace Quor::Host
