// The core's own answers to the persistence framework's upgrade callbacks: a database whose local version
// is 0 gets the component's schema definitions. The upgrade service does the rest of the upgrade work
// (TarnUpgrade.cpp). No framework exception leaves a callback: it is answered with result 108.

#include "core/TarnCore.h"

#include "generated/Exceptions.h"
#include "generated/Trace.h"

#include <Quor/Exception.h>

namespace Quor::Tarn {

QuorResult_24_8 TarnCore::onModelUpgradeV2(const std::string& versionIndex, uint32_t localVersion,
                                           const QuorSmartPointer<IModel>& model) {
    try {
        if (settings.coreDiagnosticsLevel.load(std::memory_order_relaxed) != 0)
            writeLine("TarnCore::onModelUpgradeV2: ", "versionIndex:", versionIndex,
                      " localVersion:", localVersion);
        if (localVersion == 0)
            loadSchemaDefinitions(model);
        return {};
    } catch (const QuorException_24& error) {
        return tarnResult(moduleId, CallbackFailed, "TarnCore::onModelUpgradeV2", error.getText());
    }
}

QuorResult_24_8 TarnCore::onObjectUpgradeV2(const std::string& /*versionIndex*/, uint32_t /*localVersion*/,
                                            const QuorSmartPointer<IPersistentObject>& /*oldObject*/,
                                            const QuorSmartPointer<IPersistentObject>& /*newObject*/) {
    return {};
}

} // namespace Quor::Tarn
