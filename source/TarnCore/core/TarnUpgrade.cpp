#include "core/TarnUpgrade.h"

#include "generated/Exceptions.h"

namespace Quor::Tarn {

TarnUpgrade::TarnUpgrade(QuorIFactoryAccess* factoryAccess)
    : TarnUpgradeBase(factoryAccess) {}

TarnUpgrade::~TarnUpgrade() = default;

QuorResult_24_8 TarnUpgrade::onModelUpgradeV2(const std::string& /*versionIndex*/, uint32_t /*localVersion*/,
                                              const QuorSmartPointer<IModel>& /*model*/) {
    throwNotBuiltYet("IDatabaseUpgradeCallbackV2Interface::onModelUpgradeV2");
}

QuorResult_24_8 TarnUpgrade::onObjectUpgradeV2(const std::string& /*versionIndex*/, uint32_t /*localVersion*/,
                                               const QuorSmartPointer<IPersistentObject>& /*oldObject*/,
                                               const QuorSmartPointer<IPersistentObject>& /*newObject*/) {
    throwNotBuiltYet("IDatabaseUpgradeCallbackV2Interface::onObjectUpgradeV2");
}
} // namespace Quor::Tarn
