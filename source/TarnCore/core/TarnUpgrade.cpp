// The upgrade service. The persistence framework calls it for each upgrade step of a stored model and for
// each stored object that a step replaces; the work is chosen by the step's local version and version
// index, and is done through the core service's interfaces.

#include "core/TarnUpgrade.h"

#include "core/GraphBlobNames.h"
#include "core/GraphRestorer.h"
#include "generated/Exceptions.h"
#include "generated/Texts.h"
#include "generated/Trace.h"

#include <TarnCore/ITarnCoreAccessor.h>
#include <TarnCore/ITarnObject.h>
#include <TarnCore/ITarnProject.h>

#include <Quor/Exception.h>
#include <Quor/PersistenceFW/Blob.h>
#include <Quor/PersistenceFW/Container.h>
#include <Quor/PersistenceFW/Model.h>
#include <Quor/PersistenceFW/PersistentObject.h>
#include <Quor/Services/Messages.h>

#include <absl/cleanup/cleanup.h>

#include <algorithm>
#include <optional>

namespace Quor::Tarn {

using PersistenceFW::CAEData::IBlob;
using PersistenceFW::CAEData::IContainer;
using PersistenceFW::CAEData::IObjectMap;
using PersistenceFW::CAEData::ModelInfo;
using PersistenceFW::CAEData::ObjectMapEntry;

namespace {

/// The local versions and the version index that select work.
constexpr uint32_t graphRewriteVersion = 4000;
constexpr uint32_t repositoryMapVersion = 160;
constexpr uint32_t deferredChangesVersion = 0xFFFFFFFF;
constexpr uint32_t tracedObjectVersion = 999999999;
constexpr std::string_view revisionCopyIndex = "5.25";

constexpr auto repositoryPrefix = "Tarn_CompRepRepository";
constexpr auto repositoryMapSuffix = "_RepoMap";

} // namespace

TarnUpgrade::TarnUpgrade(QuorIFactoryAccess* factoryAccess)
    : TarnUpgradeBase(factoryAccess) {
    QuorResult_24_8 result;
    const auto service = getService("Quor.Tarn.TarnCore", result);
    objectFactory = service.cast<ITarnObjectFactoryInterface>();
    check(result);
    if (!objectFactory)
        throwUserExceptionWithText(text("Failed to get Quor.Tarn.TarnCore service!"));
    dependencyManager = objectFactory.cast<ITarnDependencyManagerInterface>();
    try {
        if (const auto dispatcher = getService("Quor.Framework.MessageDispatcher", ""))
            ignoreResult(
                dispatcher.cast<QuorIMsgTableManager>()->getMsgTableModuleId(text("TarnMsgTable"), moduleId));
    } catch (const QuorException_24&) {
        // Without a dispatcher a result 108 carries module 0, as the core's results then do.
    }
}

TarnUpgrade::~TarnUpgrade() = default;

QuorResult_24_8 TarnUpgrade::callbackFailed(const char* method, const std::string& exceptionText) const {
    return tarnResult(moduleId, CallbackFailed, method, exceptionText);
}

QuorResult_24_8 TarnUpgrade::onModelUpgradeV2(const std::string& versionIndex, uint32_t localVersion,
                                              const QuorSmartPointer<IModel>& model) {
    try {
        if (localVersion == graphRewriteVersion || versionIndex == revisionCopyIndex)
            return model ? upgradeDependencyGraphBlob(model, versionIndex, localVersion) : QuorResult_24_8();
        if (localVersion == repositoryMapVersion)
            return model ? repairRepositoryObjectMap(model) : QuorResult_24_8();
        if (localVersion == deferredChangesVersion)
            return model ? applyDeferredGraphChanges(model) : QuorResult_24_8();
        return {};
    } catch (const QuorException_24& error) {
        return callbackFailed("TarnUpgrade::onModelUpgradeV2", error.getText());
    }
}

QuorResult_24_8 TarnUpgrade::upgradeDependencyGraphBlob(const QuorSmartPointer<IModel>& model,
                                                        const std::string& versionIndex,
                                                        uint32_t localVersion) {
    const auto container = model.tryCast<IContainer>();
    if (!container)
        return {};
    UnicodeString name;
    if (auto result = model.cast<IPersistentObject>()->getName(name); result.failed())
        return result;
    // A lookup that fails is no missing blob: the model would be reported upgraded with nothing done.
    auto blob = findBlobIfAny(container, name + text(graphBlobSuffix), graphBlobReadError);
    if (!blob)
        blob = findBlobIfAny(container, name + text(legacyGraphBlobSuffix), graphBlobReadError);
    if (!blob)
        return {};

    // The dependency manager exists once the core has started.
    static_cast<void>(objectFactory.cast<ITarnCoreAccessorInterface>()->getResultModuleId());
    // The manager holds the current model's graph, which the next save stores, or what was recorded for the
    // next model: it is put back however this upgrade ends, and a put-back that fails fails the step.
    GraphRestorer restorer{dependencyManager, dependencyManager->getGraphText()};
    auto result = upgradeStoredGraph(model, *blob, versionIndex, localVersion);
    if (const auto restored = restorer.restore(); restored.failed())
        return callbackFailed("TarnUpgrade::upgradeDependencyGraphBlob",
                              std::string(graphNotPutBack) + " " + restored.toString());
    return result;
}

QuorResult_24_8 TarnUpgrade::upgradeStoredGraph(const QuorSmartPointer<IModel>& model,
                                                const QuorSmartPointer<IBlob>& blob,
                                                const std::string& versionIndex, uint32_t localVersion) {
    dependencyManager->clearGraph();
    // A stored graph that cannot be read, or is refused, is reported: rewriting it from an empty graph
    // would lose it.
    uint64_t size = 0;
    if (auto result = blob->getSize(size); result.failed())
        return result;
    if (size > 0) {
        QuorSequence<uint8_t> data;
        if (auto result = blob->readData(data); result.failed())
            throwUserExceptionWithText(text(graphBlobReadError), resultText(result));
        if (!data.empty()) {
            const auto end = std::find(data.begin(), data.end(), uint8_t{0});
            if (auto result = dependencyManager->loadGraphFromText(std::string(data.begin(), end));
                result.failed())
                return result;
        }
    }
    const auto nodes = dependencyManager->getAllNodes();
    if (localVersion == graphRewriteVersion)
        return rewriteDependencyGraphData(nodes, model, blob);
    if (versionIndex == revisionCopyIndex)
        return updateUpgradedGraphObjects(nodes, model);
    return {};
}

QuorResult_24_8 TarnUpgrade::rewriteDependencyGraphData(const QuorSequence<Guid>& nodes,
                                                        const QuorSmartPointer<IModel>& model,
                                                        const QuorSmartPointer<IBlob>& blob) {
    const auto stored = model.cast<IPersistentObject>();
    QuorSequence<Guid> gone;
    for (const auto& node : nodes) {
        QuorSmartPointer<IPersistentObject> object;
        // Only an answer that the object does not exist counts: a lookup that failed otherwise would store a
        // passing fault as the loss of the node.
        if (auto result = stored->getObjectByGuid(node, object);
            result.failed() && result.getCode() != PersistenceFW::CAEData::notFoundCode)
            return result;
        if (!object)
            gone.push_back(node);
    }
    if (!gone.empty()) {
        static_cast<void>(dependencyManager->removeNodes(gone));
        const auto graphText = dependencyManager->getGraphText();
        if (auto result = blob->writeData(
                QuorSequence<uint8_t>(std::vector<uint8_t>(graphText.begin(), graphText.end())));
            result.failed())
            return result;
    }
    dependencyManager->clearGraph();
    return {};
}

QuorResult_24_8 TarnUpgrade::updateUpgradedGraphObjects(const QuorSequence<Guid>& nodes,
                                                        const QuorSmartPointer<IModel>& model) {
    const auto stored = model.cast<IPersistentObject>();
    for (const auto& node : nodes) {
        QuorSmartPointer<IPersistentObject> object;
        // An object that is gone is passed over; one that could not be looked up would be left without its
        // revision while the step answered OK.
        if (auto result = stored->getObjectByGuid(node, object);
            result.failed() && result.getCode() != PersistenceFW::CAEData::notFoundCode)
            return result;
        if (!object)
            continue;
        if (auto result = object->setRevision(dependencyManager->getRevisionInGraph(node)); result.failed())
            return result;
    }
    return {};
}

QuorResult_24_8 TarnUpgrade::repairRepositoryObjectMap(const QuorSmartPointer<IModel>& model) {
    const auto stored = model.cast<IPersistentObject>();
    bool stamped = false;
    if (auto result = stored->getTimeStampFlag(stamped); result.failed())
        return result;
    if (stamped)
        return {};
    ModelInfo info;
    if (auto result = model->getModelInfo(info); result.failed())
        return result;
    if (!info.name.startsWith(text(repositoryPrefix)))
        return {};
    UnicodeString name;
    ignoreResult(stored->getName(name));
    QuorSmartPointer<IObjectMap> map;
    if (model->openObjectMap(name + text(repositoryMapSuffix), map).failed())
        return {};
    QuorSequence<ObjectMapEntry> entries;
    auto result = map->getEntries(entries);
    if (result.getCode() == PersistenceFW::CAEData::objectMapNeedsRebuildCode)
        return map->rebuild();
    return result;
}

QuorResult_24_8 TarnUpgrade::applyDeferredGraphChanges(const QuorSmartPointer<IModel>& model) {
    const auto accessor = objectFactory.cast<ITarnCoreAccessorInterface>();
    Guid guid;
    if (auto result = model.cast<IPersistentObject>()->getGuid(guid); result.failed())
        return result;
    accessor->applyDeferredGraphChangesToModel(guid);
    return {};
}

QuorResult_24_8 TarnUpgrade::onObjectUpgradeV2(const std::string& versionIndex, uint32_t localVersion,
                                               const QuorSmartPointer<IPersistentObject>& oldObject,
                                               const QuorSmartPointer<IPersistentObject>& newObject) {
    try {
        const bool diagnostics = objectFactory->isDiagnosticEnabled(0) != 0;
        if (diagnostics)
            writeLine("TarnUpgrade::onObjectUpgrade start");
        QuorResult_24_8 result;
        if (newObject) {
            const auto accessor = objectFactory.cast<ITarnCoreAccessorInterface>();
            // The object upgrade runs without the proxy cache and with the core flag off; both get their
            // values back however it ends.
            const bool proxyCache = accessor->isProxyCacheEnabled();
            const bool coreFlag = accessor->getCoreFlag();
            const absl::Cleanup restore = [&] {
                accessor->setProxyCacheEnabled(proxyCache);
                accessor->setCoreFlag(coreFlag);
            };
            accessor->setProxyCacheEnabled(false);
            accessor->setCoreFlag(false);

            if (const auto wrapper = objectFactory->wrapObject(newObject)) {
                if (localVersion == tracedObjectVersion || diagnostics) {
                    // An old object that cannot be wrapped is traced without a name.
                    UnicodeString oldName;
                    try {
                        if (const auto oldWrapper = objectFactory->wrapObject(oldObject))
                            oldName = oldWrapper->getName();
                    } catch (const QuorException_24&) {
                    }
                    writeLine("TarnUpgrade::onObjectUpgrade method called");
                    writeLine("  Type Name: ", wrapper->getTypeName());
                    writeLine("  versionIndex:", versionIndex);
                    writeLine("  localVersion:", localVersion);
                    writeLine("  Old Object Name:", oldName);
                    writeLine("  New Object Name:", wrapper->getName());
                }
                QuorSequence<QuorSmartPointer<ITarnObject>> affected;
                result = wrapper->upgradeObject(versionIndex, localVersion, oldObject, affected);
                for (const auto& listed : affected)
                    accessor->saveUpgradedObjectInMap(wrapper, listed);
            }
        }
        if (diagnostics)
            writeLine("TarnUpgrade::onObjectUpgradeV2 done");
        return result;
    } catch (const QuorException_24& error) {
        return callbackFailed("TarnUpgrade::onObjectUpgradeV2", error.getText());
    }
}

} // namespace Quor::Tarn
