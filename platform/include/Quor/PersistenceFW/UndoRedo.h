#pragma once

// The persistence service's undo/redo history. It is reached by asking for the service
// "Quor.PersistenceFW.CAEData.PFW" with the options text "Quor.PersistenceFW.CAEData.IPFWUndoRedo".
//
// Besides undo and redo, the history has settings and commands named by letter; their meaning is the
// history's own, and callers pass their values through unchanged. Every operation except `testUndoRedoFlag`
// returns a QuorResult_24_8, code 0 on success, and hands its values back through out parameters; a failure
// leaves every out parameter as it was before the call.

#include "Quor/Interface.h"
#include "Quor/PersistenceFW/Forward.h"
#include "Quor/Result.h"
#include "Quor/Sequence.h"
#include "Quor/SmartPointer.h"

#include <cstdint>
#include <string_view>

namespace Quor::PersistenceFW::CAEData {

/// An opaque 64-bit value of the history: a mark, a count or a reference that only the history reads.
using UndoRedoValue = uint64_t;

class IPFWUndoRedo : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.PersistenceFW.CAEData.IPFWUndoRedo";

    virtual QuorResult_24_8 passUndoRedoValue(UndoRedoValue value) = 0;
    virtual QuorResult_24_8 readUndoRedoValueA(UndoRedoValue& value) = 0;
    virtual QuorResult_24_8 readUndoRedoValueB(UndoRedoValue& value) = 0;
    virtual QuorResult_24_8 passUndoRedoFlag(bool flag) = 0;
    virtual QuorResult_24_8 runUndoRedoCommandA() = 0;
    /// Undoes the last step of the history; the stored objects it touched are then `getUndoRedoObjects`.
    virtual QuorResult_24_8 undo() = 0;
    /// Redoes the last undone step, as `undo`.
    virtual QuorResult_24_8 redo() = 0;
    virtual QuorResult_24_8 runUndoRedoCommandB() = 0;
    virtual QuorResult_24_8 readUndoRedoValueC(UndoRedoValue& value) = 0;
    virtual QuorResult_24_8 readUndoRedoValueD(UndoRedoValue& value) = 0;
    virtual QuorResult_24_8 passUndoRedoValuePair(UndoRedoValue first, UndoRedoValue second) = 0;
    virtual QuorResult_24_8 runUndoRedoCommandC() = 0;
    virtual QuorResult_24_8 runUndoRedoCommandD() = 0;
    virtual QuorResult_24_8 runUndoRedoCommandE() = 0;
    /// Gives the flag itself; cannot fail.
    virtual bool testUndoRedoFlag() = 0;
    /// The stored objects that the last undo or redo touched, in the history's order; replaces `objects`.
    virtual QuorResult_24_8
    getUndoRedoObjects(QuorSequence<QuorSmartPointer<IPersistentObject>>& objects) = 0;
    virtual QuorResult_24_8 readUndoRedoFlagA(bool& flag) = 0;
    virtual QuorResult_24_8 requestUndoRedoResultA(UndoRedoValue value) = 0;
    virtual QuorResult_24_8 requestUndoRedoResultB() = 0;
    virtual QuorResult_24_8 requestUndoRedoResultC() = 0;
    virtual QuorResult_24_8 requestUndoRedoResultD() = 0;
    virtual QuorResult_24_8 runUndoRedoCommandF() = 0;
    virtual QuorResult_24_8 runUndoRedoCommandG() = 0;
    virtual QuorResult_24_8 readUndoRedoFlagB(bool& flag) = 0;

protected:
    ~IPFWUndoRedo() = default;
};

} // namespace Quor::PersistenceFW::CAEData
