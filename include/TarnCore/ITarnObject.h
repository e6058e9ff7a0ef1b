#pragma once

// The operations of the engineering objects that other components implement and the core calls. Every
// object answers ITarnObject; the other interfaces are reached by cast, and a refused cast means the object
// lacks them.

#include "TarnCore/Types.h"

#include <Quor/Result.h>
#include <Quor/Sequence.h>
#include <Quor/SmartPointer.h>
#include <Quor/StringUtility.h>

#include <string>

namespace Quor::PersistenceFW::CAEData {
class IPersistentObject;
class IInstance;
} // namespace Quor::PersistenceFW::CAEData

namespace Quor::Tarn {

using PersistenceFW::CAEData::IInstance;
using PersistenceFW::CAEData::IPersistentObject;

class ITarnModel;

/// The outcome of one node's update, handed to postUpdate and carried back by a remote result.
using UpdateMethodStatus = uint32_t;

/// The values of `UpdateMethodStatus`.
namespace UpdateStatus {
/// The start value; also when update() gave a value other than STALE, UPTODATE or BROKEN.
inline constexpr UpdateMethodStatus NO_STATUS = 0;
inline constexpr UpdateMethodStatus UPTODATE = 1;
inline constexpr UpdateMethodStatus BROKEN = 2;
inline constexpr UpdateMethodStatus STALE = 3;
/// preUpdate() gave UPTODATE, so update() was not called.
inline constexpr UpdateMethodStatus SKIPPED = 4;
/// update() threw.
inline constexpr UpdateMethodStatus EXCEPTION = 5;
inline constexpr UpdateMethodStatus PREUPDATE_BROKEN = 6;
inline constexpr UpdateMethodStatus PREUPDATE_EXCEPTION = 7;
} // namespace UpdateStatus

/// An engineering object as the object model sees it: a node of the dependency graph with a revision,
/// a state and an update mode.
class ITarnObject : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.Tarn.ITarnObject";

    /// The revision of the object's data; newer is greater, compared unsigned.
    virtual uint64_t getRevision() = 0;
    /// Later reads of `getRevision` return `revision`.
    virtual void setRevision(uint64_t revision) = 0;
    virtual UpdateMode getUpdateMode() = 0;
    virtual NodeState getState() = 0;
    /// Later reads of `getState` return `state`.
    virtual void setState(NodeState state) = 0;
    virtual UnicodeString getName() = 0;
    /// The object-model type name; the key of every per-type table.
    virtual UnicodeString getTypeName() = 0;
    /// The node's identity in the dependency graph.
    virtual Guid getGuid() = 0;
    /// The object's path, its names joined by "/".
    virtual UnicodeString getFullName() = 0;
    /// The persistent object that holds the object's data.
    virtual QuorSmartPointer<IPersistentObject> getPersistentObject() = 0;
    /// The persistent object that carries the object's type; may differ from `getPersistentObject`.
    virtual QuorSmartPointer<IPersistentObject> getUnderlyingObject() = 0;
    /// The owning object; empty at the top.
    virtual QuorSmartPointer<ITarnObject> getParent() = 0;
    /// The model that holds the object.
    virtual QuorSmartPointer<ITarnModel> getModel() = 0;
    /// Called once the dependency manager has admitted the object as a back link of another.
    virtual void prepareAsBacklink() = 0;
    /// How many holders the wrapper has; 1 means only the proxy cache holds it. Both arguments are the
    /// same record, which the cache passes along unchanged.
    virtual uint32_t getReferenceCount(Guid& first, Guid& second) = 0;
    /// Whether the object asks to be removed with its removal flag.
    virtual bool getRemovalFlag() = 0;
    /// Called before the persistence framework removes the object.
    virtual void onPreRemove() = 0;
    virtual void removeBacklinksToMe() = 0;
    virtual void removeWithoutFlag() = 0;
    virtual void removeWithFlag() = 0;
    /// Drops the change records of the revisions `from` to `to`, both included.
    virtual void clearChanges(uint64_t from, uint64_t to) = 0;
    /// The objects that refer to this one, of the type `typeFilter`, or of every type when it is empty.
    virtual QuorSequence<QuorSmartPointer<ITarnObject>> getBacklinks(const UnicodeString& typeFilter) = 0;
    /// Upgrades the object from the stored `oldObject` at the step `version` of the schema version
    /// `versionIndex` (such as "5.25"); objects it creates or replaces are appended to `affected`.
    virtual QuorResult_24_8 upgradeObject(const std::string& versionIndex, uint32_t version,
                                          const QuorSmartPointer<IPersistentObject>& oldObject,
                                          QuorSequence<QuorSmartPointer<ITarnObject>>& affected) = 0;
    /// Called on the source object once an immutable copy of it has been made.
    virtual void onImmutableCopyCreated(const QuorSmartPointer<ITarnObject>& copy) = 0;
    /// Re-reads the object's state after an undo or a redo.
    virtual void refresh() = 0;

protected:
    ~ITarnObject() = default;
};

/// Lets an object bring itself up to date.
class ITarnObjectOperation : public ITarnObject {
public:
    static constexpr std::string_view interfaceName = "Quor.Tarn.ITarnObjectOperation";
    using Parent = ITarnObject;

    /// Called on the generating thread once every parent is up to date; gives the object's new state.
    virtual NodeState update(uint64_t nodeRevision, uint64_t currentRevision,
                             const QuorSequence<Guid>& changedUpstreams) = 0;

protected:
    ~ITarnObjectOperation() = default;
};

/// The steps around an update.
class ITarnObjectOperationSetup : public ITarnObject {
public:
    static constexpr std::string_view interfaceName = "Quor.Tarn.ITarnObjectOperationSetup";
    using Parent = ITarnObject;

    /// Called before `update`, with its arguments: STALE goes on to `update`; UPTODATE or BROKEN skips it.
    virtual NodeState preUpdate(uint64_t nodeRevision, uint64_t currentRevision,
                                const QuorSequence<Guid>& changedUpstreams) = 0;
    /// Called after the update with its outcome; gives UPTODATE or BROKEN.
    virtual NodeState postUpdate(UpdateMethodStatus status) = 0;

protected:
    ~ITarnObjectOperationSetup() = default;
};

/// Notices about updates that did not run.
class ITarnObjectOperationNotify : public ITarnObject {
public:
    static constexpr std::string_view interfaceName = "Quor.Tarn.ITarnObjectOperationNotify";
    using Parent = ITarnObject;

    /// A parent is STALE or BROKEN.
    virtual void upstreamNodeInvalid() = 0;
    /// The update was skipped because the object's mode is DEFERRED.
    virtual void objectSetToDeferred() = 0;

protected:
    ~ITarnObjectOperationNotify() = default;
};

/// Having it lets a node be updated on a remote kernel; nothing of it is called.
class ITarnDistributedObjectOperation : public ITarnObject {
public:
    static constexpr std::string_view interfaceName = "Quor.Tarn.ITarnDistributedObjectOperation";
    using Parent = ITarnObject;

protected:
    ~ITarnDistributedObjectOperation() = default;
};

/// Called when an undo or a redo changes the object.
class ITarnUROperation : public ITarnObject {
public:
    static constexpr std::string_view interfaceName = "Quor.Tarn.ITarnUROperation";
    using Parent = ITarnObject;

    virtual void onUndo() = 0;
    virtual void onRedo() = 0;

protected:
    ~ITarnUROperation() = default;
};

/// A model as the object model sees it.
class ITarnModel : public ITarnObject {
public:
    static constexpr std::string_view interfaceName = "Quor.Tarn.ITarnModel";
    using Parent = ITarnObject;

    /// Whether an immutable copy of this model may reuse an earlier one.
    virtual bool isImmutableCopyReuseEnabled() = 0;
    virtual void onOpen() = 0;
    virtual void onClose() = 0;
    virtual void onSave() = 0;

protected:
    ~ITarnModel() = default;
};

/// The model's own naming of new objects.
class ITarnNameManager : public ITarnObject {
public:
    static constexpr std::string_view interfaceName = "Quor.Tarn.ITarnNameManager";
    using Parent = ITarnObject;

    virtual void startNameManagement() = 0;
    /// Stores the names in use, so that the next session goes on from them.
    virtual void storeNames() = 0;

protected:
    ~ITarnNameManager() = default;
};

/// An object that keeps data of its own in an extension-data object.
class ITarnPersistExtensionData : public ITarnObject {
public:
    static constexpr std::string_view interfaceName = "Quor.Tarn.ITarnPersistExtensionData";
    using Parent = ITarnObject;

    /// The persistent object to delete together with this one.
    virtual QuorSmartPointer<IPersistentObject> getExtensionDataObject() = 0;

protected:
    ~ITarnPersistExtensionData() = default;
};

/// An object whose attributes are defined at run time.
class ITarnDynamicObject : public ITarnObject {
public:
    static constexpr std::string_view interfaceName = "Quor.Tarn.ITarnDynamicObject";
    using Parent = ITarnObject;

    /// Prints the attributes to standard output, at most `limit` of them.
    virtual void printAttributes(uint32_t limit) = 0;

protected:
    ~ITarnDynamicObject() = default;
};

/// A placement of a part or an assembly inside an assembly, as the object model sees it.
class ITarnInstance : public ITarnObject {
public:
    static constexpr std::string_view interfaceName = "Quor.Tarn.ITarnInstance";
    using Parent = ITarnObject;

protected:
    ~ITarnInstance() = default;
};

/// An interaction between two instances.
class ITarnInteraction : public ITarnObject {
public:
    static constexpr std::string_view interfaceName = "Quor.Tarn.ITarnInteraction";
    using Parent = ITarnObject;

    /// Moves the interaction from `from` to `to`; gives the objects it changed.
    virtual QuorSequence<QuorSmartPointer<ITarnObject>>
    moveBetweenInstances(const QuorSmartPointer<ITarnInstance>& from,
                         const QuorSmartPointer<ITarnInstance>& to) = 0;

protected:
    ~ITarnInteraction() = default;
};

} // namespace Quor::Tarn
