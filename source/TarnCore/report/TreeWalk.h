#pragma once

// The depth-first walk of a tree of stored objects that the report and the path listing run, with an
// explicit stack so that no depth of tree exhausts the thread's stack.

#include "report/ReportRun.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace Quor::Tarn {

/// Walks the tree below `top`, each object before its children and its children in order. For each object
/// `enter(object, depth, state, children)` does the object's own work and fills `children` with those to
/// descend to (depth 0 is `top`); once they are all walked, `leave(state)` does what follows them. Each
/// object's `State` starts default-constructed and lives until the object's walk ends.
///
/// An exception thrown by `enter` or `leave` ends that object's walk quietly: the rest of its work and its
/// subtree are skipped, and the walk goes on with the next object. A failed result of either ends the whole
/// walk at once and is returned.
template <class State, class Enter, class Leave>
QuorResult_24_8 walkTree(const QuorSmartPointer<IPersistentObject>& top, Enter&& enter, Leave&& leave) {
    struct Frame {
        State state;
        ObjectList children;
        std::size_t next = 0;
        uint32_t depth = 0;
    };
    std::vector<Frame> stack;
    const auto start = [&](const QuorSmartPointer<IPersistentObject>& object, uint32_t depth) {
        Frame frame;
        frame.depth = depth;
        try {
            if (auto result = enter(object, depth, frame.state, frame.children); result.failed())
                return result;
        } catch (...) {
            return QuorResult_24_8();
        }
        stack.push_back(std::move(frame));
        return QuorResult_24_8();
    };

    if (auto result = start(top, 0); result.failed())
        return result;
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next < frame.children.size()) {
            // `frame` may move when the child's frame is pushed; it is not used after.
            const auto child = frame.children[frame.next++];
            if (auto result = start(child, frame.depth + 1); result.failed())
                return result;
            continue;
        }
        try {
            if (auto result = leave(frame.state); result.failed())
                return result;
        } catch (...) {
        }
        stack.pop_back();
    }
    return {};
}

} // namespace Quor::Tarn
