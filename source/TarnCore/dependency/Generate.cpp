// The start check of every generate call and the two single-object entry points. generate brings an
// object's sub-graph up to date after the nodes outside it that the sub-graph depends on; generateAll walks
// the whole order from one node. A run holds the run mutex, except while it waits for remote nodes, and
// on every way out, an exception included, leaves the manager Idle.

#include "TarnCore/ITarnObject.h"
#include "TarnCore/ITarnObjectFactory.h"
#include "dependency/DependencyManagerSS.h"
#include "dependency/Diagnostics.h"
#include "generated/Exceptions.h"
#include "generated/Trace.h"

#include <absl/cleanup/cleanup.h>
#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <vector>

namespace Quor::Tarn {

namespace {

/// The name of the call in the start line, or null for a kind that writes none.
const char* startedCall(GenerateKind kind) {
    switch (kind) {
    case GenerateKind::Generate:
        return "generate()";
    case GenerateKind::GenerateAsImmediate:
        return "generateAsImmediate()";
    case GenerateKind::GenerateAll:
        return "generateAll()";
    case GenerateKind::BulkGenerate:
        return "bulkGenerate()";
    case GenerateKind::BulkGenerateSubgraph:
        return "bulkGenerateSubgraph()";
    default:
        return nullptr;
    }
}

/// The line written instead of the start line when an object cannot be named; null: none.
const char* startFallback(GenerateKind kind) {
    switch (kind) {
    case GenerateKind::Generate:
        return "Tarn DepMan: Start generate(). Called on ?";
    case GenerateKind::GenerateAsImmediate:
        return "Tarn DepMan: Start generateAsImmediate(). Called on ?";
    case GenerateKind::GenerateAll:
        return "Tarn DepenMan: Start generateAll(). Called on ?";
    case GenerateKind::BulkGenerate:
        return "Tarn DepenMan: Start bulkGenerate(). Called on ?";
    default:
        return nullptr;
    }
}

bool isBulk(GenerateKind kind) {
    return kind == GenerateKind::BulkGenerate || kind == GenerateKind::BulkGenerateSubgraph;
}

/// The upstream closures of the entry nodes, one after the other with later repeats dropped, found in one
/// walk; none when the walk meets a cycle. The upstream closure of each entry node is the graph's depth-first
/// post-order without the entry node itself. Walking all entry nodes with shared marks gives the
/// concatenation of those lists with later repeats dropped: a node expanded once has all its ancestors listed
/// already, so a later walk reaching it only has to list the node itself.
///
/// Each node the walk expands is numbered once, and its marks lie under that number, so that a parent met
/// costs one look-up; the parents of the nodes on the walk's path lie in one list that the path shares.
class UpstreamClosures {
public:
    /// `readParents(node, parents)` fills `parents` with the node's direct upstream nodes.
    template <class ReadParents>
    bool walk(const QuorSequence<Guid>& entryNodes, ReadParents readParents) {
        for (const auto& entry : entryNodes) {
            if (!numbers_.try_emplace(entry, static_cast<uint32_t>(nodes_.size())).second)
                continue;
            expand(entry, readParents);
            while (!path_.empty()) {
                Frame& top = path_.back();
                if (top.next < top.end) {
                    const Guid parent = pending_[top.next++];
                    const auto [place, met] =
                        numbers_.try_emplace(parent, static_cast<uint32_t>(nodes_.size()));
                    if (met) {
                        expand(parent, readParents);
                        continue;
                    }
                    uint8_t& marks = marks_[place->second];
                    if (marks & onPath)
                        return false;
                    list(place->second, marks);
                    continue;
                }
                const uint32_t done = top.node;
                pending_.resize(top.begin);
                path_.pop_back();
                uint8_t& marks = marks_[done];
                marks &= ~onPath;
                if (!path_.empty())
                    list(done, marks);
            }
        }
        return true;
    }

    /// The listed nodes in their order, without those of `excluded`.
    QuorSequence<Guid> without(const QuorSequence<Guid>& excluded) {
        std::vector<Guid> kept;
        if (order_.empty())
            return QuorSequence<Guid>(std::move(kept));
        // Only the nodes the walk numbered can be listed: the excluded ones are looked up among those.
        for (const auto& node : excluded)
            if (const auto place = numbers_.find(node); place != numbers_.end())
                marks_[place->second] |= dropped;
        kept.reserve(order_.size());
        for (const uint32_t number : order_)
            if (!(marks_[number] & dropped))
                kept.push_back(nodes_[number]);
        return QuorSequence<Guid>(std::move(kept));
    }

private:
    static constexpr uint8_t onPath = 1;
    static constexpr uint8_t listed = 2;
    static constexpr uint8_t dropped = 4;

    /// A node on the walk's path and its parents in `pending_`, from `begin` to `end`, the next at `next`.
    struct Frame {
        uint32_t node;
        std::size_t begin;
        std::size_t next;
        std::size_t end;
    };

    /// Numbers `node`, which `numbers_` has just been given, and puts it on the path with its parents.
    template <class ReadParents>
    void expand(const Guid& node, ReadParents& readParents) {
        const auto number = static_cast<uint32_t>(nodes_.size());
        nodes_.push_back(node);
        marks_.push_back(onPath);
        readParents(node, parents_);
        const std::size_t begin = pending_.size();
        pending_.insert(pending_.end(), parents_.begin(), parents_.end());
        path_.push_back({number, begin, begin, pending_.size()});
    }

    void list(uint32_t number, uint8_t& marks) {
        if (marks & listed)
            return;
        marks |= listed;
        order_.push_back(number);
    }

    absl::flat_hash_map<Guid, uint32_t, MixedGuidHash> numbers_;
    std::vector<Guid> nodes_;
    std::vector<uint8_t> marks_;
    std::vector<uint32_t> order_;
    std::vector<Frame> path_;
    std::vector<Guid> pending_;
    QuorSequence<Guid> parents_;
};

} // namespace

bool DependencyManagerSS::startGenerate(std::span<const Guid> guids, GenerateKind kind,
                                        bool staleAsUptodate) {
    const int64_t level = settings.level();
    if (level >= 1 && !guids.empty()) {
        if (const char* call = startedCall(kind)) {
            try {
                std::ostringstream line;
                line << "Tarn DepMan: Start " << call << ". Called on";
                if (isBulk(kind)) {
                    line << ' ';
                    for (const auto& guid : guids)
                        line << DisplayName{objectOf(guid)};
                } else {
                    line << DisplayName{objectOf(guids.front())};
                }
                if (kind == GenerateKind::GenerateAsImmediate && staleAsUptodate)
                    line << "\nTarn DepMan: Treating all STALE objects as UPTODATE per user's request";
                writeOutputLine(line.view());
            } catch (const QuorUserException_24&) {
                if (const char* fallback = startFallback(kind))
                    writeLine(fallback);
            }
        }
    }

    // The check and the setting are one step, so two calls that start together cannot both run.
    GenerateKind current = GenerateKind::Idle;
    if (run.generateKind.compare_exchange_strong(current, kind)) {
        run.staleAsUptodate = staleAsUptodate;
        run.changeLists.clear();
        run.objects.setActive(true);
        run.trail.reset(run.objects.forgotten());
        return true;
    }
    if (current == GenerateKind::Paused)
        trace(level, 1, "Tarn DepMan: Generates are PAUSED. Skipping generate() call.");
    else if (!isBulk(kind))
        trace(level, 1, "Tarn DepMan: Already in a generate() call. This generate() call will be ignored");
    return false;
}

void DependencyManagerSS::endRun() noexcept {
    // The trail names the cache's entries: it goes first.
    run.trail.reset(run.objects.forgotten());
    run.objects.setActive(false);
    run.timeStampTypes.clear();
    run.releaseFinished();
    clearDistributedNodeQueue();
    {
        const MutexLock lock(run.pendingMutex);
        run.pendingBulkGuids.reset();
        run.pendingSubgraphGuids.reset();
    }
    run.generateKind.store(GenerateKind::Idle);
}

QuorSequence<Guid> DependencyManagerSS::outsideNodes(const QuorSequence<Guid>& subgraph,
                                                     const QuorSequence<Guid>& entryNodes) {
    // One handle of the graph for the whole walk: each parent query goes to it as getUpstreamNodes would.
    const GraphHandles::Graph graph = graphs.main();
    UpstreamClosures closures;
    if (closures.walk(entryNodes, [&](const Guid& node, QuorSequence<Guid>& parents) {
            readList(&QuorIGUIDDependencyManager::getUpstreamNodes, graph, node, parents);
        }))
        return closures.without(subgraph);

    // A cycle: the per-node queries report it as the graph does.
    std::vector<Guid> order;
    absl::flat_hash_set<Guid, MixedGuidHash> listed;
    for (const auto& entry : entryNodes)
        for (const auto& node : getAllUpstreamNodes(entry))
            if (listed.insert(node).second)
                order.push_back(node);
    const absl::flat_hash_set<Guid, MixedGuidHash> inside(subgraph.begin(), subgraph.end());
    QuorSequence<Guid> outside;
    for (const auto& node : order)
        if (!inside.contains(node))
            outside.push_back(node);
    return outside;
}

void DependencyManagerSS::waitForRemoteNodes(UniqueLock& lock, bool logWaiting) {
    // Every hand-over is settled exactly once (Remote.cpp), so the count comes back to 0.
    while (run.remoteNodeCount.load() != 0) {
        if (logWaiting && settings.level() >= 1)
            writeLine("Tarn DepMan: Wait until remote processing is completed...");
        run.remoteDone.wait(lock);
    }
}

void DependencyManagerSS::generate(const Guid& guid, bool honorUpdateMode, bool staleAsUptodate) {
    const auto kind = honorUpdateMode ? GenerateKind::Generate : GenerateKind::GenerateAsImmediate;
    if (!startGenerate({&guid, 1}, kind, staleAsUptodate))
        return;
    // The node lists are gathered before the run takes the mutex; a failure meanwhile ends the run at once.
    uint64_t revision = 0;
    QuorSequence<Guid> subgraph{guid};
    QuorSequence<Guid> outside;
    {
        absl::Cleanup endEarly = [this] { endRun(); };
        checkNode(guid);
        revision = incrementRevision();
        QuorSequence<Guid> entryNodes;
        getSubgraph(guid, subgraph, entryNodes);
        outside = outsideNodes(subgraph, entryNodes);
        std::move(endEarly).Cancel();
    }

    // Declared before the cleanup, so that the run ends while the mutex is still held: a remote completion
    // waiting for it never sees a run that has already been wound up.
    UniqueLock lock(run.runMutex);
    const absl::Cleanup end = [this] { endRun(); };
    run.currentRevision = revision;
    run.currentSort = std::move(outside);
    clearDistributedNodeQueue();
    trace(settings.level(), 1,
          "Tarn DepMan: Start processing nodes outside of sub-graph. Update mode is honored. No. of nodes:",
          run.currentSort.size());
    // The nodes outside the sub-graph always honor their update mode.
    run.honorUpdateMode = true;
    graphs.processing = graphs.main();
    const UpdateResult outsideResult = processAndWaitForRemoteNodes(lock, true);

    // A remote node that ends BROKEN stops the call as a local one does.
    const bool stoppedAtBroken =
        outsideResult == resultOf(NodeState::BROKEN) || run.remoteNodes.stoppedAtBroken();
    if (settings.stopAtFirstBroken.load() && stoppedAtBroken) {
        trace(settings.level(), 1,
              "Tarn DepMan: An update method returned BROKEN. Application has requested to stop at first "
              "BROKEN node. Stopping generate() call");
    } else {
        const int64_t level = settings.level();
        trace(level, 1, "Tarn DepMan: Finished processing nodes outside of sub-graph.");
        trace(level, 1,
              honorUpdateMode
                  ? "Tarn DepMan: Start processing sub-graph. Update mode is honored. Sub-graph size:"
                  : "Tarn DepMan: Start processing sub-graph. Update mode treated as IMMEDIATE. Sub-graph "
                    "size:",
              subgraph.size());
        run.currentSort = subgraph;
        clearDistributedNodeQueue();
        run.honorUpdateMode = honorUpdateMode;
        static_cast<void>(processAndWaitForRemoteNodes(lock, true));
    }
    clearChangeLists();
}

void DependencyManagerSS::generateAll(const Guid& guid, bool honorUpdateMode) {
    if (!startGenerate({&guid, 1}, GenerateKind::GenerateAll, false))
        return;
    UniqueLock lock(run.runMutex);
    const absl::Cleanup end = [this] { endRun(); };

    checkNode(guid);
    run.currentRevision = incrementRevision();
    run.honorUpdateMode = honorUpdateMode;
    run.currentSort = topologicalSort(guid);
    clearDistributedNodeQueue();
    graphs.processing = graphs.main();
    // A BROKEN result stops the loop itself when asked to; generateAll has nothing after it to skip.
    static_cast<void>(processAndWaitForRemoteNodes(lock, false));
    clearChangeLists();
}

void DependencyManagerSS::pauseGenerates() {
    GenerateKind current = run.generateKind.load();
    do {
        if (callRuns(current))
            throwUserExceptionWithText(u"Cannot pause generates. Currently processing a generate() call.");
    } while (!run.generateKind.compare_exchange_weak(current, GenerateKind::Paused));
}

void DependencyManagerSS::resumeGenerates() {
    GenerateKind paused = GenerateKind::Paused;
    run.generateKind.compare_exchange_strong(paused, GenerateKind::Idle);
}

bool DependencyManagerSS::isGenerating() {
    return run.generating();
}

} // namespace Quor::Tarn
