// The life of the current model: create and open make a model current and bring in its graph, save
// writes the graph back into it, close empties everything that belonged to it.

#include "core/TarnCore.h"

#include "generated/Exceptions.h"
#include "generated/Texts.h"

#include <TarnCore/ITarnObject.h>

#include <Quor/PersistenceFW/Blob.h>
#include <Quor/PersistenceFW/Container.h>
#include <Quor/PersistenceFW/Model.h>
#include <Quor/PersistenceFW/PersistentObject.h>

#include <absl/cleanup/cleanup.h>

namespace Quor::Tarn {

using PersistenceFW::CAEData::BlobInfo;
using PersistenceFW::CAEData::IBlob;
using PersistenceFW::CAEData::IContainer;
using PersistenceFW::CAEData::ModelInfo;

namespace {

/// The name of the container in which other components keep the objects that carry extension data.
constexpr auto extensionDataContainerName = "Tarn_InternalExtensionDataGenericContainer";

/// Throws `message` unless `model` is the persistent object of the current model.
void requireSameModel(const QuorSmartPointer<IPersistentObject>& model,
                      const QuorSmartPointer<ITarnModel>& current, const char* message) {
    bool same = false;
    if (model->isSameObject(current->getPersistentObject(), same).failed() || !same)
        throwUserExceptionWithText(text(message));
}

} // namespace

QuorSmartPointer<ITarnModel> TarnCore::getModel() {
    return currentModel;
}

void TarnCore::updateModelState(const QuorSmartPointer<IPersistentObject>& model, ModelState state) {
    if (!model)
        throwUserExceptionWithText(text("Cannot update state of NULL model."));

    switch (state) {
    case ModelState::Create:
    case ModelState::Open:
        makeModelCurrent(model, state == ModelState::Create);
        return;
    case ModelState::Close:
        closeCurrentModel(model);
        return;
    case ModelState::Save:
    case ModelState::SaveAlternate:
        saveCurrentModel(model);
        return;
    }
}

void TarnCore::makeModelCurrent(const QuorSmartPointer<IPersistentObject>& model, bool created) {
    // The place is taken before anything of the model is read: a second create or open that came between
    // the check and the model becoming current would read its graph into the same manager and replace the
    // first one's model.
    if (bool taken = false; !modelPlaceTaken.compare_exchange_strong(taken, true, std::memory_order_acq_rel))
        throwUserExceptionWithText(
            text("Attempt to create or open model when a current model is already open."));
    // Until its model is current a failed create or open leaves nothing, so the place is free again; once the
    // model is current it stays so after a failure, and the place with it, until the close.
    bool madeCurrent = false;
    const absl::Cleanup givePlaceBack = [this, &madeCurrent] {
        if (!madeCurrent)
            modelPlaceTaken.store(false, std::memory_order_release);
    };
    // The graph changes kept for the model, and the removals while it is loaded, go by its Guid: a model
    // whose Guid cannot be read would open without them and store its graph so.
    Guid guid;
    check(model->getGuid(guid));
    if (created) {
        const auto container = model.tryCast<IContainer>();
        if (!container)
            throwUserExceptionWithText(text("Cannot create a model that is not a container."));
        UnicodeString name;
        check(model->getName(name));
        static_cast<void>(getOrCreateBlob(container, name + text("_DependencyManagerGraphBlob")));
        QuorSmartPointer<IContainer> extensionData;
        if (const auto result =
                container->createGenericContainer(text(extensionDataContainerName), true, extensionData);
            result.failed())
            throwUserExceptionWithText(
                text("Creation of Generic Container for DPOs that store Extension Data Failed."),
                resultText(result));
    }

    currentModel = wrapObject(model).cast<ITarnModel>();
    madeCurrent = true;
    if (settings.nameManagement.load())
        currentModel.cast<ITarnNameManager>()->startNameManagement();
    else
        registerDefaultBaseNames();

    if (!created)
        readDependencyGraphFromModel(currentModel->getPersistentObject().cast<IModel>());
    else if (dependencyManager)
        dropGraphOfOtherModels(model);

    replayDeferredOperations(guid);
    openModelGuid = guid;
    modelOpen = true;
    currentModel->onOpen();
}

void TarnCore::closeCurrentModel(const QuorSmartPointer<IPersistentObject>& model) {
    if (!currentModel)
        return;
    requireSameModel(model, currentModel, "Attempt to close model that is not the current model.");
    if (settings.coreDiagnosticsLevel.load() != 0)
        printStatistics();
    currentModel.cast<ITarnNameManager>()->storeNames();
    currentModel->onClose();
    currentModel.reset();
    // Once the model is no longer current nothing of it stays, even when emptying the cache or the graph
    // fails: an environment or an open flag left behind would be taken for the next model's.
    const absl::Cleanup closed = [this] {
        resetICEnvironment();
        dropDisplacedGraph();
        modelOpen = false;
        modelPlaceTaken.store(false, std::memory_order_release);
    };
    flushCache();
    if (dependencyManager)
        dependencyManager->clearGraph();
}

void TarnCore::saveCurrentModel(const QuorSmartPointer<IPersistentObject>& model) {
    ensureInitialized();
    if (!currentModel)
        return;
    // A model whose create or open failed part way holds a graph that is empty or partial; storing it
    // would overwrite the graph the model has.
    if (!modelOpen)
        throwUserExceptionWithText(text("Cannot save a model whose creation or opening did not complete."));
    if (dependencyManager) {
        // When the manager holds another model's graph, the model's own is put back before it is stored.
        putDisplacedGraphBack(dependencyManager, [&] {
            return text("Cannot save the model: its dependency graph, which another model's stored graph "
                        "displaced, cannot be put back.");
        });
        dependencyManager->prepareGraphForSave();
        writeDependencyGraphToModel(currentModel->getPersistentObject().cast<IModel>());
    }
    requireSameModel(model, currentModel, "Attempt to save model that is not the current model.");
    if (settings.coreDiagnosticsLevel.load() != 0)
        printStatistics();
    currentModel.cast<ITarnNameManager>()->storeNames();
    cleanupPass();
    currentModel->onSave();
}

UnicodeString TarnCore::getModelFilePath() {
    if (!currentModel)
        throwUserExceptionWithText(text("Cannot give the model file path: no model is current."));
    ModelInfo info;
    check(currentModel->getPersistentObject().cast<IModel>()->getModelInfo(info));
    return info.filePath.findAndReplace(text("\\"), text("/"));
}

QuorSmartPointer<IBlob> TarnCore::getOrCreateBlob(const QuorSmartPointer<IContainer>& container,
                                                  const UnicodeString& name) {
    QuorSmartPointer<IBlob> blob;
    if (container->findBlob(name, blob).isOK())
        return blob;
    BlobInfo info;
    info.name = name;
    info.version = "1.0.0.0";
    check(container->createBlob(info, blob));
    return blob;
}

} // namespace Quor::Tarn
