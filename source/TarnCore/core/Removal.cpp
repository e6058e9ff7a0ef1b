// The removal listener: before the persistence framework removes a stored object, the object model cleans
// up after it. The wrapper is told, the object's extension data and its back links go, its node leaves the
// dependency graph (at once while a model is loaded, when its model is next loaded otherwise) and its
// proxy-cache entry is dropped. Nothing on the object-model side may stop the removal.

#include "core/TarnCore.h"

#include "generated/Texts.h"
#include "generated/Trace.h"

#include <TarnCore/ITarnObject.h>

#include <Quor/Any.h>
#include <Quor/PersistenceFW/PersistentObject.h>

#include <optional>

namespace Quor::Tarn {

namespace {

/// The tag under which a stored object keeps the object that holds its extension data.
constexpr auto extensionDataTag = "Tarn_InternalExtensionDataTag";

/// The object that holds the extension data of `object`; empty when it has none.
QuorSmartPointer<ITarnPersistExtensionData> extensionOf(const QuorSmartPointer<IPersistentObject>& object) {
    QuorAny value;
    if (object->getTaggedData(text(extensionDataTag), value).failed() ||
        !value.holds<QuorSmartPointer<QuorIService>>())
        return {};
    return value.as<QuorSmartPointer<QuorIService>>().tryCast<ITarnPersistExtensionData>();
}

/// Deletes the extension object's own stored object, then the stored object of its data. Either deletion
/// may fail without stopping the other.
void deleteExtensionData(const QuorSmartPointer<ITarnPersistExtensionData>& extension) {
    const auto data = extension->getExtensionDataObject();
    if (const auto own = extension->getPersistentObject())
        ignoreResult(own->deleteObject());
    if (data)
        ignoreResult(data->deleteObject());
}

/// The type name of an object about to be removed; the removal is told when `traced`.
UnicodeString removedTypeName(const QuorSmartPointer<IPersistentObject>& object, bool traced) {
    UnicodeString typeName;
    ignoreResult(object->getTypeName(typeName));
    if (traced) {
        UnicodeString name;
        ignoreResult(object->getName(name));
        writeLine("TarnCore::onPreRemove called on Object Type Name: ", typeName, "  Object Name: ", name);
    }
    return typeName;
}

/// Tells the wrapper of an object about to be removed, then drops the object's extension data and the back
/// links to it, and lets the wrapper remove itself as its removal flag says.
void releaseWrapper(const QuorSmartPointer<ITarnObject>& wrapper,
                    const QuorSmartPointer<IPersistentObject>& object, bool traced) {
    try {
        wrapper->onPreRemove();
    } catch (...) {
        // A wrapper that cannot take the notice still loses its extension data and back links.
    }
    if (const auto extension = extensionOf(object))
        deleteExtensionData(extension);
    if (traced)
        writeLine("TarnCore::onPreRemove removeBacklinksToMe called on Object Type Name: ",
                  wrapper->getTypeName(), "Object Name: ", wrapper->getName());
    wrapper->removeBacklinksToMe();
    if (wrapper->getRemovalFlag())
        wrapper->removeWithFlag();
    else
        wrapper->removeWithoutFlag();
}

} // namespace

QuorResult_24_8 TarnCore::onPreRemove(const QuorSmartPointer<IPersistentObject>& object,
                                      const QuorResult_24_8& status) {
    // After the cleanup the services this needs are gone; the framework may still call.
    if (cleanedUp.load(std::memory_order_acquire))
        return {};
    const bool traced = settings.coreDiagnosticsLevel.load(std::memory_order_relaxed) != 0;
    if (status.failed()) {
        if (traced)
            writeLine("TarnCore::onPreRemove rstat error= ", status.toString());
        return {};
    }
    if (!object)
        return {};

    // The object-model side: whatever fails here is passed over, so that the removal goes on.
    try {
        // Blobs have no wrapper.
        if (removedTypeName(object, traced) != text("Simulation.Blob"))
            if (const auto wrapper = tryWrapObject(object))
                releaseWrapper(wrapper, object, traced);
    } catch (...) {
        // The graph and the cache are cleaned up all the same.
    }

    Guid guid;
    if (object->getGuid(guid).failed())
        return {};
    if (auto result = removeNodeNowOrLater(object, guid, traced); result.failed())
        return result;
    removeObject(guid);
    return {};
}

namespace {

/// The Guid of the model that holds `object`; nothing for an object that no model holds (a model itself).
std::optional<Guid> ownerGuidOf(const QuorSmartPointer<IPersistentObject>& object, QuorResult_24_8& result) {
    QuorSmartPointer<IPersistentObject> owner;
    if (result = object->getOwner(owner); result.failed() || !owner)
        return std::nullopt;
    Guid guid;
    if (result = owner->getGuid(guid); result.failed())
        return std::nullopt;
    return guid;
}

} // namespace

QuorResult_24_8 TarnCore::removeNodeNowOrLater(const QuorSmartPointer<IPersistentObject>& object,
                                               const Guid& guid, bool traced) {
    QuorResult_24_8 result;
    std::optional<Guid> owner;
    if (modelOpen.load(std::memory_order_acquire)) {
        // An object of a model that is not loaded has its node in that model's graph, not in this one: its
        // removal waits for its model. One whose model cannot be told is taken for the loaded model's.
        owner = ownerGuidOf(object, result);
        if (!owner || *owner == openModelGuid.load()) {
            if (traced)
                writeLine("TarnCore::onPreRemove   removing node if in Dependency Manager graph.");
            static_cast<void>(removeNode(guid));
            return {};
        }
    }
    if (traced)
        writeLine("TarnCore::onPreRemove   saving node in TarnCore to be removed from the Dependency "
                  "Manager graph later when the model is loaded.");
    if (!owner)
        owner = ownerGuidOf(object, result);
    if (result.failed())
        return result;
    // An object that no model holds (a model itself) has no graph to be removed from later.
    if (owner)
        recordDeferredNodeOperation(guid, *owner, DeferredNodeOp::RemoveNode);
    return {};
}

QuorResult_24_8 TarnCore::onPreRemoveVariant(const QuorSmartPointer<IPersistentObject>& object,
                                             const QuorResult_24_8& status) {
    return onPreRemove(object, status);
}

QuorResult_24_8 TarnCore::onRemoveNotice(const QuorSmartPointer<IPersistentObject>& /*object*/,
                                         const QuorResult_24_8& /*status*/) {
    return {};
}

QuorResult_24_8 TarnCore::onRemoveNoticeVariant(const QuorSmartPointer<IPersistentObject>& object,
                                                const QuorResult_24_8& status) {
    return onRemoveNotice(object, status);
}

} // namespace Quor::Tarn
