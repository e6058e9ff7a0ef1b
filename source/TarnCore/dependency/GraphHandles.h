#pragma once

// The graphs the dependency manager works on, and the edits a bulk sub-graph run keeps for the real graph
// while a working copy stands in for it.

#include "TarnCore/DependencyTypes.h"

#include <Quor/Guid.h>
#include <Quor/Mutex.h>
#include <Quor/Result.h>
#include <Quor/Sequence.h>
#include <Quor/Services/DependencyGraph.h>
#include <Quor/SmartPointer.h>

#include <absl/container/btree_set.h>

#include <atomic>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Quor::Tarn {

/// A change made to the stand-in of a bulk sub-graph run, to be made on the real graph, in the order of all
/// such changes, once the real graph is back. Edges are (upstream, downstream); a replacement is (old, new).
struct SavedEdit {
    enum class Kind {
        addEdge,
        removeEdge,
        removeNode,
        replaceGuid,
        /// `first` is the node, `value` its revision.
        setNodeRevision,
        /// `value` is the check mode.
        setCheckMode,
        clear,
        loadText,
        /// `guids` are the nodes.
        removeNodes,
        /// `guids` holds the old and new Guids one after the other, `first` is the root.
        applyICMap,
    };
    Kind kind;
    Guid first{};
    Guid second{};
    uint64_t value = 0;
    std::string text{};
    QuorSequence<Guid> guids{};
};

/// A saved edit as the real graph took it.
struct ReplayedEdit {
    SavedEdit edit;
    /// For an added edge: the real graph made a new one.
    bool newEdge = false;
    /// The real graph's failure of an edit that the stand-in made, or what the graph threw. The graph's own
    /// answers about what it holds (an unknown node or edge, a taken Guid, a refused argument) are none: the
    /// stand-in holds nodes and edges of the run that the real graph never had.
    QuorResult_24_8 failure{};
    std::exception_ptr thrown{};

    bool lost() const noexcept { return failure.failed() || thrown; }
};

/// The handles of the graphs. The graph itself is the framework's and serves calls from any thread; the
/// manager holds handles to it. A bulk sub-graph run puts a stand-in, a working copy with the run's extra
/// edges, in the place of the real graph while it processes, and every change made meanwhile reaches the
/// stand-in at once and the real graph when it comes back, in the order the changes were made.
///
/// Clients on other threads read the handles while a run swaps them. Each caller takes a counted handle of
/// its own under `mutex`, so it works on the graph that was in place when it asked, kept alive as long as it
/// uses it: a query takes the lock only for the copy of a handle and never waits for a run, and the run's
/// thread keeps its copies, taking the lock only when the handles have changed. An edit holds the lock for
/// its one graph call, so that the stand-in cannot go between the edit and its saving; putting the real
/// graph back holds it while the saved edits are made, so that an edit from another thread comes after all
/// of them.
class GraphHandles {
public:
    using Graph = QuorSmartPointer<QuorIGUIDDependencyManager>;

    /// The graph every interface operation works on: the stand-in while one is in place.
    Graph main() const {
        const MutexLock lock(mutex_);
        return main_;
    }
    /// The real graph, also while a stand-in is in place.
    Graph real() const {
        const MutexLock lock(mutex_);
        return savedOriginal_ ? savedOriginal_ : main_;
    }
    /// The graph of a successful `initialize`.
    void setMain(Graph graph);

    /// `main()` and `real()` for the run's thread (see `processing`), without the lock while no graph was
    /// put in the place of another since it last asked. The handles it keeps are counted, so the graphs
    /// live as long as it uses them; every such change bumps `swaps_` under the lock, so a count still the
    /// one they were taken at means they are still the ones in place. A change that has not bumped the
    /// count yet is not finished: the run reads as if it had asked just before it, as a locked read that got
    /// the lock first would.
    const Graph& mainOfRun() {
        if (swaps_.load(std::memory_order_acquire) != runView_.swaps)
            refreshRunView();
        return runView_.main;
    }
    const Graph& realOfRun() {
        if (swaps_.load(std::memory_order_acquire) != runView_.swaps)
            refreshRunView();
        return runView_.real;
    }

    /// Makes the change `saved` on the main graph with `change` (graph, saved). When a stand-in is in place
    /// and the change succeeded, keeps `saved` to make the same change on the real graph later; a change the
    /// stand-in refused, or one that threw, is not kept.
    template <class Change>
    QuorResult_24_8 edit(SavedEdit saved, Change&& change) {
        const MutexLock lock(mutex_);
        QuorResult_24_8 result = change(main_, std::as_const(saved));
        if (savedOriginal_ && result.isOK())
            keep(std::move(saved));
        return result;
    }
    /// Adds the edge to the main graph as `edit` does. `notAdded` is the graph's first flag, except that an
    /// edge the stand-in holds only as one of the run's own is a new dependency of the model: the real graph
    /// gets it later, and the caller records it as new.
    QuorResult_24_8 addEdge(const Guid& upstream, const Guid& downstream, bool& notAdded);

    /// The next revision of the real graph, which owns the revision counter also while a stand-in is in
    /// place, so that no revision is handed out twice; the stand-in's counter follows it.
    QuorResult_24_8 incrementRevision(uint64_t& revision);

    /// Puts `standIn` in the place of the real graph, whose check mode is `realCheckMode`; `runEdges` are
    /// the edges of the stand-in that the real graph does not hold.
    void putStandIn(Graph standIn, uint32_t realCheckMode, absl::btree_set<std::pair<Guid, Guid>> runEdges);
    /// The text of the real graph as it stands once it is back: while a stand-in is in place, the changes
    /// saved so far made on `scratch`, made a copy of the real graph, so that a text taken during a run (to
    /// save the model, or to put its graph back after work on another model's) holds what the run changed
    /// and none of the run's own edges. Nothing when that needs a scratch graph and `scratch` is empty.
    /// Throws TarnException when the copy, or a change the real graph would lose, fails on the scratch.
    std::optional<std::string> realGraphText(const Graph& scratch);
    /// Puts the real graph back, when a stand-in is in place, and makes on it the edits saved on the
    /// stand-in, in their order, in one step. Gives what was made. Never throws: an edit that fails is
    /// reported in its entry and the others are still made. Called by the run's thread, whose handle of the
    /// stand-in it lets go.
    std::vector<ReplayedEdit> restore() noexcept;

    /// The graph the processing loop walks. Set by the generate drivers and read by the loop, on the run's
    /// thread or by a remote completion that takes the run over under the run mutex; no other thread reads
    /// it, so it needs no lock.
    Graph processing;

private:
    mutable Mutex mutex_;
    Graph main_ ABSL_GUARDED_BY(mutex_);
    /// The real graph while a stand-in is in `main_`; empty otherwise.
    Graph savedOriginal_ ABSL_GUARDED_BY(mutex_);
    std::vector<SavedEdit> savedEdits_ ABSL_GUARDED_BY(mutex_);
    /// The check mode of the real graph while a stand-in is in place.
    uint32_t realCheckMode_ ABSL_GUARDED_BY(mutex_) = 0;
    /// The run's own edges that the stand-in still holds as no dependency of the model.
    absl::btree_set<std::pair<Guid, Guid>> runEdges_ ABSL_GUARDED_BY(mutex_);
    /// Counts the changes of `main_` and `savedOriginal_`: bumped under `mutex_` with each, read without it
    /// by `mainOfRun` and `realOfRun`.
    std::atomic<uint64_t> swaps_{0};
    /// What `mainOfRun` and `realOfRun` give, and the count of changes they were taken at. The run's thread
    /// alone reads and writes it, as it does `processing`, so it needs no lock.
    struct RunView {
        Graph main;
        Graph real;
        uint64_t swaps = UINT64_MAX;
    };
    RunView runView_;

    /// Keeps a change the stand-in made for the real graph.
    void keep(SavedEdit saved) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);
    /// Takes the run's view afresh, under the lock.
    void refreshRunView() ABSL_LOCKS_EXCLUDED(mutex_);
    /// Marks a change of `main_` or `savedOriginal_`.
    void swapped() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_) { swaps_.fetch_add(1, std::memory_order_release); }
};

} // namespace Quor::Tarn
