#pragma once

// "Quor.Framework.ServiceManager": lets a service instance stand for its whole service. A registered
// instance is what every later lookup of its service name gives, the name being the part of its
// implementation name before ':' ("Quor.Tarn.TarnCore:TarnCore" stands for "Quor.Tarn.TarnCore").

#include "services/ServiceRegistry.h"

namespace Quor::Host {

/// A new service manager that registers singletons in `registry`, which must outlive it.
QuorSmartPointer<QuorIService> createServiceManager(ServiceRegistry& registry);

} // namespace Quor::Host
