// Type managers and type names: the registry that the adapter services fill, the mapping from persistence
// type names to object-model type names, type ids, and the rules that find the object-model type of an
// object.

#include "core/TarnCore.h"

#include "generated/Exceptions.h"
#include "generated/Trace.h"

#include "TarnCore/ITarnObject.h"
#include "TarnCore/ITarnObjectService.h"

#include <Quor/PersistenceFW/PersistentObject.h>
#include <Quor/PersistenceFW/Report.h>
#include <Quor/Services/TypeRegistry.h>

namespace Quor::Tarn {

using PersistenceFW::CAEData::IDynamicPersistentObject;
using PersistenceFW::CAEData::IGeometry;

namespace {

const UnicodeString dynamicPersistentObjectType = UNICODE_STRING_SIMPLE("Simulation.DynamicPersistentObject");
const UnicodeString geometryType = UNICODE_STRING_SIMPLE("Simulation.Geometry");

} // namespace

QuorSequence<UnicodeString> TarnCore::getRegisteredTypeNames() {
    ensureInitialized();
    return typeManagers.typeNames();
}

QuorSmartPointer<ITarnObjectManager> TarnCore::getTypeManager(const UnicodeString& typeName) {
    ensureInitialized();
    QuorSmartPointer<ITarnObjectManager> manager;
    if (!typeManagers.findManager(typeName, manager)) {
        QuorResult_24_8 result(NoTypeManager, moduleId, NoTypeManager);
        result.addParam(typeName);
        throwTarnException(result);
    }
    return manager;
}

uint32_t TarnCore::getTypeId(const UnicodeString& typeName) {
    ensureInitialized();
    return typeRegistry->getTypeId(typeName);
}

void TarnCore::addTypeMapping(const UnicodeString& persistenceTypeName, const UnicodeString& typeName) {
    typeManagers.setMapping(persistenceTypeName, typeName);
}

UnicodeString TarnCore::getTypeMapping(const QuorSmartPointer<QuorIServiceInterface>& object) {
    ensureInitialized();
    return getTypeName(object, "getTypeMapping");
}

void TarnCore::addTypeManager(const QuorSmartPointer<ITarnObjectService>& service) {
    // The adapter is called with no lock of the core held: it may call back into any operation, one that
    // starts the core included, and a start on another thread waits for the registry while it holds the
    // start's lock. The managers are stored together, so the registry is never seen half filled; those the
    // adapter gave before one of its calls failed are stored all the same.
    const QuorSequence<UnicodeString> typeNames = service->getTypeNames();
    TypeManagerRegistry::Managers managers;
    try {
        for (const UnicodeString& typeName : typeNames) {
            trace(settings.coreDiagnosticsLevel.load(std::memory_order_relaxed), 2,
                  "Tarn: Adding type manager for ", typeName);
            managers.emplace_back(typeName, service->getObjectManager(typeName));
        }
    } catch (...) {
        typeManagers.setManagers(std::move(managers));
        throw;
    }
    typeManagers.setManagers(std::move(managers));
    service->setObjectFactory(getQuorIService().cast<ITarnObjectFactoryInterface>());
}

UnicodeString TarnCore::getTypeName(const QuorSmartPointer<QuorIServiceInterface>& object,
                                    std::string_view methodName) {
    if (!object)
        return {};
    QuorSmartPointer<IPersistentObject> persistent = object.tryCast<IPersistentObject>();
    if (!persistent) {
        if (const auto tarnObject = object.tryCast<ITarnObject>())
            persistent = tarnObject->getUnderlyingObject();
    }
    if (!persistent) {
        throwUserExceptionWithText(
            uStringFromString(methodName) +
            UNICODE_STRING_SIMPLE(
                ": Interface provided must inherit from either ITarnObject of IPersistentObject."));
    }
    UnicodeString scratch;
    return _getTypeName(persistent, scratch);
}

UnicodeString TarnCore::_getTypeName(const QuorSmartPointer<IPersistentObject>& object,
                                     UnicodeString& scratch) {
    scratch.remove();
    if (!object)
        return {};
    check(object->getTypeName(scratch));

    // A dynamic object's dynamic type name is its object-model type name; the mapping is not consulted.
    if (scratch == dynamicPersistentObjectType) {
        if (const auto dynamic = object.tryCast<IDynamicPersistentObject>()) {
            check(dynamic->getDynamicTypeName(scratch));
            return scratch;
        }
    }
    // So is the dynamic type name of a dynamic object attached to this one. A failure to reach the attached
    // object means there is none.
    QuorSmartPointer<IDynamicPersistentObject> attached;
    if (object->getDynamicPersistentObject(attached).isOK() && attached) {
        check(attached->getDynamicTypeName(scratch));
        return scratch;
    }

    if (settings.coreDiagnosticsLevel.load(std::memory_order_relaxed) != 0)
        writeLine("_getTypeName typeName:", scratch);
    UnicodeString typeName;
    if (typeManagers.findMapping(scratch, typeName))
        return typeName;
    // A geometry of a type of its own that nobody mapped takes the mapping of geometries in general.
    if (object.tryCast<IGeometry>()) {
        scratch = geometryType;
        if (typeManagers.findMapping(scratch, typeName))
            return typeName;
    }
    return {};
}

} // namespace Quor::Tarn
