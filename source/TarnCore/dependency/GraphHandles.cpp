/*
 * Routes graph edits to the graph in `main_` and, while `savedOriginal_` is set, queues the
 * successful ones for the real graph. `putStandIn` opens that phase and `restore` closes it by
 * replaying the queue on the real graph; `realGraphText` replays the same queue on a scratch copy
 * and leaves the phase open. Both replays go through `make` and pass over refusals that
 * `isGraphAnswer` recognizes. The handles, the queue and the run's edges change only under
 * `mutex_`, whereas `runView_` belongs to the run's thread.
 */
#include "dependency/GraphHandles.h"

#include "dependency/GraphErrors.h"
#include "generated/Exceptions.h"

namespace Quor::Tarn {

namespace {

/// Makes a saved edit on `graph`; gives the graph's result.
QuorResult_24_8 make(const SavedEdit& edit, QuorIGUIDDependencyManager& graph, bool& newEdge) {
    switch (edit.kind) {
    case SavedEdit::Kind::addEdge: {
        bool present = false;
        bool upstreamCreated = false;
        bool downstreamCreated = false;
        auto result = graph.addEdge(edit.first, edit.second, present, upstreamCreated, downstreamCreated);
        // `newEdge` is written for this kind alone, so callers set it to false beforehand.
        newEdge = result.isOK() && !present;
        return result;
    }
    case SavedEdit::Kind::removeEdge:
        return graph.removeEdge(edit.first, edit.second);
    case SavedEdit::Kind::removeNode:
        // What the removal returns is dropped, so a replay counts it as done unless it throws.
        static_cast<void>(graph.removeNode(edit.first));
        return {};
    case SavedEdit::Kind::removeNodes:
        static_cast<void>(graph.removeNodes(edit.guids));
        return {};
    case SavedEdit::Kind::replaceGuid:
        return graph.replaceGUIDs(edit.first, edit.second);
    case SavedEdit::Kind::setNodeRevision:
        return graph.setNodeRevision(edit.first, edit.value);
    case SavedEdit::Kind::setCheckMode:
        graph.setCheckCircularDependenciesMode(static_cast<uint32_t>(edit.value));
        return {};
    case SavedEdit::Kind::clear:
        graph.clear();
        return {};
    case SavedEdit::Kind::loadText:
        return graph.loadFromText(edit.text);
    case SavedEdit::Kind::applyICMap:
        return graph.applyICMap(edit.guids, edit.first);
    }
    return {};
}

} // namespace

void GraphHandles::setMain(Graph graph) {
    const MutexLock lock(mutex_);
    main_ = std::move(graph);
    swapped();
}

void GraphHandles::refreshRunView() {
    RunView old;
    {
        const MutexLock lock(mutex_);
        // The count is read under the same lock that guards each bump, so it belongs to exactly
        // these handles and relaxed order is enough.
        old = std::exchange(runView_, {main_, savedOriginal_ ? savedOriginal_ : main_,
                                       swaps_.load(std::memory_order_relaxed)});
    }
    // The handles the run held are let go outside the lock: the last one ends its graph.
}

QuorResult_24_8 GraphHandles::incrementRevision(uint64_t& revision) {
    const MutexLock lock(mutex_);
    Graph& real = savedOriginal_ ? savedOriginal_ : main_;
    auto result = real->incrementRevision(revision);
    if (savedOriginal_ && result.isOK())
        ignoreResult(main_->setCurrentRevision(revision));
    return result;
}

void GraphHandles::putStandIn(Graph standIn, uint32_t realCheckMode,
                              absl::btree_set<std::pair<Guid, Guid>> runEdges) {
    const MutexLock lock(mutex_);
    savedOriginal_ = std::exchange(main_, std::move(standIn));
    swapped();
    realCheckMode_ = realCheckMode;
    runEdges_ = std::move(runEdges);
}

QuorResult_24_8 GraphHandles::addEdge(const Guid& upstream, const Guid& downstream, bool& notAdded) {
    const MutexLock lock(mutex_);
    bool upstreamCreated = false;
    bool downstreamCreated = false;
    auto result = main_->addEdge(upstream, downstream, notAdded, upstreamCreated, downstreamCreated);
    if (savedOriginal_ && result.isOK()) {
        // The erase succeeds once per run edge: the first add of such an edge reports it as new, a
        // repeat finds it gone from the set and leaves `notAdded` true. The edit is kept either
        // way.
        if (notAdded && runEdges_.erase({upstream, downstream}) != 0)
            notAdded = false;
        keep({SavedEdit::Kind::addEdge, upstream, downstream});
    }
    return result;
}

void GraphHandles::keep(SavedEdit saved) {
    switch (saved.kind) {
    case SavedEdit::Kind::removeEdge:
        // Gone from the stand-in: added again, it is a new edge there.
        runEdges_.erase({saved.first, saved.second});
        break;
    case SavedEdit::Kind::clear:
    case SavedEdit::Kind::loadText:
    case SavedEdit::Kind::applyICMap:
        // The stand-in's edges are no longer the run's.
        runEdges_.clear();
        break;
    default:
        break;
    }
    savedEdits_.push_back(std::move(saved));
}

std::optional<std::string> GraphHandles::realGraphText(const Graph& scratch) {
    const MutexLock lock(mutex_);
    if (!savedOriginal_)
        return main_->serializeToText();
    // Without saved edits the real graph is already what `restore` would leave, so no scratch
    // graph is needed.
    if (savedEdits_.empty())
        return savedOriginal_->serializeToText();
    if (!scratch)
        return std::nullopt;
    // The changes meet the check mode they will meet on the real graph.
    scratch->setCheckCircularDependenciesMode(realCheckMode_);
    check(scratch->copyFrom(savedOriginal_));
    for (const auto& edit : savedEdits_) {
        bool newEdge = false;
        // A refusal such as an unknown node is passed over, as in `restore`; any other failure
        // abandons the text, because it would lack a change.
        if (const auto result = make(edit, *scratch, newEdge); result.failed() && !isGraphAnswer(result))
            throwTarnException(result);
    }
    return scratch->serializeToText();
}

std::vector<ReplayedEdit> GraphHandles::restore() noexcept {
    Graph standIn;
    std::vector<ReplayedEdit> replayed;
    {
        const MutexLock lock(mutex_);
        if (!savedOriginal_)
            return {};
        standIn = std::exchange(main_, std::move(savedOriginal_));
        savedOriginal_ = {};
        swapped();
        runEdges_.clear();
        std::vector<SavedEdit> edits = std::exchange(savedEdits_, {});
        try {
            replayed.reserve(edits.size());
        } catch (...) { // no room for the record: the edits are still made
        }
        for (auto& edit : edits) {
            // The edit moves into its record before it is made, so a failure or exception is
            // reported together with the edit it belongs to.
            ReplayedEdit made{std::move(edit)};
            try {
                if (auto result = make(made.edit, *main_, made.newEdge);
                    result.failed() && !isGraphAnswer(result))
                    made.failure = std::move(result);
            } catch (...) {
                made.thrown = std::current_exception();
            }
            // The edit has been attempted by now; if the list cannot grow, only its record is
            // missing from the answer and the loop goes on.
            try {
                replayed.push_back(std::move(made));
            } catch (...) {
            }
        }
    }
    // The stand-in is let go outside the lock, the run's handle of it too.
    runView_ = {};
    // The emptied view carries the count UINT64_MAX, so the run's next `mainOfRun` or `realOfRun`
    // fetches fresh handles.
    return replayed;
}

} // namespace Quor::Tarn
