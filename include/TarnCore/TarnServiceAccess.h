#pragma once

// The primary interfaces of the component's services: what a host holds when it asks the framework for
// "Quor.Tarn.TarnCore" or "Quor.Tarn.TarnUpgrade".

#include <Quor/ServiceAccess.h>

#include <string>
#include <string_view>

namespace Quor::Tarn {

class ITarnObjectFactoryInterface;

/// The primary interface of the core service and of the dependency manager.
class QuorITarnCoreServiceAccess : public QuorIServiceAccess {
public:
    static constexpr std::string_view interfaceName = "Quor.Tarn.QuorITarnCoreServiceAccess";
    using Parent = QuorIServiceAccess;

    /// Creates a dependency manager for the given object factory; the handle holds its only reference.
    virtual QuorSmartPointer<QuorIService>
    createDependencyManagerSS(QuorSmartPointer<ITarnObjectFactoryInterface>& objectFactory) = 0;

protected:
    ~QuorITarnCoreServiceAccess() = default;
};

/// The primary interface of the upgrade service.
class QuorITarnUpgradeServiceAccess : public QuorIServiceAccess {
public:
    static constexpr std::string_view interfaceName = "Quor.Tarn.QuorITarnUpgradeServiceAccess";
    using Parent = QuorIServiceAccess;

protected:
    ~QuorITarnUpgradeServiceAccess() = default;
};

/// The framework answers a service's primary interface under the id of `QuorIServiceAccess`. This gives the
/// core's (or the dependency manager's) primary interface from that handle, or an empty handle when the
/// service is another one.
inline QuorSmartPointer<QuorITarnCoreServiceAccess>
asCoreServiceAccess(const QuorSmartPointer<QuorIServiceAccess>& access) {
    if (!access)
        return {};
    const std::string name = access->getImplementationName();
    if (name != "Quor.Tarn.TarnCore:TarnCore" && name != "Quor.Tarn.TarnCore:DependencyManagerSS")
        return {};
    return QuorSmartPointer<QuorITarnCoreServiceAccess>(
        static_cast<QuorITarnCoreServiceAccess*>(access.get()));
}

} // namespace Quor::Tarn
