#pragma once

#include "core/CopyMapping.h"
#include "core/DeferredGraphOperations.h"
#include "core/GraphRestorer.h"
#include "core/LocalizationTables.h"
#include "core/ProxyCache.h"
#include "core/ResourceReaders.h"
#include "core/Settings.h"
#include "core/TypeManagerRegistry.h"
#include "core/UpgradedObjectMap.h"
#include "generated/GuardedHandle.h"
#include "generated/ServiceBases.h"

#include <TarnCore/ITarnObject.h>

#include <Quor/Mutex.h>
#include <Quor/PersistenceFW/Forward.h>
#include <Quor/PersistenceFW/PersistentObject.h>

#include <absl/container/btree_map.h>
#include <absl/container/btree_set.h>
#include <absl/functional/function_ref.h>

#include <atomic>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace Quor {
class QuorIConfigurationManager;
class QuorITextTranslationFactory;
} // namespace Quor

namespace Quor::Util::SystemUtils {
class QuorIPathUtils;
class QuorIOSUtils;
} // namespace Quor::Util::SystemUtils

namespace Quor::Tarn {

struct CoreAccess;

/// The object behind the service "Quor.Tarn.TarnCore": the hub between the engineering objects, their
/// clients and the persistence framework. The factory makes one for each request; its lifetime follows
/// its reference count.
///
/// Operations that need the framework services, the resource files or the type managers start the core
/// first, once (Start.cpp).
///
/// The operations are grouped below by concern, in the order of their source files; the private part
/// follows the same order.
class TarnCore final : public generated::TarnCoreBase {
public:
    // Construction and the object cleanup (Lifecycle.cpp)
    explicit TarnCore(QuorIFactoryAccess* factoryAccess);
    QuorResult_24_8 cleanup() override;

    // One-time start and the framework services (Start.cpp)
    UnicodeString getTypeAbbreviation(uint32_t typeId) override;

    // Configuration and diagnostics (Configuration.cpp)
    QuorSmartPointer<QuorIConfiguration> initializeConfiguration() override;
    QuorSmartPointer<QuorIConfiguration> getConfiguration() override;
    /// The diagnostics levels behind the three `setDiagnosticsLevel` operations.
    void setCoreDiagnosticsLevel(int64_t level) override;
    void setDependencyManagerDiagnosticsLevel(int64_t level) override;
    int64_t isDiagnosticEnabled(int64_t code) override;

    // Core accessor, status and result resources (Accessor.cpp)
    uint32_t getResultModuleId() override;
    QuorSmartPointer<QuorIEventManager> getEventManager() override;
    QuorSmartPointer<QuorIUnits> getUnits() override;
    QuorSmartPointer<QuorIFileUtils> getSystemUtils() override;
    QuorSmartPointer<IPFW> getPFW() override;
    QuorSmartPointer<ITypeRegistry> getTypeRegistry() override;
    bool isNameManagementEnabled() override;
    QuorSmartPointer<QuorIConfiguration> getKernelConfiguration() override;
    bool isProxyCacheEnabled() override;
    void setProxyCacheEnabled(bool enabled) override;
    bool getCoreFlag() override;
    void setCoreFlag(bool value) override;
    int64_t getDiagnosticsFlag102() override;
    QuorSmartPointer<IPFWUndoRedo> getPFWUndoRedo() override;
    bool getStatusFlag() override;
    void setStatusFlag(bool value) override;
    bool useICM() override;
    bool useOrphaningRules() override;
    bool getAddUndoSupportForObjectCreation() override;
    bool useExternalBlobsForRawResult() override;
    bool useExternalBlobsForSupporting() override;
    bool useGUIDReferences() override;

    // Resource directories and files (Resources.cpp, TypeLists.cpp, Orphaning.cpp)
    QuorResult_24_8 findResourceFile(const UnicodeString& file, UnicodeString& path) override;
    void loadSchemaDefinitions(const QuorSmartPointer<IModel>& model) override;
    void readObjTypeList(const UnicodeString& fileName, QuorSequence<UnicodeString>& names) override;
    bool isTimeStampType(const UnicodeString& typeName) override;
    void getUndoSupport(const UnicodeString& typeName, bool& creationUndoable,
                        bool& changesUndoable) override;
    bool isUndoSupported(const UnicodeString& typeName) override;
    void getOrphaningRules(const UnicodeString& typeName, QuorSequence<OrphaningRule>& rules) override;
    void getDerivedTypes(const UnicodeString& baseTypeName, bool recursive,
                         QuorSequence<UnicodeString>& types) override;

    // Localization (Localization.cpp)
    void getLocalizationFiles(const UnicodeString& module, QuorSequence<UnicodeString>& files,
                              QuorSequence<UnicodeString>& basePaths) override;
    int32_t getModuleIndex(const UnicodeString& moduleId) override;
    UnicodeString getText(int32_t moduleIndex, const UnicodeString& textId) override;
    UnicodeString getHelpText(int32_t moduleIndex) override;

    // Base names and extensions (BaseNames.cpp, Extensions.cpp)
    void setBaseName(ObjectKind kind, const UnicodeString& name) override;
    void setBaseNames(const QuorSequence<BaseNameEntry>& entries) override;
    UnicodeString getBaseName(ObjectKind kind) override;
    void getExtension(const UnicodeString& typeName, QuorSmartPointer<ITarnExtensionFactory>& factory,
                      const QuorSequence<QuorUUID>& ids) override;
    void setExtensionUUIDs(const UnicodeString& typeName, const QuorSequence<QuorUUID>& ids) override;
    void registerExtension(const UnicodeString& ownerType, const UnicodeString& extensionType,
                           const QuorSequence<QuorUUID>& ids) override;

    // Type managers and type names (TypeManagers.cpp)
    QuorSequence<UnicodeString> getRegisteredTypeNames() override;
    QuorSmartPointer<ITarnObjectManager> getTypeManager(const UnicodeString& typeName) override;
    uint32_t getTypeId(const UnicodeString& typeName) override;
    void addTypeMapping(const UnicodeString& persistenceTypeName, const UnicodeString& typeName) override;
    UnicodeString getTypeMapping(const QuorSmartPointer<QuorIServiceInterface>& object) override;
    void addTypeManager(const QuorSmartPointer<ITarnObjectService>& service) override;

    // Dependency-manager forwarding (Forwarding.cpp): each goes unchanged to the dependency manager, in the
    // order of its interface
    void checkNode(const Guid& guid) override;
    NodeRemovalLists removeNode(const Guid& guid) override;
    NodeRemovalLists removeNodes(const QuorSequence<Guid>& guids) override;
    void addDependency(const QuorSmartPointer<ITarnObject>& upstream,
                       const QuorSmartPointer<ITarnObject>& downstream, bool recordInPersistence) override;
    void addDependencies(const QuorSmartPointer<ITarnObject>& upstream,
                         const QuorSequence<QuorSmartPointer<ITarnObject>>& downstream,
                         bool recordInPersistence) override;
    void removeDependency(const QuorSmartPointer<ITarnObject>& upstream,
                          const QuorSmartPointer<ITarnObject>& downstream, bool recordInPersistence) override;
    void removeDependencies(const QuorSmartPointer<ITarnObject>& upstream,
                            const QuorSequence<QuorSmartPointer<ITarnObject>>& downstream,
                            bool recordInPersistence) override;
    QuorSequence<Guid> getUpstreamNodes(const Guid& guid) override;
    QuorSequence<Guid> getDownstreamNodes(const Guid& guid) override;
    QuorSequence<Guid> getTopologicalSort(const Guid& guid) override;
    QuorSequence<Guid> getAllDownstreamNodes(const Guid& guid) override;
    void getSubgraph(const Guid& guid, QuorSequence<Guid>& subgraph, QuorSequence<Guid>& entryNodes) override;
    QuorSequence<Guid> getAllUpstreamNodes(const Guid& guid) override;
    QuorResult_24_8 getComponentNodes(const Guid& guid, QuorSequence<Guid>& nodes) override;
    void bulkGenerate(const QuorSequence<QuorSmartPointer<ITarnObject>>& objects) override;
    void bulkGenerateGUIDs(const QuorSequence<Guid>& guids) override;
    void bulkGenerateSubgraph(const QuorSequence<QuorSmartPointer<ITarnObject>>& objects) override;
    void bulkGenerateGUIDsSubgraphs(const QuorSequence<Guid>& guids) override;
    ChangeLists getChangeLists() override;
    void clearGraph() override;
    UnicodeString getGraphAsDot(std::uintptr_t operand) override;
    QuorResult_24_8 loadGraphFromText(std::string text) override;
    std::string getGraphText() override;
    QuorResult_24_8 updateGraphWithICMap(const QuorSequence<GuidPair>& map, const Guid& root) override;
    void reserved32() override;
    uint64_t incrementRevision() override;
    uint64_t getCurrentRevision() override;
    void setRevisionByGuid(const Guid& guid, uint64_t revision) override;
    int64_t getRevisionByGuid(const Guid& guid) override;
    void reserved37() override;
    void generateAll(const Guid& guid, bool honorUpdateMode) override;
    void generate(const Guid& guid, bool honorUpdateMode, bool staleAsUptodate) override;
    void logMessage(const QuorSmartPointer<ITarnObject>& object, const UnicodeString& text) override;
    void pauseGenerates() override;
    void resumeGenerates() override;
    bool isInGraph(const QuorSmartPointer<ITarnObject>& object) override;
    void prepareGraphForSave() override;
    void setCallSetupOperations(bool call) override;
    bool isGenerating() override;
    QuorResult_24_8 setRemoteKernelData(UnicodeString groupName, UnicodeString kernelText,
                                        RemoteKernelDataPart1 part1, RemoteKernelDataPart2 part2,
                                        Guid kernelGuid, uint64_t kernelValue,
                                        QuorSequence<QuorAny> options) override;
    void setRemoteRunning(bool on) override;
    QuorResult_24_8 initialize(const DependencyCheckOptions& options, int64_t flags) override;
    QuorSequence<Guid> getAllNodes() override;
    void printGraph() override;
    void setObjectRevision(const QuorSmartPointer<ITarnObject>& object, uint64_t revision) override;
    uint64_t getObjectRevision(const QuorSmartPointer<ITarnObject>& object) override;
    void setRevisionInGraph(const Guid& guid, uint64_t revision) override;
    uint64_t getRevisionInGraph(const Guid& guid) override;
    void setStopAtFirstBroken(bool stop) override;
    void setDependencyCheckOptions(const DependencyCheckOptions& options) override;
    void addDependencyGUIDs(const Guid& upstream, const Guid& downstream, bool recordInPersistence) override;
    void addDependenciesGUIDs(const Guid& upstream, const QuorSequence<Guid>& downstream,
                              bool recordInPersistence) override;
    void removeDependencyGUIDs(const Guid& upstream, const Guid& downstream, bool recordInPersistence,
                               bool throwOnError) override;
    void removeDependenciesGUIDs(const Guid& upstream, const QuorSequence<Guid>& downstream,
                                 bool recordInPersistence, bool throwOnError) override;
    QuorResult_24_8 removeDependenciesGUIDsWithResult(const Guid& upstream,
                                                      const QuorSequence<Guid>& downstream,
                                                      bool recordInPersistence) override;
    bool isInOriginalGraph(const QuorSmartPointer<ITarnObject>& object) override;
    void replaceGUIDs(const Guid& oldGuid, const Guid& newGuid, bool throwOnError) override;

    // Model lifecycle, the graph blob and deferred graph operations (Models.cpp, GraphBlob.cpp, Deferred.cpp)
    QuorSmartPointer<ITarnModel> getModel() override;
    void updateModelState(const QuorSmartPointer<IPersistentObject>& model, ModelState state) override;
    UnicodeString getModelFilePath() override;
    void writeDependencyGraphToModel(const QuorSmartPointer<IModel>& model) override;
    void readDependencyGraphFromModel(const QuorSmartPointer<IModel>& model) override;
    void recordDeferredNodeOperation(const Guid& object, const Guid& model, DeferredNodeOp op) override;
    void recordDeferredDependency(const Guid& upstream, const Guid& downstream, const Guid& model) override;
    void recordDeferredGuidReplacement(const Guid& oldGuid, const Guid& newGuid, const Guid& model) override;
    void recordDeferredNodeRemovals(const QuorSequence<Guid>& nodes, const Guid& model) override;
    void applyDeferredGraphChangesToModel(const Guid& model) override;

    // Immutable-copy environment (ICEnvironment.cpp)
    QuorSmartPointer<ITarnObject> createImmutableCopy(const QuorSmartPointer<ITarnObject>& object,
                                                      bool environment, bool& reused) override;
    QuorSmartPointer<ITarnObject>
    createImmutableCopyV2(const QuorSmartPointer<ITarnObject>& object, bool environment,
                          const QuorSequence<QuorSmartPointer<ITarnObject>>& related, bool& reused) override;
    QuorSmartPointer<ITarnObject>
    createImmutableCopyWithRename(const QuorSmartPointer<ITarnObject>& object, bool environment,
                                  const QuorSequence<QuorSmartPointer<ITarnObject>>& related,
                                  bool& reused) override;
    void clearWorkingSetToICMapping() override;
    void resetICEnvironment() override;
    void setWorkingSetToICMapping(const QuorSequence<GuidPair>& pairs) override;
    void saveICEnvironment() override;
    void loadWorkingSetToICMapping(const QuorSmartPointer<ITarnObject>& object) override;
    void resetICEnvironmentAndReloadGraph() override;
    Guid toICGuid(const Guid& guid) override;
    Guid fromICGuid(const Guid& guid) override;
    QuorSmartPointer<ITarnObject> toICObject(const QuorSmartPointer<ITarnObject>& object) override;
    QuorSmartPointer<ITarnObject> fromICObject(const QuorSmartPointer<ITarnObject>& object) override;

    // Upgrade callbacks and the upgraded-object map (Upgrade.cpp, UpgradedObjects.cpp)
    QuorResult_24_8 onModelUpgradeV2(const std::string& versionIndex, uint32_t localVersion,
                                     const QuorSmartPointer<IModel>& model) override;
    QuorResult_24_8 onObjectUpgradeV2(const std::string& versionIndex, uint32_t localVersion,
                                      const QuorSmartPointer<IPersistentObject>& oldObject,
                                      const QuorSmartPointer<IPersistentObject>& newObject) override;
    void saveUpgradedObjectInMap(const QuorSmartPointer<ITarnObject>& oldObject,
                                 const QuorSmartPointer<ITarnObject>& newObject) override;
    QuorSmartPointer<ITarnObject> getUpgradedObject(const QuorSmartPointer<ITarnObject>& object) override;
    bool handleEvent(const QuorEvent& event) override;

    // Removal, undo and redo (Removal.cpp, UndoRedo.cpp, UndoRedoListeners.cpp)
    QuorResult_24_8 onPreRemove(const QuorSmartPointer<IPersistentObject>& object,
                                const QuorResult_24_8& status) override;
    QuorResult_24_8 onPreRemoveVariant(const QuorSmartPointer<IPersistentObject>& object,
                                       const QuorResult_24_8& status) override;
    QuorResult_24_8 onRemoveNotice(const QuorSmartPointer<IPersistentObject>& object,
                                   const QuorResult_24_8& status) override;
    QuorResult_24_8 onRemoveNoticeVariant(const QuorSmartPointer<IPersistentObject>& object,
                                          const QuorResult_24_8& status) override;
    void passUndoRedoValue(uint64_t value) override;
    uint64_t readUndoRedoValueA() override;
    uint64_t readUndoRedoValueB() override;
    void passUndoRedoFlag(bool flag) override;
    void runUndoRedoCommandA() override;
    void undo() override;
    void redo() override;
    void runUndoRedoCommandB() override;
    uint64_t readUndoRedoValueC() override;
    uint64_t readUndoRedoValueD() override;
    void passUndoRedoValuePair(uint64_t first, uint64_t second) override;
    void runUndoRedoCommandC() override;
    void runUndoRedoCommandD() override;
    void runUndoRedoCommandE() override;
    bool testUndoRedoFlag() override;
    void getUndoRedoObjects(QuorSequence<QuorSmartPointer<ITarnObject>>& objects) override;
    bool readUndoRedoFlagA() override;
    QuorResult_24_8 requestUndoRedoResultA(uint64_t value) override;
    QuorResult_24_8 requestUndoRedoResultB() override;
    QuorResult_24_8 requestUndoRedoResultC() override;
    QuorResult_24_8 requestUndoRedoResultD() override;
    void runUndoRedoCommandF() override;
    void runUndoRedoCommandG() override;
    bool readUndoRedoFlagB() override;
    QuorResult_24_8 onUndoAddDependency(const QuorSmartPointer<IPersistentObject>& upstream,
                                        const QuorSequence<Guid>& downstream) override;
    QuorResult_24_8 onRedoAddDependency(const QuorSmartPointer<IPersistentObject>& upstream,
                                        const QuorSequence<Guid>& downstream) override;
    QuorResult_24_8 onUndoRemoveDependency(const QuorSmartPointer<IPersistentObject>& upstream,
                                           const QuorSequence<Guid>& downstream) override;
    QuorResult_24_8 onRedoRemoveDependency(const QuorSmartPointer<IPersistentObject>& upstream,
                                           const QuorSequence<Guid>& downstream) override;
    QuorResult_24_8 onUndoInteractionMove(const QuorSmartPointer<QuorIServiceInterface>& interaction,
                                          const QuorSmartPointer<QuorIServiceInterface>& first,
                                          const QuorSmartPointer<QuorIServiceInterface>& second) override;
    QuorResult_24_8 onRedoInteractionMove(const QuorSmartPointer<QuorIServiceInterface>& interaction,
                                          const QuorSmartPointer<QuorIServiceInterface>& first,
                                          const QuorSmartPointer<QuorIServiceInterface>& second) override;

    // Contents report and path listing (report/Report.cpp, report/PathListing.cpp)
    void printTOC() override;
    void printTOCWithOptions(TocOptions options) override;
    void printDPOAttributes() override;
    void listObjectPaths(QuorSequence<UnicodeString>& paths) override;

    // Objects: creation, wrapping, paths, part names and the proxy cache (Objects.cpp, Paths.cpp,
    // PartNames.cpp, ProxyCache.cpp)
    QuorSmartPointer<ITarnObject> createObject(const UnicodeString& typeName, const UnicodeString& name,
                                               const QuorSmartPointer<IPersistentObject>& parent) override;
    QuorSmartPointer<ITarnObject> createObjectV2(const UnicodeString& typeName, const UnicodeString& name,
                                                 const QuorSmartPointer<IPersistentObject>& parent) override;
    QuorSmartPointer<ITarnObject> getObject(const Guid& guid) override;
    QuorSmartPointer<ITarnObject> wrapObject(const QuorSmartPointer<QuorIServiceInterface>& object) override;
    QuorSmartPointer<ITarnObject>
    tryWrapObject(const QuorSmartPointer<QuorIServiceInterface>& object) override;
    QuorSmartPointer<ITarnObject> findObjectByPath(const UnicodeString& path) override;
    UnicodeString makeValidPartName(const UnicodeString& name) override;
    UnicodeString getPartName(const QuorSmartPointer<ITarnObject>& object) override;
    QuorSmartPointer<ITarnObject> getObjectByPartName(const UnicodeString& partName) override;
    void setReplaceDotsInPartNames(bool replace) override;
    void addObject(const QuorSmartPointer<ITarnObject>& object) override;
    QuorSmartPointer<ITarnObject> findObject(const Guid& guid) override;
    void cleanupPass() override;
    void removeObject(const Guid& guid) override;
    void setCleanupTriggerCount(uint64_t count) override;
    void flushCache() override;
    void recordWrap(int32_t kind) override;
    void printStatistics() override;
    void resetStatistics() override;
    void reserved14() override;

private:
    ~TarnCore() override;

    // Construction and the object cleanup (Lifecycle.cpp)

    /// Takes the file, path and operating-system utilities of "Quor.Util.SystemUtils" when they are there;
    /// any failure is dropped, and the start then obtains them.
    void takeSystemUtilities();
    /// Registers this object as the singleton of its service with the service manager, when there is one;
    /// any failure is dropped.
    void registerAsSingleton();
    /// Asks the message dispatcher for the module id of "TarnMsgTable"; leaves 0 without a dispatcher and
    /// throws what the dispatcher throws.
    void takeModuleId();

    /// The module id of the message table "TarnMsgTable", which every result of the component carries. Set
    /// by the constructor only, before any other thread can reach the object, so read without a lock.
    uint32_t moduleId = 0;

    // One-time start and the framework services (Start.cpp)

    /// The whole start, once: services, path abbreviations, configuration, base names, dependency manager,
    /// resource files, type managers and built-in extensions. Throws what a step throws and leaves the core
    /// unstarted, to be started again by the next call; returns at once when called again on the thread
    /// that is running it. Inline, since nearly every operation asks it first and it is nearly always done.
    void ensureInitialized() {
        if (!initialized.load(std::memory_order_acquire)) [[unlikely]]
            runStart();
    }
    /// The start itself, for `ensureInitialized`.
    void runStart();
    /// Takes every framework service handle and registers the core's listeners, once. A failure throws and
    /// keeps the handles obtained so far; the next call tries again.
    void acquireServices();
    /// Records the abbreviation of `typeName` under the type registry's id of it, in both directions.
    void populateTypeIdsMaps(const UnicodeString& typeName, const UnicodeString& abbreviation)
        ABSL_EXCLUSIVE_LOCKS_REQUIRED(initMutex);
    /// Creates the dependency manager afresh, replacing the one held, and initializes it with the check
    /// options and the dependency manager's diagnostics word.
    void createDependencyManager() ABSL_EXCLUSIVE_LOCKS_REQUIRED(initMutex);
    /// Registers the type managers of every adapter service, in their fixed order.
    void registerAdapterTypeManagers() ABSL_EXCLUSIVE_LOCKS_REQUIRED(initMutex);

    /// Guards the start, the service acquisition, the loading of `TarnResources.xml` and their flags. Held
    /// for the whole start, across its calls into the framework services and the adapters; recursive, so a
    /// step that comes back into the core on the same thread passes.
    RecursiveMutex_24_8 initMutex;
    /// The start has completed; set with release, read with acquire. Never cleared.
    std::atomic<bool> initialized{false};
    /// Every service handle is held; set with release, read with acquire. Never cleared.
    std::atomic<bool> servicesAcquired{false};
    /// The start, or the service acquisition, is running on the thread that holds `initMutex`; a call that
    /// re-enters it on that thread returns at once.
    bool startRunning ABSL_GUARDED_BY(initMutex) = false;
    bool acquisitionRunning ABSL_GUARDED_BY(initMutex) = false;

    // The framework services. Set by the start under `initMutex` and read by any thread once the start has
    // published them; the cleanup lets them go while other threads may still call, so each is a guarded
    // handle and every call through one holds its own copy.
    GuardedHandle<QuorIFileUtils> fileUtils;
    /// The constructor took `fileUtils`, so that the start leaves it as it is; written only by the
    /// constructor, so read without a lock.
    bool fileUtilsTaken = false;
    GuardedHandle<Util::SystemUtils::QuorIPathUtils> pathUtils;
    GuardedHandle<Util::SystemUtils::QuorIOSUtils> osUtils;
    GuardedHandle<ITypeRegistry> typeRegistry;
    GuardedHandle<QuorITextTranslationFactory> textTranslationFactory;
    GuardedHandle<IPFW> pfw;
    GuardedHandle<IPFWUndoRedo> pfwUndoRedo;
    /// The `DependencyManagerSS` that the start created; held until the cleanup. A retried start replaces it
    /// and the cleanup lets it go while other threads call through it, so each call holds its own copy.
    GuardedHandle<ITarnDependencyManagerInterface> dependencyManager;
    GuardedHandle<QuorIEventManager> eventManager;
    GuardedHandle<QuorIConfigurationManager> configurationManager;
    /// The configuration "QuorKernelConfiguration", whose "Resource" list is searched for resource files.
    GuardedHandle<QuorIConfiguration> kernelConfiguration;
    GuardedHandle<QuorIUnits> units;

    /// Path abbreviations by persistence type id, and type ids by abbreviation. Written only by the start,
    /// under `initMutex` and before it publishes `initialized`; read only after `ensureInitialized` has
    /// returned, which orders the reading after the writing, so without the lock.
    absl::btree_map<uint32_t, UnicodeString> typeIdToAbbreviation;
    absl::btree_map<UnicodeString, uint32_t> abbreviationToTypeId;

    // Configuration and diagnostics (Configuration.cpp)

    /// Finds `TarnResources.xml` in the kernel "Resource" list and loads it into the configuration
    /// "TarnResources", once. Throws when no directory holds it or loading fails; the next call tries again.
    void loadResources();
    /// Reads the ten configuration keys in their fixed order; the first failure throws, keeping the values
    /// read before it.
    void readConfiguration() ABSL_EXCLUSIVE_LOCKS_REQUIRED(initMutex);
    /// Reads the three diagnostics keys; never throws, and stops quietly at the first failure.
    void readDiagnosticsSettings();

    /// `TarnResources.xml` is loaded into `configuration`; never cleared.
    std::atomic<bool> resourcesLoaded{false};
    /// The configuration "TarnResources". Set under `initMutex`; let go by the cleanup.
    GuardedHandle<QuorIConfiguration> configuration;
    /// The switches of `TarnResources.xml` and the diagnostics settings.
    Settings settings;

    // Core accessor, status and result resources (Accessor.cpp)

    /// Flags held for other components; the core itself never reads them.
    std::atomic<bool> coreFlag{true};
    std::atomic<bool> statusFlag{false};

    // Resource directories and files (Resources.cpp, TypeLists.cpp, Orphaning.cpp)

    /// Finds `file` in the kernel "Resource" list (the first directory that holds it) and parses it. With no
    /// directory holding it the last candidate is parsed; the parser's failure is thrown as TarnException.
    void loadResourceXml(const UnicodeString& file, QuorSmartPointer<Plix::QuorIDOMDocument>& document);
    /// Appends the path of every "*.xml" in the "schema" subdirectory of each kernel "Resource" directory,
    /// each directory once; returns the first failed listing, keeping what was appended before it.
    QuorResult_24_8 processSchemaDefinitionFiles(QuorSequence<UnicodeString>& files);
    /// Asks for the XML parser service "Quor.Plix.PlixDOMParser", with the service table when `withOptions`;
    /// returns the request's failure, throws the cast failure when the service is no parser.
    QuorResult_24_8 requestDomParser(bool withOptions, QuorSmartPointer<Plix::QuorIDOMParser>& parser);
    /// Fills the time-stamp types from "DMTimeStampTypes.xml"; throws when the file cannot be read.
    void registerTimeStampTypes();
    /// Fills the undo table from "UndoRedoUnsupportedTypes.xml"; throws when the file cannot be read.
    void loadUndoRedoUnsupportedTypes();
    /// Reads "TarnOrphaningRules.xml" from the environment "Resource" list; the lookup's, the parser's or
    /// the reader's failure is returned and leaves the published rules as they were.
    QuorResult_24_8 loadOrphaningRules();
    /// Reads the derived types from the first schema file named "...TarnSchema.xml"; 109 when there is
    /// none, otherwise the parser's or the reader's failure. Lets owner types inherit their base's rules.
    QuorResult_24_8 loadDynamicSchema();

    /// Time-stamp types, undo support, orphaning rules and derived types, with their lock.
    TypeTables typeTables;

    // Localization (Localization.cpp)

    /// Loads the localization files of "TarnObjectStrings" once, under the start's lock; a failure throws
    /// and leaves nothing published, so the next request loads again.
    void loadLocalizationModules();
    /// The loaded module of `moduleIndex`, loading the modules first; throws for an index that no
    /// `getModuleIndex` has handed out.
    LocalizationModuleEntry loadedModule(int32_t moduleIndex);

    /// The loaded modules, with their own lock.
    LocalizationTables localization;
    /// Set, with release, once the modules are published.
    std::atomic<bool> localizationLoaded{false};

    // Base names and extensions (BaseNames.cpp, Extensions.cpp)

    /// Puts the default base name of every object kind into `baseNameTable`, over any replaced one.
    void fillBaseNameTable();
    /// Registers the built-in base names of persistence types with the persistence service, in table order;
    /// the answers are not looked at.
    void registerDefaultBaseNames();
    /// Registers the four built-in extensions with the managers of their owner types; the first failure
    /// throws and leaves the later ones unregistered.
    void registerBuiltInExtensions();

    /// Base names by object kind; filled by the start only while name management is on. Guarded by
    /// `baseNameMutex`, as clients may read them on any thread while another one runs the start.
    mutable Mutex baseNameMutex;
    absl::btree_map<int32_t, UnicodeString> baseNameTable ABSL_GUARDED_BY(baseNameMutex);

    // Type managers and type names (TypeManagers.cpp)

    /// The object-model type name of `object`, a persistent object or an object-model object; empty for an
    /// empty handle or an unmapped type. Throws QuorUserException_24 naming `methodName` for any other
    /// object, TarnException when the object cannot be read.
    UnicodeString getTypeName(const QuorSmartPointer<QuorIServiceInterface>& object,
                              std::string_view methodName);
    /// The object-model type name of a persistent object; `scratch` receives the persistence type name
    /// that was looked up, or the dynamic type name. Empty when the type is unmapped.
    UnicodeString _getTypeName(const QuorSmartPointer<IPersistentObject>& object, UnicodeString& scratch);

    /// Type managers and the type-name mapping, with their lock.
    TypeManagerRegistry typeManagers;

    // Dependency-manager forwarding (Forwarding.cpp)

    /// The dependency manager, held for the call; throws a user exception naming `operation` when the start
    /// has not created it yet or the cleanup has released it.
    QuorSmartPointer<ITarnDependencyManagerInterface> startedDependencyManager(std::string_view operation);

    // Model lifecycle, the graph blob and deferred graph operations (Models.cpp, GraphBlob.cpp, Deferred.cpp)

    /// The steps of `updateModelState`: a created or opened model becomes current; the current model is
    /// closed; the current model is saved.
    void makeModelCurrent(const QuorSmartPointer<IPersistentObject>& model, bool created);
    void closeCurrentModel(const QuorSmartPointer<IPersistentObject>& model);
    void saveCurrentModel(const QuorSmartPointer<IPersistentObject>& model);
    /// The blob of that name in `container`, made with the creation descriptor when the container holds
    /// none; a found handle is returned as it is. A failed creation throws TarnException.
    QuorSmartPointer<PersistenceFW::CAEData::IBlob>
    getOrCreateBlob(const QuorSmartPointer<PersistenceFW::CAEData::IContainer>& container,
                    const UnicodeString& name);
    /// Replaces the graph with the one stored in `model`'s graph blob, without migrating or creating
    /// anything. False when there is no blob or it is empty; throws when it cannot be read or is refused.
    bool loadDependencyGraphFromModelBlob(const QuorSmartPointer<IPersistentObject>& model);
    /// Replays the node operations kept for `model`, then adds the dependencies kept for it, and erases
    /// both once both are done; what is recorded for the model meanwhile is kept.
    void replayDeferredOperations(const Guid& model);
    /// Replays the node operations kept for a model; returns the nodes it removed.
    absl::btree_set<Guid> replayDeferredNodeOperations(const std::vector<DeferredNodeOperation>& operations);
    /// Throws when an edge between `object` and one of `nodes` (its upstream nodes with `upstream`, else its
    /// downstream ones) is still in the graph after a replayed removal.
    void requireRemoved(const QuorSequence<Guid>& nodes, const Guid& object, bool upstream);
    /// Adds the dependencies kept for a model, except those touching a node in `removed` whose object the
    /// project no longer holds.
    void applyDeferredDependencies(const QuorSequence<GuidPair>& dependencies,
                                   const absl::btree_set<Guid>& removed);
    /// The stored object of `guid`; empty when the project holds none. A lookup that fails otherwise throws.
    QuorSmartPointer<IPersistentObject> storedObjectIfAny(const Guid& guid);
    /// The nodes of the manager's graph by whose objects they are: objects of `model`, of another model of
    /// the project, or of none (gone). A lookup that fails otherwise throws, so that nothing is dropped for
    /// it.
    struct GraphMembers {
        std::size_t own = 0;
        QuorSequence<Guid> foreign;
        QuorSequence<Guid> gone;
    };
    GraphMembers sortGraphNodes(const QuorSmartPointer<IPersistentObject>& model);
    /// The check of a graph that an open loaded: a graph of which no node but some of another model's are
    /// objects of `model` is refused like a damaged one; the nodes of objects the project no longer holds
    /// are dropped, with a line naming them. A refusal or a failed lookup clears the graph and throws.
    void checkGraphAgainstModel(const QuorSmartPointer<IPersistentObject>& model);
    /// On create: the nodes that are no objects of the new `model` are left out, so that a graph left by
    /// another model is not inherited while dependencies recorded for the new model's objects stay.
    void dropGraphOfOtherModels(const QuorSmartPointer<IPersistentObject>& model);
    /// A guard holding the manager's graph, to be put back after another model's stored graph was loaded in
    /// its place. A put-back that fails while a model is current leaves the graph in `displacedGraph`.
    GraphRestorer currentGraphRestorer();
    /// Puts the graph back now; throws when the manager refuses it.
    void putBack(GraphRestorer& restorer);
    /// Puts `displacedGraph` back into `manager` when there is one; when the manager refuses it, keeps it for
    /// the next try and throws the text `refusal` makes with the failed result's text. The text is made only
    /// then: the check runs before every call of the core's dependency-manager interface.
    void putDisplacedGraphBack(const QuorSmartPointer<ITarnDependencyManagerInterface>& manager,
                               absl::FunctionRef<UnicodeString()> refusal);
    /// Drops `displacedGraph`: the model whose graph it is is no longer current.
    void dropDisplacedGraph();

    /// The object-model wrapper of the current model; empty when none is current. It stays set after a
    /// create or open that failed part way, until the close. Read on any thread while the model's owner
    /// creates, opens or closes it.
    GuardedHandle<ITarnModel> currentModel;
    /// A create or open holds the current model's place from its first step: taken by compare-and-swap, so
    /// that of two at once only one goes on, with no lock for the whole lifecycle step. Given back when the
    /// create or open fails before its model is current, and when the model is closed or let go.
    std::atomic<bool> modelPlaceTaken{false};
    /// A model was created or opened completely and not yet closed. Read by the pre-remove listener to
    /// decide whether a node is removed now or deferred.
    std::atomic<bool> modelOpen{false};
    /// The Guid of the model that `modelOpen` says is loaded. Read by the
    /// pre-remove listener, on the persistence framework's thread, to tell that model's objects from those of
    /// models that are not loaded.
    std::atomic<Guid> openModelGuid{Guid{}};
    /// The current model's graph text when it could not be put back after another model's stored graph
    /// was worked on: the manager then holds a graph that is not the model's. Every call of the core's
    /// dependency-manager interface, the deferred changes and the save put this one back first, and are
    /// refused when they cannot; the close drops it. `graphDisplaced` says, without the lock, whether there
    /// is one. The lock is held while the text is put back into the manager, which hands it to its graph and
    /// calls nothing of the core's, so that two threads never put it back both.
    mutable Mutex displacedGraphMutex;
    std::optional<std::string> displacedGraph ABSL_GUARDED_BY(displacedGraphMutex);
    std::atomic<bool> graphDisplaced{false};
    /// Graph changes kept for models that are not loaded.
    DeferredGraphOperations deferredOperations;

    // Immutable-copy environment (ICEnvironment.cpp)

    /// Copies the dynamic `object` as `request` says, maps the copied Guids and, with `environment`, makes
    /// the copy the environment's (reusing an earlier one where the model allows it). Throws on failure.
    QuorSmartPointer<ITarnObject>
    createImmutableCopyInternal(const QuorSmartPointer<ITarnObject>& object, bool environment,
                                const PersistenceFW::CAEData::ICCopyRequest& request, bool& reused);

    /// The environment's immutable copy; empty when there is none. Read on any thread while another makes or
    /// resets the environment.
    GuardedHandle<IPersistentObject> immutableCopyRoot;
    /// Working-set object <-> its copy; the working-set direction is the one that is stored.
    CopyMapping icMapping;

    // Upgrade callbacks and the upgraded-object map (Upgrade.cpp, UpgradedObjects.cpp)

    /// Hands the old object's revision and persistent flags over to its replacement `newGuid` (none for
    /// [0,0]); false, after a warning, when there is a replacement that cannot be opened or has no wrapper,
    /// so that the old object is kept. Failures to write are told and passed over; a failure to read the old
    /// object throws.
    bool handOverToReplacement(const QuorSmartPointer<ITarnObject>& oldObject, const Guid& newGuid);
    /// Whether the old object's parent has a replacement, so that the old object goes with its parent;
    /// traced from level 3 on. Throws when the parent's replacement cannot be opened.
    bool isParentReplaced(const QuorSmartPointer<ITarnObject>& oldObject, int64_t level);

    /// Old object -> its replacement, recorded during an upgrade and walked when it is complete.
    UpgradedObjectMap upgradedObjects;

    // Removal, undo and redo (Removal.cpp, UndoRedo.cpp, UndoRedoListeners.cpp)

    /// The graph side of a removal: while a model is loaded the node of `guid` leaves the graph at once;
    /// otherwise its removal is kept for the object's model, to be replayed when that model is next loaded.
    /// A failed read of the owner or of its Guid is returned.
    QuorResult_24_8 removeNodeNowOrLater(const QuorSmartPointer<IPersistentObject>& object, const Guid& guid,
                                         bool traced);

    /// After an undo (true) or a redo: refreshes each object that it touched and runs the object's hook,
    /// object by object. An exception of an object ends the walk.
    void applyUndoRedoOperations(bool afterUndo);
    /// Moves the interaction from `first` to `second`, or back from `second` to `first`. An interaction
    /// without a wrapper is left alone; a wrapper of the wrong kind throws the cast failure.
    void moveInteraction(const QuorSmartPointer<QuorIServiceInterface>& interaction,
                         const QuorSmartPointer<QuorIServiceInterface>& first,
                         const QuorSmartPointer<QuorIServiceInterface>& second, bool back);

    /// Set by the cleanup once the persistence framework's own cleanup has returned. The persistence
    /// framework may still call the listeners, which then do nothing: the services they would use are gone.
    std::atomic<bool> cleanedUp{false};

    // Contents report and path listing (report/Report.cpp, report/PathListing.cpp)

    /// Starts the core and runs `body` with what the report and the path listing use of it.
    void withReportAccess(absl::FunctionRef<void(const CoreAccess&)> body);

    // Objects: creation, wrapping, paths, part names and the proxy cache (Objects.cpp, Paths.cpp,
    // PartNames.cpp, ProxyCache.cpp)

    /// The object-model object of `object` (a persistent object or an object-model object): the attached
    /// wrapper, the cached one or a new one of the type manager. Failures come back as results, with
    /// `wrapper` empty; an empty object gives OK without starting the core.
    QuorResult_24_8 wrapObjectInternal(const QuorSmartPointer<QuorIServiceInterface>& object,
                                       QuorSmartPointer<ITarnObject>& wrapper);
    /// The same for the persistent object `persistent` of the object the caller was given, `given`, or of
    /// `persistent` itself when `given` is null: the type manager is handed what the caller was given.
    QuorResult_24_8 wrapPersistentInternal(const QuorSmartPointer<QuorIServiceInterface>* given,
                                           const QuorSmartPointer<IPersistentObject>& persistent,
                                           QuorSmartPointer<ITarnObject>& wrapper);
    /// The persistence type id of a path abbreviation; 0 for one that is not registered.
    uint32_t pathTypeId(std::string_view abbreviation) const;
    /// The switch `TarnProxyCache`, and the proxy cache's trace lines.
    bool proxyCacheOn() const { return settings.proxyCacheEnabled.load(std::memory_order_relaxed); }
    bool proxyCacheTraced() const;

    /// Part names: every "." becomes "_" before a name is checked.
    std::atomic<bool> replaceDotsInPartNames{false};
    /// The object wrappers by Guid, with their statistics and lock. Kept the last member, so that it is
    /// emptied first when the core is destroyed, while everything a wrapper might reach is still whole.
    ProxyCache proxyCache;
};

/// Writes a Guid as "[first,second]", both halves in lowercase hexadecimal; leaves the stream in decimal.
std::ostream& writeGuid(std::ostream& stream, const Guid& guid);

} // namespace Quor::Tarn
