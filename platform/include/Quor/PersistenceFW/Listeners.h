#pragma once

// The interfaces through which the persistence service calls back: listeners enrolled with
// `IPFW::addListener` and the database-upgrade callback. A component implements them; the service calls them
// on the thread that removes the object, runs the undo or redo, or upgrades the database.
//
// Every callback answers with a QuorResult_24_8 and reports its failures that way rather than by exception,
// so that the service can go on with the rest of its work.

#include "Quor/Interface.h"
#include "Quor/PersistenceFW/Forward.h"
#include "Quor/Result.h"
#include "Quor/Sequence.h"
#include "Quor/SmartPointer.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace Quor::PersistenceFW::CAEData {

/// What every listener answers; `IPFW::addListener` takes it. Its own operations are the base operations.
class IPFWListenerInterface : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.PersistenceFW.CAEData.IPFWListener";

protected:
    ~IPFWListenerInterface() = default;
};

/// Hears of stored objects being removed.
class IPFWRemoveListenerInterface : public IPFWListenerInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.PersistenceFW.CAEData.IPFWRemoveListener";
    using Parent = IPFWListenerInterface;

    /// `object` is about to be removed; `status` is the outcome of the service's own steps so far.
    virtual QuorResult_24_8 onPreRemove(const QuorSmartPointer<IPersistentObject>& object,
                                        const QuorResult_24_8& status) = 0;
    /// A second form of the same notice, answered as `onPreRemove`.
    virtual QuorResult_24_8 onPreRemoveVariant(const QuorSmartPointer<IPersistentObject>& object,
                                               const QuorResult_24_8& status) = 0;
    /// The removal of `object` has been carried out.
    virtual QuorResult_24_8 onRemoveNotice(const QuorSmartPointer<IPersistentObject>& object,
                                           const QuorResult_24_8& status) = 0;
    /// A second form of the same notice, answered as `onRemoveNotice`.
    virtual QuorResult_24_8 onRemoveNoticeVariant(const QuorSmartPointer<IPersistentObject>& object,
                                                  const QuorResult_24_8& status) = 0;

protected:
    ~IPFWRemoveListenerInterface() = default;
};

/// Hears of the undo history replaying a recorded dependency change (`IPersistentObject::addDependencies`,
/// `removeDependencies`): `upstream` and the Guids of the downstream objects of the recorded step.
class IPFWDependencyChangeURListenerInterface : public IPFWListenerInterface {
public:
    static constexpr std::string_view interfaceName =
        "Quor.PersistenceFW.CAEData.IPFWDependencyChangeURListener";
    using Parent = IPFWListenerInterface;

    /// Dependencies that were added are being undone: the listener removes them.
    virtual QuorResult_24_8 onUndoAddDependency(const QuorSmartPointer<IPersistentObject>& upstream,
                                                const QuorSequence<Guid>& downstream) = 0;
    /// Dependencies that were added are being redone: the listener adds them again.
    virtual QuorResult_24_8 onRedoAddDependency(const QuorSmartPointer<IPersistentObject>& upstream,
                                                const QuorSequence<Guid>& downstream) = 0;
    /// Dependencies that were removed are being undone: the listener adds them back.
    virtual QuorResult_24_8 onUndoRemoveDependency(const QuorSmartPointer<IPersistentObject>& upstream,
                                                   const QuorSequence<Guid>& downstream) = 0;
    /// Dependencies that were removed are being redone: the listener removes them again.
    virtual QuorResult_24_8 onRedoRemoveDependency(const QuorSmartPointer<IPersistentObject>& upstream,
                                                   const QuorSequence<Guid>& downstream) = 0;

protected:
    ~IPFWDependencyChangeURListenerInterface() = default;
};

/// Hears of the undo history replaying the move of an interaction from instance `first` to instance
/// `second`. Each argument is a handle of a stored object or of its object-model wrapper.
class IPFWInteractionMoveURListenerInterface : public IPFWListenerInterface {
public:
    static constexpr std::string_view interfaceName =
        "Quor.PersistenceFW.CAEData.IPFWInteractionMoveURListener";
    using Parent = IPFWListenerInterface;

    /// The move is being undone: the interaction goes back from `second` to `first`.
    virtual QuorResult_24_8 onUndoInteractionMove(const QuorSmartPointer<QuorIServiceInterface>& interaction,
                                                  const QuorSmartPointer<QuorIServiceInterface>& first,
                                                  const QuorSmartPointer<QuorIServiceInterface>& second) = 0;
    /// The move is being redone: the interaction goes from `first` to `second` again.
    virtual QuorResult_24_8 onRedoInteractionMove(const QuorSmartPointer<QuorIServiceInterface>& interaction,
                                                  const QuorSmartPointer<QuorIServiceInterface>& first,
                                                  const QuorSmartPointer<QuorIServiceInterface>& second) = 0;

protected:
    ~IPFWInteractionMoveURListenerInterface() = default;
};

/// A listener kind of the undo/redo history; it adds no operations to those of every listener.
class IPFWURListener : public IPFWListenerInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.PersistenceFW.CAEData.IPFWURListener";
    using Parent = IPFWListenerInterface;

protected:
    ~IPFWURListener() = default;
};

/// Called by the service while it upgrades a stored database to a newer schema: once per upgrade step of
/// each model, and once per stored object that the step replaces.
class IDatabaseUpgradeCallbackV2Interface : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.PersistenceFW.CAEData.IDatabaseUpgradeCallbackV2";

    /// `model` is at step `localVersion` of the schema version `versionIndex` (such as "5.25").
    virtual QuorResult_24_8 onModelUpgradeV2(const std::string& versionIndex, uint32_t localVersion,
                                             const QuorSmartPointer<IModel>& model) = 0;
    /// `newObject` replaces `oldObject` at that step; `newObject` may be empty.
    virtual QuorResult_24_8 onObjectUpgradeV2(const std::string& versionIndex, uint32_t localVersion,
                                              const QuorSmartPointer<IPersistentObject>& oldObject,
                                              const QuorSmartPointer<IPersistentObject>& newObject) = 0;

protected:
    ~IDatabaseUpgradeCallbackV2Interface() = default;
};

} // namespace Quor::PersistenceFW::CAEData
