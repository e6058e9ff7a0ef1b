// Object creation, wrapping and lookup: the object factory's way from a type name, a persistent object or a
// Guid to the object-model object. A wrap reuses the wrapper already attached to the persistent object, then
// the cached one, and only then asks the type manager for a new one.

#include "core/TarnCore.h"

#include "generated/Exceptions.h"

#include "TarnCore/ITarnObject.h"

#include <Quor/PersistenceFW/PFW.h>
#include <Quor/PersistenceFW/PersistentObject.h>

namespace Quor::Tarn {

using PersistenceFW::CAEData::IDynamicPersistentObject;

namespace {

/// The kinds of wrap that the wrap statistics count.
constexpr int32_t wrapThroughBacklink = 1;
constexpr int32_t wrapFromCache = 2;

/// The persistent object of `object`: the object itself, or the one under an object-model object; empty
/// for anything else.
QuorSmartPointer<IPersistentObject>
persistentObjectOf(const QuorSmartPointer<QuorIServiceInterface>& object) {
    QuorSmartPointer<IPersistentObject> persistent = object.tryCast<IPersistentObject>();
    if (!persistent)
        if (const auto tarnObject = object.tryCast<ITarnObject>())
            persistent = tarnObject->getUnderlyingObject();
    return persistent;
}

/// The carrier of the type of `persistent`: the object itself when it is a dynamic persistent object, else
/// the dynamic persistent object attached to it, kept in `dynamicCarrier`, or with none the object itself,
/// without another counted handle of it. A failure to reach an attached one means there is none. The cast
/// comes first and a dynamic object is never asked for an attached one: an object, and a test that plans a
/// failure of that question, sees the calls in this order and no others.
const QuorSmartPointer<IPersistentObject>&
typeCarrierOf(const QuorSmartPointer<IPersistentObject>& persistent,
              QuorSmartPointer<IPersistentObject>& dynamicCarrier) {
    QuorSmartPointer<IDynamicPersistentObject> dynamic = persistent.tryCast<IDynamicPersistentObject>();
    if (!dynamic && persistent->getDynamicPersistentObject(dynamic).failed())
        dynamic.reset();
    if (!dynamic)
        return persistent;
    dynamicCarrier = dynamic.cast<IPersistentObject>();
    return dynamicCarrier;
}

} // namespace

QuorSmartPointer<ITarnObject> TarnCore::createObject(const UnicodeString& typeName, const UnicodeString& name,
                                                     const QuorSmartPointer<IPersistentObject>& parent) {
    ensureInitialized();
    const auto manager = getTypeManager(typeName);
    return manager ? manager->createObject(name, parent) : QuorSmartPointer<ITarnObject>();
}

QuorSmartPointer<ITarnObject> TarnCore::createObjectV2(const UnicodeString& typeName,
                                                       const UnicodeString& name,
                                                       const QuorSmartPointer<IPersistentObject>& parent) {
    ensureInitialized();
    const auto manager = getTypeManager(typeName);
    return manager ? manager->createObjectV2(name, parent) : QuorSmartPointer<ITarnObject>();
}

QuorSmartPointer<ITarnObject> TarnCore::getObject(const Guid& guid) {
    ensureInitialized();
    if (proxyCacheOn())
        if (auto cached = findObject(guid))
            return cached;
    QuorSmartPointer<IPersistentObject> object;
    check(pfw->getObjectByGuid(guid, object));
    QuorSmartPointer<ITarnObject> wrapper;
    if (object)
        check(wrapPersistentInternal(nullptr, object, wrapper));
    return wrapper;
}

QuorSmartPointer<ITarnObject> TarnCore::wrapObject(const QuorSmartPointer<QuorIServiceInterface>& object) {
    QuorSmartPointer<ITarnObject> wrapper;
    check(wrapObjectInternal(object, wrapper));
    return wrapper;
}

QuorSmartPointer<ITarnObject> TarnCore::tryWrapObject(const QuorSmartPointer<QuorIServiceInterface>& object) {
    try {
        QuorSmartPointer<ITarnObject> wrapper;
        ignoreResult(wrapObjectInternal(object, wrapper));
        return wrapper;
    } catch (...) {
        return {};
    }
}

QuorResult_24_8 TarnCore::wrapObjectInternal(const QuorSmartPointer<QuorIServiceInterface>& object,
                                             QuorSmartPointer<ITarnObject>& wrapper) {
    wrapper.reset();
    if (!object)
        return {};
    ensureInitialized();

    const auto persistent = persistentObjectOf(object);
    if (!persistent)
        return wrongObjectInterfaceResult();
    return wrapPersistentInternal(&object, persistent, wrapper);
}

QuorResult_24_8 TarnCore::wrapPersistentInternal(const QuorSmartPointer<QuorIServiceInterface>* given,
                                                 const QuorSmartPointer<IPersistentObject>& persistent,
                                                 QuorSmartPointer<ITarnObject>& wrapper) {
    QuorSmartPointer<IPersistentObject> dynamicCarrier;
    const auto& carrier = typeCarrierOf(persistent, dynamicCarrier);

    // The wrapper already attached to the carrier; a failure to ask for it is passed over.
    const auto takeAttached = [&] {
        QuorSmartPointer<QuorIService> attached;
        if (carrier->getAttachedService(attached).isOK() && attached) {
            wrapper = attached.cast<ITarnObject>();
            proxyCache.recordWrap(wrapThroughBacklink);
            return true;
        }
        return false;
    };
    if (takeAttached())
        return {};

    if (proxyCacheOn()) {
        Guid guid;
        if (auto result = carrier->getGuid(guid); result.failed())
            return result;
        if (auto cached = findObject(guid)) {
            wrapper = std::move(cached);
            proxyCache.recordWrap(wrapFromCache);
            return {};
        }
    }

    UnicodeString scratch;
    const UnicodeString typeName = _getTypeName(persistent, scratch);
    // The registry stays locked while the manager wraps; the lock is recursive, so the manager may call back.
    const RecursiveLock_24_8 lock(typeManagers.mutex());
    QuorSmartPointer<ITarnObjectManager> manager;
    if (!typeManagers.findManager(typeName, manager))
        return tarnResult(moduleId, NoTypeManager, typeName);
    // Another thread may have wrapped the object since the first look: its wrapper is the object's, and a
    // second one made now would take its place while that thread holds it.
    if (manager && !takeAttached())
        wrapper = manager->wrapPersistentObject(given ? *given
                                                      : QuorSmartPointer<QuorIServiceInterface>(persistent));
    return {};
}

} // namespace Quor::Tarn
