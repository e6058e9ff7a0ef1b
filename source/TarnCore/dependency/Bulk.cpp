// The bulk drivers. bulkGenerate brings each given object and what lies downstream of it up to date, with
// the back links that the back-links file admits; bulkGenerateSubgraph walks a temporary graph of the given
// objects' sub-graphs and back links while a working copy stands in for the real graph, then makes the
// edits of the run on the real graph in the order they were made. Both run without the run mutex, and both
// take the objects of nested calls (an update asking for more) into later iterations of the same call.
//
// A run ends the same way on every way out, an exception included: the real graph back in place with the
// edits saved so far made on it, nothing pending, the manager Idle.

#include "TarnCore/ITarnObject.h"
#include "dependency/DependencyManagerSS.h"
#include "dependency/Diagnostics.h"
#include "generated/Exceptions.h"
#include "generated/Trace.h"

#include <Quor/Exception.h>

#include <absl/cleanup/cleanup.h>
#include <absl/container/flat_hash_set.h>

#include <algorithm>
#include <exception>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

namespace Quor::Tarn {

namespace {

using Graph = QuorSmartPointer<QuorIGUIDDependencyManager>;

/// Runs a step that names objects for a line. An object that can no longer be got (its node was removed
/// during the run) costs only the line.
template <class Step>
void namingObjects(Step&& step) {
    try {
        step();
    } catch (const QuorException_24&) {
    } catch (const std::exception&) {
    }
}

/// The edges of `graph` that `other` does not hold.
absl::btree_set<std::pair<Guid, Guid>> edgesNotIn(const Graph& graph, const Graph& other) {
    absl::btree_set<std::pair<Guid, Guid>> edges;
    QuorSequence<Guid> downstream;
    QuorSequence<Guid> held;
    for (const auto& node : graph->getAllNodes()) {
        check(graph->getDownstreamNodes(node, downstream));
        if (downstream.empty())
            continue;
        check(other->getDownstreamNodes(node, held));
        for (const auto& next : downstream)
            if (std::find(held.begin(), held.end(), next) == held.end())
                edges.insert({node, next});
    }
    return edges;
}

} // namespace

// The entry points.

void DependencyManagerSS::bulkGenerate(const QuorSequence<QuorSmartPointer<ITarnObject>>& objects) {
    QuorSequence<Guid> guids;
    guids.reserve(objects.size());
    for (const auto& object : objects)
        guids.push_back(object->getGuid());
    bulkGenerateGUIDs(guids);
}

void DependencyManagerSS::bulkGenerateSubgraph(const QuorSequence<QuorSmartPointer<ITarnObject>>& objects) {
    QuorSequence<Guid> guids;
    guids.reserve(objects.size());
    for (const auto& object : objects)
        guids.push_back(object->getGuid());
    bulkGenerateGUIDsSubgraphs(guids);
}

void DependencyManagerSS::bulkGenerateGUIDs(const QuorSequence<Guid>& guids) {
    if (guids.empty())
        return;
    if (!startGenerate(guids.values(), GenerateKind::BulkGenerate, false)) {
        queueOrRefuseBulkCall(guids.values(), GenerateKind::BulkGenerate);
        return;
    }
    const absl::Cleanup end = [this] { endBulkRun(); };
    addPending(GenerateKind::BulkGenerate, guids.values());
    // One new revision per call, however many iterations the nested calls make.
    bool revisionTaken = false;
    for (GuidSet taken; takePending(GenerateKind::BulkGenerate, taken);)
        processBulkIteration(taken, revisionTaken);
}

void DependencyManagerSS::bulkGenerateGUIDsSubgraphs(const QuorSequence<Guid>& guids) {
    if (guids.empty())
        return;
    metrics.countBulkCall();
    const bool timed = settings.metricsEnabled.load() != 0;
    if (!startGenerate(guids.values(), GenerateKind::BulkGenerateSubgraph, false)) {
        queueOrRefuseBulkCall(guids.values(), GenerateKind::BulkGenerateSubgraph);
        if (timed)
            writeLine("Tarn DMMetrics: bulkGenerateGUIDsSubgraphs returning after queuing");
        return;
    }
    const absl::Cleanup end = [this] { endBulkRun(); };
    addPending(GenerateKind::BulkGenerateSubgraph, guids.values());
    if (timed)
        writeLine("Tarn DMMetrics: Start bulkGenerateGUIDsSubgraphs metrics calculation");
    {
        const MetricsTimer total(metrics, MetricsCounter::bulkTotal, timed);
        for (GuidSet taken; takePending(GenerateKind::BulkGenerateSubgraph, taken);)
            processSubgraphIteration(taken, timed);
    }
    if (timed) {
        std::ostringstream report;
        metrics.report(report);
        writeOutput(report.view());
    }
}

// Queuing. The pending sets are changed only under `run.pendingMutex`: by the running call, which takes the
// whole set at the start of an iteration and walks what it took, and by nested calls or calls from other
// threads, which add to it meanwhile. The running call stops queuing, under the same lock, when it finds
// the set empty; so each Guid that a call reports queued is walked by some iteration.

void DependencyManagerSS::queueOrRefuseBulkCall(std::span<const Guid> guids, GenerateKind kind) {
    bool queuing = false;
    std::size_t added = 0;
    {
        const MutexLock lock(run.pendingMutex);
        if (run.generateKind.load() == kind) {
            queuing = true;
            GuidSet& pending = pendingOf(kind);
            for (const auto& guid : guids)
                added += pending.insert(guid).second ? 1 : 0;
        }
    }
    const int64_t level = settings.level();
    if (!queuing) {
        trace(level, 2,
              "Tarn DepMan: bulkGenerate() called during a different generate*() call. This bulkGenerate() "
              "call will be ignored.");
        return;
    }
    trace(level, 1, "Tarn DepMan: bulkGenerate() called within a bulkGenerate() call");
    if (added == 0)
        trace(level, 2, "Tarn DepMan:   No nodes queued for bulkGenerate().");
    else
        trace(level, 2, "Tarn DepMan:   ", added, " node(s) queued to be processed.");
}

GuidSet& DependencyManagerSS::pendingOf(GenerateKind kind) {
    return kind == GenerateKind::BulkGenerate ? run.pendingBulkGuids : run.pendingSubgraphGuids;
}

void DependencyManagerSS::addPending(GenerateKind kind, std::span<const Guid> guids) {
    const MutexLock lock(run.pendingMutex);
    pendingOf(kind).insert(guids.begin(), guids.end());
}

bool DependencyManagerSS::takePending(GenerateKind kind, GuidSet& taken) {
    const MutexLock lock(run.pendingMutex);
    GuidSet& pending = pendingOf(kind);
    if (pending.empty()) {
        run.generateKind.store(GenerateKind::EndingBulkRun);
        return false;
    }
    taken = std::exchange(pending, GuidSet());
    return true;
}

// One iteration of each driver.

void DependencyManagerSS::processBulkIteration(const GuidSet& taken, bool& revisionTaken) {
    int64_t level = settings.level();
    if (level >= 1) {
        writeLine("");
        writeLine("Tarn DepMan: Starting an iteration in bulkGenerate()");
    }
    const std::vector<Guid> objects(taken.begin(), taken.end());
    const Graph graph = buildGraphWithBacklinks(objects);
    // The back links' own code has run: the level is read again for what follows.
    level = settings.level();
    if (level >= 1) {
        writeLine("");
        writeLine("Tarn DepMan: Graph with backlinks:");
        writeLine(Utf8{dumpGraphAsDot(graph->getDotText())});
    }

    // Each object's order, unless an earlier one holds the object already; the orders may overlap, and a
    // node met again is normally UPTODATE by then and passed over.
    QuorSequence<Guid> work;
    absl::flat_hash_set<Guid, MixedGuidHash> inWork;
    for (const auto& guid : objects) {
        if (inWork.contains(guid))
            continue;
        const auto sort = topologicalSort(guid, graph);
        if (!sort.empty()) {
            for (const auto& node : sort) {
                work.push_back(node);
                inWork.insert(node);
            }
            continue;
        }
        const QuorSmartPointer<ITarnObject> object = runObject(guid);
        if (!object.tryCast<ITarnObjectOperation>()) {
            trace(level, 1,
                  "Tarn DepMan: Object does not implement ITarnObjectOperation. Setting state to UPTODATE");
            object->setState(NodeState::UPTODATE);
            continue;
        }
        work.push_back(guid);
        inWork.insert(guid);
    }
    if (work.empty())
        return;

    if (!revisionTaken) {
        run.currentRevision = incrementRevision();
        revisionTaken = true;
    }
    run.currentSort = std::move(work);
    clearDistributedNodeQueue();
    run.honorUpdateMode = true;
    graphs.processing = graphs.main();
    processBulkOrder();
    clearChangeLists();
}

void DependencyManagerSS::processSubgraphIteration(const GuidSet& taken, bool timed) {
    const int64_t level = settings.level();
    if (level >= 1) {
        writeLine("");
        writeLine("Tarn DepMan: Starting an iteration in bulkGenerateSubgraph()");
        writeLine("\nExisting original graph:");
        printGraph();
        writeLine("Tarn DepMan: Go through each element in argument and create a temporary graph to process "
                  "subgraph and backlinks...");
    }

    Graph walked;
    Graph standIn;
    buildSubgraphGraphs(taken, timed, walked, standIn);
    if (settings.level() >= 1) {
        std::ostringstream text;
        text << "\nTarn DepMan: Temporary graph after adding all dependencies:\n"
             << Utf8{dumpGraphAsDot(walked->getDotText())}
             << "\nTarn DepMan: Temporary graph with backlinks and original graph used to process the "
                "topological sort:\n"
             << Utf8{dumpGraphAsDot(standIn->getDotText())};
        writeOutput(text.view());
    }

    {
        const MetricsTimer timer(metrics, MetricsCounter::sort, timed);
        run.currentSort = topologicalSort(Guid{}, walked);
    }
    if (run.currentSort.empty())
        return;

    run.currentRevision = incrementRevision();
    ignoreResult(standIn->setCurrentRevision(run.currentRevision));
    ignoreResult(walked->setCurrentRevision(run.currentRevision));
    graphs.putStandIn(standIn, settings.dependencyCheckOptions.load().checkCircularDependenciesMode,
                      edgesNotIn(walked, graphs.main()));
    graphs.processing = walked;
    clearDistributedNodeQueue();
    {
        // The change lists cover the whole call, while clearChangeLists sees only this iteration's nodes.
        const ChangeLists before = run.changeLists.take();
        const absl::Cleanup merge = [&] { run.changeLists.prepend(before); };
        run.honorUpdateMode = true;
        {
            const MetricsTimer timer(metrics, MetricsCounter::processing, timed);
            processBulkOrder();
        }
        clearChangeLists();
    }
    // An edit that the real graph lost fails the call, after the others were made.
    if (const auto lost = reportReplayedEdits(graphs.restore()))
        lost->rethrow();
}

void DependencyManagerSS::buildSubgraphGraphs(const GuidSet& taken, bool timed, Graph& walked,
                                              Graph& standIn) {
    // Making the two graphs is graph work too.
    const MetricsTimer timer(metrics, MetricsCounter::graphWork, timed);
    walked = createGuidGraph();
    standIn = createGuidGraph();
    // Without a whole copy the stand-in would hold only the sub-graphs: the run would work on, and let its
    // updates read, a graph without the rest of the model's dependencies.
    check(standIn->copyFrom(graphs.main()));
    const QuorSequence<Graph> both{walked, standIn};
    // The objects taken share the marks of the walk: a node reached from several of them, as along a chain,
    // has its edges in both graphs after the first walk, so it is walked once an iteration.
    ExpandedObjects expanded;
    for (const auto& guid : taken) {
        const QuorSmartPointer<ITarnObject> object = runObject(guid);
        trace(settings.level(), 1, "Tarn DepMan: Processing ", DisplayName{object}, " from argument list");
        ignoreResult(walked->addNode(guid));
        ignoreResult(standIn->addNode(guid));
        addSubgraphAndBacklinksToTemporaryGraph(both, object, true, true, expanded);
    }
}

void DependencyManagerSS::processBulkOrder() {
    if (!run.remoteRunning.load()) {
        static_cast<void>(internal_generate(0));
        return;
    }
    UniqueLock lock(run.runMutex);
    static_cast<void>(processAndWaitForRemoteNodes(lock, false));
}

// The end of a run and the lines of the replayed edits.

std::optional<LostEdit> DependencyManagerSS::reportReplayedEdits(const std::vector<ReplayedEdit>& replayed) {
    const int64_t level = settings.level();
    std::optional<SavedEdit::Kind> previous;
    std::optional<LostEdit> lost;
    for (const auto& made : replayed) {
        const auto& edit = made.edit;
        const bool startsRun = previous != edit.kind;
        previous = edit.kind;
        if (made.lost() && !lost)
            lost = LostEdit{made.failure, made.thrown};
        const bool adding = edit.kind == SavedEdit::Kind::addEdge;
        if (!adding && edit.kind != SavedEdit::Kind::removeEdge)
            continue;
        if (level >= 2) {
            if (startsRun)
                writeLine(adding
                              ? "Tarn DepMan: adding following saved dependencies to the original graph"
                              : "Tarn DepMan: removing following saved dependencies to the original graph");
            namingObjects([&] {
                writeLine("          ", DisplayName{objectOf(edit.first)}, "->",
                          DisplayName{objectOf(edit.second)}, ", ");
            });
        }
        if (made.newEdge)
            namingObjects([&] { writeNewEdgeLine(edit.first, edit.second); });
    }
    return lost;
}

void LostEdit::rethrow() const {
    if (thrown)
        std::rethrow_exception(thrown);
    throwTarnException(failure);
}

std::string LostEdit::text() const {
    if (!thrown)
        return failure.toString();
    try {
        std::rethrow_exception(thrown);
    } catch (const QuorException_24& e) {
        return e.getText();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
    }
    return "unknown exception";
}

void DependencyManagerSS::endBulkRun() noexcept {
    {
        const MutexLock lock(run.pendingMutex);
        run.generateKind.store(GenerateKind::EndingBulkRun);
    }
    // The real graph is back and the saved edits are made on it whatever the lines do. The run is leaving
    // with an exception of its own, so an edit the real graph lost is told by a line, at every level.
    const auto replayed = graphs.restore();
    try {
        if (const auto lost = reportReplayedEdits(replayed))
            writeLine(
                "Tarn DepMan: Error! A dependency change made during bulkGenerateSubgraph() could not be "
                "made on the original graph:",
                lost->text());
    } catch (...) { // only a failure to write a line can come here; the run ends all the same
    }
    endRun();
}

} // namespace Quor::Tarn
