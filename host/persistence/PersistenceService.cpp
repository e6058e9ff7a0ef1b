/*
 * Serves one project store to callers through several interfaces at once, all answered by the same
 * object over one shared `StoreState`. `createProject` and `openProject` go through `install`,
 * which fills that state. Calls that need an open project go through `run`, which takes the
 * state's mutex and checks for the project before their body touches records. Sessions and
 * projects handed out are further handles to this object, while models and other objects are views
 * made from records. Closing and cleanup empty the state under the mutex and release the records
 * after it.
 */
#include "persistence/Operations.h"
#include "persistence/Persistence.h"
#include "persistence/ProjectFile.h"
#include "persistence/StoreUpgrade.h"
#include "persistence/StoredObject.h"
#include "persistence/UndoHistory.h"

#include <Quor/Object.h>
#include <Quor/Services/ObjectCleanup.h>

#include <filesystem>

namespace Quor::Host {

using namespace PersistenceFW::CAEData;
using namespace Persistence;

namespace {

/// The service, its session and its project: one object, since a store holds one project at a time.
class PersistenceService final
    : public QuorObject<QuorIService, IPFW, IPersistenceSession, IProject, UndoRedoHistory, IUndoHistory,
                        IObjectStore, IStoreUpgrade, QuorIObjectCleanupInterface> {
public:
    explicit PersistenceService(PersistenceOptions options)
        : state_(std::make_shared<StoreState>())
        , eventManager_(std::move(options.eventManager)) {
        state_->typeRegistry = std::move(options.typeRegistry);
    }

    // `cleanup` may already have been called; a second pass finds the listener list empty unless
    // someone enrolled since. A destructor has no caller to report to, so the result is dropped.
    ~PersistenceService() override { ignoreResult(cleanup()); }

    // IPFW

    QuorResult_24_8 getObjectByGuid(const Guid& guid, QuorSmartPointer<IPersistentObject>& object) override {
        // `state` is `*state_`, but the thread analysis cannot tell that the two names mean one
        // mutex. The body uses both, `state.find` and `lockedViewOf(state_, ...)`, so the
        // annotation names both.
        return run("IPFW::getObjectByGuid",
                   [&](StoreState& state) ABSL_EXCLUSIVE_LOCKS_REQUIRED(state.mutex, state_->mutex) {
                       const auto& record = state.find(guid);
                       if (!record)
                           return storeResult(storeNotFoundCode, "object", guidText(guid));
                       object = lockedViewOf(state_, record);
                       return QuorResult_24_8();
                   });
    }

    QuorResult_24_8 openModel(const ModelDescriptor& descriptor, QuorSmartPointer<IModel>& model) override {
        return run("IPFW::openModel", [&](StoreState& state) ABSL_EXCLUSIVE_LOCKS_REQUIRED(state.mutex) {
            // This opens no other file: a path in the descriptor only has to name the project that
            // is open, and an empty path skips the test. Descriptors from `getModelDescriptors`
            // carry the store's own path and so pass while that project stays open.
            if (!descriptor.filePath.isEmpty() && !sameFile(descriptor.filePath, state.path))
                return storeResult(storeNotFoundCode, "model file", descriptor.filePath);
            return findModel(state, descriptor.name, model);
        });
    }

    QuorResult_24_8 openModel(const UnicodeString& name, QuorSmartPointer<IModel>& model) override {
        return run("IPFW::openModel", [&](StoreState& state) ABSL_EXCLUSIVE_LOCKS_REQUIRED(state.mutex) {
            return findModel(state, name, model);
        });
    }

    // Uses `guarded` and not `run`, so a session can be had before any project is open;
    // `getProject` is the call that insists on one.
    QuorResult_24_8 getPersistenceSession(QuorSmartPointer<IPersistenceSession>& session) override {
        return guarded("IPFW::getPersistenceSession", [&] {
            session = QuorSmartPointer<IPersistenceSession>(this);
            return QuorResult_24_8();
        });
    }

    QuorResult_24_8 addListener(const QuorSmartPointer<IPFWListenerInterface>& listener) override {
        return guarded("IPFW::addListener", [&] {
            if (!listener)
                return invalidArgument("IPFW::addListener", "the listener handle is empty");
            const RecursiveLock_24_8 lock(state_->mutex);
            const int64_t id = listener->getInstanceID();
            // Listeners are compared by instance ID, not by handle. Enrolling one again succeeds
            // and changes nothing, so the list holds no ID twice.
            for (const auto& enrolled : state_->listeners)
                if (enrolled->getInstanceID() == id)
                    return QuorResult_24_8();
            state_->listeners.push_back(listener);
            return QuorResult_24_8();
        });
    }

    QuorResult_24_8 registerBaseName(const UnicodeString& typeName, const UnicodeString& baseName,
                                     uint32_t firstNumber, bool replaceExisting) override {
        return guarded("IPFW::registerBaseName", [&] {
            if (typeName.isEmpty() || baseName.isEmpty())
                return invalidArgument("IPFW::registerBaseName", "the type name or the base name is empty");
            const RecursiveLock_24_8 lock(state_->mutex);
            // `try_emplace` leaves an existing entry alone. After ("A", 1) is registered for a
            // type, ("B", 5) without `replaceExisting` keeps ("A", 1) and still succeeds; with it,
            // the entry becomes ("B", 5).
            const auto [entry, added] = state_->baseNames.try_emplace(typeName);
            if (added || replaceExisting)
                entry->second = {baseName, firstNumber};
            return QuorResult_24_8();
        });
    }

    // IPersistenceSession

    QuorResult_24_8 getProject(QuorSmartPointer<IProject>& project) override {
        // The handle is this service, not one particular project: kept across a close and another
        // open, it answers for the project open then.
        return run("IPersistenceSession::getProject", [&](StoreState&) {
            project = QuorSmartPointer<IProject>(this);
            return QuorResult_24_8();
        });
    }

    QuorResult_24_8 commit() override {
        // The mutex is held for the whole file write, so other calls through `run` wait until the
        // commit ends.
        return run("IPersistenceSession::commit", [&](StoreState& state) ABSL_EXCLUSIVE_LOCKS_REQUIRED(
                                                      state.mutex) { return commitProject(state); });
    }

    // IProject

    QuorResult_24_8 getModelDescriptors(QuorSequence<ModelDescriptor>& descriptors) override {
        return run("IProject::getModelDescriptors",
                   [&](StoreState& state) ABSL_EXCLUSIVE_LOCKS_REQUIRED(state.mutex) {
                       // Built aside and moved in at the end, so the caller's sequence is
                       // replaced, not appended to. A Guid without a record is skipped.
                       QuorSequence<ModelDescriptor> found;
                       for (const auto& guid : state.models)
                           if (const auto model = state.find(guid))
                               found.push_back({model->nameText(), uStringFromString(state.path.string())});
                       descriptors = std::move(found);
                       return QuorResult_24_8();
                   });
    }

    QuorResult_24_8 getProjectInfo(ProjectInfo& info) override {
        return run("IProject::getProjectInfo",
                   [&](StoreState& state) ABSL_EXCLUSIVE_LOCKS_REQUIRED(state.mutex) {
                       info = state.info;
                       return QuorResult_24_8();
                   });
    }

    // IUndoHistory; IPFWUndoRedo is the history's own (UndoHistory.cpp).

    QuorResult_24_8 getOpaqueCalls(QuorSequence<std::string>& calls) override { return opaqueCalls(calls); }

    // IStoreUpgrade (StoreUpgrade.cpp)

    QuorResult_24_8 upgradeProject(const QuorSequence<UpgradeStep>& steps,
                                   const UpgradeCallbacks& callbacks) override {
        // Called outside `run`: at this point the lock is not held and no open project has been
        // checked for.
        return Persistence::upgradeProject(state_, eventManager_, steps, callbacks);
    }

    // IObjectStore

    QuorResult_24_8 createProject(const UnicodeString& path, const UnicodeString& name) override {
        constexpr std::string_view operation = "IObjectStore::createProject";
        return install(operation, path, [&](const std::filesystem::path& file, LoadedProject& project) {
            // The name is checked before `createProjectFile` runs, so a refused name leaves no
            // file behind.
            if (auto refused = checkText(operation, "project name", name, false); refused.failed())
                return refused;
            return createProjectFile(file, name, project);
        });
    }

    QuorResult_24_8 openProject(const UnicodeString& path) override {
        return install("IObjectStore::openProject", path,
                       [&](const std::filesystem::path& file, LoadedProject& project) {
                           return loadProjectFile(file, project);
                       });
    }

    QuorResult_24_8 closeProject() override {
        // Not `run`, so closing with no project open does not give the no-project error.
        return guarded("IObjectStore::closeProject", [&] {
            std::vector<RecordHandle> closed;
            {
                const RecursiveLock_24_8 lock(state_->mutex);
                closed = state_->close();
            }
            releaseRecords(*state_, std::move(closed));
            return QuorResult_24_8();
        });
    }

    QuorResult_24_8 createModel(const UnicodeString& name, QuorSmartPointer<IModel>& model) override {
        constexpr std::string_view operation = "IObjectStore::createModel";
        return run(operation, [&](StoreState& state) ABSL_EXCLUSIVE_LOCKS_REQUIRED(state.mutex) {
            if (auto refused = checkText(operation, "model name", name, true); refused.failed())
                return refused;
            // The lookup and `addRecord` happen under one lock; otherwise two threads could both
            // find the name free and add it twice.
            if (state.findModel(name))
                return storeResult(storeExistsCode, "model", name);
            // The null parent puts the model at the top of the tree, where a load accepts models
            // and nothing else.
            model = viewOf(state_, state.addRecord(uStringFromString(modelTypeName), name, nullptr))
                        .cast<IModel>();
            return QuorResult_24_8();
        });
    }

    QuorResult_24_8 hasChanges(bool& changed) override {
        return run("IObjectStore::hasChanges",
                   [&](StoreState& state) ABSL_EXCLUSIVE_LOCKS_REQUIRED(state.mutex) {
                       // `commitProject` asks the same question first, so false here means a
                       // commit now would return without touching the file.
                       changed = state.hasChanges();
                       return QuorResult_24_8();
                   });
    }

    // QuorIObjectCleanupInterface: the listeners and the attached wrappers may hold this service.

    QuorResult_24_8 cleanup() override {
        // Declared before the lock's block, so the handles are dropped after the mutex is
        // released, and a listener destroyed by that does not run its destructor under it. While a
        // listener holds this service the destructor cannot run, which is why cleanup must also be
        // callable from outside.
        std::vector<QuorSmartPointer<IPFWListenerInterface>> listeners;
        std::vector<RecordHandle> closed;
        {
            const RecursiveLock_24_8 lock(state_->mutex);
            listeners.swap(state_->listeners);
            closed = state_->close();
        }
        releaseRecords(*state_, std::move(closed));
        return {};
    }

private:
    // Gives the undo history the same state, and so the same mutex and project, as the other
    // interfaces use.
    const std::shared_ptr<StoreState>& historyState() override { return state_; }

    /// Runs `body` with the open project, under the lock; as with `onLiveRecord`, the body says that it needs
    /// the lock, and the analysis is told not to look at this call of it.
    template <class Body>
    QuorResult_24_8 run(std::string_view operation, Body&& body) {
        return guarded(operation, [&]() ABSL_NO_THREAD_SAFETY_ANALYSIS -> QuorResult_24_8 {
            // Held across both the check and the body, so no other thread can close the project
            // between them. The mutex is recursive, so a body may lock it again.
            const RecursiveLock_24_8 lock(state_->mutex);
            if (!state_->open)
                return storeResult(storeNoProjectCode, operation);
            return body(*state_);
        });
    }

    /// Makes or reads a project and makes it the open one.
    template <class Read>
    QuorResult_24_8 install(std::string_view operation, const UnicodeString& path, Read&& read) {
        return guarded(operation, [&]() -> QuorResult_24_8 {
            // Held while the file is read, so two threads cannot both find no project open and
            // install one each.
            const RecursiveLock_24_8 lock(state_->mutex);
            if (state_->open)
                return invalidArgument(operation, "a project is open already");
            if (path.isEmpty())
                return invalidArgument(operation, "the path is empty");
            const std::filesystem::path file(stringFromUString(path));
            // Filled aside: when `read` fails, the function returns before `state_->install` and
            // the store stays without a project.
            LoadedProject project;
            if (auto result = read(file, project); result.failed())
                return result;
            state_->install(file, std::move(project));
            return QuorResult_24_8();
        });
    }

    QuorResult_24_8 findModel(StoreState& state, const UnicodeString& name, QuorSmartPointer<IModel>& model)
        ABSL_EXCLUSIVE_LOCKS_REQUIRED(state.mutex) {
        const auto found = state.findModel(name);
        // On a miss `model` keeps what it held; both forms of `openModel` rely on this lookup.
        if (!found)
            return storeResult(storeNotFoundCode, "model", name);
        model = viewOf(state_, found).cast<IModel>();
        return QuorResult_24_8();
    }

    static bool sameFile(const UnicodeString& text, const std::filesystem::path& path) {
        const std::filesystem::path other(stringFromUString(text));
        std::error_code error;
        // Equal paths match without asking the file system. Otherwise `equivalent` compares the
        // files themselves, so "/d/./p" matches "/d/p" although their elements differ. With the
        // error code it returns false for a missing file instead of throwing.
        return other == path || std::filesystem::equivalent(other, path, error);
    }

    // The pointer is const: projects come and go inside the one state, so its mutex stays the same
    // for the service's whole life.
    const std::shared_ptr<StoreState> state_;
    const QuorSmartPointer<QuorIEventManager> eventManager_;
};

} // namespace

// The class is local to this source, so services are made here; the caller gets a `QuorIService`
// handle and reaches the other interfaces from it.
QuorSmartPointer<QuorIService> createPersistenceService(PersistenceOptions options) {
    return makeObject<QuorIService, PersistenceService>(std::move(options));
}

} // namespace Quor::Host
