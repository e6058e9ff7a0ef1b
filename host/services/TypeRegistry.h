#pragma once

// "Quor.Services.TypeRegistry": numbers type names in the order they are first asked for, from 1.

#include <Quor/Interface.h>
#include <Quor/SmartPointer.h>

namespace Quor::Host {

QuorSmartPointer<QuorIService> createTypeRegistry();

} // namespace Quor::Host
