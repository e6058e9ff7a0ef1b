// The component's three entry points, and the only place that constructs its three services.

#include "core/TarnCore.h"
#include "core/TarnUpgrade.h"
#include "dependency/DependencyManagerSS.h"
#include "generated/Common.h"
#include "generated/ComponentInfo.h"
#include "generated/Factories.h"

#include <Quor/Component.h>

using namespace Quor;
using namespace Quor::Tarn;

extern "C" {

/// Publishes "Quor.Tarn.TarnCore" and "Quor.Tarn.TarnUpgrade": each factory registers itself with the
/// publisher, which holds it from then on. The creator's reference is released here, so a factory that no
/// publisher took is destroyed at once.
[[gnu::visibility("default")]] int
Quor_Comp_Init(QuorSmartPointer<QuorIServicePublisherInterface>& publisher) {
    static_cast<void>(
        QuorSmartPointer<QuorIServiceFactoryInterface>::adopt(new generated::TarnCoreFactory(publisher)));
    static_cast<void>(
        QuorSmartPointer<QuorIServiceFactoryInterface>::adopt(new generated::TarnUpgradeFactory(publisher)));
    return 0;
}

// The framework's contract: the key comes by value and the answer goes back as a C++ string, both across
// the C-linkage name that the framework looks up.
#ifdef __clang__
#pragma clang diagnostic ignored "-Wreturn-type-c-linkage"
#endif
// NOLINTNEXTLINE(performance-unnecessary-value-param)
[[gnu::visibility("default")]] std::string Quor_Comp_Info(std::string key) {
    return generated::getComponentInfo(key);
}

/// The component has no service versions: the table is left empty.
[[gnu::visibility("default")]] void Quor_Get_ServiceVersionTable(QuorSequence<std::string>& table) {
    table.clear();
}

} // extern "C"

// The entry points must keep the shape the host calls them with.
static_assert(std::is_same_v<decltype(Quor_Comp_Init), QuorCompInitFunction>);
static_assert(std::is_same_v<decltype(Quor_Comp_Info), QuorCompInfoFunction>);
static_assert(std::is_same_v<decltype(Quor_Get_ServiceVersionTable), QuorServiceVersionTableFunction>);

namespace Quor::Tarn::generated {

QuorIServiceAccess* TarnCoreFactory::createServiceObject(QuorIFactoryAccess* access) {
    return static_cast<QuorITarnCoreServiceAccess*>(new TarnCore(access));
}

QuorIServiceAccess* TarnUpgradeFactory::createServiceObject(QuorIFactoryAccess* access) {
    return static_cast<QuorITarnUpgradeServiceAccess*>(new TarnUpgrade(access));
}

QuorSmartPointer<QuorIService>
TarnCoreCommon::createDependencyManagerSS(QuorSmartPointer<ITarnObjectFactoryInterface>& objectFactory) {
    auto* manager = new DependencyManagerSS(getFactoryAccess(), objectFactory);
    // The new manager holds one reference for its creator; the handle takes it over.
    return QuorSmartPointer<QuorIService>::adopt(static_cast<QuorITarnCoreServiceAccess*>(manager));
}

} // namespace Quor::Tarn::generated
