#pragma once

// The store's undo history: the dependency changes of the open project (`IPersistentObject::addDependencies`
// and `removeDependencies`) and the interaction moves its objects record (`IUndoRecorder`), one step each,
// undone and redone through IPFWUndoRedo.
//
// Undoing or redoing a dependency change puts the store's own record of it back (the link
// `StoreNames::dependentsLink`); an interaction's placement is its object's own. Either way the history then
// tells every registered listener that answers the listener interface of the step's kind, with no lock held,
// so that it can make its own state follow; what changes while a step is replayed is not recorded again. An
// object deleted since the step was recorded is left out of it, and a step left without its upstream object,
// its downstream objects or its interaction and both instances changes nothing. A new step drops the steps
// that were undone; closing the project forgets the history.
//
// The history's other settings and commands mean nothing to this store: it keeps the value, the pair and the
// flag last passed and logs every such call, so that a caller can tell them apart (`IUndoHistory`).

#include "persistence/Persistence.h"

#include <Quor/Guid.h>
#include <Quor/PersistenceFW/UndoRedo.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Quor::Host {

/// What a stored object records in the undo history besides its dependency changes, which `addDependencies`
/// and `removeDependencies` record themselves.
class IUndoRecorder : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.Host.IUndoRecorder";

    /// Records that this object, an interaction, has moved from the instance `first` to the instance
    /// `second`. Both must be live objects of the project. Nothing is recorded while a step is replayed.
    virtual QuorResult_24_8
    recordInteractionMove(const QuorSmartPointer<PersistenceFW::CAEData::IPersistentObject>& first,
                          const QuorSmartPointer<PersistenceFW::CAEData::IPersistentObject>& second) = 0;

protected:
    ~IUndoRecorder() = default;
};

/// The persistence service's log of the settings and commands of its undo history.
class IUndoHistory : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.Host.IUndoHistory";

    /// One line per call since the project was opened, in order: the operation's name, then each argument
    /// after a blank, in decimal ("passUndoRedoValuePair 3 4", "readUndoRedoFlagA").
    virtual QuorResult_24_8 getOpaqueCalls(QuorSequence<std::string>& calls) = 0;

protected:
    ~IUndoHistory() = default;
};

namespace Persistence {

struct Record;
struct StoreState;

/// One step of the history.
struct UndoStep {
    enum class Kind : uint8_t { addDependencies, removeDependencies, moveInteraction };
    Kind kind = Kind::addDependencies;
    /// The upstream object, or the interaction.
    Guid subject;
    /// The downstream objects, or the instances moved from and to.
    std::vector<Guid> objects;
};

/// The history's data; guarded by `StoreState::mutex`.
struct UndoHistory {
    std::vector<UndoStep> undoable;
    /// The steps undone, the last one undone at the back.
    std::vector<UndoStep> redoable;
    /// The objects of the step last undone or redone, in the step's order.
    std::vector<Guid> touched;
    /// A step is being replayed: the changes the listeners make are part of it.
    bool replaying = false;

    PersistenceFW::CAEData::UndoRedoValue value = 0;
    std::pair<PersistenceFW::CAEData::UndoRedoValue, PersistenceFW::CAEData::UndoRedoValue> pair;
    bool flag = false;
    std::vector<std::string> opaqueCalls;

    /// Adds a step, unless one is being replayed; the steps undone before can no longer be redone.
    void record(UndoStep step);
    void clear();
};

/// The persistence service's IPFWUndoRedo, over the store state that `historyState` gives. Settings and
/// commands need an open project; `testUndoRedoFlag` gives false without one.
class UndoRedoHistory : public PersistenceFW::CAEData::IPFWUndoRedo {
public:
    using UndoRedoValue = PersistenceFW::CAEData::UndoRedoValue;
    using ObjectList = QuorSequence<QuorSmartPointer<PersistenceFW::CAEData::IPersistentObject>>;

    /// Reads the value last passed.
    QuorResult_24_8 readUndoRedoValueA(UndoRedoValue& value) override;
    /// Read the first and the second value of the pair last passed.
    QuorResult_24_8 readUndoRedoValueB(UndoRedoValue& value) override;
    QuorResult_24_8 readUndoRedoValueC(UndoRedoValue& value) override;
    /// Reads the number of steps that can be undone.
    QuorResult_24_8 readUndoRedoValueD(UndoRedoValue& value) override;
    QuorResult_24_8 passUndoRedoValue(UndoRedoValue value) override;
    QuorResult_24_8 passUndoRedoValuePair(UndoRedoValue first, UndoRedoValue second) override;
    QuorResult_24_8 passUndoRedoFlag(bool flag) override;
    /// The flag last passed.
    bool testUndoRedoFlag() override;
    /// Whether a step can be undone, and whether one can be redone.
    QuorResult_24_8 readUndoRedoFlagA(bool& flag) override;
    QuorResult_24_8 readUndoRedoFlagB(bool& flag) override;
    QuorResult_24_8 runUndoRedoCommandA() override;
    QuorResult_24_8 runUndoRedoCommandB() override;
    QuorResult_24_8 runUndoRedoCommandC() override;
    QuorResult_24_8 runUndoRedoCommandD() override;
    QuorResult_24_8 runUndoRedoCommandE() override;
    QuorResult_24_8 runUndoRedoCommandF() override;
    QuorResult_24_8 runUndoRedoCommandG() override;
    QuorResult_24_8 requestUndoRedoResultA(UndoRedoValue value) override;
    QuorResult_24_8 requestUndoRedoResultB() override;
    QuorResult_24_8 requestUndoRedoResultC() override;
    QuorResult_24_8 requestUndoRedoResultD() override;

    /// Undoes the last step, or redoes the last step undone; fails when there is none. The step moves over
    /// whatever the listeners answer, and the first failure of a listener is the result.
    QuorResult_24_8 undo() override;
    QuorResult_24_8 redo() override;
    /// The objects of the step last undone or redone that still live, in the step's order.
    QuorResult_24_8 getUndoRedoObjects(ObjectList& objects) override;

protected:
    ~UndoRedoHistory() = default;

    /// The state of the store the history belongs to.
    virtual const std::shared_ptr<StoreState>& historyState() = 0;
    /// For `IUndoHistory::getOpaqueCalls`.
    QuorResult_24_8 opaqueCalls(QuorSequence<std::string>& calls);

private:
    QuorResult_24_8 replay(bool undo);
    /// Logs the call of `operation` with `arguments` and runs `body` on the history, with the project open.
    template <class Body>
    QuorResult_24_8 opaque(std::string_view operation, const std::string& arguments, Body&& body);
};

} // namespace Persistence
} // namespace Quor::Host
