#pragma once

// What the dependency manager and a remote kernel say to each other about one node. The manager hands each
// remote node to the task manager as a task whose one argument is the marshalled `RemoteNodePayload`; the
// kernel that runs it answers with the event `RemoteNodeFinished` of the domain `remoteDomainName`, whose
// data is the marshalled `RemoteNodeResult`. Both records are framework structs: a type code, then the
// fields in the order below, every nested struct again preceded by its own type code. The manager sends
// `RemoteNodesDone` when the last outstanding node of a run has completed.
//
// Every task handed over is answered exactly once: by the kernel that ran it, or, when it is cancelled or
// dropped with its kernel group before any kernel ran it, with the status NO_STATUS and a hand-over that
// says so. The answer echoes the hand-over (`RemoteHandOver`) so that a result that arrives again, or late,
// settles no node of a later run.

#include "TarnCore/DependencyTypes.h"
#include "TarnCore/ITarnObject.h"

#include <Quor/Any.h>
#include <Quor/Exception.h>
#include <Quor/Guid.h>
#include <Quor/Sequence.h>
#include <Quor/Services/Tasks.h>
#include <Quor/StringUtility.h>
#include <Quor/TypeCode.h>

#include <cstdint>
#include <optional>
#include <string_view>

namespace Quor::Tarn {

/// The event domain of the dependency manager's remote nodes.
inline constexpr std::string_view remoteDomainName = "Quor.Tarn.Internal.DependencyManager";

/// The events of that domain.
enum class DmEventId : uint32_t {
    /// Sent by the manager: the last outstanding remote node of the run has completed; no data.
    RemoteNodesDone = 0,
    /// Sent by a remote kernel: one node has finished; the data is a `RemoteNodeResult`.
    RemoteNodeFinished = 1,
};

/// What a remote kernel gets for one node: the arguments of its update, where it stands in the order, and
/// the remoting configuration the manager was given.
struct RemoteNodePayload {
    uint64_t nodeRevision = 0;
    uint64_t currentRevision = 0;
    QuorSequence<Guid> changedUpstreams;
    UnicodeString name;
    Guid guid;
    uint64_t sortPosition = 0;
    RemoteKernelData kernelData;
    Guid remoteKernelGuid;
    uint64_t remoteKernelValue = 0;
    QuorSequence<QuorAny> remoteOptions;
    /// The manager writes trace lines.
    bool diagnostics = false;
};

/// What a remote kernel answers for one node.
struct RemoteNodeResult {
    /// Not read by the manager.
    int32_t code = 0;
    Guid guid;
    UpdateMethodStatus status = UpdateStatus::NO_STATUS;
    /// Free for the kernel's own values; the manager reads only a `RemoteHandOver` among them.
    QuorSequence<QuorAny> values;
    uint64_t sortPosition = 0;
};

/// What identifies the hand-over a result answers, echoed by the kernel among the result's values: the
/// run's revision from the payload, so that the manager takes a result only for the run that handed the
/// node over, and whether the task never ran. A result without it (from a peer that does not echo it) is
/// taken for the node's hand-over in the run that goes on.
struct RemoteHandOver {
    uint64_t currentRevision = 0;
    /// The task was cancelled, or dropped with its kernel group, before any kernel ran it; its result then
    /// has the status NO_STATUS.
    bool cancelled = false;
};

/// The type codes of the records.
namespace RemoteTypes {
inline QuorTypeCode_24_8 guid() {
    return typeCode<"Quor.Tarn.Guid">();
}
inline QuorTypeCode_24_8 kernelDataPart1() {
    return typeCode<"Quor.Tarn.RemoteKernelDataPart1">();
}
inline QuorTypeCode_24_8 kernelDataPart2() {
    return typeCode<"Quor.Tarn.RemoteKernelDataPart2">();
}
inline QuorTypeCode_24_8 kernelNumbers() {
    return typeCode<"Quor.Tarn.RemoteKernelNumbers">();
}
inline QuorTypeCode_24_8 payload() {
    return typeCode<"Quor.Tarn.RemoteNodeTaskPayload">();
}
inline QuorTypeCode_24_8 result() {
    return typeCode<"Quor.Tarn.RemoteNodeResult">();
}
inline QuorTypeCode_24_8 handOver() {
    return typeCode<"Quor.Tarn.RemoteHandOver">();
}
} // namespace RemoteTypes

/// Reads the type code that must come next; throws a system exception naming both when another comes.
inline void expectTypeCode(QuorMarshaller_24_8& marshaller, const QuorTypeCode_24_8& expected) {
    const QuorTypeCode_24_8 found = marshaller.readTypeCode();
    if (!(found == expected))
        throwSystemException(marshalledFieldCode,
                             "A marshalled " + expected.name() + " was expected, not " + found.name());
}

// Writers and readers, one per struct, in the field order above.

inline void marshalGuid(QuorMarshaller_24_8& out, const Guid& guid) {
    out.writeTypeCode(RemoteTypes::guid());
    out.writeUInt64(guid.first);
    out.writeUInt64(guid.second);
}

inline Guid unmarshalGuid(QuorMarshaller_24_8& in) {
    expectTypeCode(in, RemoteTypes::guid());
    Guid guid;
    guid.first = in.readUInt64();
    guid.second = in.readUInt64();
    return guid;
}

inline void marshalRemoteKernelData(QuorMarshaller_24_8& out, const RemoteKernelData& data) {
    out.writeTypeCode(RemoteTypes::kernelDataPart1());
    for (const auto& text : data.part1.texts)
        out.writeText(text);
    out.writeInt32(data.part1.value);

    out.writeTypeCode(RemoteTypes::kernelDataPart2());
    for (const auto& text : data.part2.texts)
        out.writeText(text);
    out.writeInt32(data.part2.value);
    const RemoteKernelNumbers& numbers = data.part2.numbers;
    out.writeTypeCode(RemoteTypes::kernelNumbers());
    out.writeInt16(numbers.first);
    out.writeInt32(numbers.second);
    for (const int16_t value : numbers.shorts)
        out.writeInt16(value);
    for (const int64_t value : numbers.longs)
        out.writeInt64(value);
}

inline RemoteKernelData unmarshalRemoteKernelData(QuorMarshaller_24_8& in) {
    RemoteKernelData data;
    expectTypeCode(in, RemoteTypes::kernelDataPart1());
    for (auto& text : data.part1.texts)
        text = in.readText();
    data.part1.value = in.readInt32();

    expectTypeCode(in, RemoteTypes::kernelDataPart2());
    for (auto& text : data.part2.texts)
        text = in.readText();
    data.part2.value = in.readInt32();
    RemoteKernelNumbers& numbers = data.part2.numbers;
    expectTypeCode(in, RemoteTypes::kernelNumbers());
    numbers.first = in.readInt16();
    numbers.second = in.readInt32();
    for (int16_t& value : numbers.shorts)
        value = in.readInt16();
    for (int64_t& value : numbers.longs)
        value = in.readInt64();
    return data;
}

inline QuorAny marshalRemoteNodeTask(const RemoteNodePayload& payload) {
    QuorMarshaller_24_8 out;
    out.writeTypeCode(RemoteTypes::payload());
    out.writeUInt64(payload.nodeRevision);
    out.writeUInt64(payload.currentRevision);
    out.writeUInt32(static_cast<uint32_t>(payload.changedUpstreams.size()));
    for (const auto& upstream : payload.changedUpstreams)
        marshalGuid(out, upstream);
    out.writeText(payload.name);
    marshalGuid(out, payload.guid);
    out.writeUInt64(payload.sortPosition);
    marshalRemoteKernelData(out, payload.kernelData);
    marshalGuid(out, payload.remoteKernelGuid);
    out.writeUInt64(payload.remoteKernelValue);
    QuorMarshaller_insert(out, payload.remoteOptions);
    out.writeBool(payload.diagnostics);
    return out.value();
}

/// Throws a system exception when `data` is no payload.
inline RemoteNodePayload unmarshalRemoteNodeTask(const QuorAny& data) {
    QuorMarshaller_24_8 in(data);
    expectTypeCode(in, RemoteTypes::payload());
    RemoteNodePayload payload;
    payload.nodeRevision = in.readUInt64();
    payload.currentRevision = in.readUInt64();
    for (uint32_t count = in.readUInt32(); count > 0; --count)
        payload.changedUpstreams.push_back(unmarshalGuid(in));
    payload.name = in.readText();
    payload.guid = unmarshalGuid(in);
    payload.sortPosition = in.readUInt64();
    payload.kernelData = unmarshalRemoteKernelData(in);
    payload.remoteKernelGuid = unmarshalGuid(in);
    payload.remoteKernelValue = in.readUInt64();
    QuorMarshaller_extract(in, payload.remoteOptions);
    payload.diagnostics = in.readBool();
    return payload;
}

inline QuorAny marshalRemoteHandOver(const RemoteHandOver& handOver) {
    QuorMarshaller_24_8 out;
    out.writeTypeCode(RemoteTypes::handOver());
    out.writeUInt64(handOver.currentRevision);
    out.writeBool(handOver.cancelled);
    return out.value();
}

/// The first `RemoteHandOver` among the result's values; none when it holds none. Throws a system exception
/// for one that is cut short.
inline std::optional<RemoteHandOver> remoteHandOverOf(const RemoteNodeResult& result) {
    for (const QuorAny& value : result.values) {
        QuorMarshaller_24_8 in(value);
        if (!(in.peekTypeCode() == RemoteTypes::handOver()))
            continue;
        static_cast<void>(in.readTypeCode());
        RemoteHandOver handOver;
        handOver.currentRevision = in.readUInt64();
        handOver.cancelled = in.readBool();
        return handOver;
    }
    return std::nullopt;
}

/// The answer of a kernel for the node of `payload`, echoing its hand-over.
inline RemoteNodeResult remoteNodeResultFor(const RemoteNodePayload& payload, UpdateMethodStatus status,
                                            bool cancelled = false) {
    RemoteNodeResult result;
    result.guid = payload.guid;
    result.status = status;
    result.sortPosition = payload.sortPosition;
    result.values.push_back(marshalRemoteHandOver({payload.currentRevision, cancelled}));
    return result;
}

/// The Guid of a result is its two halves, without a struct of its own.
inline QuorAny marshalRemoteNodeResult(const RemoteNodeResult& result) {
    QuorMarshaller_24_8 out;
    out.writeTypeCode(RemoteTypes::result());
    out.writeInt32(result.code);
    out.writeUInt64(result.guid.first);
    out.writeUInt64(result.guid.second);
    out.writeUInt32(result.status);
    QuorMarshaller_insert(out, result.values);
    out.writeUInt64(result.sortPosition);
    return out.value();
}

/// Data that does not start with the result's type code reads as a result of zeros; data that does but is
/// cut short or of other kinds throws a system exception.
inline RemoteNodeResult unmarshalRemoteNodeResult(const QuorAny& data) {
    QuorMarshaller_24_8 in(data);
    RemoteNodeResult result;
    if (!(in.peekTypeCode() == RemoteTypes::result()))
        return result;
    static_cast<void>(in.readTypeCode());
    result.code = in.readInt32();
    result.guid.first = in.readUInt64();
    result.guid.second = in.readUInt64();
    result.status = in.readUInt32();
    QuorMarshaller_extract(in, result.values);
    result.sortPosition = in.readUInt64();
    return result;
}

} // namespace Quor::Tarn
