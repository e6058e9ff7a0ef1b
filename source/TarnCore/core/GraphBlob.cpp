// The dependency graph stored in its model: one blob holding the dependency manager's graph text byte for
// byte, written on save and read on open, and the one-time move of the older blob to the current name.
//
// A blob that cannot be read, or whose text the dependency manager refuses, is reported and never taken
// for an empty graph: the next save would store that empty graph over the one the model has.

#include "core/GraphBlobNames.h"
#include "core/TarnCore.h"

#include "generated/Exceptions.h"
#include "generated/Texts.h"
#include "generated/Trace.h"

#include <Quor/PersistenceFW/Blob.h>
#include <Quor/PersistenceFW/Container.h>
#include <Quor/PersistenceFW/Model.h>
#include <Quor/PersistenceFW/PFW.h>
#include <Quor/PersistenceFW/PersistentObject.h>

#include <algorithm>
#include <optional>
#include <sstream>
#include <string>

namespace Quor::Tarn {

using PersistenceFW::CAEData::IBlob;
using PersistenceFW::CAEData::IContainer;

namespace {

constexpr auto corruptError = "Data retrieved from Dependency Manager Graph Blob is corrupt. ";
constexpr auto graphCheckError =
    "Cannot check the dependency graph against the model: an object of it cannot be looked up. ";

[[noreturn]] void throwWithResult(const char* message, const QuorResult_24_8& result) {
    throwUserExceptionWithText(text(message), resultText(result));
}

/// The model's name followed by `suffix`. A name that cannot be read throws `message` with the result: the
/// suffix alone names no blob of the model, so reading under it would open the model with an empty graph
/// that the next save stores over the model's one, and writing under it would store the graph where no open
/// finds it.
UnicodeString blobName(const QuorSmartPointer<QuorIServiceInterface>& model, const char* suffix,
                       const char* message) {
    UnicodeString name;
    if (const auto object = model.tryCast<IPersistentObject>())
        if (const auto result = object->getName(name); result.failed())
            throwWithResult(message, result);
    return name + text(suffix);
}

/// The blob's graph text: nothing for an empty blob; throws when its size or its data cannot be read.
/// With `toFirstZero` the text ends at the first zero byte, as the older blob stored it.
std::optional<std::string> readGraphText(const QuorSmartPointer<IBlob>& blob, bool toFirstZero) {
    uint64_t size = 0;
    if (const auto result = blob->getSize(size); result.failed())
        throwWithResult(graphBlobReadError, result);
    if (size == 0)
        return std::nullopt;
    QuorSequence<uint8_t> data;
    if (const auto result = blob->readData(data); result.failed())
        throwWithResult(graphBlobReadError, result);
    if (data.size() == 0)
        return std::nullopt;
    auto end = data.begin() + static_cast<std::ptrdiff_t>(std::min<uint64_t>(size, data.size()));
    if (toFirstZero)
        end = std::find(data.begin(), end, uint8_t{0});
    return std::string(data.begin(), end);
}

} // namespace

std::optional<QuorSmartPointer<IBlob>> findBlobIfAny(const QuorSmartPointer<IContainer>& container,
                                                     const UnicodeString& name, const char* message) {
    QuorSmartPointer<IBlob> blob;
    const auto result = container->findBlob(name, blob);
    if (result.isOK())
        return blob;
    if (result.getCode() == PersistenceFW::CAEData::notFoundCode)
        return std::nullopt;
    throwWithResult(message, result);
}

void TarnCore::writeDependencyGraphToModel(const QuorSmartPointer<IModel>& model) {
    ensureInitialized();
    const auto container = model.tryCast<IContainer>();
    if (!container)
        throwUserExceptionWithText(
            text("Cannot write the dependency graph into a model that is not a container."));
    QuorSmartPointer<IBlob> blob;
    if (const auto result = container->findBlob(blobName(model, graphBlobSuffix, graphBlobWriteError), blob);
        result.failed())
        throwWithResult(graphBlobWriteError, result);
    const auto graphText = dependencyManager->getGraphText();
    QuorSequence<uint8_t> data;
    for (const char byte : graphText)
        data.push_back(static_cast<uint8_t>(byte));
    if (const auto result = blob->writeData(data); result.failed())
        throwWithResult(graphBlobWriteError, result);
}

void TarnCore::readDependencyGraphFromModel(const QuorSmartPointer<IModel>& model) {
    ensureInitialized();
    if (!model)
        throwUserExceptionWithText(text("Dependency Manager cannot read from an empty Model"));
    const auto container = model.tryCast<IContainer>();
    if (!container)
        return;
    const auto name = blobName(model, graphBlobSuffix, graphBlobReadError);
    dependencyManager->clearGraph();

    if (const auto blob = findBlobIfAny(container, name, graphBlobReadError)) {
        if (const auto graphText = readGraphText(*blob, false)) {
            if (const auto result = dependencyManager->loadGraphFromText(*graphText); result.failed())
                throwWithResult(corruptError, result);
            checkGraphAgainstModel(model.cast<IPersistentObject>());
        }
        return;
    }

    // The older blob is moved to the current name. It is deleted only once its graph is held in the new
    // blob, and no new blob is left behind by a move that failed: an empty one would hide the old graph
    // from the next open.
    const auto legacyName = blobName(model, legacyGraphBlobSuffix, graphBlobReadError);
    const auto legacy = findBlobIfAny(container, legacyName, graphBlobReadError);
    if (!legacy) {
        static_cast<void>(getOrCreateBlob(container, name));
        return;
    }
    const auto graphText = readGraphText(*legacy, true);
    if (graphText) {
        if (const auto result = dependencyManager->loadGraphFromText(*graphText); result.failed()) {
            dependencyManager->clearGraph();
            throwWithResult(corruptError, result);
        }
        checkGraphAgainstModel(model.cast<IPersistentObject>());
    }
    static_cast<void>(getOrCreateBlob(container, name));
    if (graphText) {
        try {
            writeDependencyGraphToModel(model);
        } catch (...) {
            ignoreResult(container->deleteBlob(name));
            dependencyManager->clearGraph();
            throw;
        }
    }
    ignoreResult(container->deleteBlob(legacyName));
}

bool TarnCore::loadDependencyGraphFromModelBlob(const QuorSmartPointer<IPersistentObject>& model) {
    ensureInitialized();
    const auto container = model.tryCast<IContainer>();
    if (!container)
        return false;
    const auto name = blobName(model, graphBlobSuffix, graphBlobReadError);
    dependencyManager->clearGraph();
    const auto blob = findBlobIfAny(container, name, graphBlobReadError);
    if (!blob)
        return false;
    const auto graphText = readGraphText(*blob, false);
    if (!graphText)
        return false;
    if (const auto result = dependencyManager->loadGraphFromText(*graphText); result.failed())
        throwWithResult(corruptError, result);
    return true;
}

QuorSmartPointer<IPersistentObject> TarnCore::storedObjectIfAny(const Guid& guid) {
    QuorSmartPointer<IPersistentObject> object;
    if (const auto result = pfw->getObjectByGuid(guid, object);
        result.failed() && result.getCode() != PersistenceFW::CAEData::notFoundCode)
        throwWithResult(graphCheckError, result);
    return object;
}

TarnCore::GraphMembers TarnCore::sortGraphNodes(const QuorSmartPointer<IPersistentObject>& model) {
    GraphMembers members;
    for (const Guid& node : dependencyManager->getAllNodes()) {
        QuorSmartPointer<IPersistentObject> object;
        const auto result = model->getObjectByGuid(node, object);
        if (result.isOK() && object) {
            ++members.own;
            continue;
        }
        // Only an answer that the object does not exist counts: a lookup that failed tells nothing, and a
        // node dropped for it would be a passing fault saved as a loss.
        if (result.failed() && result.getCode() != PersistenceFW::CAEData::notFoundCode)
            throwWithResult(graphCheckError, result);
        (storedObjectIfAny(node) ? members.foreign : members.gone).push_back(node);
    }
    return members;
}

void TarnCore::checkGraphAgainstModel(const QuorSmartPointer<IPersistentObject>& model) {
    try {
        const auto members = sortGraphNodes(model);
        // Another model's graph, put in from elsewhere: every generate would fail, and a save would store it.
        if (members.own == 0 && !members.foreign.empty())
            throwUserExceptionWithText(text(corruptError),
                                       text("None of its nodes is an object of the model."));
        if (members.gone.empty())
            return;
        static_cast<void>(dependencyManager->removeNodes(members.gone));
        UnicodeString name;
        ignoreResult(model->getName(name));
        std::ostringstream nodes;
        for (const Guid& node : members.gone)
            writeGuid(nodes << " ", node);
        writeLine("Tarn: the dependency graph of model ", name,
                  " names objects that the project no longer holds; their nodes are dropped:", nodes.str());
    } catch (...) {
        dependencyManager->clearGraph();
        throw;
    }
}

void TarnCore::dropGraphOfOtherModels(const QuorSmartPointer<IPersistentObject>& model) {
    const auto members = sortGraphNodes(model);
    if (members.own == 0) {
        if (!members.foreign.empty() || !members.gone.empty())
            dependencyManager->clearGraph();
        return;
    }
    auto others = members.foreign;
    for (const Guid& node : members.gone)
        others.push_back(node);
    if (!others.empty())
        static_cast<void>(dependencyManager->removeNodes(others));
}

} // namespace Quor::Tarn
