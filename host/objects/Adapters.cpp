#include "objects/Adapters.h"

#include "services/Faults.h"
#include "services/ServiceRegistry.h"

#include <TarnCore/ITarnObjectCollection.h>

#include <algorithm>
#include <string>

namespace Quor::Host {

namespace {

// The types of each adapter. The persistence types are those of the stored objects that the adapter's
// objects wrap; a type without one is reached by its dynamic type name or not wrapped at all.

constexpr AdaptedType studyManagerTypes[] = {
    {"StudyManager::Study", ""},
    {"StudyManager::Scenario", ""},
    {"StudyManager::SimulationSettings", ""},
    {"StudyManager::RawResultDataSet", ""},
    {"StudyManager::SupportingData", ""},
};
constexpr AdaptedType materialsTypes[] = {
    {"Materials::Material", "Simulation.Material"},
    {"Materials::MaterialDataTable", ""},
};
constexpr AdaptedType loadTypes[] = {
    {"Load::Load", "Simulation.Load"},
    {"Load::DynamicLoadTimeHistory", ""},
};
constexpr AdaptedType propertyTypes[] = {
    {"Property::BehaviorProperty", "Simulation.BehaviorProperty"},
    {"Property::SectionProperty", "Simulation.SectionProperty"},
    {"Property::BeamShapeStandard", ""},
};
constexpr AdaptedType interactionsTypes[] = {
    {"Interactions::Interaction", "Simulation.Interaction"},
    {"Interactions::InteractionRep", "Simulation.InteractionRep"},
    {"Interactions::GenericInteractionRep", "Simulation.GenericInteractionRep"},
    {"Interactions::InteractionGroup", ""},
    {"Interactions::AutomaticInteractionRep", ""},
};
constexpr AdaptedType constraintTypes[] = {
    {"Constraint::Constraint", "Simulation.Constraint"},
};
constexpr AdaptedType modelsTypes[] = {
    {"Models::Model", "Simulation.Model"},
};
constexpr AdaptedType partsTypes[] = {
    {"Part::Part", "Simulation.Part"},
    {"Part::Geometry", "Simulation.Geometry"},
    {"Part::GeomBody", "Simulation.GeomBody"},
    {"Part::FEMesh", "FEM.FEMesh"},
    {"Part::MeshPart", "Simulation.MeshPart"},
    {"Part::MeshBody", "Simulation.MeshBody"},
    {"Part::FEPartRep", "Simulation.FEPartRep"},
    {"Part::GenericPartRep", "Simulation.GenericPartRep"},
    {"Part::CoordSystem", "Simulation.CoordSystem"},
    {"Part::BodyInstance", "Simulation.BodyInstance"},
    {"Part::ConcentratedPartRep", ""},
    {"Part::PointSensor", ""},
    {"Part::PointMassInertia", ""},
    {"Part::InterfacePoint", ""},
    {"Part::FacePairsCollection", ""},
};
constexpr AdaptedType assembliesTypes[] = {
    {"Assemblies::Assembly", "Simulation.Assembly"},
    {"Assemblies::AssemblyRep", "Simulation.AssemblyRep"},
    {"Assemblies::GenericAssemblyRep", "Simulation.GenericAssemblyRep"},
    {"Assemblies::Instance", "Simulation.Instance"},
};
constexpr AdaptedType validationTypes[] = {
    {"Validation::Validation", ""},
};
constexpr AdaptedType cmdSchedulerTypes[] = {
    {"CmdScheduler::TaskQueue", ""},
    {"CmdScheduler::Task", ""},
};
constexpr AdaptedType processTypes[] = {
    {"Process::Process", ""},
    {"Process::GlobalProcessData", ""},
    {"Process::ProgressBar", ""},
    {"Process::ResultControls", ""},
};
constexpr AdaptedType tarnInternalTypes[] = {
    {"Tarn_Internal::ExtensionData", ""},
    {"Tarn_Internal::Blob", "Simulation.Blob"},
    {"Tarn_Internal::GenericContainer", "Simulation.GenericContainer"},
};
constexpr AdaptedType solutionTypes[] = {
    {"Solution::BoundarySolution", ""},
};
constexpr AdaptedType sharedTypes[] = {
    {"Shared::GeneralizedPoint", ""},
    {"Regions::ApplicationRegion", ""},
    {"Regions::ModelApplicationRegion", ""},
};
constexpr AdaptedType connectionsTypes[] = {
    {"Connections::Connection", ""},
    {"Association::Association", ""},
};
constexpr AdaptedType postProcessTypes[] = {
    {"PostProcess::ResultView", ""},
    {"PostProcess::Plot", ""},
};

constexpr AdapterDefinition adapters[] = {
    {"Quor.Tarn.StudyManagerAdapter", studyManagerTypes},
    {"Quor.Tarn.MaterialsAdapter", materialsTypes},
    {"Quor.Tarn.LoadAdapter", loadTypes},
    {"Quor.Tarn.PropertyAdapter", propertyTypes},
    {"Quor.Tarn.InteractionsAdapter", interactionsTypes},
    {"Quor.Tarn.ConstraintAdapter", constraintTypes},
    {"Quor.Tarn.ModelsAdapter", modelsTypes},
    {"Quor.Tarn.PartsAdapter", partsTypes},
    {"Quor.Tarn.AssembliesAdapter", assembliesTypes},
    {"Quor.Tarn.ValidationAdapter", validationTypes},
    {"Quor.Tarn.CmdSchedulerAdapter", cmdSchedulerTypes},
    {"Quor.Tarn.ProcessAdapter", processTypes},
    {"Quor.Tarn.Tarn_InternalAdapter", tarnInternalTypes},
    {"Quor.Tarn.SolutionAdapter", solutionTypes},
    {"Quor.Tarn.SharedAdapter", sharedTypes},
    {"Quor.Tarn.ConnectionsAdapter", connectionsTypes},
    {"Quor.Tarn.PostProcessAdapter", postProcessTypes},
};

} // namespace

std::span<const AdapterDefinition> adapterDefinitions() {
    return adapters;
}

ObjectAdapter::ObjectAdapter(const AdapterDefinition& definition)
    : definition_(definition)
    , factory_(std::make_shared<FactoryLink>()) {
    for (const auto& type : definition_.types)
        managers_.push_back(makeObject<TypeManager, TypeManager>(
            uStringFromString(type.typeName), uStringFromString(type.persistenceTypeName), factory_));
}

void ObjectAdapter::setObjectFactory(const QuorSmartPointer<Tarn::ITarnObjectFactoryInterface>& factory) {
    passFaultOrThrow("ITarnObjectService::setObjectFactory");
    factory_->set(factory);
    if (const auto collection = factory.tryCast<Tarn::ITarnObjectCollectionInterface>()) {
        for (const auto& type : definition_.types) {
            if (!type.persistenceTypeName.empty())
                collection->addTypeMapping(uStringFromString(type.persistenceTypeName),
                                           uStringFromString(type.typeName));
        }
    }
}

QuorSequence<UnicodeString> ObjectAdapter::getTypeNames() {
    passFaultOrThrow("ITarnObjectService::getTypeNames");
    QuorSequence<UnicodeString> names;
    for (const auto& manager : managers_)
        names.push_back(manager->typeName());
    return names;
}

QuorSmartPointer<Tarn::ITarnObjectManager> ObjectAdapter::getObjectManager(const UnicodeString& typeName) {
    passFaultOrThrow("ITarnObjectService::getObjectManager");
    return typeManager(typeName);
}

QuorResult_24_8 ObjectAdapter::cleanup() {
    factory_->set({});
    return {};
}

QuorSmartPointer<Tarn::ITarnObjectFactoryInterface> ObjectAdapter::objectFactory() const {
    return factory_->get();
}

QuorSmartPointer<TypeManager> ObjectAdapter::typeManager(const UnicodeString& typeName) const {
    const auto found = std::find_if(managers_.begin(), managers_.end(),
                                    [&](const auto& manager) { return manager->typeName() == typeName; });
    return found == managers_.end() ? QuorSmartPointer<TypeManager>() : *found;
}

void registerAdapters(ServiceRegistry& registry) {
    for (const auto& definition : adapters)
        registry.registerService(std::string(definition.serviceName),
                                 makeObject<QuorIService, ObjectAdapter>(definition));
}

} // namespace Quor::Host
