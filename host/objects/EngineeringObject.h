#pragma once

// The host's one engineering object. It wraps a stored object of the host's store and keeps everything the
// object model asks of it in that stored record, so that a commit saves it and a reopen gives it back: the
// revision as the record's revision, the state, the update mode and the change records as attributes, and
// the back links as links. What it does when the dependency manager calls it is given by the type's
// behaviour, which an example or a test sets; without one it does what the defaults below say.
//
// The store holds the object weakly (it supports weak references), so a wrapper lives as long as someone
// other than the store holds it, and the next wrap while it lives finds it again through the stored object.

#include "persistence/Persistence.h"

#include <TarnCore/ITarnObject.h>
#include <TarnCore/ITarnObjectFactory.h>

#include <Quor/Interface.h>
#include <Quor/Mutex.h>
#include <Quor/Object.h>
#include <Quor/Sequence.h>
#include <Quor/ServiceAccess.h>
#include <Quor/SmartPointer.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace Quor::Host {

/// Fixed names under which the object keeps its state in the stored record.
namespace ObjectNames {
/// Integer attribute: the `NodeState`; STALE while absent.
inline constexpr std::string_view stateAttribute =
    fieldAttributeNames[static_cast<std::size_t>(FieldAttribute::nodeState)];
/// Integer attribute: the `UpdateMode`; IMMEDIATE while absent.
inline constexpr std::string_view updateModeAttribute =
    fieldAttributeNames[static_cast<std::size_t>(FieldAttribute::updateMode)];
/// Sequence of unsigned integers: the revisions of the change records, in the order they were recorded.
inline constexpr std::string_view changesAttribute =
    fieldAttributeNames[static_cast<std::size_t>(FieldAttribute::changes)];
/// Link: the objects that refer to this one (`getBacklinks`), in the order they were added.
inline constexpr std::string_view backlinksLink = "tarn.backlinks";
/// Link: the instances an interaction is placed between, which `moveBetweenInstances` changes.
inline constexpr std::string_view instancesLink = "tarn.instances";
/// Link: the object that holds the object's extension data (`getExtensionDataObject`), first entry.
inline constexpr std::string_view extensionDataLink = "tarn.extensionData";
} // namespace ObjectNames

class IEngineeringObject;

/// What the objects of one type do when they are called. Every member may be empty; each says its default.
struct ObjectBehaviour {
    using UpdateCall =
        std::function<Tarn::NodeState(IEngineeringObject& object, uint64_t nodeRevision,
                                      uint64_t currentRevision, const QuorSequence<Guid>& changedUpstreams)>;
    /// Default: UPTODATE.
    UpdateCall update;
    /// Default: STALE, so that `update` runs.
    UpdateCall preUpdate;
    /// Default: BROKEN for the outcomes BROKEN, EXCEPTION, PREUPDATE_BROKEN and PREUPDATE_EXCEPTION (2, 5, 6,
    /// 7), UPTODATE for any other.
    std::function<Tarn::NodeState(IEngineeringObject& object, Tarn::UpdateMethodStatus status)> postUpdate;
    /// Upgrades the object from the stored `oldObject`, appending the objects it creates or replaces to
    /// `affected`. Default: OK, nothing appended.
    std::function<QuorResult_24_8(IEngineeringObject& object, const std::string& versionIndex,
                                  uint32_t version,
                                  const QuorSmartPointer<Tarn::IPersistentObject>& oldObject,
                                  QuorSequence<QuorSmartPointer<Tarn::ITarnObject>>& affected)>
        upgrade;
    /// Told of every other call by its operation name ("upstreamNodeInvalid", "onSave", ...). Default: none.
    std::function<void(IEngineeringObject& object, std::string_view operation)> notice;
    /// Called from the destructor of an object with its Guid, as the last thing the object does; it may call
    /// back into the core. Default: none.
    std::function<void(const Guid& guid)> destroyed;
    /// The objects answer ITarnObjectOperationSetup and ITarnObjectOperationNotify.
    bool setupAndNotify = true;
    /// The objects answer ITarnDistributedObjectOperation, so that they may run remotely.
    bool distributed = false;
    /// The objects keep the name of every call they receive, for `IEngineeringObject::getCalls`; the list
    /// grows with every call, so a program that runs many updates switches it off.
    bool recordCalls = true;
    /// The number of interface extensions the objects carry, as the proxy cache asks for it (at most 999999).
    uint32_t extensions = 0;
};

/// The core's object factory as the adapter was last handed it, held weakly so that no object keeps a core
/// alive. Shared by an adapter, its type managers and their objects.
class FactoryLink {
public:
    /// Keeps a weak reference to `factory`, or forgets the one kept when it is empty.
    void set(const QuorSmartPointer<Tarn::ITarnObjectFactoryInterface>& factory);
    /// The factory while its core lives; empty otherwise.
    QuorSmartPointer<Tarn::ITarnObjectFactoryInterface> get() const;

private:
    mutable Mutex mutex_;
    QuorSmartPointer<QuorIWeakReferenceInterface> factory_ ABSL_GUARDED_BY(mutex_);
};

/// The calls that the objects of one type receive, counted by operation name ("getState", "update", ...) and,
/// for the casts to the update interfaces, by `castPrefix` and the interface's dotted name. A test that
/// checks the calling protocol of the dependency manager arms it; while no tally of the process is armed a
/// call costs one atomic load of a word that every object shares. Safe from any thread.
class CallTally {
public:
    static constexpr std::string_view castPrefix = "cast:";

    CallTally() = default;
    CallTally(const CallTally&) = delete;
    CallTally& operator=(const CallTally&) = delete;
    ~CallTally();

    /// Starts counting from zero.
    void arm();
    /// Stops counting and forgets the counts.
    void disarm();
    /// The counts since the tally was armed; an operation not called is absent.
    std::map<std::string, uint64_t> counts() const;

    /// Whether any tally of the process is armed; a caller that asks this first reads no tally while none
    /// is.
    static bool anyArmed() noexcept { return armedTallies_.load(std::memory_order_acquire) != 0; }
    bool armed() const noexcept { return armed_.load(std::memory_order_acquire); }
    /// Counts one call of `operation` while armed.
    void count(std::string_view operation) {
        if (anyArmed() && armed())
            countArmed(operation);
    }

private:
    void countArmed(std::string_view operation);

    /// The tallies armed, changed under the lock of the tally armed or disarmed, with its `armed_`.
    static inline std::atomic<uint32_t> armedTallies_{0};
    std::atomic<bool> armed_{false};
    mutable Mutex mutex_;
    std::map<std::string, uint64_t, std::less<>> counts_ ABSL_GUARDED_BY(mutex_);
};

/// The type an object was made for: its object-model type name, its persistence type name, the factory
/// link and the behaviour, which may be changed while objects of the type live. Counted, so that an object
/// holds its type in one pointer.
class ObjectType final : public QuorRefCount {
public:
    ObjectType(UnicodeString typeName, UnicodeString persistenceTypeName,
               std::shared_ptr<FactoryLink> factory);

    const UnicodeString& typeName() const noexcept { return typeName_; }
    const UnicodeString& persistenceTypeName() const noexcept { return persistenceTypeName_; }
    const FactoryLink& factory() const noexcept { return *factory_; }
    /// The behaviour, read without the lock: an object reads it in every update.
    std::shared_ptr<const ObjectBehaviour> behaviour() const {
        return behaviour_.load(std::memory_order_acquire);
    }
    void setBehaviour(std::shared_ptr<const ObjectBehaviour> behaviour);
    /// One switch of the behaviour (the defaults' without one), read without taking the lock: an object asks
    /// for them whenever it is cast.
    bool behaves(bool ObjectBehaviour::*which) const noexcept {
        for (const auto& each : switches_)
            if (each.member == which)
                return each.value.load(std::memory_order_acquire);
        return false;
    }
    /// The behaviour's count of interface extensions, likewise.
    uint32_t extensions() const noexcept { return extensions_.load(std::memory_order_acquire); }
    /// The calls the type's objects receive, while a test counts them.
    CallTally& calls() const noexcept { return calls_; }

private:
    const UnicodeString typeName_;
    const UnicodeString persistenceTypeName_;
    const std::shared_ptr<FactoryLink> factory_;
    /// Taken by `setBehaviour`, so that the switches below are those of the behaviour set last.
    mutable Mutex mutex_;
    /// Set under `mutex_`, read without it: an atomic handle, so that a reader holds the behaviour it read.
    std::atomic<std::shared_ptr<const ObjectBehaviour>> behaviour_;
    /// Copies of the behaviour's switches, set with it under the lock and read without it; a cast that
    /// meets a change half made sees the switch of one behaviour or the other, as it would by a moment.
    struct Switch {
        bool ObjectBehaviour::*member;
        std::atomic<bool> value;
    };
    Switch switches_[3] = {{&ObjectBehaviour::setupAndNotify, {ObjectBehaviour{}.setupAndNotify}},
                           {&ObjectBehaviour::distributed, {ObjectBehaviour{}.distributed}},
                           {&ObjectBehaviour::recordCalls, {ObjectBehaviour{}.recordCalls}}};
    std::atomic<uint32_t> extensions_{ObjectBehaviour{}.extensions};
    mutable CallTally calls_;
};

/// What the host's engineering object offers besides the object model's interfaces: the means to set up
/// what the object model only reads. Every operation throws a framework system exception when the stored
/// object cannot be read or written.
class IEngineeringObject : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.Host.IEngineeringObject";

    /// Later reads of `getUpdateMode` return `mode`.
    virtual void setUpdateMode(Tarn::UpdateMode mode) = 0;
    /// Appends a change record of `revision`.
    virtual void recordChange(uint64_t revision) = 0;
    /// The revisions of the change records, in the order they were recorded.
    virtual QuorSequence<uint64_t> getChanges() = 0;
    /// Records `object` as referring to this one; an object recorded already is not recorded twice.
    virtual void addBacklink(const QuorSmartPointer<Tarn::ITarnObject>& object) = 0;
    /// The operations called on the object since it was wrapped, in order ("update", "preUpdate", ...).
    virtual QuorSequence<std::string> getCalls() = 0;

protected:
    ~IEngineeringObject() = default;
};

/// The engineering object of `stored`, a stored object of the host's store, for `type`; attached to the
/// stored object, so that the next wrap finds it.
QuorSmartPointer<Tarn::ITarnObject>
makeEngineeringObject(const QuorSmartPointer<ObjectType>& type,
                      const QuorSmartPointer<QuorIServiceInterface>& stored);

} // namespace Quor::Host
