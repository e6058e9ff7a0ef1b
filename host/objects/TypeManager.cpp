#include "objects/TypeManager.h"

#include "persistence/Persistence.h"
#include "services/Faults.h"

#include <TarnCore/ITarnObjectCollection.h>
#include <TarnCore/ITarnObjectFactory.h>

#include <Quor/Exception.h>
#include <Quor/Result.h>

#include <algorithm>
#include <utility>

namespace Quor::Host {

ExtensionFactory::ExtensionFactory(UnicodeString ownerType, UnicodeString extensionType,
                                   QuorSequence<QuorUUID> ids)
    : ownerType_(std::move(ownerType))
    , extensionType_(std::move(extensionType))
    , ids_(std::move(ids)) {}

bool ExtensionFactory::answers(const QuorSequence<QuorUUID>& requested) const {
    return !requested.empty() && std::all_of(requested.begin(), requested.end(), [&](const QuorUUID& id) {
        return std::find(ids_.begin(), ids_.end(), id) != ids_.end();
    });
}

TypeManager::TypeManager(UnicodeString typeName, UnicodeString persistenceTypeName,
                         std::shared_ptr<FactoryLink> factory)
    : type_(makeObject<ObjectType, ObjectType>(std::move(typeName), std::move(persistenceTypeName),
                                               std::move(factory))) {}

void TypeManager::addExtension(QuorSmartPointer<Tarn::ITarnExtensionFactory>& factory,
                               const UnicodeString& extensionType, const QuorSequence<QuorUUID>& ids) {
    passFaultOrThrow("ITarnObjectManager::addExtension");
    QuorSmartPointer<ExtensionFactory> answer;
    QuorSmartPointer<ExtensionFactory> replaced;
    {
        const MutexLock lock(mutex_);
        if (extensionType.isEmpty()) {
            const auto found = std::find_if(extensions_.begin(), extensions_.end(),
                                            [&](const auto& extension) { return extension->answers(ids); });
            if (found != extensions_.end())
                answer = *found;
        } else {
            answer = makeObject<ExtensionFactory, ExtensionFactory>(typeName(), extensionType, ids);
            const auto same =
                std::find_if(extensions_.begin(), extensions_.end(), [&](const auto& extension) {
                    return extension->extensionType() == extensionType;
                });
            if (same != extensions_.end())
                replaced = std::exchange(*same, answer);
            else
                extensions_.push_back(answer);
        }
    }
    factory = answer;
}

void TypeManager::setExtensionUUIDs(const QuorSequence<QuorUUID>& ids) {
    passFaultOrThrow("ITarnObjectManager::setExtensionUUIDs");
    const MutexLock lock(mutex_);
    extensionIds_ = ids;
}

QuorSmartPointer<Tarn::ITarnObject>
TypeManager::createObject(const UnicodeString& name,
                          const QuorSmartPointer<Tarn::IPersistentObject>& parent) {
    return create("createObject", name, parent);
}

QuorSmartPointer<Tarn::ITarnObject>
TypeManager::wrapPersistentObject(const QuorSmartPointer<QuorIServiceInterface>& object) {
    passFaultOrThrow("ITarnObjectManager::wrapPersistentObject");
    return makeEngineeringObject(type_, object);
}

QuorSmartPointer<Tarn::ITarnObject>
TypeManager::createObjectV2(const UnicodeString& name,
                            const QuorSmartPointer<Tarn::IPersistentObject>& parent) {
    passFaultOrThrow("ITarnObjectManager::createObjectV2");
    if (!parent.tryCast<IStoredObject>())
        throwRefused("createObjectV2", "the parent is no stored object of this host");
    // The child's type is the one the core finds for it, so that a child that the type's objects merely
    // wrap counts as well.
    const auto factory = type_->factory().get();
    const auto collection = factory.tryCast<Tarn::ITarnObjectCollectionInterface>();
    QuorSequence<QuorSmartPointer<Tarn::IPersistentObject>> children;
    if (parent->getChildren(children).failed())
        return {};
    for (const auto& child : children) {
        UnicodeString childName;
        if (child->getName(childName).failed() || childName != name)
            continue;
        UnicodeString childType;
        const bool sameType =
            collection ? collection->getTypeMapping(child) == typeName()
                       : child->getTypeName(childType).isOK() && childType == type_->persistenceTypeName();
        if (sameType)
            // Wrapped as the core wraps it, so that a wrapper it holds stays the object's one.
            return factory ? factory->wrapObject(child) : makeEngineeringObject(type_, child);
    }
    return {};
}

QuorSmartPointer<Tarn::ITarnObject>
TypeManager::create(const char* operation, const UnicodeString& name,
                    const QuorSmartPointer<Tarn::IPersistentObject>& parent) {
    passFaultOrThrow("ITarnObjectManager::" + std::string(operation));
    if (type_->persistenceTypeName().isEmpty())
        throwRefused(operation, "the type has no stored kind to make");
    const auto stored = parent.tryCast<IStoredObject>();
    if (!stored)
        throwRefused(operation, "the parent is no stored object of this host");
    QuorSmartPointer<Tarn::IPersistentObject> child;
    if (const auto result = stored->createChild(type_->persistenceTypeName(), name, child); result.failed())
        throwRefused(operation, result.toString());
    return makeEngineeringObject(type_, child);
}

std::vector<QuorSmartPointer<ExtensionFactory>> TypeManager::extensions() const {
    const MutexLock lock(mutex_);
    return extensions_;
}

QuorSequence<QuorUUID> TypeManager::extensionIds() const {
    const MutexLock lock(mutex_);
    return extensionIds_;
}

void TypeManager::throwRefused(const char* operation, std::string_view why) const {
    throwSystemException(KernelCallFailed, "ITarnObjectManager::" + std::string(operation) + " for " +
                                               stringFromUString(typeName()) + ": " + std::string(why));
}

} // namespace Quor::Host
