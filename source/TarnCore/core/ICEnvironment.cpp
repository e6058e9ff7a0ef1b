// The immutable-copy environment: copies of dynamic objects made by the persistence framework, which
// working-set object each object of the environment's copy stands for, and the copy's own dependency graph.
// The environment is stored in the copy's model as two blobs: the graph blob and the mapping blob, one
// 32-byte record per working-set object in the order of its Guid.

#include "core/GraphBlobNames.h"
#include "core/TarnCore.h"

#include "generated/Exceptions.h"
#include "generated/Texts.h"
#include "generated/Trace.h"

#include <TarnCore/ITarnObject.h>

#include <Quor/PersistenceFW/Blob.h>
#include <Quor/PersistenceFW/Container.h>
#include <Quor/PersistenceFW/Model.h>
#include <Quor/PersistenceFW/PersistentObject.h>

#include <ostream>
#include <string>

namespace Quor::Tarn {

using PersistenceFW::CAEData::IBlob;
using PersistenceFW::CAEData::ICCopyRequest;
using PersistenceFW::CAEData::ICObjectGroup;
using PersistenceFW::CAEData::IContainer;
using PersistenceFW::CAEData::IDynamicPersistentObject;

namespace {

/// The graph's result code for a node it does not hold: the copied object has no node, so there is no
/// graph to move onto the copy.
constexpr int32_t unknownGraphNodeCode = 2302;

constexpr auto mappingBlobSuffix = "_ICEnvironmentGUIDMappingBlob";

constexpr auto notInitialized = "Working Set GUIDs to IC GUIDs data could not be initialized.";
constexpr auto mappingReadError =
    "Error retrieving data from Blob to populate the Working Set GUIDs to IC GUIDs mapping. ";

/// The Guid of the copy of `object` that its model holds already, when the model lets copies be reused;
/// [0,0] otherwise, also when the search fails.
Guid reusableCopyGuid(const QuorSmartPointer<ITarnObject>& object) {
    Guid existing;
    if (const auto model = object->getModel(); model && model->isImmutableCopyReuseEnabled()) {
        QuorSmartPointer<IPersistentObject> found;
        if (model->getPersistentObject()
                .cast<IModel>()
                ->findImmutableCopy(object->getPersistentObject(), found)
                .isOK() &&
            found)
            check(found->getGuid(existing));
    }
    return existing;
}

/// Whether the copy just made is the `existing` one (a Guid with both halves set).
bool isExistingCopy(const QuorSmartPointer<IPersistentObject>& copy, const Guid& existing) {
    if (existing.first == 0 || existing.second == 0)
        return false;
    Guid copyGuid;
    check(copy->getGuid(copyGuid));
    return copyGuid == existing;
}

/// Writes `line` when the core's diagnostics level is not 0.
void traceWhenOn(int64_t level, const char* line) {
    if (level != 0)
        writeLine(line);
}

/// A Guid in a trace line, written as `writeGuid` writes it.
struct GuidText {
    Guid guid;
    friend std::ostream& operator<<(std::ostream& stream, const GuidText& text) {
        return writeGuid(stream, text.guid);
    }
};

/// Appends the group of related objects of `object`, when there are any, to the copy request.
void appendObjectValueRecord(const QuorSmartPointer<ITarnObject>& object,
                             const QuorSequence<QuorSmartPointer<ITarnObject>>& related,
                             QuorSequence<ICObjectGroup>& groups) {
    if (related.empty())
        return;
    ICObjectGroup group;
    group.typeName = object->getTypeName();
    for (const auto& each : related)
        group.objects.push_back(each->getPersistentObject());
    groups.push_back(std::move(group));
}

/// The name and type of the object of `guid` for a trace line; "?" for what cannot be read.
struct NameAndType {
    UnicodeString name = UNICODE_STRING_SIMPLE("?");
    UnicodeString type = UNICODE_STRING_SIMPLE("?");
};

} // namespace

QuorSmartPointer<ITarnObject> TarnCore::createImmutableCopy(const QuorSmartPointer<ITarnObject>& object,
                                                            bool environment, bool& reused) {
    traceWhenOn(settings.coreDiagnosticsLevel.load(std::memory_order_relaxed),
                "TarnCore::createImmutableCopy called!");
    return createImmutableCopyV2(object, environment, {}, reused);
}

QuorSmartPointer<ITarnObject>
TarnCore::createImmutableCopyV2(const QuorSmartPointer<ITarnObject>& object, bool environment,
                                const QuorSequence<QuorSmartPointer<ITarnObject>>& related, bool& reused) {
    traceWhenOn(settings.coreDiagnosticsLevel.load(std::memory_order_relaxed),
                "TarnCore::createImmutableCopyV2 called!");
    ICCopyRequest request;
    appendObjectValueRecord(object, related, request.groups);
    return createImmutableCopyInternal(object, environment, request, reused);
}

QuorSmartPointer<ITarnObject>
TarnCore::createImmutableCopyWithRename(const QuorSmartPointer<ITarnObject>& object, bool environment,
                                        const QuorSequence<QuorSmartPointer<ITarnObject>>& related,
                                        bool& reused) {
    traceWhenOn(settings.coreDiagnosticsLevel.load(std::memory_order_relaxed),
                "TarnCore::createImmutableCopyWithRename called!");
    ICCopyRequest request;
    appendObjectValueRecord(object, related, request.groups);
    request.rename = true;
    return createImmutableCopyInternal(object, environment, request, reused);
}

QuorSmartPointer<ITarnObject>
TarnCore::createImmutableCopyInternal(const QuorSmartPointer<ITarnObject>& object, bool environment,
                                      const ICCopyRequest& request, bool& reused) {
    ensureInitialized();
    const int64_t level = settings.coreDiagnosticsLevel.load(std::memory_order_relaxed);
    const auto dynamic = object ? object->getUnderlyingObject().tryCast<IDynamicPersistentObject>() : nullptr;
    if (!dynamic)
        throwUserExceptionWithText(
            text("createImmutableCopyInternal: Object parameter is not a dynamic object."));

    // The copy that the model holds already; only an environment copy may come back as it.
    const Guid existing = environment ? reusableCopyGuid(object) : Guid{};

    QuorSmartPointer<IDynamicPersistentObject> copy;
    QuorSequence<GuidPair> pairs;
    if (const auto result = dynamic->createImmutableCopy(request, copy, pairs); result.failed())
        throwUserExceptionWithText(text("Failed in createImmutableCopy call to PFW - ") + resultText(result));
    const auto copyObject = copy.cast<IPersistentObject>();

    reused = isExistingCopy(copyObject, existing);
    traceWhenOn(level, reused ? "TarnCore::createImmutableCopyInternal - Existing IC was reused"
                              : "TarnCore::createImmutableCopyInternal - New IC was created");

    if (environment) {
        immutableCopyRoot = copyObject;
        if (!reused) {
            clearWorkingSetToICMapping();
            traceWhenOn(level, "TarnCore::createImmutableCopyInternal - Creating new dependency graph in IC");
            const auto result = dependencyManager->updateGraphWithICMap(pairs, object->getGuid());
            if (result.getCode() == unknownGraphNodeCode)
                dependencyManager->clearGraph();
            else if (result.failed())
                throwUserExceptionWithText(
                    text("createImmutableCopyInternal: Failed to update DependencyGraph - ") +
                    resultText(result));
        } else {
            QuorSmartPointer<IPersistentObject> owner;
            check(copyObject->getOwner(owner));
            traceWhenOn(level, "TarnCore::createImmutableCopyInternal - Reloading dependency graph from IC");
            readDependencyGraphFromModel(owner.cast<IModel>());
        }
    }

    setWorkingSetToICMapping(pairs);
    auto wrapper = wrapObject(copy);
    if (wrapper && !reused)
        object->onImmutableCopyCreated(wrapper);
    return wrapper;
}

void TarnCore::clearWorkingSetToICMapping() {
    icMapping.clear();
}

void TarnCore::resetICEnvironment() {
    clearWorkingSetToICMapping();
    immutableCopyRoot.reset();
}

void TarnCore::setWorkingSetToICMapping(const QuorSequence<GuidPair>& pairs) {
    const int64_t level = settings.coreDiagnosticsLevel.load(std::memory_order_relaxed);
    trace(level, 3, "TarnCore::createImmutableCopy - Mapping of working set objects to IC object");
    const auto describe = [this](const Guid& guid) {
        NameAndType found;
        try {
            if (const auto object = getObject(guid)) {
                found.name = object->getName();
                found.type = object->getTypeName();
            }
        } catch (const QuorException_24&) {
            // An object that cannot be opened is named "?".
        }
        return found;
    };
    for (const auto& pair : pairs) {
        icMapping.add(pair);
        if (level <= 2)
            continue;
        const auto workingSet = describe(pair.first);
        const auto copy = describe(pair.second);
        writeLine(GuidText{pair.first}, " -> ", GuidText{pair.second}, "   name=", workingSet.name,
                  "  type=", workingSet.type);
        if (workingSet.name != copy.name)
            writeLine("  Name mismatch in previous entry - WS=", workingSet.name, "  IC=", copy.name);
    }
}

void TarnCore::saveICEnvironment() {
    const auto root = immutableCopyRoot.get();
    if (!root)
        throwUserExceptionWithText(text("Cannot save IC environment. An IC has not been created yet."));
    QuorSmartPointer<IPersistentObject> owner;
    check(root->getOwner(owner));
    const auto container = owner.tryCast<IContainer>();
    const auto model = owner.tryCast<IModel>();
    if (!container || !model)
        throwUserExceptionWithText(text("Cannot save IC environment. The IC is not held by a model."));
    UnicodeString name;
    check(owner->getName(name));

    static_cast<void>(getOrCreateBlob(container, name + text(graphBlobSuffix)));
    writeDependencyGraphToModel(model);

    const auto blob = getOrCreateBlob(container, name + text(mappingBlobSuffix));
    if (const auto result = blob->writeData(encodeMappingRecords(icMapping.workingSetPairs()));
        result.failed())
        throwUserExceptionWithText(text(graphBlobWriteError), resultText(result));
}

void TarnCore::loadWorkingSetToICMapping(const QuorSmartPointer<ITarnObject>& object) {
    if (!object)
        throwUserExceptionWithText(text(notInitialized), text("The given argument is NULL."));
    QuorSmartPointer<IPersistentObject> owner;
    check(object->getPersistentObject()->getOwner(owner));
    const auto container = owner.tryCast<IContainer>();
    if (!container)
        throwUserExceptionWithText(text(notInitialized),
                                   text("The given argument is is not a PFW Container."));
    if (!owner.tryCast<IModel>())
        throwUserExceptionWithText(text(notInitialized),
                                   text("The owner of the given argument is not a model."));
    UnicodeString name;
    check(owner->getName(name));

    QuorSmartPointer<IBlob> blob;
    if (container->findBlob(name + text(mappingBlobSuffix), blob).failed())
        return;
    // A size that cannot be read is no empty mapping: the one in memory would stand for a copy it does not
    // describe.
    uint64_t size = 0;
    if (const auto result = blob->getSize(size); result.failed())
        throwUserExceptionWithText(text(mappingReadError), resultText(result));
    if (size == 0)
        return;
    QuorSequence<uint8_t> data;
    if (const auto result = blob->readData(data); result.failed())
        throwUserExceptionWithText(text(mappingReadError), resultText(result));
    const auto pairs = decodeMappingRecords(data);
    if (!pairs)
        throwUserExceptionWithText(text(notInitialized),
                                   uStringFromString("The mapping blob holds " + std::to_string(data.size()) +
                                                     " bytes, which is no whole number of 32-byte records."));
    icMapping.replace(*pairs);
}

void TarnCore::resetICEnvironmentAndReloadGraph() {
    const auto model = currentModel.get();
    if (!model)
        throwUserExceptionWithText(
            text("Cannot reset the IC environment and reload the graph: no model is current."));
    resetICEnvironment();
    readDependencyGraphFromModel(model->getPersistentObject().cast<IModel>());
}

Guid TarnCore::toICGuid(const Guid& guid) {
    return icMapping.toCopy(guid).value_or(guid);
}

Guid TarnCore::fromICGuid(const Guid& guid) {
    return icMapping.fromCopy(guid).value_or(guid);
}

// A translated Guid that differs from the given one in either half stands for another object.

QuorSmartPointer<ITarnObject> TarnCore::toICObject(const QuorSmartPointer<ITarnObject>& object) {
    if (!object)
        return object;
    const Guid guid = object->getGuid();
    const Guid translated = toICGuid(guid);
    return translated != guid ? getObject(translated) : object;
}

QuorSmartPointer<ITarnObject> TarnCore::fromICObject(const QuorSmartPointer<ITarnObject>& object) {
    if (!object)
        return object;
    const Guid guid = object->getGuid();
    const Guid translated = fromICGuid(guid);
    return translated != guid ? getObject(translated) : object;
}

} // namespace Quor::Tarn
