#pragma once

// The dependency graph of the current model and the updates that follow it. The core service answers this
// interface and passes every operation to its dependency manager, except writing the graph into a model and
// reading it back, which only the core does.

#include "TarnCore/DependencyTypes.h"
#include "TarnCore/Types.h"

#include <Quor/Any.h>
#include <Quor/Result.h>
#include <Quor/Sequence.h>
#include <Quor/SmartPointer.h>
#include <Quor/StringUtility.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace Quor::PersistenceFW::CAEData {
class IModel;
} // namespace Quor::PersistenceFW::CAEData

namespace Quor::Tarn {

using PersistenceFW::CAEData::IModel;

class ITarnObject;

/// Records which object depends on which and brings objects up to date in dependency order. An edge runs
/// from an upstream object to a downstream object, both named by their Guid; an object's state, update mode
/// and revision live on the object. The slot order is fixed: the core and the dependency manager share it.
///
/// Edits: an endpoint [0,0] is refused, and so is, while an update runs with update-method checks on, an edit
/// that touches the component of the node being updated (an edge into that node itself is allowed); both
/// throw QuorUserException_24 before the graph changes. A failed persistence mirror throws TarnException
/// after the graph edit. In the calls with many edges the edges made before a failure stay.
///
/// Queries: the graph's cycle error (2308) throws a QuorUserException_24 that names the objects of each pair
/// of the cycle; any other graph failure gives what the graph left, usually an empty list.
///
/// Generates: a generate call made while generates are paused or another call runs returns without effect;
/// an exception that leaves a run leaves the manager idle again. Calls arrive on the callers' threads; edits
/// that an update makes arrive on the thread of the run. Do not start generates on two threads at once.
class ITarnDependencyManagerInterface : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.Tarn.ITarnDependencyManager";

    /// Lets the graph check the node; gives nothing and reports nothing.
    virtual void checkNode(const Guid& guid) = 0;
    /// Removes the node and its edges; gives the graph's three lists, its second and third in swapped places.
    virtual NodeRemovalLists removeNode(const Guid& guid) = 0;
    /// Removes each listed node and its edges, in order; gives the lists as `removeNode` does.
    virtual NodeRemovalLists removeNodes(const QuorSequence<Guid>& guids) = 0;
    /// Adds the edge upstream -> downstream (mirrored with `recordInPersistence`); an existing edge is no
    /// error, a refused one (one closing a cycle, say) throws DependencyManagerException.
    virtual void addDependency(const QuorSmartPointer<ITarnObject>& upstream,
                               const QuorSmartPointer<ITarnObject>& downstream, bool recordInPersistence) = 0;
    /// Adds an edge to each downstream object, going on after a refused one, and mirrors the new edges in one
    /// call; then any refusal throws DependencyManagerException carrying every refused edge's result.
    virtual void addDependencies(const QuorSmartPointer<ITarnObject>& upstream,
                                 const QuorSequence<QuorSmartPointer<ITarnObject>>& downstream,
                                 bool recordInPersistence) = 0;
    /// Removes the edge and marks the downstream object STALE, with `recordInPersistence` also on the
    /// upstream persistent object; a refused removal throws DependencyManagerException.
    virtual void removeDependency(const QuorSmartPointer<ITarnObject>& upstream,
                                  const QuorSmartPointer<ITarnObject>& downstream,
                                  bool recordInPersistence) = 0;
    /// Removes the edge to each downstream object, going on after a refused one, and marks each one removed
    /// STALE; then any refusal throws DependencyManagerException.
    virtual void removeDependencies(const QuorSmartPointer<ITarnObject>& upstream,
                                    const QuorSequence<QuorSmartPointer<ITarnObject>>& downstream,
                                    bool recordInPersistence) = 0;
    /// The direct upstream nodes of the node.
    virtual QuorSequence<Guid> getUpstreamNodes(const Guid& guid) = 0;
    /// The direct downstream nodes of the node.
    virtual QuorSequence<Guid> getDownstreamNodes(const Guid& guid) = 0;
    /// The node and everything downstream of it, each after its upstream nodes; the whole graph when the
    /// first half of `guid` is 0.
    virtual QuorSequence<Guid> getTopologicalSort(const Guid& guid) = 0;
    /// Every node downstream of the node.
    virtual QuorSequence<Guid> getAllDownstreamNodes(const Guid& guid) = 0;
    /// Appends the node's sub-graph without the node to `subgraph`, its members with a parent outside it to
    /// `entryNodes`; every graph failure throws (one other than 2308 as TarnException).
    virtual void getSubgraph(const Guid& guid, QuorSequence<Guid>& subgraph,
                             QuorSequence<Guid>& entryNodes) = 0;
    /// Every ancestor of the node, the node left out.
    virtual QuorSequence<Guid> getAllUpstreamNodes(const Guid& guid) = 0;
    /// Appends the nodes of the node's component (the set an update must not edit) to `nodes`; gives success.
    virtual QuorResult_24_8 getComponentNodes(const Guid& guid, QuorSequence<Guid>& nodes) = 0;
    /// Brings each object and everything downstream of it, with the back links admitted for its type, up to
    /// date in one run; a nested call queues its objects into the running one.
    virtual void bulkGenerate(const QuorSequence<QuorSmartPointer<ITarnObject>>& objects) = 0;
    /// `bulkGenerate` by Guid; an empty list does nothing.
    virtual void bulkGenerateGUIDs(const QuorSequence<Guid>& guids) = 0;
    /// Brings the objects' sub-graphs and back links up to date on a working copy of the graph; edges edited
    /// meanwhile reach the graph after each pass. A nested call queues its objects into the running one.
    virtual void bulkGenerateSubgraph(const QuorSequence<QuorSmartPointer<ITarnObject>>& objects) = 0;
    /// `bulkGenerateSubgraph` by Guid; an empty list does nothing.
    virtual void bulkGenerateGUIDsSubgraphs(const QuorSequence<Guid>& guids) = 0;
    /// What the last generate run changed; the lists stay readable until the next run starts.
    virtual ChangeLists getChangeLists() = 0;
    /// The level of the manager's trace lines: 0 none, 1 calls and nodes, 2 the update protocol, 3 or more
    /// every decision.
    virtual void setDiagnosticsLevel(int64_t level) = 0;
    /// Empties the graph.
    virtual void clearGraph() = 0;
    /// The graph as DOT text, each node shown with its object's short name, state, mode and revision; a graph
    /// without nodes gives the graph's own text. `operand` goes to the graph unchanged.
    virtual UnicodeString getGraphAsDot(std::uintptr_t operand) = 0;
    /// Stores the graph text in the model's existing graph blob (the core alone does this); a non-container,
    /// a missing blob or a refused write throws QuorUserException_24.
    virtual void writeDependencyGraphToModel(const QuorSmartPointer<IModel>& model) = 0;
    /// Replaces the graph with the model's stored one, migrating an older blob; only the core does this. An
    /// empty handle or an unreadable blob throws QuorUserException_24; a non-container changes nothing.
    virtual void readDependencyGraphFromModel(const QuorSmartPointer<IModel>& model) = 0;
    /// Rebuilds the graph from a text that `getGraphText` gave; gives the graph's result.
    virtual QuorResult_24_8 loadGraphFromText(std::string text) = 0;
    /// The graph, with its revisions, as a text that `loadGraphFromText` accepts again.
    virtual std::string getGraphText() = 0;
    /// Renames every old Guid of `map` to its new one in the graph, for the copy made of `root`; gives the
    /// graph's result (2302 when a node is unknown to the graph).
    virtual QuorResult_24_8 updateGraphWithICMap(const QuorSequence<GuidPair>& map, const Guid& root) = 0;
    /// Reserved; does nothing.
    virtual void reserved32() = 0;
    /// Advances the graph's current revision and gives the new value.
    virtual uint64_t incrementRevision() = 0;
    /// The graph's current revision.
    virtual uint64_t getCurrentRevision() = 0;
    /// Sets the revision of the object of `guid`; a Guid without an object is ignored.
    virtual void setRevisionByGuid(const Guid& guid, uint64_t revision) = 0;
    /// The revision of the object of `guid`, or -1 when the Guid has no object.
    virtual int64_t getRevisionByGuid(const Guid& guid) = 0;
    /// Reserved; always throws QuorUserException_24 "This method is not implemented".
    virtual void reserved37() = 0;
    /// Updates the node and all downstream of it (all the graph when `guid`'s first half is 0) in order;
    /// `honorUpdateMode` defers DEFERRED nodes. Returns once remote nodes are done.
    virtual void generateAll(const Guid& guid, bool honorUpdateMode) = 0;
    /// Updates the node's sub-graph after the outside nodes that feed it; without `honorUpdateMode` it is all
    /// IMMEDIATE, with `staleAsUptodate` STALE parents count as UPTODATE. Waits for remote nodes.
    virtual void generate(const Guid& guid, bool honorUpdateMode, bool staleAsUptodate) = 0;
    /// At diagnostics level 1 or more writes a trace line of `text` followed by the object's short name.
    virtual void logMessage(const QuorSmartPointer<ITarnObject>& object, const UnicodeString& text) = 0;
    /// Makes generate calls return without effect until `resumeGenerates`; during a run it throws
    /// QuorUserException_24 and changes nothing.
    virtual void pauseGenerates() = 0;
    /// Ends a pause; does nothing otherwise.
    virtual void resumeGenerates() = 0;
    /// Whether the object's node is in the graph.
    virtual bool isInGraph(const QuorSmartPointer<ITarnObject>& object) = 0;
    /// Readies the graph for saving; called before `getGraphText` for the graph blob.
    virtual void prepareGraphForSave() = 0;
    /// Whether updates call preUpdate and postUpdate of the objects that have them.
    virtual void setCallSetupOperations(bool call) = 0;
    /// Whether a generate call is running; false while paused.
    virtual bool isGenerating() = 0;
    /// Sets up remote processing (kernel group of the second option's size, 1 to 100, else 5) and switches
    /// it on; gives the first failed step's result, remote running then as it was.
    virtual QuorResult_24_8 setRemoteKernelData(UnicodeString groupName, UnicodeString kernelText,
                                                RemoteKernelDataPart1 part1, RemoteKernelDataPart2 part2,
                                                Guid kernelGuid, uint64_t kernelValue,
                                                QuorSequence<QuorAny> options) = 0;
    /// Switches remote processing off, or back on; switching on before `setRemoteKernelData` set it up throws
    /// QuorUserException_24.
    virtual void setRemoteRunning(bool on) = 0;
    /// Takes the check options and diagnostics word (level: low 16 bits, metrics: above bit 31), reads the
    /// back-links file, creates the graph; gives a failure before the graph exists, does not throw it.
    virtual QuorResult_24_8 initialize(const DependencyCheckOptions& options, int64_t flags) = 0;
    /// Every node of the graph.
    virtual QuorSequence<Guid> getAllNodes() = 0;
    /// Writes `getGraphAsDot` of the whole graph to standard output, at every diagnostics level.
    virtual void printGraph() = 0;
    /// Sets the object's own revision; an empty handle does nothing.
    virtual void setObjectRevision(const QuorSmartPointer<ITarnObject>& object, uint64_t revision) = 0;
    /// The object's own revision; all bits set for an empty handle.
    virtual uint64_t getObjectRevision(const QuorSmartPointer<ITarnObject>& object) = 0;
    /// Stores a revision for the node in the graph, apart from the object's own; a graph failure is dropped.
    virtual void setRevisionInGraph(const Guid& guid, uint64_t revision) = 0;
    /// The revision last stored for the node in the graph.
    virtual uint64_t getRevisionInGraph(const Guid& guid) = 0;
    /// Whether a generate stops at the first node that ends BROKEN.
    virtual void setStopAtFirstBroken(bool stop) = 0;
    /// Takes new check options; the cycle-check mode applies to later edges. Throws before a successful
    /// `initialize`.
    virtual void setDependencyCheckOptions(const DependencyCheckOptions& options) = 0;
    /// `addDependency` by Guid; an existing edge is no error and is not mirrored.
    virtual void addDependencyGUIDs(const Guid& upstream, const Guid& downstream,
                                    bool recordInPersistence) = 0;
    /// `addDependencies` by Guid.
    virtual void addDependenciesGUIDs(const Guid& upstream, const QuorSequence<Guid>& downstream,
                                      bool recordInPersistence) = 0;
    /// `removeDependency` by Guid; a refused removal throws DependencyManagerException only with
    /// `throwOnError`, and then nothing is marked STALE.
    virtual void removeDependencyGUIDs(const Guid& upstream, const Guid& downstream, bool recordInPersistence,
                                       bool throwOnError) = 0;
    /// `removeDependenciesGUIDsWithResult`; a failure throws DependencyManagerException only with
    /// `throwOnError`.
    virtual void removeDependenciesGUIDs(const Guid& upstream, const QuorSequence<Guid>& downstream,
                                         bool recordInPersistence, bool throwOnError) = 0;
    /// Removes the edge to each node, going on after a refused one, and marks each node removed STALE; gives
    /// the first refusal with the later ones inside it, or success.
    virtual QuorResult_24_8 removeDependenciesGUIDsWithResult(const Guid& upstream,
                                                              const QuorSequence<Guid>& downstream,
                                                              bool recordInPersistence) = 0;
    /// Whether the object's node is in the real graph, also while a bulk sub-graph run works on a copy.
    virtual bool isInOriginalGraph(const QuorSmartPointer<ITarnObject>& object) = 0;
    /// Gives the node `oldGuid` the identity `newGuid`, keeping its edges; a refusal throws
    /// QuorUserException_24 only with `throwOnError`.
    virtual void replaceGUIDs(const Guid& oldGuid, const Guid& newGuid, bool throwOnError) = 0;

protected:
    ~ITarnDependencyManagerInterface() = default;
};

} // namespace Quor::Tarn
