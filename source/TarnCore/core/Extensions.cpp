// Extensions: interfaces that objects of an owner type gain from an extension type, kept by the owner
// type's manager and reached here by type name.

#include "core/TarnCore.h"

#include "generated/Exceptions.h"

#include "TarnCore/ITarnExtensionFactory.h"
#include "TarnCore/ITarnObjectManager.h"

#include <string_view>

namespace Quor::Tarn {

namespace {

/// The interface every extension answers; each extension's ids begin with its id.
constexpr std::string_view extensionInterfaceName = "Quor.Tarn.ITarnExtension";

struct BuiltInExtension {
    std::string_view ownerType;
    std::string_view extensionType;
    std::string_view interfaceName;
};

/// The extensions the core registers at its start, in this order.
constexpr BuiltInExtension builtInExtensions[] = {
    {"Part::Geometry", "Part::VirtualConnector", "Quor.Tarn.ITarnVirtualConnector"},
    {"Part::FEMesh", "Part::DiscretizedCurve", "Quor.Tarn.ITarnDiscretizedCurve"},
    {"Part::FEMesh", "Part::MatAngleDistributions", "Quor.Tarn.ITarnMatAngleDistributions"},
    {"Part::FEMesh", "Part::MatCoordSystemDistributions2", "Quor.Tarn.ITarnMatCoordSystemDistributions"},
};

} // namespace

void TarnCore::getExtension(const UnicodeString& typeName, QuorSmartPointer<ITarnExtensionFactory>& factory,
                            const QuorSequence<QuorUUID>& ids) {
    ensureInitialized();
    if (const auto manager = getTypeManager(typeName))
        manager->addExtension(factory, UnicodeString(), ids);
}

void TarnCore::setExtensionUUIDs(const UnicodeString& typeName, const QuorSequence<QuorUUID>& ids) {
    ensureInitialized();
    if (ids.empty())
        throwUserExceptionWithText(UNICODE_STRING_SIMPLE("QuorUUID sequence size is 0."));
    if (const auto manager = getTypeManager(typeName))
        manager->setExtensionUUIDs(ids);
}

void TarnCore::registerExtension(const UnicodeString& ownerType, const UnicodeString& extensionType,
                                 const QuorSequence<QuorUUID>& ids) {
    ensureInitialized();
    if (const auto manager = getTypeManager(ownerType)) {
        // The core keeps no extension factory; the one the manager made goes with this handle.
        QuorSmartPointer<ITarnExtensionFactory> factory;
        manager->addExtension(factory, extensionType, ids);
    }
}

void TarnCore::registerBuiltInExtensions() {
    for (const auto& extension : builtInExtensions) {
        const QuorSequence<QuorUUID> ids{nameBasedUUID(extensionInterfaceName),
                                         nameBasedUUID(extension.interfaceName)};
        registerExtension(uStringFromString(extension.ownerType), uStringFromString(extension.extensionType),
                          ids);
    }
}

} // namespace Quor::Tarn
