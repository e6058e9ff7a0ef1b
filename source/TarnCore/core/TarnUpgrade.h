#pragma once

#include "generated/ServiceBases.h"

#include <TarnCore/ITarnDependencyManager.h>
#include <TarnCore/ITarnObjectFactory.h>

#include <Quor/PersistenceFW/Forward.h>

#include <cstdint>
#include <string>

namespace Quor::Tarn {

/// The object behind the service "Quor.Tarn.TarnUpgrade": the persistence framework's callback for
/// upgrading stored models and objects. It upgrades the stored dependency graphs, repairs the object maps
/// of repository models, applies the graph changes kept for a model and runs the object-level upgrade of
/// replaced objects, all through the core service.
///
/// Every callback answers with a result; a framework exception caught inside one is answered with 108,
/// naming the callback and the exception's text. While a model is current its graph is back in the
/// dependency manager when a callback ends, however it ends.
class TarnUpgrade final : public generated::TarnUpgradeBase {
public:
    /// Takes the core service; throws when there is none.
    explicit TarnUpgrade(QuorIFactoryAccess* factoryAccess);

    // IDatabaseUpgradeCallbackV2Interface
    QuorResult_24_8 onModelUpgradeV2(const std::string& versionIndex, uint32_t localVersion,
                                     const QuorSmartPointer<IModel>& model) override;
    QuorResult_24_8 onObjectUpgradeV2(const std::string& versionIndex, uint32_t localVersion,
                                      const QuorSmartPointer<IPersistentObject>& oldObject,
                                      const QuorSmartPointer<IPersistentObject>& newObject) override;

private:
    ~TarnUpgrade() override;

    /// Versions 4000 and "5.25": loads the model's stored graph and rewrites it (4000) or carries its node
    /// revisions over to the objects ("5.25"); the manager's graph is put back afterwards.
    QuorResult_24_8 upgradeDependencyGraphBlob(const QuorSmartPointer<IModel>& model,
                                               const std::string& versionIndex, uint32_t localVersion);
    /// The work of `upgradeDependencyGraphBlob` on the stored graph of `blob`, loaded into the manager.
    QuorResult_24_8 upgradeStoredGraph(const QuorSmartPointer<IModel>& model,
                                       const QuorSmartPointer<PersistenceFW::CAEData::IBlob>& blob,
                                       const std::string& versionIndex, uint32_t localVersion);
    /// Drops the nodes whose objects the model no longer holds, and stores the graph without them.
    QuorResult_24_8 rewriteDependencyGraphData(const QuorSequence<Guid>& nodes,
                                               const QuorSmartPointer<IModel>& model,
                                               const QuorSmartPointer<PersistenceFW::CAEData::IBlob>& blob);
    /// Gives each object of the graph its revision in the graph.
    QuorResult_24_8 updateUpgradedGraphObjects(const QuorSequence<Guid>& nodes,
                                               const QuorSmartPointer<IModel>& model);
    /// Version 160: rebuilds the object map of a repository model whose index is stale.
    QuorResult_24_8 repairRepositoryObjectMap(const QuorSmartPointer<IModel>& model);
    /// Version 0xFFFFFFFF: applies the graph changes that the core keeps for the model.
    QuorResult_24_8 applyDeferredGraphChanges(const QuorSmartPointer<IModel>& model);
    /// Result 108 for a framework exception caught in `method`.
    QuorResult_24_8 callbackFailed(const char* method, const std::string& exceptionText) const;

    /// The core service, and its dependency-manager interface. Set at construction only, so callbacks on
    /// several threads read them without a lock.
    QuorSmartPointer<ITarnObjectFactoryInterface> objectFactory;
    QuorSmartPointer<ITarnDependencyManagerInterface> dependencyManager;
    /// The module id of the message table "TarnMsgTable", taken at construction as the core takes it, so
    /// that a result 108 can be made also when the core cannot start.
    uint32_t moduleId = 0;
};

} // namespace Quor::Tarn
