// The core as the dependency manager, the upgrade service and other components reach it: service handles,
// configuration switches and flags. The handle getters acquire the services first; the switches and flags
// start nothing and take no lock.

#include "core/TarnCore.h"

#include <Quor/PersistenceFW/PFW.h>
#include <Quor/PersistenceFW/UndoRedo.h>
#include <Quor/Services/Configuration.h>
#include <Quor/Services/Events.h>
#include <Quor/Services/SystemUtils.h>
#include <Quor/Services/TypeRegistry.h>
#include <Quor/Services/Units.h>

namespace Quor::Tarn {

namespace {

constexpr auto relaxed = std::memory_order_relaxed;

} // namespace

// ITarnCoreAccessorInterface

uint32_t TarnCore::getResultModuleId() {
    ensureInitialized();
    return moduleId;
}

QuorSmartPointer<QuorIEventManager> TarnCore::getEventManager() {
    acquireServices();
    return eventManager;
}

QuorSmartPointer<QuorIUnits> TarnCore::getUnits() {
    acquireServices();
    return units;
}

QuorSmartPointer<QuorIFileUtils> TarnCore::getSystemUtils() {
    acquireServices();
    return fileUtils;
}

QuorSmartPointer<IPFW> TarnCore::getPFW() {
    acquireServices();
    return pfw;
}

QuorSmartPointer<ITypeRegistry> TarnCore::getTypeRegistry() {
    acquireServices();
    return typeRegistry;
}

bool TarnCore::isNameManagementEnabled() {
    return settings.nameManagement.load(relaxed);
}

QuorSmartPointer<QuorIConfiguration> TarnCore::getKernelConfiguration() {
    acquireServices();
    return kernelConfiguration;
}

bool TarnCore::isProxyCacheEnabled() {
    return settings.proxyCacheEnabled.load(relaxed);
}

void TarnCore::setProxyCacheEnabled(bool enabled) {
    settings.proxyCacheEnabled.store(enabled, relaxed);
}

bool TarnCore::getCoreFlag() {
    return coreFlag.load(relaxed);
}

void TarnCore::setCoreFlag(bool value) {
    coreFlag.store(value, relaxed);
}

int64_t TarnCore::getDiagnosticsFlag102() {
    return settings.diagnosticsCode102.load(relaxed);
}

QuorSmartPointer<IPFWUndoRedo> TarnCore::getPFWUndoRedo() {
    acquireServices();
    return pfwUndoRedo;
}

// ITarnStatusInterface

bool TarnCore::getStatusFlag() {
    return statusFlag.load(relaxed);
}

void TarnCore::setStatusFlag(bool value) {
    statusFlag.store(value, relaxed);
}

bool TarnCore::useICM() {
    return settings.useICM.load(relaxed);
}

bool TarnCore::useOrphaningRules() {
    return settings.useOrphaningRules.load(relaxed);
}

bool TarnCore::getAddUndoSupportForObjectCreation() {
    return settings.addUndoSupportForObjectCreation.load(relaxed);
}

// ITarnResultResourcesInterface

bool TarnCore::useExternalBlobsForRawResult() {
    return settings.useExternalBlobsForRawResult.load(relaxed);
}

bool TarnCore::useExternalBlobsForSupporting() {
    return settings.useExternalBlobsForSupporting.load(relaxed);
}

bool TarnCore::useGUIDReferences() {
    return settings.useGUIDReferences.load(relaxed);
}

} // namespace Quor::Tarn
