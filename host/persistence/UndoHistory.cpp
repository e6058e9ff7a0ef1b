/*
 * Steps move between two lists: undoing takes the last step from `undoable` to `redoable`, redoing
 * takes it back. `replay` serves both directions in two phases: `takeStep` moves the step, gathers
 * what still lives of it and changes the links under the store's lock, and `tellListeners` then
 * runs without that lock. The `replaying` mark joins the phases: it is set at the end of the first
 * and cleared by a destructor after the second. The logged settings and commands go through
 * `opaque`, which checks for an open project, logs the call and runs a small body on the shared
 * history.
 */
#include "persistence/UndoHistory.h"

#include "persistence/Operations.h"
#include "persistence/Record.h"
#include "persistence/StoredObject.h"

#include <algorithm>
#include <mutex>

namespace Quor::Host::Persistence {

using namespace PersistenceFW::CAEData;

void UndoHistory::record(UndoStep step) {
    // A listener's change recorded now would clear `redoable` below, and with it the step that an
    // undo has just moved there.
    if (replaying)
        return;
    undoable.push_back(std::move(step));
    // With S1 and S2 recorded and S2 undone, recording S3 leaves S1 and S3 to undo and nothing to
    // redo.
    redoable.clear();
}

// Assigning a fresh history resets all fields, so the log, the settings and the replaying mark go
// with the steps, and a field added later needs no line here.
void UndoHistory::clear() {
    *this = UndoHistory();
}

// Adds the guids to the record's dependents link, or removes them, and returns those that made a
// difference. With A and B in the link, adding B and C leaves A, B, C and returns C. A guid given
// twice counts once, since the second look-up finds the work done.
std::vector<Guid> changeDependents(StoreState& state, Record& record, const std::vector<Guid>& guids,
                                   bool add) ABSL_EXCLUSIVE_LOCKS_REQUIRED(state.mutex) {
    const std::string role(StoreNames::dependentsLink);
    std::vector<Guid> dependents;
    // The list is changed as a copy and stored at the end; a record without the link starts from
    // an empty list.
    if (const auto found = record.more().links.find(role); found != record.more().links.end())
        dependents = found->second;
    std::vector<Guid> changed;
    for (const auto& guid : guids) {
        const auto at = std::find(dependents.begin(), dependents.end(), guid);
        // Passes over a guid that is already as wanted: one to add that is there, or one to remove
        // that is not. The second case also keeps `erase` below from being given the end iterator.
        if (add == (at != dependents.end()))
            continue;
        if (add)
            dependents.push_back(guid);
        else
            dependents.erase(at);
        changed.push_back(guid);
    }
    // A list that ends up empty is taken out instead of stored, so that having no dependents means
    // having no link.
    if (!dependents.empty())
        record.editMore().links.insert_or_assign(role, std::move(dependents));
    else if (record.extras)
        record.extras->links.erase(role);
    state.touch(record);
    return changed;
}

namespace {

/// The step as it is replayed: the views of its objects that still live.
struct Replay {
    UndoStep::Kind kind;
    QuorSmartPointer<IPersistentObject> subject;
    // Runs parallel to `objects`: `guids[i]` names the object that `objects[i]` views.
    std::vector<Guid> guids;
    std::vector<QuorSmartPointer<IPersistentObject>> objects;

    bool changesAnything() const {
        if (!subject)
            return false;
        // A move needs both of its instances, while a dependency change goes ahead with what is
        // left: with one of three downstream objects deleted, the other two are still changed.
        return kind == UndoStep::Kind::moveInteraction ? objects.size() == 2 : !objects.empty();
    }
};

/// Clears the replaying mark however the replay ends.
class ReplayingMark {
public:
    // Does not set the mark, which `takeStep` has done under its lock; it only takes on the
    // clearing.
    explicit ReplayingMark(StoreState& state)
        : state_(state) {}
    // Locks for itself, because the listeners have been told without the lock.
    ~ReplayingMark() {
        const RecursiveLock_24_8 lock(state_.mutex);
        state_.history.replaying = false;
    }
    ReplayingMark(const ReplayingMark&) = delete;
    ReplayingMark& operator=(const ReplayingMark&) = delete;

private:
    StoreState& state_;
};

std::string decimal(uint64_t value) {
    return std::to_string(value);
}

using Listeners = std::vector<QuorSmartPointer<IPFWListenerInterface>>;

// Under the lock: moves the latest step to the other list, gives it as `step` with the views of its objects
// that still live, and changes the links back (or again). Where that changes anything, the history is marked
// replaying and `listeners` are those to tell.
QuorResult_24_8 takeStep(const std::shared_ptr<StoreState>& state, std::string_view operation, bool undo,
                         Replay& step, Listeners& listeners) {
    const RecursiveLock_24_8 lock(state->mutex);
    if (!state->open)
        return storeResult(storeNoProjectCode, operation);
    auto& history = state->history;
    auto& from = undo ? history.undoable : history.redoable;
    auto& to = undo ? history.redoable : history.undoable;
    if (from.empty())
        return storeResult(storeNotFoundCode, undo ? "step to undo" : "step to redo", "in its history");
    // The step changes lists before its objects are looked up, so a step whose objects are gone is
    // used up too, and the next undo reaches the step before it.
    to.push_back(std::move(from.back()));
    from.pop_back();
    const UndoStep& taken = to.back();

    step.kind = taken.kind;
    // Filled anew for each step taken, the subject first and then the objects, also when the step
    // turns out to change nothing.
    history.touched.clear();
    const auto subject = state->find(taken.subject);
    if (subject) {
        step.subject = viewOf(state, subject);
        history.touched.push_back(subject->guid);
    }
    // A guid that is no longer found is skipped in all three lists, which keeps them in step with
    // each other.
    for (const auto& guid : taken.objects)
        if (const auto object = state->find(guid)) {
            step.guids.push_back(guid);
            step.objects.push_back(viewOf(state, object));
            history.touched.push_back(guid);
        }
    // Returns before `replaying` is set: `replay` makes no `ReplayingMark` in this case, so
    // nothing would clear it.
    if (!step.changesAnything())
        return QuorResult_24_8();
    // Undoing an addition removes, redoing it adds; the other way round for a removal.
    if (step.kind != UndoStep::Kind::moveInteraction)
        static_cast<void>(changeDependents(*state, *subject, step.guids,
                                           (step.kind == UndoStep::Kind::addDependencies) != undo));
    // A copy made under the lock, so that a change to the store's list during the calls does not
    // disturb the loop in `tellListeners`.
    listeners = state->listeners;
    // Set after the copy above, which may throw. From here the return leads to the `ReplayingMark`
    // that clears it.
    history.replaying = true;
    return QuorResult_24_8();
}

// Tells every listener of the kind the step needs; gives the first failure any of them reported.
QuorResult_24_8 tellListeners(const Listeners& listeners, const Replay& step, bool undo) {
    QuorResult_24_8 first;
    // Keeps a failure without ending the loop: of the results OK, F1 and F2 it gives F1.
    const auto keep = [&first](const QuorResult_24_8& result) {
        if (first.isOK() && result.failed())
            first = result;
    };
    for (const auto& listener : listeners) {
        if (step.kind == UndoStep::Kind::moveInteraction) {
            // A listener that does not answer the interface is passed over, which does not count
            // as a failure.
            if (const auto moves = listener.tryCast<IPFWInteractionMoveURListenerInterface>()) {
                const QuorSmartPointer<QuorIServiceInterface> interaction = step.subject;
                // Both indices exist, because `replay` goes on only if `changesAnything` holds,
                // and for a move that asks for exactly two objects.
                const QuorSmartPointer<QuorIServiceInterface> firstInstance = step.objects[0];
                const QuorSmartPointer<QuorIServiceInterface> secondInstance = step.objects[1];
                keep(undo ? moves->onUndoInteractionMove(interaction, firstInstance, secondInstance)
                          : moves->onRedoInteractionMove(interaction, firstInstance, secondInstance));
            }
        } else if (const auto changes = listener.tryCast<IPFWDependencyChangeURListenerInterface>()) {
            // Tells what the step did when it was recorded, not what the replay does: undoing an
            // addition calls `onUndoAddDependency`, although the link has just been removed.
            const bool added = step.kind == UndoStep::Kind::addDependencies;
            const QuorSequence<Guid> downstream(step.guids);
            keep(undo ? (added ? changes->onUndoAddDependency(step.subject, downstream)
                               : changes->onUndoRemoveDependency(step.subject, downstream))
                      : (added ? changes->onRedoAddDependency(step.subject, downstream)
                               : changes->onRedoRemoveDependency(step.subject, downstream)));
        }
    }
    return first;
}

} // namespace

QuorResult_24_8 UndoRedoHistory::undo() {
    return replay(true);
}

QuorResult_24_8 UndoRedoHistory::redo() {
    return replay(false);
}

QuorResult_24_8 UndoRedoHistory::replay(bool undo) {
    const std::string_view operation = undo ? "IPFWUndoRedo::undo" : "IPFWUndoRedo::redo";
    return guarded(operation, [&]() -> QuorResult_24_8 {
        // A copy of the shared pointer, where the other methods take a reference: the state has to
        // outlive the listeners' calls and the destructor of `mark`, which locks its mutex.
        const auto state = historyState();
        Replay step;
        Listeners listeners;
        // A step that changes nothing ends here with an OK result and no listener told.
        if (auto taken = takeStep(state, operation, undo, step, listeners);
            taken.failed() || !step.changesAnything())
            return taken;
        // Stands until the listeners' result is made, and is also unwound when a listener throws.
        const ReplayingMark mark(*state);
        return tellListeners(listeners, step, undo);
    });
}

QuorResult_24_8 UndoRedoHistory::getUndoRedoObjects(ObjectList& objects) {
    constexpr std::string_view operation = "IPFWUndoRedo::getUndoRedoObjects";
    return guarded(operation, [&]() -> QuorResult_24_8 {
        const auto& state = historyState();
        const RecursiveLock_24_8 lock(state->mutex);
        if (!state->open)
            return storeResult(storeNoProjectCode, operation);
        // Collected apart, so that `objects` keeps its content when the call fails.
        ObjectList found;
        for (const auto& guid : state->history.touched)
            if (const auto record = state->find(guid))
                found.push_back(viewOf(state, record));
        objects = std::move(found);
        return QuorResult_24_8();
    });
}

// Asks for no open project, unlike the calls that write the log.
QuorResult_24_8 UndoRedoHistory::opaqueCalls(QuorSequence<std::string>& calls) {
    return guarded("IUndoHistory::getOpaqueCalls", [&] {
        const auto& state = historyState();
        const RecursiveLock_24_8 lock(state->mutex);
        calls = QuorSequence<std::string>(state->history.opaqueCalls);
        return QuorResult_24_8();
    });
}

// `operation` must contain "::", as the log line starts after it:
// "IPFWUndoRedo::passUndoRedoValuePair" with the arguments "3 4" is logged as
// "passUndoRedoValuePair 3 4". `body` runs under the store's lock.
template <class Body>
QuorResult_24_8 UndoRedoHistory::opaque(std::string_view operation, const std::string& arguments,
                                        Body&& body) {
    return guarded(operation, [&]() -> QuorResult_24_8 {
        const auto& state = historyState();
        const RecursiveLock_24_8 lock(state->mutex);
        // A call refused here leaves no line in the log and does not run `body`, so a reader's
        // output parameter keeps its value.
        if (!state->open)
            return storeResult(storeNoProjectCode, operation);
        auto& history = state->history;
        // The log names the operation without its interface.
        std::string line(operation.substr(operation.find("::") + 2));
        if (!arguments.empty())
            line += " " + arguments;
        history.opaqueCalls.push_back(std::move(line));
        body(history);
        return QuorResult_24_8();
    });
}

QuorResult_24_8 UndoRedoHistory::readUndoRedoValueA(UndoRedoValue& value) {
    return opaque("IPFWUndoRedo::readUndoRedoValueA", {}, [&](UndoHistory& h) { value = h.value; });
}

// `std::pair` value-initializes both halves, so this and the next read give 0 until a pair is
// passed.
QuorResult_24_8 UndoRedoHistory::readUndoRedoValueB(UndoRedoValue& value) {
    return opaque("IPFWUndoRedo::readUndoRedoValueB", {}, [&](UndoHistory& h) { value = h.pair.first; });
}

QuorResult_24_8 UndoRedoHistory::readUndoRedoValueC(UndoRedoValue& value) {
    return opaque("IPFWUndoRedo::readUndoRedoValueC", {}, [&](UndoHistory& h) { value = h.pair.second; });
}

// Counts `undoable` alone: after three recorded steps and one undo it gives 2.
QuorResult_24_8 UndoRedoHistory::readUndoRedoValueD(UndoRedoValue& value) {
    return opaque("IPFWUndoRedo::readUndoRedoValueD", {}, [&](UndoHistory& h) { value = h.undoable.size(); });
}

QuorResult_24_8 UndoRedoHistory::passUndoRedoValue(UndoRedoValue value) {
    return opaque("IPFWUndoRedo::passUndoRedoValue", decimal(value),
                  [&](UndoHistory& h) { h.value = value; });
}

QuorResult_24_8 UndoRedoHistory::passUndoRedoValuePair(UndoRedoValue first, UndoRedoValue second) {
    return opaque("IPFWUndoRedo::passUndoRedoValuePair", decimal(first) + " " + decimal(second),
                  [&](UndoHistory& h) {
                      h.pair = {first, second};
                  });
}

QuorResult_24_8 UndoRedoHistory::passUndoRedoFlag(bool flag) {
    return opaque("IPFWUndoRedo::passUndoRedoFlag", flag ? "1" : "0", [&](UndoHistory& h) { h.flag = flag; });
}

// The signature has no room for a result, so a failure is dropped and the initial false stands.
bool UndoRedoHistory::testUndoRedoFlag() {
    bool flag = false;
    ignoreResult(opaque("IPFWUndoRedo::testUndoRedoFlag", {}, [&](UndoHistory& h) { flag = h.flag; }));
    return flag;
}

QuorResult_24_8 UndoRedoHistory::readUndoRedoFlagA(bool& flag) {
    return opaque("IPFWUndoRedo::readUndoRedoFlagA", {}, [&](UndoHistory& h) { flag = !h.undoable.empty(); });
}

QuorResult_24_8 UndoRedoHistory::readUndoRedoFlagB(bool& flag) {
    return opaque("IPFWUndoRedo::readUndoRedoFlagB", {}, [&](UndoHistory& h) { flag = !h.redoable.empty(); });
}

// The empty body makes the log line the whole effect of this command and of those that follow.
QuorResult_24_8 UndoRedoHistory::runUndoRedoCommandA() {
    return opaque("IPFWUndoRedo::runUndoRedoCommandA", {}, [](UndoHistory&) {});
}

QuorResult_24_8 UndoRedoHistory::runUndoRedoCommandB() {
    return opaque("IPFWUndoRedo::runUndoRedoCommandB", {}, [](UndoHistory&) {});
}

QuorResult_24_8 UndoRedoHistory::runUndoRedoCommandC() {
    return opaque("IPFWUndoRedo::runUndoRedoCommandC", {}, [](UndoHistory&) {});
}

QuorResult_24_8 UndoRedoHistory::runUndoRedoCommandD() {
    return opaque("IPFWUndoRedo::runUndoRedoCommandD", {}, [](UndoHistory&) {});
}

QuorResult_24_8 UndoRedoHistory::runUndoRedoCommandE() {
    return opaque("IPFWUndoRedo::runUndoRedoCommandE", {}, [](UndoHistory&) {});
}

QuorResult_24_8 UndoRedoHistory::runUndoRedoCommandF() {
    return opaque("IPFWUndoRedo::runUndoRedoCommandF", {}, [](UndoHistory&) {});
}

QuorResult_24_8 UndoRedoHistory::runUndoRedoCommandG() {
    return opaque("IPFWUndoRedo::runUndoRedoCommandG", {}, [](UndoHistory&) {});
}

// The value goes into the log and nowhere else: 7 gives the line "requestUndoRedoResultA 7".
QuorResult_24_8 UndoRedoHistory::requestUndoRedoResultA(UndoRedoValue value) {
    return opaque("IPFWUndoRedo::requestUndoRedoResultA", decimal(value), [](UndoHistory&) {});
}

QuorResult_24_8 UndoRedoHistory::requestUndoRedoResultB() {
    return opaque("IPFWUndoRedo::requestUndoRedoResultB", {}, [](UndoHistory&) {});
}

QuorResult_24_8 UndoRedoHistory::requestUndoRedoResultC() {
    return opaque("IPFWUndoRedo::requestUndoRedoResultC", {}, [](UndoHistory&) {});
}

QuorResult_24_8 UndoRedoHistory::requestUndoRedoResultD() {
    return opaque("IPFWUndoRedo::requestUndoRedoResultD", {}, [](UndoHistory&) {});
}

} // namespace Quor::Host::Persistence
