// The core service object: what its constructor takes from the framework, and the object cleanup that
// breaks its reference cycles before the framework lets go of it.

#include "core/TarnCore.h"

#include "generated/Texts.h"

#include <Quor/PersistenceFW/PFW.h>
#include <Quor/PersistenceFW/UndoRedo.h>
#include <Quor/Services/Configuration.h>
#include <Quor/Services/Events.h>
#include <Quor/Services/Messages.h>
#include <Quor/Services/ObjectCleanup.h>
#include <Quor/Services/ServiceManager.h>
#include <Quor/Services/SystemUtils.h>
#include <Quor/Services/TextTranslation.h>
#include <Quor/Services/TypeRegistry.h>
#include <Quor/Services/Units.h>

namespace Quor::Tarn {

using Util::SystemUtils::QuorIOSUtils;
using Util::SystemUtils::QuorIPathUtils;

TarnCore::TarnCore(QuorIFactoryAccess* factoryAccess)
    : TarnCoreBase(factoryAccess) {
    takeSystemUtilities();
    // The module id comes before the registration: a constructor that throws must leave no registry
    // holding the object it never finished.
    takeModuleId();
    registerAsSingleton();
}

// No lock: by now no other thread holds a reference.
TarnCore::~TarnCore() = default;

void TarnCore::takeSystemUtilities() {
    try {
        QuorResult_24_8 result;
        const auto service = getService("Quor.Util.SystemUtils", "", result);
        fileUtils = service.cast<QuorIFileUtils>();
        if (result.isOK() && fileUtils) {
            pathUtils = fileUtils.cast<QuorIPathUtils>();
            osUtils = fileUtils.cast<QuorIOSUtils>();
            fileUtilsTaken = true;
        }
    } catch (...) {
        // The start obtains all three again, so none is kept half-done.
        fileUtils.reset();
        pathUtils.reset();
        osUtils.reset();
    }
}

void TarnCore::registerAsSingleton() {
    try {
        QuorResult_24_8 result;
        const auto manager = getService("Quor.Framework.ServiceManager", result);
        if (result.isOK() && manager)
            ignoreResult(manager.cast<QuorISingletonRegistry>()->registerSingleton(getQuorIService()));
    } catch (...) {
        // Without a registry every lookup makes its own core; that is the framework's choice to make.
    }
}

void TarnCore::takeModuleId() {
    if (const auto dispatcher = getService("Quor.Framework.MessageDispatcher", ""))
        ignoreResult(
            dispatcher.cast<QuorIMsgTableManager>()->getMsgTableModuleId(text("TarnMsgTable"), moduleId));
}

QuorResult_24_8 TarnCore::cleanup() {
    // The persistence framework cleans up first, with every service still held, so that the listener calls
    // it makes meanwhile are served; from then on they are dropped, as the services are let go below.
    if (const auto service = pfw.get())
        ignoreResult(service.cast<QuorIObjectCleanupInterface>()->cleanup());
    cleanedUp.store(true, std::memory_order_release);
    // The cached wrappers are let go once the cache is empty and its lock given back.
    proxyCache.takeAll();
    typeManagers.clear();

    immutableCopyRoot.reset();
    // The current model's wrapper holds the model, and through it the store.
    currentModel.reset();
    modelPlaceTaken.store(false, std::memory_order_release);
    // A recorded replacement would be fetched through the store that is let go below.
    upgradedObjects.clear();
    typeRegistry.reset();
    // The dependency manager holds the core's object factory: releasing it breaks that cycle.
    dependencyManager.reset();
    pfwUndoRedo.reset();
    pfw.reset();
    configuration.reset();
    kernelConfiguration.reset();
    configurationManager.reset();
    textTranslationFactory.reset();
    eventManager.reset();
    units.reset();
    fileUtils.reset();
    pathUtils.reset();
    osUtils.reset();
    // The start flags stay set: the core does not start again, and the tables it read stay.
    return {};
}

} // namespace Quor::Tarn
