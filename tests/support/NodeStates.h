#pragma once

// The words the tests write for an object's update state in what they compare and report, so that a
// failing comparison reads "b BROKEN" and not "b 2". They are the test's own table, not the library's, so
// that a wrong word in the library still shows.

#include <TarnCore/Types.h>

namespace Quor::Testing {

/// The state's word, "?" for a value that is no state.
inline const char* stateName(Tarn::NodeState state) {
    switch (state) {
    case Tarn::NodeState::STALE:
        return "STALE";
    case Tarn::NodeState::UPTODATE:
        return "UPTODATE";
    case Tarn::NodeState::BROKEN:
        return "BROKEN";
    case Tarn::NodeState::QUEUED:
        return "QUEUED";
    case Tarn::NodeState::WAITING:
        return "WAITING";
    }
    return "?";
}

} // namespace Quor::Testing
