#pragma once

// The host's type manager: one per object-model type name that an adapter serves. It keeps the extensions
// registered with its type, makes the type's objects in the host's store and wraps stored objects into the
// host's engineering object, with the behaviour set for the type.

#include "objects/EngineeringObject.h"

#include <TarnCore/ITarnExtensionFactory.h>
#include <TarnCore/ITarnObjectManager.h>

#include <Quor/Mutex.h>
#include <Quor/Object.h>
#include <Quor/Sequence.h>
#include <Quor/SmartPointer.h>
#include <Quor/StringUtility.h>
#include <Quor/UUID.h>

#include <memory>
#include <vector>

namespace Quor::Host {

/// The factory of one extension registered with an owner type: which extension type it is and which
/// interface ids it answers.
class ExtensionFactory final : public QuorObject<Tarn::ITarnExtensionFactory> {
public:
    ExtensionFactory(UnicodeString ownerType, UnicodeString extensionType, QuorSequence<QuorUUID> ids);

    const UnicodeString& ownerType() const noexcept { return ownerType_; }
    const UnicodeString& extensionType() const noexcept { return extensionType_; }
    const QuorSequence<QuorUUID>& ids() const noexcept { return ids_; }
    /// Whether the extension answers every id of a request that names at least one.
    bool answers(const QuorSequence<QuorUUID>& requested) const;

private:
    const UnicodeString ownerType_;
    const UnicodeString extensionType_;
    const QuorSequence<QuorUUID> ids_;
};

/// The manager of one object-model type. Safe from any thread; it calls nothing while it holds its lock.
class TypeManager final : public QuorObject<Tarn::ITarnObjectManager> {
public:
    /// The manager of `typeName`, whose new objects are stored as `persistenceTypeName` (none: it makes no
    /// objects) and whose objects reach the core through `factory`.
    explicit TypeManager(UnicodeString typeName, UnicodeString persistenceTypeName = {},
                         std::shared_ptr<FactoryLink> factory = {});

    /// With an extension type: registers it with this type, replacing an earlier registration of the same
    /// extension type, and sets `factory` to its factory. With an empty one: sets `factory` to the first
    /// registered extension that answers every id of `ids`, or empty when none does.
    void addExtension(QuorSmartPointer<Tarn::ITarnExtensionFactory>& factory,
                      const UnicodeString& extensionType, const QuorSequence<QuorUUID>& ids) override;
    /// Remembers the ids that the extensions of this type answer.
    void setExtensionUUIDs(const QuorSequence<QuorUUID>& ids) override;
    /// A new stored object of the persistence type, named `name` (empty: the store's generated name), after
    /// the other children of `parent`, wrapped. Throws a system exception when there is no parent, the type
    /// has no persistence type, or the store refuses.
    QuorSmartPointer<Tarn::ITarnObject>
    createObject(const UnicodeString& name, const QuorSmartPointer<Tarn::IPersistentObject>& parent) override;
    /// A new engineering object of `object` (a stored object, or an object-model object of one), attached to
    /// the stored object. Throws a system exception for anything else.
    QuorSmartPointer<Tarn::ITarnObject>
    wrapPersistentObject(const QuorSmartPointer<QuorIServiceInterface>& object) override;
    /// The child of `parent` named `name` whose object-model type is this one, wrapped by the core; empty
    /// when `parent` has none. Unlike `createObject` it makes nothing, so that asking for objects by type,
    /// name and parent (as the contents report's options do) leaves the project as it is. Throws a system
    /// exception when there is no parent or the parent is no stored object of this host.
    QuorSmartPointer<Tarn::ITarnObject>
    createObjectV2(const UnicodeString& name,
                   const QuorSmartPointer<Tarn::IPersistentObject>& parent) override;

    const UnicodeString& typeName() const noexcept { return type_->typeName(); }
    /// What the objects of this type do when they are called, those made before included; empty: the
    /// defaults of `ObjectBehaviour`.
    void setBehaviour(std::shared_ptr<const ObjectBehaviour> behaviour) {
        type_->setBehaviour(std::move(behaviour));
    }
    /// The calls the objects of this type receive, counted while a test arms the tally.
    CallTally& calls() const noexcept { return type_->calls(); }
    /// The extensions registered with this type, in the order they were first registered.
    std::vector<QuorSmartPointer<ExtensionFactory>> extensions() const;
    /// The ids last given to `setExtensionUUIDs`; empty before.
    QuorSequence<QuorUUID> extensionIds() const;

private:
    QuorSmartPointer<Tarn::ITarnObject> create(const char* operation, const UnicodeString& name,
                                               const QuorSmartPointer<Tarn::IPersistentObject>& parent);
    [[noreturn]] void throwRefused(const char* operation, std::string_view why) const;

    const QuorSmartPointer<ObjectType> type_;
    mutable Mutex mutex_;
    std::vector<QuorSmartPointer<ExtensionFactory>> extensions_ ABSL_GUARDED_BY(mutex_);
    QuorSequence<QuorUUID> extensionIds_ ABSL_GUARDED_BY(mutex_);
};

} // namespace Quor::Host
