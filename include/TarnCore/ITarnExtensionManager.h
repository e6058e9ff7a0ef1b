#pragma once

// Extensions add interfaces to the objects of another type, the owner type. The owner type's manager keeps
// them; this interface reaches it by type name. Every operation starts the core first.

#include <Quor/Interface.h>
#include <Quor/Sequence.h>
#include <Quor/SmartPointer.h>
#include <Quor/StringUtility.h>
#include <Quor/UUID.h>

#include <string_view>

namespace Quor::Tarn {

class ITarnExtensionFactory;

class ITarnExtensionManagerInterface : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.Tarn.ITarnExtensionManager";

    /// Has the manager of `typeName` set `factory` to its extension factory for the interface ids `ids`; an
    /// empty manager does nothing. Throws TarnException 202 when no manager is registered.
    virtual void getExtension(const UnicodeString& typeName, QuorSmartPointer<ITarnExtensionFactory>& factory,
                              const QuorSequence<QuorUUID>& ids) = 0;
    /// Sets the interface ids of the extensions of `typeName` through its manager. Throws
    /// QuorUserException_24 for an empty `ids`, before all else; TarnException 202 when no manager is known.
    virtual void setExtensionUUIDs(const UnicodeString& typeName, const QuorSequence<QuorUUID>& ids) = 0;
    /// Registers `extensionType`, answering the interface ids `ids`, with the manager of `ownerType`; does
    /// nothing when that manager is empty. Throws TarnException 202 when no manager is registered.
    virtual void registerExtension(const UnicodeString& ownerType, const UnicodeString& extensionType,
                                   const QuorSequence<QuorUUID>& ids) = 0;

protected:
    ~ITarnExtensionManagerInterface() = default;
};

} // namespace Quor::Tarn
