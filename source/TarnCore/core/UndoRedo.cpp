// Undo and redo for clients that hold no handle of the persistence service. Each operation forwards to the
// operation of the same name of the persistence framework's undo/redo history, with the same arguments; undo
// and redo then let every object they touched refresh itself and run its own hook.

#include "core/TarnCore.h"

#include "generated/Exceptions.h"

#include <TarnCore/ITarnObject.h>

#include <Quor/PersistenceFW/UndoRedo.h>

namespace Quor::Tarn {

namespace {

/// Runs `operation` on the history, lets the handle go, then throws a failed result.
template <class Operation>
void forward(QuorSmartPointer<IPFWUndoRedo> history, Operation&& operation) {
    const QuorResult_24_8 result = operation(*history);
    history.reset();
    check(result);
}

} // namespace

void TarnCore::passUndoRedoValue(uint64_t value) {
    forward(getPFWUndoRedo(), [&](IPFWUndoRedo& history) { return history.passUndoRedoValue(value); });
}

uint64_t TarnCore::readUndoRedoValueA() {
    uint64_t value = 0;
    forward(getPFWUndoRedo(), [&](IPFWUndoRedo& history) { return history.readUndoRedoValueA(value); });
    return value;
}

uint64_t TarnCore::readUndoRedoValueB() {
    uint64_t value = 0;
    forward(getPFWUndoRedo(), [&](IPFWUndoRedo& history) { return history.readUndoRedoValueB(value); });
    return value;
}

void TarnCore::passUndoRedoFlag(bool flag) {
    forward(getPFWUndoRedo(), [&](IPFWUndoRedo& history) { return history.passUndoRedoFlag(flag); });
}

void TarnCore::runUndoRedoCommandA() {
    forward(getPFWUndoRedo(), [](IPFWUndoRedo& history) { return history.runUndoRedoCommandA(); });
}

void TarnCore::undo() {
    forward(getPFWUndoRedo(), [](IPFWUndoRedo& history) { return history.undo(); });
    applyUndoRedoOperations(true);
}

void TarnCore::redo() {
    forward(getPFWUndoRedo(), [](IPFWUndoRedo& history) { return history.redo(); });
    applyUndoRedoOperations(false);
}

void TarnCore::runUndoRedoCommandB() {
    forward(getPFWUndoRedo(), [](IPFWUndoRedo& history) { return history.runUndoRedoCommandB(); });
}

uint64_t TarnCore::readUndoRedoValueC() {
    uint64_t value = 0;
    forward(getPFWUndoRedo(), [&](IPFWUndoRedo& history) { return history.readUndoRedoValueC(value); });
    return value;
}

uint64_t TarnCore::readUndoRedoValueD() {
    uint64_t value = 0;
    forward(getPFWUndoRedo(), [&](IPFWUndoRedo& history) { return history.readUndoRedoValueD(value); });
    return value;
}

void TarnCore::passUndoRedoValuePair(uint64_t first, uint64_t second) {
    forward(getPFWUndoRedo(),
            [&](IPFWUndoRedo& history) { return history.passUndoRedoValuePair(first, second); });
}

void TarnCore::runUndoRedoCommandC() {
    forward(getPFWUndoRedo(), [](IPFWUndoRedo& history) { return history.runUndoRedoCommandC(); });
}

void TarnCore::runUndoRedoCommandD() {
    forward(getPFWUndoRedo(), [](IPFWUndoRedo& history) { return history.runUndoRedoCommandD(); });
}

void TarnCore::runUndoRedoCommandE() {
    forward(getPFWUndoRedo(), [](IPFWUndoRedo& history) { return history.runUndoRedoCommandE(); });
}

bool TarnCore::testUndoRedoFlag() {
    return getPFWUndoRedo()->testUndoRedoFlag();
}

void TarnCore::getUndoRedoObjects(QuorSequence<QuorSmartPointer<ITarnObject>>& objects) {
    QuorSequence<QuorSmartPointer<IPersistentObject>> touched;
    forward(getPFWUndoRedo(), [&](IPFWUndoRedo& history) { return history.getUndoRedoObjects(touched); });
    objects.reserve(objects.size() + touched.size());
    // An object without a wrapper gets no refresh and no hook.
    for (const auto& object : touched)
        if (auto wrapper = tryWrapObject(object))
            objects.push_back(std::move(wrapper));
}

bool TarnCore::readUndoRedoFlagA() {
    bool flag = false;
    forward(getPFWUndoRedo(), [&](IPFWUndoRedo& history) { return history.readUndoRedoFlagA(flag); });
    return flag;
}

QuorResult_24_8 TarnCore::requestUndoRedoResultA(uint64_t value) {
    return getPFWUndoRedo()->requestUndoRedoResultA(value);
}

QuorResult_24_8 TarnCore::requestUndoRedoResultB() {
    return getPFWUndoRedo()->requestUndoRedoResultB();
}

QuorResult_24_8 TarnCore::requestUndoRedoResultC() {
    return getPFWUndoRedo()->requestUndoRedoResultC();
}

QuorResult_24_8 TarnCore::requestUndoRedoResultD() {
    return getPFWUndoRedo()->requestUndoRedoResultD();
}

void TarnCore::runUndoRedoCommandF() {
    forward(getPFWUndoRedo(), [](IPFWUndoRedo& history) { return history.runUndoRedoCommandF(); });
}

void TarnCore::runUndoRedoCommandG() {
    forward(getPFWUndoRedo(), [](IPFWUndoRedo& history) { return history.runUndoRedoCommandG(); });
}

bool TarnCore::readUndoRedoFlagB() {
    bool flag = false;
    forward(getPFWUndoRedo(), [&](IPFWUndoRedo& history) { return history.readUndoRedoFlagB(flag); });
    return flag;
}

void TarnCore::applyUndoRedoOperations(bool afterUndo) {
    QuorSequence<QuorSmartPointer<ITarnObject>> objects;
    getUndoRedoObjects(objects);
    // Each object refreshes itself right before its own hook; an exception ends the walk.
    for (const auto& object : objects) {
        object->refresh();
        if (const auto hooked = object.tryCast<ITarnUROperation>()) {
            if (afterUndo)
                hooked->onUndo();
            else
                hooked->onRedo();
        }
    }
}

} // namespace Quor::Tarn
