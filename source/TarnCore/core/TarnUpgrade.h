#pragma once

#include "generated/ServiceBases.h"

namespace Quor::Tarn {

/// The object behind the service "Quor.Tarn.TarnUpgrade": the persistence framework's callback for
/// upgrading stored objects and models.
///
/// This build answers the component frame only; the upgrade callbacks throw a user exception that says
/// they are not built yet.
class TarnUpgrade final : public generated::TarnUpgradeBase {
public:
    explicit TarnUpgrade(QuorIFactoryAccess* factoryAccess);

    // IDatabaseUpgradeCallbackV2Interface
    QuorResult_24_8 onModelUpgradeV2(const std::string& versionIndex, uint32_t localVersion,
                                     const QuorSmartPointer<IModel>& model) override;
    QuorResult_24_8 onObjectUpgradeV2(const std::string& versionIndex, uint32_t localVersion,
                                      const QuorSmartPointer<IPersistentObject>& oldObject,
                                      const QuorSmartPointer<IPersistentObject>& newObject) override;

private:
    ~TarnUpgrade() override;
};

} // namespace Quor::Tarn
