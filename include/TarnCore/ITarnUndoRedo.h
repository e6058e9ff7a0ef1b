#pragma once

// Undo and redo of stored changes, offered without a handle of the persistence service. Every operation
// forwards to the operation of the same name of the persistence framework's undo/redo interface; values pass
// through unchanged and their meaning is the persistence framework's.

#include <Quor/Interface.h>
#include <Quor/Result.h>
#include <Quor/Sequence.h>
#include <Quor/SmartPointer.h>

#include <cstdint>
#include <string_view>

namespace Quor::Tarn {

class ITarnObject;

/// An operation without a result of its own throws TarnException with a failed persistence result and then
/// gives nothing. Calls take no lock; the persistence framework's rules for concurrent undo apply.
class ITarnUndoRedoInterface : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.Tarn.ITarnUndoRedo";

    virtual void passUndoRedoValue(uint64_t value) = 0;
    virtual uint64_t readUndoRedoValueA() = 0;
    virtual uint64_t readUndoRedoValueB() = 0;
    virtual void passUndoRedoFlag(bool flag) = 0;
    virtual void runUndoRedoCommandA() = 0;
    /// Undoes, then refreshes each object the undo touched and runs its onUndo hook, object by object. A
    /// refused undo runs no hook; an exception of an object ends the walk after the undo took place.
    virtual void undo() = 0;
    /// As `undo`, with onRedo hooks.
    virtual void redo() = 0;
    virtual void runUndoRedoCommandB() = 0;
    virtual uint64_t readUndoRedoValueC() = 0;
    virtual uint64_t readUndoRedoValueD() = 0;
    virtual void passUndoRedoValuePair(uint64_t first, uint64_t second) = 0;
    virtual void runUndoRedoCommandC() = 0;
    virtual void runUndoRedoCommandD() = 0;
    virtual void runUndoRedoCommandE() = 0;
    /// Cannot fail.
    virtual bool testUndoRedoFlag() = 0;
    /// Appends the objects that the last undo or redo touched; a stored object without a wrapper is left out.
    virtual void getUndoRedoObjects(QuorSequence<QuorSmartPointer<ITarnObject>>& objects) = 0;
    virtual bool readUndoRedoFlagA() = 0;
    /// Gives the persistence result itself; a failure is not thrown. So do the three that follow.
    virtual QuorResult_24_8 requestUndoRedoResultA(uint64_t value) = 0;
    virtual QuorResult_24_8 requestUndoRedoResultB() = 0;
    virtual QuorResult_24_8 requestUndoRedoResultC() = 0;
    virtual QuorResult_24_8 requestUndoRedoResultD() = 0;
    virtual void runUndoRedoCommandF() = 0;
    virtual void runUndoRedoCommandG() = 0;
    virtual bool readUndoRedoFlagB() = 0;

protected:
    ~ITarnUndoRedoInterface() = default;
};

} // namespace Quor::Tarn
