#include "objects/EngineeringObject.h"

#include "objects/ObjectKinds.h"
#include "persistence/Persistence.h"
#include "persistence/UndoHistory.h"
#include "services/Faults.h"

#include <TarnCore/ITarnProxyCache.h>

#include <Quor/Exception.h>
#include <Quor/Object.h>
#include <Quor/PersistenceFW/PersistenceFW.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <utility>
#include <vector>

namespace Quor::Host {

using namespace PersistenceFW::CAEData;
using Tarn::ITarnObject;
using Tarn::NodeState;
using Tarn::UpdateMode;

void FactoryLink::set(const QuorSmartPointer<Tarn::ITarnObjectFactoryInterface>& factory) {
    QuorSmartPointer<QuorIWeakReferenceInterface> weak;
    if (const auto support = factory.tryCast<QuorIWeakReferenceSupportInterface>())
        weak = support->getWeakReference();
    // The reference replaced is let go after the lock.
    const MutexLock lock(mutex_);
    std::swap(factory_, weak);
}

QuorSmartPointer<Tarn::ITarnObjectFactoryInterface> FactoryLink::get() const {
    QuorSmartPointer<QuorIWeakReferenceInterface> weak;
    {
        const MutexLock lock(mutex_);
        weak = factory_;
    }
    return weak ? weak->getService().tryCast<Tarn::ITarnObjectFactoryInterface>()
                : QuorSmartPointer<Tarn::ITarnObjectFactoryInterface>();
}

void CallTally::arm() {
    const MutexLock lock(mutex_);
    counts_.clear();
    armed_.store(true, std::memory_order_release);
}

void CallTally::disarm() {
    const MutexLock lock(mutex_);
    armed_.store(false, std::memory_order_release);
    counts_.clear();
}

std::map<std::string, uint64_t> CallTally::counts() const {
    const MutexLock lock(mutex_);
    return {counts_.begin(), counts_.end()};
}

void CallTally::countArmed(std::string_view operation) {
    const MutexLock lock(mutex_);
    // A call that passed the armed check just before a disarm is not counted into the next arming.
    if (!armed_.load(std::memory_order_relaxed))
        return;
    if (const auto found = counts_.find(operation); found != counts_.end())
        ++found->second;
    else
        counts_.emplace(std::string(operation), 1);
}

ObjectType::ObjectType(UnicodeString typeName, UnicodeString persistenceTypeName,
                       std::shared_ptr<FactoryLink> factory)
    : typeName_(std::move(typeName))
    , persistenceTypeName_(std::move(persistenceTypeName))
    , factory_(factory ? std::move(factory) : std::make_shared<FactoryLink>()) {}

std::shared_ptr<const ObjectBehaviour> ObjectType::behaviour() const {
    const MutexLock lock(mutex_);
    return behaviour_;
}

void ObjectType::setBehaviour(std::shared_ptr<const ObjectBehaviour> behaviour) {
    const ObjectBehaviour defaults;
    const ObjectBehaviour& now = behaviour ? *behaviour : defaults;
    const MutexLock lock(mutex_);
    for (auto& each : switches_)
        each.value.store(now.*each.member, std::memory_order_release);
    extensions_.store(now.extensions, std::memory_order_release);
    std::swap(behaviour_, behaviour);
}

bool ObjectType::behaves(bool ObjectBehaviour::*which) const noexcept {
    for (const auto& each : switches_)
        if (each.member == which)
            return each.value.load(std::memory_order_acquire);
    return false;
}

namespace {

[[noreturn]] void throwStoreFailure(std::string_view operation, const QuorResult_24_8& result) {
    throwSystemException(KernelCallFailed, std::string(operation) + ": " + result.toString());
}

void checkStore(std::string_view operation, const QuorResult_24_8& result) {
    if (result.failed())
        throwStoreFailure(operation, result);
}

UnicodeString u(std::string_view text) {
    return uStringFromString(text);
}

/// The attribute names, made once: the dependency manager reads the state of every node it walks.
const UnicodeString& changesName() {
    static const UnicodeString name = u(ObjectNames::changesAttribute);
    return name;
}

/// A reference count with weak references: a weak reference gives a new handle only while the count has not
/// reached 0, so the store's weak hold never brings back an object that is being destroyed.
class WeakCountedCore : public QuorIDisposable {
public:
    WeakCountedCore(const WeakCountedCore&) = delete;
    WeakCountedCore& operator=(const WeakCountedCore&) = delete;

    void addReference() noexcept { count_.add(); }
    void releaseReference(QuorIDisposable*& objectToDestroy) noexcept {
        objectToDestroy = count_.release() ? this : nullptr;
    }
    int32_t getInterface(const QuorUUID&, void*&) noexcept { return 1; }
    std::string getImplementationName() { return "Quor.Host.EngineeringObject"; }
    int64_t getInstanceID() const noexcept { return instanceId_; }
    uint32_t referenceCount() const noexcept { return static_cast<uint32_t>(count_.value()); }

    // What the interface table asks of the object.
    virtual bool behaves(bool ObjectBehaviour::*which) const = 0;
    virtual bool isModel() const noexcept = 0;
    virtual bool isInteraction() const noexcept = 0;
    virtual bool isInstance() const noexcept = 0;

    void dispose() override {
        reference_->forget();
        count_.holdForDestruction();
        delete this;
    }

protected:
    WeakCountedCore()
        : instanceId_(nextInstanceId())
        , reference_(makeObject<WeakReference, WeakReference>()) {}
    virtual ~WeakCountedCore() = default;

    /// Sets the object that weak references hand out; called once the object is whole.
    void enableWeakReferences(QuorIService* service) noexcept { reference_->set(this, service); }

    /// The object's one weak reference, which the object holds and every holder of a weak reference shares.
    QuorSmartPointer<QuorIWeakReferenceInterface> weakReference() const { return reference_; }

private:
    class WeakReference final : public QuorObject<QuorIWeakReferenceInterface> {
    public:
        QuorSmartPointer<QuorIService> getService() override {
            const MutexLock lock(mutex_);
            if (!object_)
                return {};
            if (!object_->count_.tryAdd())
                return {};
            return QuorSmartPointer<QuorIService>::adopt(service_);
        }
        void set(WeakCountedCore* object, QuorIService* service) noexcept {
            const MutexLock lock(mutex_);
            object_ = object;
            service_ = service;
        }
        /// From now on the reference hands out nothing: the object is being destroyed.
        void forget() noexcept {
            const MutexLock lock(mutex_);
            object_ = nullptr;
        }

    private:
        Mutex mutex_;
        WeakCountedCore* object_ ABSL_GUARDED_BY(mutex_) = nullptr;
        QuorIService* service_ ABSL_GUARDED_BY(mutex_) = nullptr;
    };

    QuorReferenceCounter count_;
    const int64_t instanceId_;
    const QuorSmartPointer<WeakReference> reference_;
};

/// Answers I only when the object's type behaves so.
template <class I, bool ObjectBehaviour::*Switch>
struct AnswerWhen {
    static bool answer(auto* self, const QuorUUID& id, void*& result) {
        return self->behaves(Switch) && AnswerChain<I>::answer(self, id, result);
    }
};

/// Answers I only for an object of the kind that `Is` tells.
template <class I, bool (WeakCountedCore::*Is)() const noexcept>
struct AnswerForKind {
    static bool answer(auto* self, const QuorUUID& id, void*& result) {
        return (self->*Is)() && Answer<I>::answer(self, id, result);
    }
};

/// Answers ITarnModel and ITarnNameManager only for a stored model.
struct AnswerModel {
    static bool answer(auto* self, const QuorUUID& id, void*& result) {
        return self->isModel() && (Answer<Tarn::ITarnModel>::answer(self, id, result) ||
                                   Answer<Tarn::ITarnNameManager>::answer(self, id, result));
    }
};

class EngineeringObject final
    : public QuorImplementation<
          WeakCountedCore,
          InterfaceTable<Answer<QuorIService>, AnswerChain<Tarn::ITarnObjectOperation>,
                         AnswerChain<Tarn::ITarnUROperation>, Answer<QuorIWeakReferenceSupportInterface>,
                         Answer<IEngineeringObject>, AnswerModel,
                         AnswerWhen<Tarn::ITarnObjectOperationSetup, &ObjectBehaviour::setupAndNotify>,
                         AnswerWhen<Tarn::ITarnObjectOperationNotify, &ObjectBehaviour::setupAndNotify>,
                         AnswerWhen<Tarn::ITarnDistributedObjectOperation, &ObjectBehaviour::distributed>,
                         AnswerForKind<Tarn::ITarnInteraction, &WeakCountedCore::isInteraction>,
                         AnswerForKind<Tarn::ITarnInstance, &WeakCountedCore::isInstance>,
                         Answer<Tarn::ITarnPersistExtensionData>, ObjectKindAnswers>,
          QuorIService, Tarn::ITarnObjectOperation, Tarn::ITarnObjectOperationSetup,
          Tarn::ITarnObjectOperationNotify, Tarn::ITarnDistributedObjectOperation, Tarn::ITarnUROperation,
          Tarn::ITarnModel, Tarn::ITarnNameManager, Tarn::ITarnInteraction, Tarn::ITarnInstance,
          Tarn::ITarnPersistExtensionData, QuorIWeakReferenceSupportInterface, IEngineeringObject,
          ObjectKindViews> {
public:
    EngineeringObject(std::shared_ptr<ObjectType> type, QuorSmartPointer<IPersistentObject> object)
        : type_(std::move(type))
        , object_(std::move(object))
        , stored_(object_.cast<IStoredObject>())
        , model_(object_.tryCast<IModel>())
        , instance_(object_.tryCast<IInstance>() != nullptr)
        , interaction_(type_->persistenceTypeName() == UNICODE_STRING_SIMPLE("Simulation.Interaction"))
        , kinds_(objectKindsOf(type_->typeName()) |
                 (carriesDynamicType(object_) ? uint32_t{dynamicObject} : 0u)) {
        checkStore("ITarnObjectManager::wrapPersistentObject", stored_->liveFields(live_));
        enableWeakReferences(static_cast<QuorIService*>(this));
    }

    ~EngineeringObject() override {
        const std::unique_ptr<CallLog> log(callLog_.load(std::memory_order_acquire));
        const auto behaviour = type_->behaviour();
        if (!behaviour || !behaviour->destroyed)
            return;
        Guid guid;
        if (object_->getGuid(guid).failed())
            return;
        try {
            behaviour->destroyed(guid);
        } catch (...) {
            // Nothing may leave a destructor; the test that set the callback sees what it did.
        }
    }

    // What the interface table asks.
    bool behaves(bool ObjectBehaviour::*which) const override { return type_->behaves(which); }
    bool isModel() const noexcept override { return model_ != nullptr; }
    bool isInteraction() const noexcept override { return interaction_; }
    bool isInstance() const noexcept override { return instance_; }
    uint32_t objectKinds() const noexcept override { return kinds_; }
    uint32_t extensionCount() const { return type_->extensions(); }

    // The five base operations: the ITarnObject answer of the extension-count id is the count itself.
    int32_t getInterface(const QuorUUID& id, void*& result) override {
        if (id == Tarn::extensionCountId) {
            const auto count = extensionCount();
            return count > 0 ? Tarn::extensionCountBase + static_cast<int32_t>(count) : 1;
        }
        countCast(id);
        return QuorImplementation::getInterface(id, result);
    }

    // ITarnObject

    uint64_t getRevision() override {
        counted("getRevision");
        if (live())
            return live_.revision->load(std::memory_order_acquire);
        uint64_t revision = 0;
        checkStore("ITarnObject::getRevision", stored_->getRevision(revision));
        return revision;
    }
    void setRevision(uint64_t revision) override {
        counted("setRevision");
        checkStore("ITarnObject::setRevision", object_->setRevision(revision));
    }
    UpdateMode getUpdateMode() override {
        counted("getUpdateMode");
        return static_cast<UpdateMode>(
            integerField("ITarnObject::getUpdateMode", FieldAttribute::updateMode));
    }
    NodeState getState() override {
        counted("getState");
        return static_cast<NodeState>(integerField("ITarnObject::getState", FieldAttribute::nodeState));
    }
    void setState(NodeState state) override {
        counted("setState");
        checkStore("ITarnObject::setState",
                   stored_->setIntegerField(FieldAttribute::nodeState, int64_t{static_cast<int32_t>(state)}));
    }
    UnicodeString getName() override {
        counted("getName");
        UnicodeString name;
        checkStore("ITarnObject::getName", object_->getName(name));
        return name;
    }
    UnicodeString getTypeName() override {
        counted("getTypeName");
        return type_->typeName();
    }
    Guid getGuid() override {
        counted("getGuid");
        Guid guid;
        checkStore("ITarnObject::getGuid", object_->getGuid(guid));
        return guid;
    }
    UnicodeString getFullName() override {
        counted("getFullName");
        std::vector<UnicodeString> names;
        for (auto object = object_; object;) {
            UnicodeString name;
            checkStore("ITarnObject::getFullName", object->getName(name));
            names.push_back(std::move(name));
            QuorSmartPointer<IPersistentObject> parent;
            checkStore("ITarnObject::getFullName", object->getParent(parent));
            object = std::move(parent);
        }
        UnicodeString path;
        for (auto name = names.rbegin(); name != names.rend(); ++name)
            path.append(u"/").append(*name);
        return path;
    }
    QuorSmartPointer<IPersistentObject> getPersistentObject() override {
        counted("getPersistentObject");
        return object_;
    }
    QuorSmartPointer<IPersistentObject> getUnderlyingObject() override {
        counted("getUnderlyingObject");
        return object_;
    }
    QuorSmartPointer<ITarnObject> getParent() override {
        counted("getParent");
        QuorSmartPointer<IPersistentObject> parent;
        checkStore("ITarnObject::getParent", object_->getParent(parent));
        return wrap(parent);
    }
    QuorSmartPointer<Tarn::ITarnModel> getModel() override {
        counted("getModel");
        if (model_)
            return QuorSmartPointer<Tarn::ITarnModel>(this);
        QuorSmartPointer<IPersistentObject> owner;
        checkStore("ITarnObject::getModel", object_->getOwner(owner));
        const auto model = wrap(owner);
        return model ? model.cast<Tarn::ITarnModel>() : QuorSmartPointer<Tarn::ITarnModel>();
    }
    void prepareAsBacklink() override { notice("prepareAsBacklink"); }
    uint32_t getReferenceCount(Guid& /*first*/, Guid& /*second*/) override {
        counted("getReferenceCount");
        return referenceCount();
    }
    bool getRemovalFlag() override {
        counted("getRemovalFlag");
        return false;
    }
    void onPreRemove() override { notice("onPreRemove"); }
    void removeBacklinksToMe() override {
        notice("removeBacklinksToMe");
        checkStore("ITarnObject::removeBacklinksToMe",
                   stored_->setLinks(std::string(ObjectNames::backlinksLink), {}));
    }
    void removeWithoutFlag() override { notice("removeWithoutFlag"); }
    void removeWithFlag() override { notice("removeWithFlag"); }
    void clearChanges(uint64_t from, uint64_t to) override {
        counted("clearChanges");
        // Most objects have no change records: that is read without the store's lock.
        if (!field("ITarnObject::clearChanges", FieldAttribute::changes).present)
            return;
        const auto changes = getChanges();
        QuorSequence<uint64_t> kept;
        for (const uint64_t revision : changes)
            if (revision < from || revision > to)
                kept.push_back(revision);
        if (kept.size() != changes.size())
            storeChanges("ITarnObject::clearChanges", kept);
    }
    QuorSequence<QuorSmartPointer<ITarnObject>> getBacklinks(const UnicodeString& typeFilter) override {
        counted("getBacklinks");
        QuorSequence<QuorSmartPointer<IPersistentObject>> linked;
        checkStore("ITarnObject::getBacklinks",
                   stored_->getLinks(std::string(ObjectNames::backlinksLink), linked));
        QuorSequence<QuorSmartPointer<ITarnObject>> backlinks;
        for (const auto& object : linked) {
            if (auto wrapped = wrap(object);
                wrapped && (typeFilter.isEmpty() || wrapped->getTypeName() == typeFilter))
                backlinks.push_back(std::move(wrapped));
        }
        return backlinks;
    }
    QuorResult_24_8 upgradeObject(const std::string& versionIndex, uint32_t version,
                                  const QuorSmartPointer<IPersistentObject>& oldObject,
                                  QuorSequence<QuorSmartPointer<ITarnObject>>& affected) override {
        notice("upgradeObject");
        const auto behaviour = type_->behaviour();
        return behaviour && behaviour->upgrade
                   ? behaviour->upgrade(*this, versionIndex, version, oldObject, affected)
                   : QuorResult_24_8();
    }
    void onImmutableCopyCreated(const QuorSmartPointer<ITarnObject>& /*copy*/) override {
        notice("onImmutableCopyCreated");
    }
    void refresh() override { notice("refresh"); }

    // ITarnObjectOperation, ITarnObjectOperationSetup, ITarnObjectOperationNotify

    NodeState update(uint64_t nodeRevision, uint64_t currentRevision,
                     const QuorSequence<Guid>& changedUpstreams) override {
        record("update");
        const auto behaviour = type_->behaviour();
        return behaviour && behaviour->update
                   ? behaviour->update(*this, nodeRevision, currentRevision, changedUpstreams)
                   : NodeState::UPTODATE;
    }
    NodeState preUpdate(uint64_t nodeRevision, uint64_t currentRevision,
                        const QuorSequence<Guid>& changedUpstreams) override {
        record("preUpdate");
        const auto behaviour = type_->behaviour();
        return behaviour && behaviour->preUpdate
                   ? behaviour->preUpdate(*this, nodeRevision, currentRevision, changedUpstreams)
                   : NodeState::STALE;
    }
    NodeState postUpdate(Tarn::UpdateMethodStatus status) override {
        record("postUpdate");
        const auto behaviour = type_->behaviour();
        if (behaviour && behaviour->postUpdate)
            return behaviour->postUpdate(*this, status);
        using namespace Tarn::UpdateStatus;
        constexpr Tarn::UpdateMethodStatus failures[] = {BROKEN, EXCEPTION, PREUPDATE_BROKEN,
                                                         PREUPDATE_EXCEPTION};
        return std::find(std::begin(failures), std::end(failures), status) != std::end(failures)
                   ? NodeState::BROKEN
                   : NodeState::UPTODATE;
    }
    void upstreamNodeInvalid() override { notice("upstreamNodeInvalid"); }
    void objectSetToDeferred() override { notice("objectSetToDeferred"); }

    // ITarnUROperation, ITarnModel

    void onUndo() override { notice("onUndo"); }
    void onRedo() override { notice("onRedo"); }
    bool isImmutableCopyReuseEnabled() override {
        const auto value = attribute("ITarnModel::isImmutableCopyReuseEnabled",
                                     u(StoreNames::reuseImmutableCopiesAttribute));
        return value.holds<bool>() && value.as<bool>();
    }
    void onOpen() override { notice("onOpen"); }
    void onClose() override { notice("onClose"); }
    void onSave() override { notice("onSave"); }
    void startNameManagement() override { notice("startNameManagement"); }
    void storeNames() override { notice("storeNames"); }

    // ITarnInteraction: the instances are kept in the stored record, the move recorded with the store's undo
    // history, which the store leaves out while it replays a move.

    QuorSequence<QuorSmartPointer<ITarnObject>>
    moveBetweenInstances(const QuorSmartPointer<Tarn::ITarnInstance>& from,
                         const QuorSmartPointer<Tarn::ITarnInstance>& to) override {
        constexpr std::string_view operation = "ITarnInteraction::moveBetweenInstances";
        notice("moveBetweenInstances");
        const auto fromObject = from->getPersistentObject();
        const auto toObject = to->getPersistentObject();
        QuorSequence<QuorSmartPointer<IPersistentObject>> instances;
        checkStore(operation, stored_->getLinks(std::string(ObjectNames::instancesLink), instances));
        QuorSequence<QuorSmartPointer<IPersistentObject>> placed;
        bool moved = false;
        for (const auto& instance : instances) {
            bool same = false;
            checkStore(operation, instance->isSameObject(fromObject, same));
            placed.push_back(same && !moved ? toObject : instance);
            moved = moved || same;
        }
        if (!moved)
            throwSystemException(KernelCallFailed, std::string(operation) +
                                                       ": the interaction is not at the instance to leave");
        checkStore(operation, stored_->setLinks(std::string(ObjectNames::instancesLink), placed));
        checkStore(operation, object_.cast<IUndoRecorder>()->recordInteractionMove(fromObject, toObject));
        return {QuorSmartPointer<ITarnObject>(static_cast<Tarn::ITarnObjectOperation*>(this))};
    }

    // ITarnPersistExtensionData

    QuorSmartPointer<IPersistentObject> getExtensionDataObject() override {
        QuorSequence<QuorSmartPointer<IPersistentObject>> linked;
        checkStore("ITarnPersistExtensionData::getExtensionDataObject",
                   stored_->getLinks(std::string(ObjectNames::extensionDataLink), linked));
        return linked.empty() ? nullptr : linked[0];
    }

    // QuorIWeakReferenceSupportInterface

    QuorSmartPointer<QuorIWeakReferenceInterface> getWeakReference() override { return weakReference(); }

    // IEngineeringObject

    void setUpdateMode(UpdateMode mode) override {
        checkStore("IEngineeringObject::setUpdateMode",
                   stored_->setIntegerField(FieldAttribute::updateMode, int64_t{static_cast<int32_t>(mode)}));
    }
    void recordChange(uint64_t revision) override {
        auto changes = getChanges();
        changes.push_back(revision);
        storeChanges("IEngineeringObject::recordChange", changes);
    }
    QuorSequence<uint64_t> getChanges() override {
        QuorSequence<uint64_t> changes;
        const auto value = attribute("IEngineeringObject::getChanges", changesName());
        if (value.holds<QuorSequence<QuorAny>>())
            for (const auto& change : value.as<QuorSequence<QuorAny>>())
                changes.push_back(change.as<uint64_t>());
        return changes;
    }
    void addBacklink(const QuorSmartPointer<ITarnObject>& object) override {
        constexpr std::string_view operation = "IEngineeringObject::addBacklink";
        QuorSequence<QuorSmartPointer<IPersistentObject>> linked;
        checkStore(operation, stored_->getLinks(std::string(ObjectNames::backlinksLink), linked));
        const Guid guid = object->getGuid();
        for (const auto& each : linked) {
            Guid known;
            checkStore(operation, each->getGuid(known));
            if (known == guid)
                return;
        }
        linked.push_back(object->getPersistentObject());
        checkStore(operation, stored_->setLinks(std::string(ObjectNames::backlinksLink), linked));
    }
    QuorSequence<std::string> getCalls() override {
        CallLog* log = callLog_.load(std::memory_order_acquire);
        if (!log)
            return {};
        const MutexLock lock(log->mutex);
        return log->calls;
    }

private:
    void counted(std::string_view operation) const { type_->calls().count(operation); }

    /// Counts a cast to one of the interfaces through which the dependency manager updates an object.
    void countCast(const QuorUUID& id) const {
        auto& calls = type_->calls();
        if (!calls.armed())
            return;
        struct Counted {
            const QuorUUID& id;
            std::string_view name;
        };
        static const Counted counted[] = {
            {interfaceId<Tarn::ITarnObjectOperation>(), Tarn::ITarnObjectOperation::interfaceName},
            {interfaceId<Tarn::ITarnObjectOperationSetup>(), Tarn::ITarnObjectOperationSetup::interfaceName},
            {interfaceId<Tarn::ITarnObjectOperationNotify>(),
             Tarn::ITarnObjectOperationNotify::interfaceName},
            {interfaceId<Tarn::ITarnDistributedObjectOperation>(),
             Tarn::ITarnDistributedObjectOperation::interfaceName},
        };
        for (const auto& each : counted)
            if (each.id == id)
                calls.count(std::string(CallTally::castPrefix).append(each.name));
    }

    void record(std::string_view operation) {
        counted(operation);
        if (!behaves(&ObjectBehaviour::recordCalls))
            return;
        CallLog& log = callLog();
        const MutexLock lock(log.mutex);
        log.calls.push_back(std::string(operation));
    }

    void notice(std::string_view operation) {
        record(operation);
        if (const auto behaviour = type_->behaviour(); behaviour && behaviour->notice)
            behaviour->notice(*this, operation);
    }

    /// The stored value, empty while there is none.
    QuorAny attribute(std::string_view operation, const UnicodeString& name) {
        QuorAny value;
        checkStore(operation, stored_->findAttribute(name, value));
        return value;
    }

    /// Whether the stored object is still there; read as the fields below are, without a call.
    bool live() const noexcept { return live_.alive->load(std::memory_order_acquire); }

    /// A field attribute of the stored object, read without a call while it is there; once it is gone, the
    /// store's call gives the failure.
    FieldValue field(std::string_view operation, FieldAttribute which) {
        if (live())
            return live_.fields->read(which);
        FieldValue held;
        checkStore(operation, stored_->readField(which, held));
        return held;
    }

    /// The integer of a field attribute, 0 while it has none.
    int32_t integerField(std::string_view operation, FieldAttribute which) {
        const FieldValue held = field(operation, which);
        return held.integer ? static_cast<int32_t>(held.value) : 0;
    }

    void setAttribute(std::string_view operation, const UnicodeString& name, const QuorAny& value) {
        checkStore(operation, stored_->setAttribute(name, value));
    }

    void storeChanges(std::string_view operation, const QuorSequence<uint64_t>& changes) {
        QuorSequence<QuorAny> values;
        for (const uint64_t change : changes)
            values.push_back(QuorAny(change));
        setAttribute(operation, changesName(), changes.empty() ? QuorAny() : QuorAny(std::move(values)));
    }

    // What the kinds of ObjectKinds.h read.
    const QuorSmartPointer<IPersistentObject>& kindObject() const override { return object_; }
    QuorSmartPointer<ITarnObject>
    wrapLinked(const QuorSmartPointer<IPersistentObject>& object) const override {
        return wrap(object);
    }

    /// Whether the object is a dynamic persistent object or has one attached; a failure to ask means not.
    static bool carriesDynamicType(const QuorSmartPointer<IPersistentObject>& object) {
        QuorSmartPointer<IDynamicPersistentObject> dynamic = object.tryCast<IDynamicPersistentObject>();
        if (!dynamic && object->getDynamicPersistentObject(dynamic).failed())
            return false;
        return dynamic != nullptr;
    }

    /// The object-model object of another stored object, through the core while it lives.
    QuorSmartPointer<ITarnObject> wrap(const QuorSmartPointer<IPersistentObject>& object) const {
        if (!object)
            return {};
        const auto factory = type_->factory().get();
        if (!factory)
            throwSystemException(KernelCallFailed,
                                 "ITarnObject: no object factory to wrap another object with");
        return factory->wrapObject(object);
    }

    const std::shared_ptr<ObjectType> type_;
    const QuorSmartPointer<IPersistentObject> object_;
    const QuorSmartPointer<IStoredObject> stored_;
    /// What the hot reads take from the stored object, which `object_` keeps where it is.
    LiveFields live_;
    const QuorSmartPointer<IModel> model_;
    const bool instance_;
    /// Asked at every cast, so decided once.
    const bool interaction_;
    /// The kinds of ObjectKinds.h that the object answers.
    const uint32_t kinds_;
    /// The calls recorded, made at the first one: a program that records none pays a pointer an object.
    struct CallLog {
        Mutex mutex;
        QuorSequence<std::string> calls ABSL_GUARDED_BY(mutex);
    };
    CallLog& callLog() {
        CallLog* log = callLog_.load(std::memory_order_acquire);
        if (log)
            return *log;
        auto made = std::make_unique<CallLog>();
        // Another thread may record the object's first call at the same time: one log is kept.
        if (callLog_.compare_exchange_strong(log, made.get(), std::memory_order_acq_rel))
            return *made.release();
        return *log;
    }
    /// Owned by the object, set once.
    std::atomic<CallLog*> callLog_{nullptr};
};

} // namespace

QuorSmartPointer<ITarnObject> makeEngineeringObject(std::shared_ptr<ObjectType> type,
                                                    const QuorSmartPointer<QuorIServiceInterface>& stored) {
    QuorSmartPointer<IPersistentObject> object = stored.tryCast<IPersistentObject>();
    if (!object)
        if (const auto wrapped = stored.tryCast<ITarnObject>())
            object = wrapped->getPersistentObject();
    if (!object || !object.tryCast<IStoredObject>())
        throwSystemException(KernelCallFailed, "ITarnObjectManager::wrapPersistentObject for " +
                                                   stringFromUString(type->typeName()) +
                                                   ": the object is no stored object of this host");
    QuorSmartPointer<ITarnObject> wrapper =
        makeObject<Tarn::ITarnObjectOperation, EngineeringObject>(std::move(type), object);
    // The wrapper goes with the object that carries the type, where the core looks for it: the dynamic
    // persistent object attached to the object, when there is one.
    QuorSmartPointer<IPersistentObject> carrier = object;
    QuorSmartPointer<IDynamicPersistentObject> dynamic;
    if (!object.tryCast<IDynamicPersistentObject>() && object->getDynamicPersistentObject(dynamic).isOK() &&
        dynamic)
        carrier = dynamic.cast<IPersistentObject>();
    checkStore("ITarnObjectManager::wrapPersistentObject",
               carrier.cast<IStoredObject>()->attachService(wrapper.cast<QuorIService>()));
    return wrapper;
}

} // namespace Quor::Host
