#pragma once

// What a type manager offers the core. An adapter service hands out one manager per object-model type name;
// the manager creates the objects of its type and wraps persistent objects of its type into object-model
// objects.

#include <Quor/Interface.h>
#include <Quor/Sequence.h>
#include <Quor/SmartPointer.h>
#include <Quor/StringUtility.h>
#include <Quor/UUID.h>

#include <string_view>

namespace Quor::PersistenceFW::CAEData {
class IPersistentObject;
} // namespace Quor::PersistenceFW::CAEData

namespace Quor::Tarn {

using PersistenceFW::CAEData::IPersistentObject;

class ITarnObject;
class ITarnExtensionFactory;

/// The operations of a type manager that the core calls. None of them reports a result code.
class ITarnObjectManager : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.Tarn.ITarnObjectManager";

    /// Registers the extension type `extensionType`, answering the interface ids `ids`, with the managed type
    /// and sets `factory` to its factory; the core passes an empty `extensionType` to fetch an extension.
    virtual void addExtension(QuorSmartPointer<ITarnExtensionFactory>& factory,
                              const UnicodeString& extensionType, const QuorSequence<QuorUUID>& ids) = 0;
    /// Sets the interface ids of the managed type's extensions.
    virtual void setExtensionUUIDs(const QuorSequence<QuorUUID>& ids) = 0;
    /// A new object of the managed type; the arguments come unchanged from the object factory's
    /// `createObject`.
    virtual QuorSmartPointer<ITarnObject> createObject(const UnicodeString& name,
                                                       const QuorSmartPointer<IPersistentObject>& parent) = 0;
    /// The object-model object of `object`, a persistent object or an object-model object of the managed
    /// type, passed exactly as the caller of the object factory's wrap passed it.
    virtual QuorSmartPointer<ITarnObject>
    wrapPersistentObject(const QuorSmartPointer<QuorIServiceInterface>& object) = 0;
    /// The object of the managed type that the object factory's `createObjectV2` asks for by name and
    /// parent, the arguments unchanged; whether it is made anew or an existing one is the manager's choice.
    virtual QuorSmartPointer<ITarnObject>
    createObjectV2(const UnicodeString& name, const QuorSmartPointer<IPersistentObject>& parent) = 0;

protected:
    ~ITarnObjectManager() = default;
};

} // namespace Quor::Tarn
