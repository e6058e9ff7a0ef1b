#pragma once

// How the dependency manager's trace lines are switched on, and how they show objects and texts. Every
// line of the manager begins "Tarn DepMan: ".

#include "TarnCore/Types.h"

#include <Quor/Guid.h>
#include <Quor/SmartPointer.h>
#include <Quor/StringUtility.h>

#include <cstdint>
#include <iosfwd>

namespace Quor::Tarn {

class ITarnObject;

/// The settings that the diagnostics word given to `initialize` carries.
struct DiagnosticsFlags {
    int64_t level = 0;
    int64_t metricsEnabled = 0;

    friend constexpr bool operator==(const DiagnosticsFlags&, const DiagnosticsFlags&) = default;
};

/// The level is the word's low 16 bits, taken unsigned; the metrics switch is the word shifted right by
/// 32 bits, the sign kept (any value but 0 is on). Bits 16 to 31 mean nothing.
constexpr DiagnosticsFlags decodeDiagnosticsFlags(int64_t flags) noexcept {
    return {static_cast<int64_t>(static_cast<uint64_t>(flags) & 0xFFFFU), flags >> 32};
}

/// "<" + the object's full name after its last "/" (the whole name when it has none) + ">". Throws the
/// framework's exception for an empty handle.
UnicodeString objectDisplayName(const QuorSmartPointer<ITarnObject>& object);

/// A trace part that writes `objectDisplayName` of the object, asking for the name only when the line is
/// written.
struct DisplayName {
    const QuorSmartPointer<ITarnObject>& object;
};
std::ostream& operator<<(std::ostream& stream, const DisplayName& part);

/// "STALE", "UPTODATE", "BROKEN", "QUEUED", and "WAITING" for every other value. The one table of the
/// state words: the trace lines and the DOT text both write them.
const char* stateToString(NodeState state) noexcept;

/// "IMMEDIATE" for `UpdateMode::IMMEDIATE`, "DEFERRED" for every other value.
const char* modeToString(UpdateMode mode) noexcept;

/// A trace part that writes a Guid as "<first,second>" in lowercase hexadecimal, the stream left decimal.
struct HexGuid {
    const Guid& guid;
};
std::ostream& operator<<(std::ostream& stream, const HexGuid& part);

/// A trace part that writes a text as UTF-8.
struct Utf8 {
    const UnicodeString& text;
};
std::ostream& operator<<(std::ostream& stream, const Utf8& part);

} // namespace Quor::Tarn
