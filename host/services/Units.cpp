/*
 * Makes the service object from its interfaces alone; no method is overridden here.
 */
#include "services/Units.h"

#include <Quor/Object.h>
#include <Quor/Services/Units.h>

namespace Quor::Host {

QuorSmartPointer<QuorIService> createUnits() {
    return makeObject<QuorIService, QuorObject<QuorIService, Util::Units::QuorIUnits>>();
}

} // namespace Quor::Host
