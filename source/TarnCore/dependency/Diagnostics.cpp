/*
 * Turns objects, states, modes, Guids and texts into the words of trace lines. The stream
 * operators convert as they write, from parts that only refer to their values, so those must
 * outlive the statement.
 */
#include "dependency/Diagnostics.h"

#include "TarnCore/ITarnObject.h"

#include <ios>
#include <ostream>

namespace Quor::Tarn {

UnicodeString objectDisplayName(const QuorSmartPointer<ITarnObject>& object) {
    const UnicodeString fullName = object->getFullName();
    const int32_t lastSlash = fullName.lastIndexOf(u'/');
    UnicodeString name(u"<");
    // Without a slash lastSlash is -1, so the copy starts at 0; "A/B" gives "<B>". The substring
    // aliases fullName's buffer, which must live until the append has copied it.
    name += fullName.tempSubString(lastSlash + 1);
    name += u'>';
    return name;
}

std::ostream& operator<<(std::ostream& stream, const DisplayName& part) {
    return stream << stringFromUString(objectDisplayName(part.object));
}

const char* stateToString(NodeState state) noexcept {
    switch (state) {
    case NodeState::STALE:
        return "STALE";
    case NodeState::UPTODATE:
        return "UPTODATE";
    case NodeState::BROKEN:
        return "BROKEN";
    case NodeState::QUEUED:
        return "QUEUED";
    default:
        return "WAITING";
    }
}

const char* modeToString(UpdateMode mode) noexcept {
    return isImmediate(mode) ? "IMMEDIATE" : "DEFERRED";
}

std::ostream& operator<<(std::ostream& stream, const HexGuid& part) {
    // std::hex sticks to the stream, so std::dec keeps later numbers decimal. Halves are not
    // padded: 26 and 255 give "<1a,ff>".
    return stream << '<' << std::hex << part.guid.first << ',' << part.guid.second << '>' << std::dec;
}

std::ostream& operator<<(std::ostream& stream, const Utf8& part) {
    return stream << stringFromUString(part.text);
}

} // namespace Quor::Tarn
