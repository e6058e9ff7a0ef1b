/*
 * Each base constructor sets up the framework layer first and then hands it the object's own
 * service-access pointer.
 */
#include "generated/ServiceBases.h"

namespace Quor::Tarn::generated {

TarnCoreBase::TarnCoreBase(QuorIFactoryAccess* factoryAccess)
    : QuorImplementation(factoryAccess, true) {
    // The cast picks the service-access subobject among the many bases.
    setServiceAccess(static_cast<QuorITarnCoreServiceAccess*>(this));
    // The result is dropped, so a failed result does not stop the construction.
    ignoreResult(trackObject());
}

TarnCoreBase::~TarnCoreBase() = default;

DependencyManagerSSBase::DependencyManagerSSBase(QuorIFactoryAccess* factoryAccess)
    : QuorImplementation(factoryAccess, false) {
    // The core's service-access type serves here too, matching the first answer of this class's
    // interface table.
    setServiceAccess(static_cast<QuorITarnCoreServiceAccess*>(this));
}

DependencyManagerSSBase::~DependencyManagerSSBase() = default;

TarnUpgradeBase::TarnUpgradeBase(QuorIFactoryAccess* factoryAccess)
    : QuorImplementation(factoryAccess, true) {
    setServiceAccess(static_cast<QuorITarnUpgradeServiceAccess*>(this));
}

TarnUpgradeBase::~TarnUpgradeBase() = default;

} // namespace Quor::Tarn::generated
