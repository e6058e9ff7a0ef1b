// Default base names: one per object kind while name management is on, which callers read and replace,
// and the built-in base names of persistence types that the persistence service names objects after while
// it is off.

#include "core/TarnCore.h"

#include "generated/Exceptions.h"

#include <Quor/PersistenceFW/PFW.h>

#include <array>
#include <string_view>

namespace Quor::Tarn {

namespace {

/// The default base name of each object kind, indexed by kind.
constexpr std::array<std::string_view, objectKindCount> objectKindNames = {
    "Unsupported",
    "Assembly",
    "AssemblyRep",
    "BehaviorProperty",
    "Constraint",
    "CoordSystem",
    "Event",
    "GeomBody",
    "Interaction",
    "InteractionGroup",
    "InteractionRep",
    "Instance",
    "Load",
    "Material",
    "MeshBody",
    "MeshPart",
    "Model",
    "Part",
    "PartRep",
    "Process",
    "Region",
    "Scenario",
    "Scheduler",
    "SectionProperty",
    "Study",
    "Validation",
    "Association",
    "Geometry",
    "DynamicLoadTimeHistory",
    "Glue",
    "Tie",
    "FacePairs",
};

/// The kind names as texts, made once.
const std::array<UnicodeString, objectKindCount>& objectKindTexts() {
    static const std::array<UnicodeString, objectKindCount> texts = [] {
        std::array<UnicodeString, objectKindCount> made;
        for (std::size_t kind = 0; kind < made.size(); ++kind)
            made[kind] = uStringFromString(objectKindNames[kind]);
        return made;
    }();
    return texts;
}

struct BuiltInBaseName {
    std::string_view typeName;
    std::string_view baseName;
};

/// The base names the persistence service gives new objects of these types while name management is off,
/// registered in this order. Several base names are spelt differently from their types on purpose: stored
/// models carry these names.
constexpr BuiltInBaseName builtInBaseNames[] = {
    {"CmdSchedulerData.TaskQueue", "TaskQueue"},
    {"CmdSchedulerData.Task", "Task"},
    {"Material.MaterialDataTable", "MaterialDataTable"},
    {"CompPart.ComputationalPartRep", "CompPartRep"},
    {"CompPart.ComputationalAssemblyRep", "CompAssemblyRep"},
    {"Interactions.AutomaticInteractionRep", "AutoInteractionRep"},
    {"StudyManager.RawResultDataSet", "RawResultDataSet"},
    {"StudyManager.SupportingData", "SupportingData"},
    {"StudyManager.RawResultStepValue", "RawResultStepValue"},
    {"StudyManager.RawResultDataSource", "RawResultDataSource"},
    {"StudyManager.CompPartSimulationSettings", "CompPartSimulationSettings"},
    {"StudyManager.CompPartScenario", "CompPartScenario"},
    {"StudyManager.RecoverResultsSimulationSettings", "RecoverResultsSimulationSettings"},
    {"StudyManager.RecoverResultsScenario", "RecoverResultsScenario"},
    {"StudyManager.ZelExportPartSimulationSettings", "ZelExportSimulationSettings"},
    {"StudyManager.ZelExportPartScenario", "ZelExportPartScenario"},
    {"StudyManager.ZelImportPartSimulationSettings", "ZelImportSimulationSettings"},
    {"StudyManager.ZelImportPartScenario", "ZelImportPartScenario"},
    {"StudyManager.RunFerroSimulationSettings", "RunFerroSimulationSettings"},
    {"StudyManager.RunFerroScenario", "RunFerroScenario"},
    {"StudyManager.BrelSolverSimulationSettings", "BrelSolverSimulationSettings"},
    {"StudyManager.BrelSolverScenario", "BrelSolverScenario"},
    {"StudyManager.SolutionFrequencies", "SolutionFrequencies"},
    {"StudyManager.DampingTable", "DampingTable"},
    {"Process.YeldProcess", "YeldProcess"},
    {"Process.AssembleProcess", "AssembleProcess"},
    {"Process.GenerateProcess", "GenerateProcess"},
    {"Process.LinearStaticsProcess", "LinearStaticsProcess"},
    {"Process.TopologyOptimizationProcess", "TopologyOptimizationProcess"},
    {"Process.BRELSolverProcess", "BRELSolverProcess"},
    {"Process.ModesProcess", "ModesProcess"},
    {"Process.ZelRecoverProcess", "ZelRecoverProcess"},
    {"Process.ZelSolveLinearStaticsProcess", "ZelSolveLinearStaticsProcess"},
    {"Process.ZelSolveTopologyOptimizationProcess", "ZelSolveTopologyOptimizationProcess"},
    {"Process.ZelSolveModesProcess", "ZelSolveModesProcess"},
    {"Process.GlobalProcessData", "GlobalProcessData"},
    {"Process.ProgressBar", "ProgressBar"},
    {"Process.ResultControls", "ResultControls"},
    {"Process.TransientResponseProcess", "TransientReponseProcess"},
    {"Process.ZelSolveTransientResponseProcess", "ZelSolveTransientReponseProcess"},
    {"Process.FrequencyResponseProcess", "FrequenceResponseProcess"},
    {"Process.ZelSolveFrequencyResponseProcess", "ZelSolveFrequenceResponseProcess"},
    {"Solution.BoundarySolution", "BoundarySolution"},
    {"Part.FacePairsCollection", "FacePairsCollection"},
    {"Regions.ApplicationRegion", "ApplicationRegion"},
    {"Regions.ModelApplicationRegion", "ModelApplicationRegion"},
};

} // namespace

void TarnCore::fillBaseNameTable() {
    const auto& texts = objectKindTexts();
    const MutexLock lock(baseNameMutex);
    for (int32_t kind = 0; kind < objectKindCount; ++kind)
        baseNameTable.insert_or_assign(kind, texts[static_cast<std::size_t>(kind)]);
}

void TarnCore::registerDefaultBaseNames() {
    // A type the persistence service refuses keeps whatever name it had; the others are still registered.
    for (const auto& [typeName, baseName] : builtInBaseNames)
        ignoreResult(
            pfw->registerBaseName(uStringFromString(typeName), uStringFromString(baseName), 1, true));
}

void TarnCore::setBaseName(ObjectKind kind, const UnicodeString& name) {
    const MutexLock lock(baseNameMutex);
    const auto found = baseNameTable.find(static_cast<int32_t>(kind));
    if (found == baseNameTable.end()) {
        throwUserExceptionWithText(
            UNICODE_STRING_SIMPLE("Setting base name failed. Object type:"),
            uStringFromString(StringUtilityInstance_24_8().toString(static_cast<int32_t>(kind))),
            UNICODE_STRING_SIMPLE(" could not be found."));
    }
    found->second = name;
}

void TarnCore::setBaseNames(const QuorSequence<BaseNameEntry>& entries) {
    for (const BaseNameEntry& entry : entries)
        setBaseName(entry.kind, entry.name);
}

UnicodeString TarnCore::getBaseName(ObjectKind kind) {
    const MutexLock lock(baseNameMutex);
    const auto found = baseNameTable.find(static_cast<int32_t>(kind));
    return found == baseNameTable.end() ? UnicodeString() : found->second;
}

} // namespace Quor::Tarn
