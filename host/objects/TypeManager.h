#pragma once

// The host's type manager: one per object-model type name that an adapter serves. It keeps the extensions
// registered with its type. Objects are made and wrapped by the object store, which this host does not
// have yet, so creating or wrapping throws.

#include <TarnCore/ITarnExtensionFactory.h>
#include <TarnCore/ITarnObjectManager.h>

#include <Quor/Object.h>
#include <Quor/Sequence.h>
#include <Quor/SmartPointer.h>
#include <Quor/StringUtility.h>
#include <Quor/UUID.h>

#include <mutex>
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
    explicit TypeManager(UnicodeString typeName);

    /// With an extension type: registers it with this type, replacing an earlier registration of the same
    /// extension type, and sets `factory` to its factory. With an empty one: sets `factory` to the first
    /// registered extension that answers every id of `ids`, or empty when none does.
    void addExtension(QuorSmartPointer<Tarn::ITarnExtensionFactory>& factory,
                      const UnicodeString& extensionType, const QuorSequence<QuorUUID>& ids) override;
    /// Remembers the ids that the extensions of this type answer.
    void setExtensionUUIDs(const QuorSequence<QuorUUID>& ids) override;
    /// Throws: this host has no object store to make objects in.
    QuorSmartPointer<Tarn::ITarnObject>
    createObject(const UnicodeString& name, const QuorSmartPointer<Tarn::IPersistentObject>& parent) override;
    /// Throws: this host has no object store whose objects could be wrapped.
    QuorSmartPointer<Tarn::ITarnObject>
    wrapPersistentObject(const QuorSmartPointer<QuorIServiceInterface>& object) override;
    /// Throws: this host has no object store to make objects in.
    QuorSmartPointer<Tarn::ITarnObject>
    createObjectV2(const UnicodeString& name,
                   const QuorSmartPointer<Tarn::IPersistentObject>& parent) override;

    const UnicodeString& typeName() const noexcept { return typeName_; }
    /// The extensions registered with this type, in the order they were first registered.
    std::vector<QuorSmartPointer<ExtensionFactory>> extensions() const;
    /// The ids last given to `setExtensionUUIDs`; empty before.
    QuorSequence<QuorUUID> extensionIds() const;

private:
    [[noreturn]] void throwNoObjectStore(const char* operation) const;

    const UnicodeString typeName_;
    mutable std::mutex mutex_;
    std::vector<QuorSmartPointer<ExtensionFactory>> extensions_;
    QuorSequence<QuorUUID> extensionIds_;
};

} // namespace Quor::Host
