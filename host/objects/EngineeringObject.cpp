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
#include <cstddef>
#include <memory>
#include <new>
#include <thread>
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

CallTally::~CallTally() {
    if (armed_.load(std::memory_order_relaxed))
        armedTallies_.fetch_sub(1, std::memory_order_acq_rel);
}

void CallTally::arm() {
    const MutexLock lock(mutex_);
    counts_.clear();
    if (!armed_.load(std::memory_order_relaxed))
        armedTallies_.fetch_add(1, std::memory_order_acq_rel);
    armed_.store(true, std::memory_order_release);
}

void CallTally::disarm() {
    const MutexLock lock(mutex_);
    if (armed_.load(std::memory_order_relaxed))
        armedTallies_.fetch_sub(1, std::memory_order_acq_rel);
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

void ObjectType::setBehaviour(std::shared_ptr<const ObjectBehaviour> behaviour) {
    const ObjectBehaviour defaults;
    const ObjectBehaviour& now = behaviour ? *behaviour : defaults;
    const MutexLock lock(mutex_);
    for (auto& each : switches_)
        each.value.store(now.*each.member, std::memory_order_release);
    extensions_.store(now.extensions, std::memory_order_release);
    // The behaviour replaced is let go after the lock; a reader that holds it keeps it.
    behaviour = behaviour_.exchange(std::move(behaviour), std::memory_order_acq_rel);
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

class RarePart;
class EngineeringObject;

/// The block that holds an object of class T with its count and its one weak reference, which the store
/// holds (every engineering object is held so), so that the reference costs no allocation of its own. The
/// reference and the count come first, the object after them and its instance id last: a look-up through the
/// reference reads the block's first words only, and the object's first interface pointer follows them.
///
/// The object is destroyed when its count reaches 0; the block goes when, besides, no holder of the reference
/// is left (the object holds it while it lives). The count lies in the block, not in the object, so that a
/// look-up through the reference is one compare-and-swap of it that never adds to a count of 0: from the
/// last release on it hands out nothing, and it reads no memory of the object once the object is gone.
/// While the object's destructor runs its count is held far below 0 (`holdForDestruction`), which the
/// look-up refuses as well.
template <class T>
class WeakBlock final : public QuorIWeakReferenceInterface {
public:
    /// A new T made from `args` in a new block; the creator's reference goes to the caller.
    template <class... Args>
    static T* make(Args&&... args) {
        void* storage = ::operator new(instanceIdOffset() + sizeof(int64_t));
        auto* block = ::new (storage) WeakBlock();
        try {
            return ::new (static_cast<std::byte*>(storage) + objectOffset()) T(std::forward<Args>(args)...);
        } catch (...) {
            // The object handed out nothing of itself, its weak reference included.
            block->~WeakBlock();
            ::operator delete(storage);
            throw;
        }
    }
    /// The block of an object that `make` made.
    static WeakBlock& of(const T& object) noexcept {
        return *std::launder(reinterpret_cast<WeakBlock*>(
            const_cast<std::byte*>(reinterpret_cast<const std::byte*>(&object)) - objectOffset()));
    }

    void addReference() override { holders_.add(); }
    void releaseReference(QuorIDisposable*& objectToDestroy) override {
        // The block holds nothing that could call back, so it goes at once.
        objectToDestroy = nullptr;
        release();
    }
    int32_t getInterface(const QuorUUID& id, void*& result) override {
        return Answer<QuorIWeakReferenceInterface>::answer(this, id, result) ? 0 : 1;
    }
    std::string getImplementationName() override { return "Quor.Object"; }
    int64_t getInstanceID() override { return instanceId(); }

    QuorSmartPointer<QuorIService> getService() override {
        if (!count_.tryAdd())
            return {};
        return QuorSmartPointer<QuorIService>::adopt(static_cast<QuorIService*>(
            std::launder(reinterpret_cast<T*>(reinterpret_cast<std::byte*>(this) + objectOffset()))));
    }

    /// The count of the object's references.
    QuorReferenceCounter& count() noexcept { return count_; }
    const QuorReferenceCounter& count() const noexcept { return count_; }
    /// The object's instance id; the reference answers it too, as the object's one weak reference.
    int64_t instanceId() const noexcept {
        return *std::launder(
            reinterpret_cast<const int64_t*>(reinterpret_cast<const std::byte*>(this) + instanceIdOffset()));
    }
    /// Lets go of the object's hold once it is destroyed.
    void objectDestroyed() noexcept { release(); }

private:
    WeakBlock() noexcept {
        ::new (reinterpret_cast<std::byte*>(this) + instanceIdOffset()) int64_t(nextInstanceId());
    }
    ~WeakBlock() = default;

    void release() noexcept {
        if (holders_.release()) {
            this->~WeakBlock();
            ::operator delete(static_cast<void*>(this));
        }
    }

    /// Where the object lies in the block: after the reference, at the object's alignment.
    static constexpr std::size_t objectOffset() noexcept {
        return (sizeof(WeakBlock) + alignof(T) - 1) / alignof(T) * alignof(T);
    }
    /// Where the instance id lies: after the object.
    static constexpr std::size_t instanceIdOffset() noexcept {
        return (objectOffset() + sizeof(T) + alignof(int64_t) - 1) / alignof(int64_t) * alignof(int64_t);
    }

    /// The object's references, from its creator's on.
    QuorReferenceCounter count_;
    /// The holders of the reference, and the object while it lives.
    QuorReferenceCounter holders_;
};

/// What the object's calls read besides its interface pointers: its type and its stored object, and the
/// base operations, whose count lies in the object's block. Without virtual functions, so that the object's
/// first interface, through which the core makes nearly every call, is the object's primary base at its start
/// and this part follows its pointer: with the block's head before them, what a generate reads of the object
/// lies in its block's first 64 bytes.
class EngineeringCore {
public:
    EngineeringCore(const EngineeringCore&) = delete;
    EngineeringCore& operator=(const EngineeringCore&) = delete;

    void addReference() noexcept;
    void releaseReference(QuorIDisposable*& objectToDestroy) noexcept;
    int32_t getInterface(const QuorUUID&, void*&) noexcept { return 1; }
    std::string getImplementationName() { return "Quor.Host.EngineeringObject"; }
    int64_t getInstanceID() const noexcept;
    uint32_t referenceCount() const noexcept;

    // What the interface table asks of the object once a cast's id has matched.
    bool behaves(bool ObjectBehaviour::*which) const noexcept { return type().behaves(which); }
    bool isModel() const { return object_.tryCast<IModel>() != nullptr; }
    bool isInteraction() const {
        return type().persistenceTypeName() == UNICODE_STRING_SIMPLE("Simulation.Interaction");
    }
    bool isInstance() const { return object_.tryCast<IInstance>() != nullptr; }

protected:
    EngineeringCore(const QuorSmartPointer<ObjectType>& type, QuorSmartPointer<IPersistentObject> object)
        : type_(type)
        , object_(std::move(object))
        , stored_(object_.cast<IStoredObject>()) {
        checkStore("ITarnObjectManager::wrapPersistentObject", stored_->liveFields(live_));
    }
    ~EngineeringCore() = default;

    /// The object's type, which `type_` holds for the object's life, read without the handle's check.
    const ObjectType& type() const noexcept { return *type_.get(); }

    /// What the hot reads take from the stored object, which the object holds; first, beside the update
    /// interface's pointer, since the clearing of the change lists after a run reads these two alone.
    const LiveFields* live_ = nullptr;
    const QuorSmartPointer<ObjectType> type_;
    const QuorSmartPointer<IPersistentObject> object_;
    const QuorSmartPointer<IStoredObject> stored_;
};

/// A part of an object made at its first use and kept for the object's life. Two threads that use it first at
/// once keep one of the two they make.
template <class T>
class MadeOnce {
public:
    MadeOnce() = default;
    MadeOnce(const MadeOnce&) = delete;
    MadeOnce& operator=(const MadeOnce&) = delete;
    ~MadeOnce() { delete made_.load(std::memory_order_acquire); }

    /// The part, or null while it is not made.
    T* find() const noexcept { return made_.load(std::memory_order_acquire); }
    template <class... Args>
    T& get(Args&&... args) {
        T* made = made_.load(std::memory_order_acquire);
        if (made)
            return *made;
        auto fresh = std::make_unique<T>(std::forward<Args>(args)...);
        if (made_.compare_exchange_strong(made, fresh.get(), std::memory_order_acq_rel))
            return *fresh.release();
        return *made;
    }

private:
    std::atomic<T*> made_{nullptr};
};

class EngineeringObject;

/// The interfaces that few objects answer or few callers ask for: the views of the kinds, the model's and
/// the name manager's, the interaction's, the instance's, the extension data's and the undo hooks'. The
/// object makes this part when it first answers one of them and keeps it for its life, so that the many
/// objects that answer none do not carry their interface pointers. The part has no count, table or identity
/// of its own: its base operations and its ITarnObject calls are the object's, so a handle to it holds the
/// object, a cast of it answers as the object does, and every call is counted as one on the object.
class RarePart final : public ObjectKindViews,
                       public Tarn::ITarnModel,
                       public Tarn::ITarnNameManager,
                       public Tarn::ITarnInteraction,
                       public Tarn::ITarnInstance,
                       public Tarn::ITarnPersistExtensionData,
                       public Tarn::ITarnUROperation {
public:
    explicit RarePart(EngineeringObject& object) noexcept
        : object_(object) {}

    void addReference() override;
    void releaseReference(QuorIDisposable*& objectToDestroy) override;
    int32_t getInterface(const QuorUUID& id, void*& result) override;
    std::string getImplementationName() override;
    int64_t getInstanceID() override;

    // ITarnObject
    uint64_t getRevision() override;
    void setRevision(uint64_t revision) override;
    UpdateMode getUpdateMode() override;
    NodeState getState() override;
    void setState(NodeState state) override;
    UnicodeString getName() override;
    UnicodeString getTypeName() override;
    Guid getGuid() override;
    UnicodeString getFullName() override;
    QuorSmartPointer<IPersistentObject> getPersistentObject() override;
    QuorSmartPointer<IPersistentObject> getUnderlyingObject() override;
    QuorSmartPointer<ITarnObject> getParent() override;
    QuorSmartPointer<Tarn::ITarnModel> getModel() override;
    void prepareAsBacklink() override;
    uint32_t getReferenceCount(Guid& first, Guid& second) override;
    bool getRemovalFlag() override;
    void onPreRemove() override;
    void removeBacklinksToMe() override;
    void removeWithoutFlag() override;
    void removeWithFlag() override;
    void clearChanges(uint64_t from, uint64_t to) override;
    QuorSequence<QuorSmartPointer<ITarnObject>> getBacklinks(const UnicodeString& typeFilter) override;
    QuorResult_24_8 upgradeObject(const std::string& versionIndex, uint32_t version,
                                  const QuorSmartPointer<IPersistentObject>& oldObject,
                                  QuorSequence<QuorSmartPointer<ITarnObject>>& affected) override;
    void onImmutableCopyCreated(const QuorSmartPointer<ITarnObject>& copy) override;
    void refresh() override;

    // ITarnModel, ITarnNameManager
    bool isImmutableCopyReuseEnabled() override;
    void onOpen() override;
    void onClose() override;
    void onSave() override;
    void startNameManagement() override;
    void storeNames() override;

    // ITarnInteraction
    QuorSequence<QuorSmartPointer<ITarnObject>>
    moveBetweenInstances(const QuorSmartPointer<Tarn::ITarnInstance>& from,
                         const QuorSmartPointer<Tarn::ITarnInstance>& to) override;

    // ITarnPersistExtensionData
    QuorSmartPointer<IPersistentObject> getExtensionDataObject() override;

    // ITarnUROperation
    void onUndo() override;
    void onRedo() override;

    // ObjectKindViews
    uint32_t objectKinds() const noexcept override;

private:
    const QuorSmartPointer<IPersistentObject>& kindObject() const override;
    QuorSmartPointer<ITarnObject>
    wrapLinked(const QuorSmartPointer<IPersistentObject>& object) const override;

    EngineeringObject& object_;
};

/// The calls an object recorded, in order.
struct CallLog {
    Mutex mutex;
    QuorSequence<std::string> calls ABSL_GUARDED_BY(mutex);
};

/// What few objects use: the rare part, and the call log of an object whose type records calls. Made at the
/// first use of either and kept for the object's life, so that an object that uses neither pays one pointer.
struct Seldom {
    explicit Seldom(EngineeringObject& object) noexcept
        : part(object) {}
    RarePart part;
    CallLog log;
};

/// Answers I only when the object's type behaves so.
template <class I, bool ObjectBehaviour::*Switch>
struct AnswerWhen {
    using Direct = AnswerWhen;

    static bool answer(auto* self, const QuorUUID& id, void*& result) {
        // The ids first, so that a cast to another interface does not ask the type.
        void* answer = nullptr;
        if (!AnswerChain<I>::answer(self, id, answer) || !self->behaves(Switch))
            return false;
        result = answer;
        return true;
    }
    static void forEachId(auto&& visit) { AnswerChain<I>::forEachId(visit); }
    template <class Self>
    static void forEachAnswer(auto&& visit) {
        forEachLink<I>([&]<class Link>() { visit(interfaceId<Link>(), &matched<Self, Link>); });
    }

private:
    template <class Self, class Link>
    static bool matched(Self* self, const QuorUUID& id, void*& result) {
        return self->behaves(Switch) && Answer<Link, I>::matched(self, id, result);
    }
};

/// Answers I with the object's rare part, made at the first such answer.
template <class I>
struct AnswerInPart : IdsOf<I> {
    static bool answer(auto* self, const QuorUUID& id, void*& result) {
        if (id != interfaceId<I>())
            return false;
        result = static_cast<I*>(&self->rarePart());
        return true;
    }
};

/// Answers I, with the rare part, only for an object of the kind that `Is` tells.
template <class I, bool (EngineeringCore::*Is)() const>
struct AnswerForKind : IdsOf<I> {
    static bool answer(auto* self, const QuorUUID& id, void*& result) {
        return id == interfaceId<I>() && (self->*Is)() && AnswerInPart<I>::answer(self, id, result);
    }
};

/// Answers ITarnModel and ITarnNameManager, with the rare part, only for a stored model.
struct AnswerModel : IdsOf<Tarn::ITarnModel, Tarn::ITarnNameManager> {
    static bool answer(auto* self, const QuorUUID& id, void*& result) {
        return (id == interfaceId<Tarn::ITarnModel>() || id == interfaceId<Tarn::ITarnNameManager>()) &&
               self->isModel() &&
               (AnswerInPart<Tarn::ITarnModel>::answer(self, id, result) ||
                AnswerInPart<Tarn::ITarnNameManager>::answer(self, id, result));
    }
};

/// The table answers the update interfaces first, which the dependency manager asks of every node it runs.
using EngineeringTable =
    InterfaceTable<Answer<QuorIService>, AnswerChain<Tarn::ITarnObjectOperation>,
                   AnswerWhen<Tarn::ITarnObjectOperationSetup, &ObjectBehaviour::setupAndNotify>,
                   AnswerWhen<Tarn::ITarnObjectOperationNotify, &ObjectBehaviour::setupAndNotify>,
                   AnswerWhen<Tarn::ITarnDistributedObjectOperation, &ObjectBehaviour::distributed>,
                   AnswerInPart<Tarn::ITarnUROperation>, Answer<QuorIWeakReferenceSupportInterface>,
                   Answer<IEngineeringObject>, AnswerModel,
                   AnswerForKind<Tarn::ITarnInteraction, &EngineeringCore::isInteraction>,
                   AnswerForKind<Tarn::ITarnInstance, &EngineeringCore::isInstance>,
                   AnswerInPart<Tarn::ITarnPersistExtensionData>, ObjectKindAnswers>;

/// The update interface comes first: it is the primary base, whose pointer begins the object, followed by
/// the core and by the generic service interface, through which a look-up's cast reaches the object. The
/// table (`EngineeringTable`) is asked by `getInterface` below with the object itself, whose parts its
/// entries reach.
class EngineeringObject final
    : public QuorImplementation<EngineeringCore, InterfaceTable<>, Tarn::ITarnObjectOperation, QuorIService,
                                Tarn::ITarnObjectOperationSetup, Tarn::ITarnObjectOperationNotify,
                                Tarn::ITarnDistributedObjectOperation, QuorIWeakReferenceSupportInterface,
                                IEngineeringObject>,
      public QuorIDisposable {
public:
    /// Made by `Block::make` only, so that the store's weak hold lies with the object.
    using Block = WeakBlock<EngineeringObject>;

    EngineeringObject(const QuorSmartPointer<ObjectType>& type, QuorSmartPointer<IPersistentObject> object)
        : QuorImplementation(type, std::move(object))
        , kinds_(objectKindsOf(type->typeName()) |
                 (carriesDynamicType(object_) ? uint32_t{dynamicObject} : 0u)) {}

    ~EngineeringObject() {
        const auto behaviour = type().behaviour();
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

    // What the interface table asks besides the core.
    RarePart& rarePart() { return seldom().part; }
    ObjectKindViews& kindViews() { return rarePart(); }
    uint32_t objectKinds() const noexcept { return kinds_; }
    uint32_t extensionCount() const { return type().extensions(); }

    // The five base operations: the ITarnObject answer of the extension-count id is the count itself.
    int32_t getInterface(const QuorUUID& id, void*& result) override {
        if (CallTally::anyArmed()) [[unlikely]]
            countCast(id);
        // The table names no such id, so it is asked after a cast, which nearly every call is.
        if (EngineeringTable::answer(this, id, result))
            return 0;
        if (id == Tarn::extensionCountId) {
            const auto count = extensionCount();
            return count > 0 ? Tarn::extensionCountBase + static_cast<int32_t>(count) : 1;
        }
        return 1;
    }
    /// The object goes when its count reaches 0; its block, which holds the weak reference, when the
    /// reference has no holder left as well.
    void dispose() override {
        Block& block = Block::of(*this);
        block.count().holdForDestruction();
        this->~EngineeringObject();
        block.objectDestroyed();
    }

    // ITarnObject

    uint64_t getRevision() override {
        counted("getRevision");
        return live() ? live_->revision.load(std::memory_order_acquire) : storedRevision();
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
        return type().typeName();
    }
    Guid getGuid() override {
        counted("getGuid");
        // The stored object's identity, which it keeps also once it is gone.
        return live_->guid;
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
        if (isModel())
            return QuorSmartPointer<Tarn::ITarnModel>(&rarePart());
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
        if (live() ? live_->fields->read(FieldAttribute::changes).present
                   : storedField("ITarnObject::clearChanges", FieldAttribute::changes).present)
            clearRecordedChanges(from, to);
    }
    /// Apart from `clearChanges`, so that a call on an object without change records reads a field only.
    [[gnu::noinline]] void clearRecordedChanges(uint64_t from, uint64_t to) {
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
        const auto behaviour = type().behaviour();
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
        const auto behaviour = type().behaviour();
        return behaviour && behaviour->update
                   ? behaviour->update(*this, nodeRevision, currentRevision, changedUpstreams)
                   : NodeState::UPTODATE;
    }
    NodeState preUpdate(uint64_t nodeRevision, uint64_t currentRevision,
                        const QuorSequence<Guid>& changedUpstreams) override {
        record("preUpdate");
        const auto behaviour = type().behaviour();
        return behaviour && behaviour->preUpdate
                   ? behaviour->preUpdate(*this, nodeRevision, currentRevision, changedUpstreams)
                   : NodeState::STALE;
    }
    NodeState postUpdate(Tarn::UpdateMethodStatus status) override {
        record("postUpdate");
        const auto behaviour = type().behaviour();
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

    // ITarnUROperation, answered by the rare part: only an undo or a redo asks for it.

    void onUndo() { notice("onUndo"); }
    void onRedo() { notice("onRedo"); }

    // ITarnModel, ITarnNameManager, answered by the rare part

    bool isImmutableCopyReuseEnabled() {
        const auto value = attribute("ITarnModel::isImmutableCopyReuseEnabled",
                                     u(StoreNames::reuseImmutableCopiesAttribute));
        return value.holds<bool>() && value.as<bool>();
    }
    void onOpen() { notice("onOpen"); }
    void onClose() { notice("onClose"); }
    void onSave() { notice("onSave"); }
    void startNameManagement() { notice("startNameManagement"); }
    void storeNames() { notice("storeNames"); }

    // ITarnInteraction, answered by the rare part: the instances are kept in the stored record, the move
    // recorded with the store's undo history, which the store leaves out while it replays a move.

    QuorSequence<QuorSmartPointer<ITarnObject>>
    moveBetweenInstances(const QuorSmartPointer<Tarn::ITarnInstance>& from,
                         const QuorSmartPointer<Tarn::ITarnInstance>& to) {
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

    // ITarnPersistExtensionData, answered by the rare part

    QuorSmartPointer<IPersistentObject> getExtensionDataObject() {
        QuorSequence<QuorSmartPointer<IPersistentObject>> linked;
        checkStore("ITarnPersistExtensionData::getExtensionDataObject",
                   stored_->getLinks(std::string(ObjectNames::extensionDataLink), linked));
        return linked.empty() ? nullptr : linked[0];
    }

    // QuorIWeakReferenceSupportInterface

    QuorSmartPointer<QuorIWeakReferenceInterface> getWeakReference() override {
        return QuorSmartPointer<QuorIWeakReferenceInterface>(&Block::of(*this));
    }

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
        Seldom* seldom = seldom_.find();
        if (!seldom)
            return {};
        const MutexLock lock(seldom->log.mutex);
        return seldom->log.calls;
    }

private:
    /// Counts a call while a test counts calls; while none does, reads no more than one word of the process,
    /// so that a call that needs nothing else of the object's type does not read the type's handle.
    [[gnu::always_inline]] void counted(std::string_view operation) const {
        if (CallTally::anyArmed()) [[unlikely]]
            countCall(operation);
    }
    [[gnu::noinline]] void countCall(std::string_view operation) const { type().calls().count(operation); }

    /// Counts a cast to one of the interfaces through which the dependency manager updates an object; apart
    /// from `getInterface`, which calls it only while the type's calls are counted.
    [[gnu::noinline]] void countCast(const QuorUUID& id) const {
        auto& calls = type().calls();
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
        if (behaves(&ObjectBehaviour::recordCalls))
            keepCall(operation);
    }
    /// Apart from `record`, so that an object whose type records no calls counts and tests a switch only.
    [[gnu::noinline]] void keepCall(std::string_view operation) {
        CallLog& log = seldom().log;
        const MutexLock lock(log.mutex);
        log.calls.push_back(std::string(operation));
    }

    void notice(std::string_view operation) {
        record(operation);
        if (const auto behaviour = type().behaviour(); behaviour && behaviour->notice)
            behaviour->notice(*this, operation);
    }

    /// The stored value, empty while there is none.
    QuorAny attribute(std::string_view operation, const UnicodeString& name) {
        QuorAny value;
        checkStore(operation, stored_->findAttribute(name, value));
        return value;
    }

    /// Whether the stored object is still there; read as the fields below are, without a call.
    bool live() const noexcept { return live_->alive.load(std::memory_order_acquire); }

    // A field attribute of the stored object is read without a call while the object is there
    // (`live_->fields`); once it is gone, the store's call gives the failure. Apart from those reads, so that
    // they stay a few loads where they are made.
    [[gnu::cold]] FieldValue storedField(std::string_view operation, FieldAttribute which) {
        FieldValue held;
        checkStore(operation, stored_->readField(which, held));
        return held;
    }
    [[gnu::cold]] uint64_t storedRevision() {
        uint64_t revision = 0;
        checkStore("ITarnObject::getRevision", stored_->getRevision(revision));
        return revision;
    }

    /// The integer of a field attribute, 0 while it has none. Each way on its own, so that a read of a live
    /// record gives its integer without making the whole value.
    int32_t integerField(std::string_view operation, FieldAttribute which) {
        if (!live()) [[unlikely]]
            return integerOf(storedField(operation, which));
        return integerOf(live_->fields->read(which));
    }
    static int32_t integerOf(const FieldValue& held) noexcept {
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

    // What the kinds of ObjectKinds.h read, through the rare part.
    friend class RarePart;
    const QuorSmartPointer<IPersistentObject>& kindObject() const { return object_; }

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
        const auto factory = type().factory().get();
        if (!factory)
            throwSystemException(KernelCallFailed,
                                 "ITarnObject: no object factory to wrap another object with");
        return factory->wrapObject(object);
    }

    Seldom& seldom() { return seldom_.get(*this); }
    MadeOnce<Seldom> seldom_;
    /// The kinds of ObjectKinds.h that the object answers.
    const uint32_t kinds_;
};

void EngineeringCore::addReference() noexcept {
    EngineeringObject::Block::of(static_cast<const EngineeringObject&>(*this)).count().add();
}
void EngineeringCore::releaseReference(QuorIDisposable*& objectToDestroy) noexcept {
    auto& object = static_cast<EngineeringObject&>(*this);
    objectToDestroy = EngineeringObject::Block::of(object).count().release() ? &object : nullptr;
}
int64_t EngineeringCore::getInstanceID() const noexcept {
    return EngineeringObject::Block::of(static_cast<const EngineeringObject&>(*this)).instanceId();
}
uint32_t EngineeringCore::referenceCount() const noexcept {
    return static_cast<uint32_t>(
        EngineeringObject::Block::of(static_cast<const EngineeringObject&>(*this)).count().value());
}

void RarePart::addReference() {
    object_.addReference();
}
void RarePart::releaseReference(QuorIDisposable*& objectToDestroy) {
    object_.releaseReference(objectToDestroy);
}
int32_t RarePart::getInterface(const QuorUUID& id, void*& result) {
    return object_.getInterface(id, result);
}
std::string RarePart::getImplementationName() {
    return object_.getImplementationName();
}
int64_t RarePart::getInstanceID() {
    return object_.getInstanceID();
}

uint64_t RarePart::getRevision() {
    return object_.getRevision();
}
void RarePart::setRevision(uint64_t revision) {
    object_.setRevision(revision);
}
UpdateMode RarePart::getUpdateMode() {
    return object_.getUpdateMode();
}
NodeState RarePart::getState() {
    return object_.getState();
}
void RarePart::setState(NodeState state) {
    object_.setState(state);
}
UnicodeString RarePart::getName() {
    return object_.getName();
}
UnicodeString RarePart::getTypeName() {
    return object_.getTypeName();
}
Guid RarePart::getGuid() {
    return object_.getGuid();
}
UnicodeString RarePart::getFullName() {
    return object_.getFullName();
}
QuorSmartPointer<IPersistentObject> RarePart::getPersistentObject() {
    return object_.getPersistentObject();
}
QuorSmartPointer<IPersistentObject> RarePart::getUnderlyingObject() {
    return object_.getUnderlyingObject();
}
QuorSmartPointer<ITarnObject> RarePart::getParent() {
    return object_.getParent();
}
QuorSmartPointer<Tarn::ITarnModel> RarePart::getModel() {
    return object_.getModel();
}
void RarePart::prepareAsBacklink() {
    object_.prepareAsBacklink();
}
uint32_t RarePart::getReferenceCount(Guid& first, Guid& second) {
    return object_.getReferenceCount(first, second);
}
bool RarePart::getRemovalFlag() {
    return object_.getRemovalFlag();
}
void RarePart::onPreRemove() {
    object_.onPreRemove();
}
void RarePart::removeBacklinksToMe() {
    object_.removeBacklinksToMe();
}
void RarePart::removeWithoutFlag() {
    object_.removeWithoutFlag();
}
void RarePart::removeWithFlag() {
    object_.removeWithFlag();
}
void RarePart::clearChanges(uint64_t from, uint64_t to) {
    object_.clearChanges(from, to);
}
QuorSequence<QuorSmartPointer<ITarnObject>> RarePart::getBacklinks(const UnicodeString& typeFilter) {
    return object_.getBacklinks(typeFilter);
}
QuorResult_24_8 RarePart::upgradeObject(const std::string& versionIndex, uint32_t version,
                                        const QuorSmartPointer<IPersistentObject>& oldObject,
                                        QuorSequence<QuorSmartPointer<ITarnObject>>& affected) {
    return object_.upgradeObject(versionIndex, version, oldObject, affected);
}
void RarePart::onImmutableCopyCreated(const QuorSmartPointer<ITarnObject>& copy) {
    object_.onImmutableCopyCreated(copy);
}
void RarePart::refresh() {
    object_.refresh();
}

bool RarePart::isImmutableCopyReuseEnabled() {
    return object_.isImmutableCopyReuseEnabled();
}
void RarePart::onOpen() {
    object_.onOpen();
}
void RarePart::onClose() {
    object_.onClose();
}
void RarePart::onSave() {
    object_.onSave();
}
void RarePart::startNameManagement() {
    object_.startNameManagement();
}
void RarePart::storeNames() {
    object_.storeNames();
}

QuorSequence<QuorSmartPointer<ITarnObject>>
RarePart::moveBetweenInstances(const QuorSmartPointer<Tarn::ITarnInstance>& from,
                               const QuorSmartPointer<Tarn::ITarnInstance>& to) {
    return object_.moveBetweenInstances(from, to);
}

QuorSmartPointer<IPersistentObject> RarePart::getExtensionDataObject() {
    return object_.getExtensionDataObject();
}

void RarePart::onUndo() {
    object_.onUndo();
}
void RarePart::onRedo() {
    object_.onRedo();
}

uint32_t RarePart::objectKinds() const noexcept {
    return object_.objectKinds();
}
const QuorSmartPointer<IPersistentObject>& RarePart::kindObject() const {
    return object_.kindObject();
}
QuorSmartPointer<ITarnObject> RarePart::wrapLinked(const QuorSmartPointer<IPersistentObject>& object) const {
    return object_.wrap(object);
}

} // namespace

QuorSmartPointer<ITarnObject> makeEngineeringObject(const QuorSmartPointer<ObjectType>& type,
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
        QuorSmartPointer<Tarn::ITarnObjectOperation>::adopt(EngineeringObject::Block::make(type, object));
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
