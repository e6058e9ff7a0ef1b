#pragma once

// The Base layers of the component's three services: the interfaces each one implements, its
// `getInterface` table and its implementation name. The hand-written service classes derive from these.

#include "generated/Common.h"
#include "generated/ServiceInfo.h"

#include "TarnCore/ITarnCoreAccessor.h"
#include "TarnCore/ITarnDependencyManager.h"
#include "TarnCore/ITarnExtensionManager.h"
#include "TarnCore/ITarnICEnvironment.h"
#include "TarnCore/ITarnLocalize.h"
#include "TarnCore/ITarnLocalizeBaseNames.h"
#include "TarnCore/ITarnObjectCollection.h"
#include "TarnCore/ITarnProject.h"
#include "TarnCore/ITarnProxyCache.h"
#include "TarnCore/ITarnResultResources.h"
#include "TarnCore/ITarnStatus.h"
#include "TarnCore/ITarnUndoRedo.h"
#include "TarnCore/ITarnUtility.h"
#include "TarnCore/IZelPartName.h"

#include <Quor/Object.h>
#include <Quor/PersistenceFW/Listeners.h>
#include <Quor/Services/Events.h>
#include <Quor/Services/ObjectCleanup.h>

namespace Quor::Tarn::generated {

using PersistenceFW::CAEData::IDatabaseUpgradeCallbackV2Interface;
using PersistenceFW::CAEData::IPFWDependencyChangeURListenerInterface;
using PersistenceFW::CAEData::IPFWInteractionMoveURListenerInterface;
using PersistenceFW::CAEData::IPFWListenerInterface;
using PersistenceFW::CAEData::IPFWRemoveListenerInterface;

// `setDiagnosticsLevel` has one signature in three interfaces of the core. A single override would serve
// all three, yet the dependency manager's must reach the dependency manager; so each keeps its own name
// behind these two bridges. The utility and object-factory ones share one body.

/// The utility interface, its `setDiagnosticsLevel` answered by `setCoreDiagnosticsLevel`.
class CoreUtilityInterface : public ITarnUtilityInterface {
public:
    void setDiagnosticsLevel(int64_t level) final { setCoreDiagnosticsLevel(level); }
    virtual void setCoreDiagnosticsLevel(int64_t level) = 0;

protected:
    ~CoreUtilityInterface() = default;
};

/// The object collection, its `setDiagnosticsLevel` answered by `setCoreDiagnosticsLevel`.
class CoreObjectCollectionInterface : public ITarnObjectCollectionInterface {
public:
    void setDiagnosticsLevel(int64_t level) final { setCoreDiagnosticsLevel(level); }
    virtual void setCoreDiagnosticsLevel(int64_t level) = 0;

protected:
    ~CoreObjectCollectionInterface() = default;
};

/// The dependency-manager interface, its `setDiagnosticsLevel` answered by
/// `setDependencyManagerDiagnosticsLevel`.
class CoreDependencyManagerInterface : public ITarnDependencyManagerInterface {
public:
    void setDiagnosticsLevel(int64_t level) final { setDependencyManagerDiagnosticsLevel(level); }
    virtual void setDependencyManagerDiagnosticsLevel(int64_t level) = 0;

protected:
    ~CoreDependencyManagerInterface() = default;
};

/// The `getInterface` table of the core service, tried in this order. The object factory and the object
/// collection are one subobject; the listener base always gives the remove listener.
using TarnCoreTable = InterfaceTable<
    Answer<QuorIServiceAccess, QuorITarnCoreServiceAccess>,
    Answer<QuorITypeProviderInterface, CoreTypeProvider>,
    Answer<QuorIServiceInfoInterface, ComponentServiceInfo>,
    Answer<ITarnUtilityInterface, CoreUtilityInterface>,
    Answer<ITarnObjectFactoryInterface, CoreObjectCollectionInterface>,
    Answer<ITarnObjectCollectionInterface, CoreObjectCollectionInterface>, Answer<IZelPartNameInterface>,
    Answer<ITarnLocalizeInterface>, Answer<ITarnExtensionManagerInterface>, Answer<ITarnProjectInterface>,
    Answer<ITarnProxyCacheInterface>, Answer<ITarnLocalizeBaseNamesInterface>,
    Answer<ITarnDependencyManagerInterface, CoreDependencyManagerInterface>,
    Answer<ITarnCoreAccessorInterface>, Answer<IPFWListenerInterface, IPFWRemoveListenerInterface>,
    Answer<IPFWRemoveListenerInterface>, Answer<IDatabaseUpgradeCallbackV2Interface>,
    Answer<ITarnICEnvironmentInterface>, Answer<ITarnStatusInterface>, Answer<QuorIEventListenerInterface>,
    Answer<ITarnUndoRedoInterface>, Answer<ITarnResultResourcesInterface>,
    Answer<IPFWDependencyChangeURListenerInterface>, Answer<IPFWInteractionMoveURListenerInterface>,
    Answer<QuorIObjectCleanupInterface>>;

/// The Base layer of `TarnCore`.
class TarnCoreBase
    : public QuorImplementation<
          TarnCoreCommon, TarnCoreTable, CoreTypeProvider, CoreUtilityInterface,
          CoreObjectCollectionInterface, IZelPartNameInterface, ITarnLocalizeInterface,
          ITarnExtensionManagerInterface, ITarnProjectInterface, ITarnProxyCacheInterface,
          ITarnLocalizeBaseNamesInterface, CoreDependencyManagerInterface, ITarnCoreAccessorInterface,
          IPFWRemoveListenerInterface, IDatabaseUpgradeCallbackV2Interface, ITarnICEnvironmentInterface,
          ITarnStatusInterface, QuorIEventListenerInterface, ITarnUndoRedoInterface,
          ITarnResultResourcesInterface, IPFWDependencyChangeURListenerInterface,
          IPFWInteractionMoveURListenerInterface, QuorIObjectCleanupInterface, ComponentServiceInfo> {
public:
    /// Stores the service's own pointer in the framework base and counts it among the tracked objects.
    explicit TarnCoreBase(QuorIFactoryAccess* factoryAccess);

    std::string getImplementationName() override { return "Quor.Tarn.TarnCore:TarnCore"; }

protected:
    ~TarnCoreBase() override;
};

using DependencyManagerSSTable =
    InterfaceTable<Answer<QuorIServiceAccess, QuorITarnCoreServiceAccess>,
                   Answer<QuorITypeProviderInterface, CoreTypeProvider>,
                   Answer<QuorIServiceInfoInterface, ComponentServiceInfo>,
                   Answer<ITarnDependencyManagerInterface>, Answer<QuorIEventListenerInterface>>;

/// The Base layer of `DependencyManagerSS`.
class DependencyManagerSSBase : public QuorImplementation<TarnCoreCommon, DependencyManagerSSTable,
                                                          CoreTypeProvider, ITarnDependencyManagerInterface,
                                                          QuorIEventListenerInterface, ComponentServiceInfo> {
public:
    explicit DependencyManagerSSBase(QuorIFactoryAccess* factoryAccess);

    std::string getImplementationName() override { return "Quor.Tarn.TarnCore:DependencyManagerSS"; }

protected:
    ~DependencyManagerSSBase() override;
};

using TarnUpgradeTable = InterfaceTable<Answer<QuorIServiceAccess, QuorITarnUpgradeServiceAccess>,
                                        Answer<QuorITypeProviderInterface, UpgradeTypeProvider>,
                                        Answer<QuorIServiceInfoInterface, ComponentServiceInfo>,
                                        Answer<IDatabaseUpgradeCallbackV2Interface>>;

/// The Base layer of `TarnUpgrade`.
class TarnUpgradeBase : public QuorImplementation<TarnUpgradeCommon, TarnUpgradeTable, UpgradeTypeProvider,
                                                  IDatabaseUpgradeCallbackV2Interface, ComponentServiceInfo> {
public:
    explicit TarnUpgradeBase(QuorIFactoryAccess* factoryAccess);

    std::string getImplementationName() override { return "Quor.Tarn.TarnUpgrade:TarnUpgrade"; }

protected:
    ~TarnUpgradeBase() override;
};

} // namespace Quor::Tarn::generated
