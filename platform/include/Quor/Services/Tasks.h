#pragma once

// The task manager "Quor.Framework.TaskManager" with its kernel groups, and the marshaller that turns a
// task's data into the self-describing value a kernel group runs on.

#include "Quor/Any.h"
#include "Quor/Export.h"
#include "Quor/Interface.h"
#include "Quor/Result.h"
#include "Quor/Sequence.h"
#include "Quor/StringUtility.h"
#include "Quor/TypeCode.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace Quor {

/// One task handed to a kernel group: its name, its marshalled arguments and four settings whose meaning is
/// the task manager's (the component passes 0, 0, 1 and 4).
struct QueuedTaskRecord {
    UnicodeString name;
    QuorSequence<QuorAny> arguments;
    uint64_t option1 = 0;
    uint64_t option2 = 0;
    int32_t option3 = 0;
    int32_t option4 = 0;
};

/// Runs tasks on a group of worker kernels. Each task manager instance owns at most one kernel group, which
/// it ends when the group is released or the instance goes.
///
/// Every task it accepts is answered exactly once: by the worker that runs it, or, when the task is
/// cancelled or dropped with its group before a worker started it, as a task that did not run, whoever
/// cancelled it. How an answer reaches the one who queued the task is the task's own protocol (the
/// component's node tasks answer with an event).
class QuorITaskManager : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.Framework.QuorITaskManager";

    /// Starts the group `name` of `size` worker kernels, owned by this task manager, and gives its id; the
    /// component passes `flag` true. Nothing is started after a failure.
    virtual QuorResult_24_8 createKernelGroup(int32_t size, const UnicodeString& name, bool flag,
                                              uint64_t& groupId) = 0;
    /// `groupId` receives the id of the group this task manager owns; fails, leaving it as it was, without
    /// one.
    virtual QuorResult_24_8 getKernelGroupId(uint64_t& groupId) = 0;
    /// Hands `task` to a worker of the group (`kernelName` empty: any worker) and gives the task's id. The
    /// worker sees only the task's data; the task is not run after a failure.
    virtual QuorResult_24_8 queueTask(uint64_t groupId, const UnicodeString& groupName,
                                      const UnicodeString& kernelName, const QueuedTaskRecord& task,
                                      uint64_t& taskId) = 0;
    /// Removes the group's tasks that no worker has started, each answered as not run; `count` receives
    /// exactly how many were removed.
    virtual QuorResult_24_8 cancelQueuedTasks(uint64_t groupId, uint32_t& count) = 0;
    /// Ends the group this task manager owns, cancelling its queued tasks as `cancelQueuedTasks` does; no
    /// error without one.
    virtual QuorResult_24_8 releaseKernelGroup() = 0;

protected:
    ~QuorITaskManager() = default;
};

class QuorMarshaller_24_8;

/// Writes a sequence of any values as one field: its length, then each value.
QUOR_KERNEL_API void QuorMarshaller_insert(QuorMarshaller_24_8& marshaller,
                                           const QuorSequence<QuorAny>& values);

/// Reads a sequence that `QuorMarshaller_insert` wrote, replacing `values`; throws as the other reads do.
QUOR_KERNEL_API void QuorMarshaller_extract(QuorMarshaller_24_8& marshaller, QuorSequence<QuorAny>& values);

/// Writes the fields of framework structs, one after another, into one any value, and reads them back in the
/// same order. A struct is written as its type code followed by its fields; a nested struct likewise.
/// Reading a field that is missing, or that was written as another kind, throws a system exception.
class QUOR_KERNEL_API QuorMarshaller_24_8 {
public:
    /// An empty writer.
    QuorMarshaller_24_8();
    /// A reader of `data`; a value that no marshaller wrote reads as no fields at all.
    explicit QuorMarshaller_24_8(const QuorAny& data);

    void writeTypeCode(const QuorTypeCode_24_8& typeCode);
    void writeBool(bool value);
    void writeInt16(int16_t value);
    void writeInt32(int32_t value);
    void writeUInt32(uint32_t value);
    void writeInt64(int64_t value);
    void writeUInt64(uint64_t value);
    void writeText(const UnicodeString& value);
    /// Every field written so far, as one any value.
    QuorAny value() const;

    /// The type code of the next field, without reading it; an empty type code when the next field is none
    /// or nothing is left.
    QuorTypeCode_24_8 peekTypeCode() const;
    QuorTypeCode_24_8 readTypeCode();
    bool readBool();
    int16_t readInt16();
    int32_t readInt32();
    uint32_t readUInt32();
    int64_t readInt64();
    uint64_t readUInt64();
    UnicodeString readText();

private:
    friend void QuorMarshaller_insert(QuorMarshaller_24_8& marshaller, const QuorSequence<QuorAny>& values);
    friend void QuorMarshaller_extract(QuorMarshaller_24_8& marshaller, QuorSequence<QuorAny>& values);

    std::vector<QuorAny> fields_;
    std::size_t next_ = 0;
};

} // namespace Quor
