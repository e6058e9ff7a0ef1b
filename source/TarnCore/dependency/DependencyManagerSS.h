#pragma once

#include "dependency/BacklinkGraphs.h"
#include "dependency/BacklinksFile.h"
#include "dependency/DotText.h"
#include "dependency/ManagerState.h"
#include "dependency/Metrics.h"
#include "dependency/RunState.h"
#include "generated/ServiceBases.h"

#include <absl/functional/function_ref.h>

#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace Quor::Tarn {

struct RemoteNodeResult;

/// An edit of a bulk sub-graph run that the real graph did not take: its failure, or what it threw.
struct LostEdit {
    QuorResult_24_8 failure;
    std::exception_ptr thrown;

    [[noreturn]] void rethrow() const;
    std::string text() const;
};

/// The dependency manager: records which object depends on which and brings stale objects up to date in
/// dependency order. The core service creates one for itself at its start, initializes it at once and
/// forwards its dependency calls to it. The graph is the framework's; the manager holds handles to it and
/// reaches the objects through the core's object factory and accessor.
///
/// The operations are grouped below by concern, in the order of their source files.
class DependencyManagerSS final : public generated::DependencyManagerSSBase {
public:
    // Construction, initialization and settings (DependencyManagerSS.cpp)

    /// Links to `objectFactory`, the core, without keeping it alive; throws the cast failure when it has no
    /// accessor.
    DependencyManagerSS(QuorIFactoryAccess* factoryAccess,
                        QuorSmartPointer<ITarnObjectFactoryInterface>& objectFactory);
    QuorResult_24_8 initialize(const DependencyCheckOptions& options, int64_t flags) override;
    void setDiagnosticsLevel(int64_t level) override;
    void setCallSetupOperations(bool call) override;
    void setStopAtFirstBroken(bool stop) override;
    void setDependencyCheckOptions(const DependencyCheckOptions& options) override;
    void logMessage(const QuorSmartPointer<ITarnObject>& object, const UnicodeString& text) override;
    /// The core keeps the graph in the model itself; here these do nothing.
    void writeDependencyGraphToModel(const QuorSmartPointer<IModel>& model) override;
    void readDependencyGraphFromModel(const QuorSmartPointer<IModel>& model) override;
    void reserved32() override;

    // Recording and removing dependencies (Recording.cpp)
    void checkNode(const Guid& guid) override;
    NodeRemovalLists removeNode(const Guid& guid) override;
    NodeRemovalLists removeNodes(const QuorSequence<Guid>& guids) override;
    void addDependency(const QuorSmartPointer<ITarnObject>& upstream,
                       const QuorSmartPointer<ITarnObject>& downstream, bool recordInPersistence) override;
    void addDependencies(const QuorSmartPointer<ITarnObject>& upstream,
                         const QuorSequence<QuorSmartPointer<ITarnObject>>& downstream,
                         bool recordInPersistence) override;
    void removeDependency(const QuorSmartPointer<ITarnObject>& upstream,
                          const QuorSmartPointer<ITarnObject>& downstream, bool recordInPersistence) override;
    void removeDependencies(const QuorSmartPointer<ITarnObject>& upstream,
                            const QuorSequence<QuorSmartPointer<ITarnObject>>& downstream,
                            bool recordInPersistence) override;
    void addDependencyGUIDs(const Guid& upstream, const Guid& downstream, bool recordInPersistence) override;
    void addDependenciesGUIDs(const Guid& upstream, const QuorSequence<Guid>& downstream,
                              bool recordInPersistence) override;
    void removeDependencyGUIDs(const Guid& upstream, const Guid& downstream, bool recordInPersistence,
                               bool throwOnError) override;
    void removeDependenciesGUIDs(const Guid& upstream, const QuorSequence<Guid>& downstream,
                                 bool recordInPersistence, bool throwOnError) override;
    QuorResult_24_8 removeDependenciesGUIDsWithResult(const Guid& upstream,
                                                      const QuorSequence<Guid>& downstream,
                                                      bool recordInPersistence) override;
    void replaceGUIDs(const Guid& oldGuid, const Guid& newGuid, bool throwOnError) override;

    // Graph queries, revisions and change lists (Queries.cpp)
    QuorSequence<Guid> getUpstreamNodes(const Guid& guid) override;
    QuorSequence<Guid> getDownstreamNodes(const Guid& guid) override;
    QuorSequence<Guid> getTopologicalSort(const Guid& guid) override;
    QuorSequence<Guid> getAllDownstreamNodes(const Guid& guid) override;
    void getSubgraph(const Guid& guid, QuorSequence<Guid>& subgraph, QuorSequence<Guid>& entryNodes) override;
    QuorSequence<Guid> getAllUpstreamNodes(const Guid& guid) override;
    QuorResult_24_8 getComponentNodes(const Guid& guid, QuorSequence<Guid>& nodes) override;
    QuorSequence<Guid> getAllNodes() override;
    bool isInGraph(const QuorSmartPointer<ITarnObject>& object) override;
    bool isInOriginalGraph(const QuorSmartPointer<ITarnObject>& object) override;
    ChangeLists getChangeLists() override;
    void clearGraph() override;
    void prepareGraphForSave() override;
    QuorResult_24_8 loadGraphFromText(std::string text) override;
    std::string getGraphText() override;
    QuorResult_24_8 updateGraphWithICMap(const QuorSequence<GuidPair>& map, const Guid& root) override;
    uint64_t incrementRevision() override;
    uint64_t getCurrentRevision() override;
    void setRevisionByGuid(const Guid& guid, uint64_t revision) override;
    int64_t getRevisionByGuid(const Guid& guid) override;
    void reserved37() override;
    void setObjectRevision(const QuorSmartPointer<ITarnObject>& object, uint64_t revision) override;
    uint64_t getObjectRevision(const QuorSmartPointer<ITarnObject>& object) override;
    void setRevisionInGraph(const Guid& guid, uint64_t revision) override;
    uint64_t getRevisionInGraph(const Guid& guid) override;

    // DOT dump of the graph (Dot.cpp)
    UnicodeString getGraphAsDot(std::uintptr_t operand) override;
    void printGraph() override;

    // Generate state and entry points (Generate.cpp)
    void generateAll(const Guid& guid, bool honorUpdateMode) override;
    void generate(const Guid& guid, bool honorUpdateMode, bool staleAsUptodate) override;
    void pauseGenerates() override;
    void resumeGenerates() override;
    bool isGenerating() override;

    // Bulk generate (Bulk.cpp)
    void bulkGenerate(const QuorSequence<QuorSmartPointer<ITarnObject>>& objects) override;
    void bulkGenerateGUIDs(const QuorSequence<Guid>& guids) override;
    void bulkGenerateSubgraph(const QuorSequence<QuorSmartPointer<ITarnObject>>& objects) override;
    void bulkGenerateGUIDsSubgraphs(const QuorSequence<Guid>& guids) override;

    // Remote processing (Remote.cpp)
    QuorResult_24_8 setRemoteKernelData(UnicodeString groupName, UnicodeString kernelText,
                                        RemoteKernelDataPart1 part1, RemoteKernelDataPart2 part2,
                                        Guid kernelGuid, uint64_t kernelValue,
                                        QuorSequence<QuorAny> options) override;
    void setRemoteRunning(bool on) override;
    bool handleEvent(const QuorEvent& event) override;

private:
    // Construction, initialization and settings (DependencyManagerSS.cpp)

    /// Releases the task manager's kernel group while it is still this manager's, then the DOT matcher, then
    /// everything else.
    ~DependencyManagerSS() override;
    /// The framework's graph factory; throws TarnException when the service cannot be fetched.
    QuorSmartPointer<QuorIDependencyManager> graphFactory();
    /// A new, empty graph with cycle-check mode 0, whatever the check options say.
    QuorSmartPointer<QuorIGUIDDependencyManager> createGuidGraph();

    CoreLink core;
    ManagerSettings settings;
    GraphHandles graphs;
    RemoteServices remote;
    DotNodeMatcher dotNodeMatcher;

    // Back links and the temporary graphs with them (Backlinks.cpp, BacklinkGraphs.cpp)

    /// Reads the back-links file of the "Resource" directories into `backlinkTypes`; gives the failure of
    /// the look-up, the parser or the reader unchanged.
    QuorResult_24_8 loadBacklinksFile();
    /// A new graph, a copy of the main graph with the admitted back links of the objects of `pending` as
    /// extra edges (their back links left STALE); the main graph itself, unchanged, when the copy fails.
    /// Throws TarnException when no graph can be made.
    QuorSmartPointer<QuorIGUIDDependencyManager> buildGraphWithBacklinks(std::span<const Guid> pending);
    /// Copies into every graph of `graphs` the object's downstream nodes of the main graph (`subgraph`)
    /// and its admitted back links (`backlinks`), and theirs; an object in `expanded` is not walked again,
    /// and each one walked is added to it.
    void addSubgraphAndBacklinksToTemporaryGraph(
        const QuorSequence<QuorSmartPointer<QuorIGUIDDependencyManager>>& graphs,
        const QuorSmartPointer<ITarnObject>& object, bool subgraph, bool backlinks,
        ExpandedObjects& expanded);

    /// Filled by `initialize`. A later `initialize` on another thread reads the file again into a new map
    /// and puts it in place, while the walks going on keep the map they began with.
    GuardedValue<std::shared_ptr<const BacklinkTypeMap>> backlinkTypes;

    // State of the generate runs that the edits and queries read (RunState.h)

    RunState run;

    // The start check and the entry points of generate and generateAll (Generate.cpp)

    /// Accepts the call when no run is going on and generates are not paused, and then sets the kind, the
    /// staleAsUptodate switch and empty change lists in one step; writes the start line first.
    bool startGenerate(std::span<const Guid> guids, GenerateKind kind, bool staleAsUptodate);
    /// Ends every run on every way out: no kind, no cached object, no queued remote node, empty pending
    /// sets, no order. The change lists keep what they list.
    void endRun() noexcept;
    /// The nodes upstream of `entryNodes` that are not in `subgraph`, each once at its first place in the
    /// concatenated upstream lists of the entry nodes, found in one walk.
    QuorSequence<Guid> outsideNodes(const QuorSequence<Guid>& subgraph, const QuorSequence<Guid>& entryNodes);
    /// Waits, releasing the lock, until every queued remote node has completed.
    void waitForRemoteNodes(UniqueLock& lock, bool logWaiting) ABSL_EXCLUSIVE_LOCKS_REQUIRED(run.runMutex);

    // The processing loop and the update of one node (Processing.cpp)

    /// What the direct upstream nodes of a node let it do: be updated, or take their state or wait.
    enum class ParentHold { none, stale, broken, queuedOrWaiting };
    /// The result and the status that postUpdate is told of.
    struct UpdateOutcome {
        UpdateResult result = 0;
        UpdateMethodStatus status = UpdateStatus::NO_STATUS;
    };

    /// Walks `run.currentSort` from `start`; gives the result of the last node updated (UPTODATE when none).
    UpdateResult internal_generate(uint64_t start);
    /// One entry of the order: held back by its parents, passed over, told it is deferred, or updated (then
    /// `result` is its result). True when the run stops at it.
    bool processNode(const Guid& guid, uint64_t position, bool timed, UpdateResult& result);
    /// The object of a node, fetched once a run on the run's thread; throws what the core throws.
    QuorSmartPointer<ITarnObject> runObject(const Guid& guid);
    /// The same object lent by the run's cache without a count (`RunObjects::Lent`): the loop calls into it
    /// while it holds it, and lets go of forgotten objects only between nodes.
    RunObjects::Lent lendObject(const Guid& guid);
    /// As `lendObject`, also giving the cache's entry of the object and its number (none on a thread that is
    /// not the run's).
    RunObjects::Lent lendObject(const Guid& guid, RunObjects::Kept& kept);
    /// Calls `use` with the object of the Guid as `lendObject` would lend it (`RunObjects::withObject`).
    template <typename Use>
    decltype(auto) withObject(const Guid& guid, RunObjects::Kept& kept, Use&& use) {
        return run.objects.withObject(
            guid, [this](const Guid& node) { return objectOf(node); }, kept, std::forward<Use>(use));
    }
    /// Looks at the node's direct upstream nodes on the processing graph, `parents`, in order, leaving the
    /// cache's entry of each one looked at on the run's trail; the first STALE or BROKEN one ends the check.
    ParentHold checkParentsValidity(const QuorSequence<Guid>& parents);
    /// Gives the node the state its parents hold it in, without updating it.
    void holdBackByParent(const Guid& guid, const QuorSmartPointer<ITarnObject>& object, NodeState state,
                          ParentHold hold);
    /// preUpdate, then update here or on a remote kernel, then postUpdate. `node` is the cache's entry of
    /// the node, null on a thread that is not the run's.
    UpdateResult updateNode(const Guid& guid, const RunObjects::Entry* node,
                            const QuorSmartPointer<ITarnObject>& object, uint64_t position,
                            NodeState stateBefore, bool& markChildren);
    /// Calls preUpdate and sets `outcome` from its answer or its exception; gives the state it stands for.
    NodeState runPreUpdate(const QuorSmartPointer<ITarnObject>& object, uint64_t nodeRevision,
                           uint64_t currentRevision, const QuorSequence<Guid>& changedUpstreams,
                           UpdateOutcome& outcome);
    NodeState callPreUpdate(const QuorSmartPointer<ITarnObject>& object, uint64_t nodeRevision,
                            uint64_t currentRevision, const QuorSequence<Guid>& changedUpstreams);
    /// Marks the node QUEUED and queues its task for the remote kernels.
    void queueRemoteNode(const QuorSmartPointer<ITarnDistributedObjectOperation>& distributed,
                         const QuorSmartPointer<ITarnObject>& object, const Guid& guid, uint64_t nodeRevision,
                         const QuorSequence<Guid>& changedUpstreams, uint64_t position);
    /// Calls update, turning an exception into BROKEN; `timed` is the node's metrics setting, read once
    /// before its preUpdate.
    UpdateOutcome runUpdate(const QuorSmartPointer<ITarnObjectOperation>& operation,
                            const QuorSmartPointer<ITarnObject>& object, uint64_t nodeRevision,
                            const QuorSequence<Guid>& changedUpstreams, bool timed);
    NodeState callPostUpdate(const QuorSmartPointer<ITarnObject>& object, UpdateMethodStatus status);
    /// The node's final state, its change list and its revision stamp after an update or a remote result.
    void doPostUpdate(const QuorSmartPointer<ITarnObject>& object, NodeState stateBefore, UpdateResult result,
                      UpdateMethodStatus status);
    void callObjectSetToDeferred(const QuorSmartPointer<ITarnObject>& object);
    void callUpstreamNodeInvalid(const QuorSmartPointer<ITarnObject>& object);
    /// Fills `changed` with the node's direct upstream nodes on the processing graph whose object's
    /// revision is above `nodeRevision`, taking the objects the parent check left on the trail of `node`
    /// (its cache entry, or null) where they are the cache's.
    void computeChangedUpstreams(const Guid& guid, const RunObjects::Entry* node, uint64_t nodeRevision,
                                 QuorSequence<Guid>& changed);
    void markUptodateChildrenStale(const Guid& guid);
    /// Clears the change records that every downstream user of an upstream object has consumed.
    void clearChangeLists();
    /// The nodes the clearing has cleared: `mark` on their cache entries, and in `others` those the cache
    /// does not keep (a clearing on a thread that is not the run's, or a node forgotten meanwhile).
    struct ClearedNodes {
        uint32_t mark = 0;
        absl::flat_hash_set<Guid, MixedGuidHash> others;

        /// True when the Guid was cleared; `found` is the entry `RunObjects::find` gives for it.
        bool contains(const RunObjects& objects, const Guid& guid, const RunObjects::Entry* found) const {
            // `others` is nearly always empty: a look-up of it would hash the Guid all the same.
            return objects.marked(guid, found, mark) || (!others.empty() && others.contains(guid));
        }
        void add(RunObjects& objects, const Guid& guid) {
            if (!objects.setMark(guid, mark))
                others.insert(guid);
        }
    };
    /// Clears the records of an upstream node that is not cleared yet up to the revision before the oldest of
    /// its users on the processing graph; `entry` is the node's cache entry, null when the cache has none.
    void clearChangesOfUpstream(const Guid& upstream, RunObjects::Entry* entry, ClearedNodes& cleared);
    /// The object of the Guid, or none when the core has none.
    RunObjects::Lent existingObject(const Guid& guid);
    /// `getRevisionByGuid`, reading the object `known` when the caller holds the Guid's object already. Out
    /// of line, so that the way of a held object in `revisionOfNode` stays a few instructions.
    [[gnu::noinline]] int64_t revisionOf(const Guid& guid, const QuorSmartPointer<ITarnObject>* known);
    /// `revisionOf` as the clearing compares revisions: -1 (no object) counts as the largest, so it never
    /// lowers the smallest one.
    uint64_t revisionOfNode(const Guid& guid, const QuorSmartPointer<ITarnObject>* known);
    /// The line of a revision that cannot be had.
    [[gnu::cold]] void traceNoRevision();
    void logCurrentNode(const QuorSmartPointer<ITarnObject>& object);

    // The bulk drivers (Bulk.cpp)

    /// A bulk call refused by the start check: queues its Guids for the running call of its kind, or drops
    /// the call while another kind of call runs; writes the lines of either.
    void queueOrRefuseBulkCall(std::span<const Guid> guids, GenerateKind kind);
    /// The pending set of a bulk kind.
    GuidSet& pendingOf(GenerateKind kind) ABSL_EXCLUSIVE_LOCKS_REQUIRED(run.pendingMutex);
    void addPending(GenerateKind kind, std::span<const Guid> guids) ABSL_LOCKS_EXCLUDED(run.pendingMutex);
    /// Moves the pending objects of the kind into `taken` for one iteration; when there are none, stops the
    /// queuing for the running call and gives false.
    bool takePending(GenerateKind kind, GuidSet& taken) ABSL_LOCKS_EXCLUDED(run.pendingMutex);
    void processBulkIteration(const GuidSet& taken, bool& revisionTaken);
    void processSubgraphIteration(const GuidSet& taken, bool timed);
    /// The two graphs of a sub-graph iteration: `walked` holds only the sub-graphs and back links of the
    /// objects taken, and gives the order; `standIn` is the real graph with them added, and stands in for it
    /// while the order is processed.
    void buildSubgraphGraphs(const GuidSet& taken, bool timed,
                             QuorSmartPointer<QuorIGUIDDependencyManager>& walked,
                             QuorSmartPointer<QuorIGUIDDependencyManager>& standIn);
    /// Walks `run.currentSort`; while remote running is on, under the run mutex and until its remote nodes
    /// are settled, so that their completions neither race the walk nor arrive after the run.
    void processBulkOrder();
    /// Writes the lines of the edits made on the real graph when it came back from a stand-in; gives the
    /// first edit that the real graph lost, if any.
    std::optional<LostEdit> reportReplayedEdits(const std::vector<ReplayedEdit>& replayed);
    /// Ends a bulk run on every way out: the real graph back with the saved edits made on it, then endRun.
    void endBulkRun() noexcept;

    // Remote processing (Remote.cpp)

    /// Empties `run.remoteTaskQueue`; its nodes go back to STALE and are no longer waited for.
    void clearDistributedNodeQueue() noexcept;
    /// Commits the data and hands the queued remote nodes to the task manager. Throws TarnException for a
    /// failed commit and a user exception for a failed hand-over; the nodes not handed over go back to STALE.
    void processDistributedNodes();
    /// Walks `run.currentSort` from its start with remote hand-over open, then waits, releasing `lock`, until
    /// every hand-over is settled. Throws what the pass or a completion threw, after that wait.
    UpdateResult processAndWaitForRemoteNodes(UniqueLock& lock, bool logWaiting)
        ABSL_EXCLUSIVE_LOCKS_REQUIRED(run.runMutex);
    /// Stops the pass: nothing new starts, the queue is dropped and the tasks no kernel has started are
    /// cancelled.
    void abandonRemoteNodes() noexcept;
    /// Cancels the tasks no kernel has started; their nodes go back to STALE once they are known.
    void cancelQueuedRemoteTasks() noexcept;
    /// Finishes the node of a completion and resumes the pass at its place, unless the pass has stopped.
    void finishRemoteNode(const RemoteNodeResult& result);

    // Recording and removing dependencies (Recording.cpp)

    /// Finds the object of a Guid for a mirror or a STALE marking.
    using ObjectLookup = absl::FunctionRef<QuorSmartPointer<ITarnObject>(const Guid&)>;

    /// The object of the Guid from the core; throws what the core throws for a Guid without one.
    QuorSmartPointer<ITarnObject> objectOf(const Guid& guid);
    /// While an update runs with update-method checks on, refuses with a user exception an edit that
    /// touches the component of the node being updated, unless its downstream node is that node.
    void guardComponent(const Guid& upstream, const Guid& downstream, bool removal);
    /// Adds the edge to the graph after the checks; gives the graph's result. `notAdded`: the edge was there.
    QuorResult_24_8 addDownstreamNode(const Guid& upstream, const Guid& downstream, bool& notAdded);
    /// The line of an edge the graph made, at every level but 0.
    void writeNewEdgeLine(const Guid& upstream, const Guid& downstream);
    /// Removes the edge from the graph after the checks; gives the graph's result.
    QuorResult_24_8 removeDownstreamNode(const Guid& upstream, const Guid& downstream);
    void markStaleAfterRemoval(const QuorSmartPointer<ITarnObject>& downstream);
    /// One edge: a refusal throws DependencyManagerException before any mirror.
    void addEdge(const Guid& upstream, const Guid& downstream, bool recordInPersistence, ObjectLookup lookUp);
    /// Many edges: goes on after a refusal, mirrors the new edges in one call, then throws the refusals.
    void addEdges(const Guid& upstream, const QuorSequence<Guid>& downstream, bool recordInPersistence,
                  ObjectLookup lookUp);
    void removeEdge(const Guid& upstream, const Guid& downstream, bool recordInPersistence, bool throwOnError,
                    ObjectLookup lookUp);
    /// Goes on after a refusal; gives the first refusal carrying the later ones, or success.
    QuorResult_24_8 removeEdges(const Guid& upstream, const QuorSequence<Guid>& downstream,
                                bool recordInPersistence, ObjectLookup lookUp);

    // DOT dump of the graph (Dot.cpp)

    /// The fields of a node's line: deleted, without an object, or the object's.
    DotNodeFields dotNodeFields(const Guid& guid);
    /// `rewriteDotText` of the graph's text with the objects of the nodes and the main graph's revision.
    /// Each dump uses a matcher of its own made from `dotNodeMatcher`'s pattern, so dumps may run at once.
    UnicodeString dumpGraphAsDot(const UnicodeString& input);

    // Metrics of the runs (Metrics.cpp), kept while `settings.metricsEnabled` is on; the generate loop and
    // the bulk drivers time their steps into it with `MetricsTimer` and print `report` to standard output.

    DependencyManagerMetrics metrics;

    // Graph queries and graph errors (Queries.cpp, GraphErrors.cpp)

    /// A list query on `graph`; a failure goes to `translateGraphError` and the list the graph left is given.
    QuorSequence<Guid> listOf(QuorResult_24_8 (QuorIGUIDDependencyManager::*query)(const Guid&,
                                                                                   QuorSequence<Guid>&),
                              const QuorSmartPointer<QuorIGUIDDependencyManager>& graph, const Guid& guid);
    /// The order from the node on `graph` (the main graph when empty); the whole graph when the first half
    /// of the Guid is 0.
    QuorSequence<Guid> topologicalSort(const Guid& guid,
                                       const QuorSmartPointer<QuorIGUIDDependencyManager>& graph = {});
    QuorSequence<Guid> getUpstreamNodesOfProcessingGraph(const Guid& guid);
    QuorSequence<Guid> getDownstreamNodesOfProcessingGraph(const Guid& guid);
    /// `getCurrentRevision` for the run's thread, through its handle of the real graph (`realOfRun`).
    uint64_t currentRevisionOfRun();
    /// The same queries written into `nodes`, whose storage the graph may reuse: the processing loop asks
    /// them for every node with lists it keeps (`RunObjects::take`).
    void readList(QuorResult_24_8 (QuorIGUIDDependencyManager::*query)(const Guid&, QuorSequence<Guid>&),
                  const QuorSmartPointer<QuorIGUIDDependencyManager>& graph, const Guid& guid,
                  QuorSequence<Guid>& nodes);
    /// Throws the graph's cycle error (2308) as a user exception that names the objects of each pair;
    /// ignores the graph's other answers (2302 to 2306) and throws any other failure as TarnException.
    void translateGraphError(const QuorResult_24_8& result);
};

// Inline, so that each of the processing loop's queries calls the graph directly instead of through a member
// pointer: the loop asks several for every node it walks.
inline void DependencyManagerSS::readList(
    QuorResult_24_8 (QuorIGUIDDependencyManager::*query)(const Guid&, QuorSequence<Guid>&),
    const QuorSmartPointer<QuorIGUIDDependencyManager>& graph, const Guid& guid, QuorSequence<Guid>& nodes) {
    if (const auto result = ((*graph).*query)(guid, nodes); result.failed())
        translateGraphError(result);
}

} // namespace Quor::Tarn
