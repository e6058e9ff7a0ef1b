#pragma once

// "Quor.Util.Units": the units service. The component only holds its handle and hands it on, so it offers
// nothing beyond its interface.

#include <Quor/Interface.h>
#include <Quor/SmartPointer.h>

namespace Quor::Host {

QuorSmartPointer<QuorIService> createUnits();

} // namespace Quor::Host
