// The one-time start: the core starts on first use, once, whichever thread gets there first. The start
// runs whole under `initMutex`; a failed step leaves the core unstarted and the next call starts again
// from the top, skipping only the parts that had completed (the services, the loaded configuration).

#include "core/TarnCore.h"

#include "generated/Exceptions.h"
#include "generated/Texts.h"
#include "generated/Trace.h"

#include "TarnCore/ITarnObjectService.h"

#include <Quor/PersistenceFW/PFW.h>
#include <Quor/PersistenceFW/UndoRedo.h>
#include <Quor/Services/Configuration.h>
#include <Quor/Services/Events.h>
#include <Quor/Services/SystemUtils.h>
#include <Quor/Services/TextTranslation.h>
#include <Quor/Services/TypeRegistry.h>
#include <Quor/Services/Units.h>

#include <string_view>

namespace Quor::Tarn {

using PersistenceFW::CAEData::IPFWListenerInterface;
using Util::SystemUtils::QuorIOSUtils;
using Util::SystemUtils::QuorIPathUtils;

namespace {

struct TypeAbbreviation {
    std::u16string_view typeName;
    std::string_view abbreviation;
};

/// The abbreviations that object paths use for persistence types, registered in this order.
constexpr TypeAbbreviation typeAbbreviationTable[] = {
    {u"Simulation.Assembly", "a"},
    {u"Simulation.AssemblyRep", "ar"},
    {u"Simulation.BehaviorProperty", "bp"},
    {u"Simulation.Blob", "b"},
    {u"Simulation.BodyInstance", "bi"},
    {u"Simulation.Constraint", "c"},
    {u"Simulation.CoordSystem", "cs"},
    {u"Simulation.DynamicPersistentObject", "dpo"},
    {u"Simulation.FEPartRep", "fe"},
    {u"Simulation.GenericContainer", "gc"},
    {u"Simulation.GenericInteractionRep", "gir"},
    {u"Simulation.GenericPartRep", "gpr"},
    {u"Simulation.GeomBody", "gb"},
    {u"Simulation.Geometry", "geo"},
    {u"Simulation.Instance", "i"},
    {u"Simulation.Interaction", "in"},
    {u"Simulation.InteractionRep", "ir"},
    {u"Simulation.Load", "l"},
    {u"Simulation.Material", "mt"},
    {u"Simulation.MeshPart", "mp"},
    {u"Simulation.MeshBody", "mb"},
    {u"Simulation.Model", "m"},
    {u"Simulation.Part", "p"},
    {u"Simulation.SectionProperty", "sp"},
    {u"Simulation.GenericAssemblyRep", "gar"},
};

/// The adapter services whose type managers the start registers, in this order.
constexpr std::string_view adapterServices[] = {
    "Quor.Tarn.StudyManagerAdapter",  "Quor.Tarn.MaterialsAdapter",    "Quor.Tarn.LoadAdapter",
    "Quor.Tarn.PropertyAdapter",      "Quor.Tarn.InteractionsAdapter", "Quor.Tarn.ConstraintAdapter",
    "Quor.Tarn.ModelsAdapter",        "Quor.Tarn.PartsAdapter",        "Quor.Tarn.AssembliesAdapter",
    "Quor.Tarn.ValidationAdapter",    "Quor.Tarn.CmdSchedulerAdapter", "Quor.Tarn.ProcessAdapter",
    "Quor.Tarn.Tarn_InternalAdapter", "Quor.Tarn.SolutionAdapter",     "Quor.Tarn.SharedAdapter",
    "Quor.Tarn.ConnectionsAdapter",   "Quor.Tarn.PostProcessAdapter",
};

/// Sets a flag for its scope and clears it again however the scope is left.
class RunningFlag {
public:
    explicit RunningFlag(bool& flag)
        : flag_(flag) {
        flag_ = true;
    }
    ~RunningFlag() { flag_ = false; }
    RunningFlag(const RunningFlag&) = delete;
    RunningFlag& operator=(const RunningFlag&) = delete;

private:
    bool& flag_;
};

} // namespace

void TarnCore::runStart() {
    const RecursiveLock_24_8 lock(initMutex);
    // A step of the start that comes back here on the same thread (a resource reader asking for the module
    // id, an adapter calling the core) finds the start running and goes on with what is there.
    if (initialized.load(std::memory_order_acquire) || startRunning)
        return;
    const RunningFlag running(startRunning);

    acquireServices();
    for (const auto& row : typeAbbreviationTable)
        populateTypeIdsMaps(text(row.typeName), uStringFromString(row.abbreviation));

    // The file is loaded once per core; a start that failed at a key reads the keys again from the same
    // configuration, so a value a caller put right through it since is kept.
    loadResources();
    readConfiguration();
    readDiagnosticsSettings();

    if (settings.nameManagement.load(std::memory_order_relaxed))
        fillBaseNameTable();
    registerTimeStampTypes();
    createDependencyManager();
    check(loadOrphaningRules());
    check(loadDynamicSchema());
    registerAdapterTypeManagers();
    loadUndoRedoUnsupportedTypes();

    initialized.store(true, std::memory_order_release);
    // Registering an extension runs the start, which by now returns at once. A failure here leaves the
    // start complete and the later extensions unregistered.
    registerBuiltInExtensions();
}

void TarnCore::acquireServices() {
    if (servicesAcquired.load(std::memory_order_acquire))
        return;
    const RecursiveLock_24_8 lock(initMutex);
    if (servicesAcquired.load(std::memory_order_acquire) || acquisitionRunning)
        return;
    const RunningFlag running(acquisitionRunning);

    // Each handle is assigned before its result is checked, so a refused request leaves the handle as the
    // framework gave it. "With options" adds the component's service table to the request.
    enum Request { plain, withOptions };
    const auto take = [this]<class I>(GuardedHandle<I>& handle, const char* name, Request request) {
        QuorResult_24_8 result;
        const auto service = request == withOptions ? getService(name, "", result) : getService(name, result);
        handle = service.template cast<I>();
        check(result);
    };

    if (!fileUtils) {
        take(fileUtils, "Quor.Util.SystemUtils", withOptions);
        pathUtils = fileUtils.cast<QuorIPathUtils>();
        osUtils = fileUtils.cast<QuorIOSUtils>();
    }
    take(typeRegistry, "Quor.Services.TypeRegistry", plain);
    take(textTranslationFactory, "Quor.Framework.TextTranslation", plain);
    take(pfw, "Quor.PersistenceFW.CAEData.PFW", withOptions);
    ignoreResult(pfw->addListener(getQuorIService().cast<IPFWListenerInterface>()));
    {
        QuorResult_24_8 result;
        pfwUndoRedo =
            getService("Quor.PersistenceFW.CAEData.PFW", "Quor.PersistenceFW.CAEData.IPFWUndoRedo", result)
                .cast<IPFWUndoRedo>();
        check(result);
    }
    take(eventManager, "Quor.Framework.EventManager", withOptions);
    uint64_t domainId = 0;
    check(eventManager->getDomainId(text(u"PFW"), domainId));
    // From here on the persistence framework's events reach `handleEvent`.
    ignoreResult(eventManager->addListener(domainId, getQuorIService().cast<QuorIEventListenerInterface>(), 2,
                                           QuorSequence<QuorAny>()));
    take(units, "Quor.Util.Units", withOptions);
    take(configurationManager, "Quor.Framework.ConfigurationManager", withOptions);
    {
        QuorSmartPointer<QuorIConfiguration> kernel;
        const auto result = configurationManager->getConfiguration(text(u"QuorKernelConfiguration"), kernel);
        kernelConfiguration = std::move(kernel);
        check(result);
    }

    servicesAcquired.store(true, std::memory_order_release);
}

void TarnCore::populateTypeIdsMaps(const UnicodeString& typeName, const UnicodeString& abbreviation) {
    const uint32_t id = typeRegistry->getTypeId(typeName);
    if (settings.coreDiagnosticsLevel.load(std::memory_order_relaxed) != 0)
        writeLine(" In populateTypeIdsMaps typeName:", stringFromUString(typeName), " typeID:", id);
    typeIdToAbbreviation[id] = abbreviation;
    abbreviationToTypeId[abbreviation] = id;
}

void TarnCore::createDependencyManager() {
    auto objectFactory = getQuorIService().cast<ITarnObjectFactoryInterface>();
    const auto manager = createDependencyManagerSS(objectFactory).cast<ITarnDependencyManagerInterface>();
    // In one step, so that a forwarder on another thread reaches the manager of the failed start or the new
    // one, never none. The replaced manager is let go here, after the handle's lock.
    dependencyManager = manager;
    check(manager->initialize(settings.dependencyCheckOptions(),
                              settings.dmDiagnosticsSettings.load(std::memory_order_relaxed)));
}

void TarnCore::registerAdapterTypeManagers() {
    for (const auto name : adapterServices) {
        QuorResult_24_8 result;
        const auto service = getService(std::string(name), result);
        check(result);
        addTypeManager(service.cast<ITarnObjectService>());
    }
}

UnicodeString TarnCore::getTypeAbbreviation(uint32_t typeId) {
    ensureInitialized();
    const auto found = typeIdToAbbreviation.find(typeId);
    return found == typeIdToAbbreviation.end() ? UnicodeString() : found->second;
}

} // namespace Quor::Tarn
