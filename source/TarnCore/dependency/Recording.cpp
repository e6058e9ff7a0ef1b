// Recording and removing dependencies. Every edit goes through `addDownstreamNode` or
// `removeDownstreamNode`: they refuse the null Guid, protect the component of a node whose update() is
// running, and, while a bulk sub-graph run works on a stand-in for the graph, save the edits the stand-in
// made for the real graph. The operations
// built on them mirror new and removed edges in the persistent objects on request.

#include "TarnCore/ITarnObject.h"
#include "TarnCore/ITarnObjectFactory.h"
#include "dependency/DependencyManagerSS.h"
#include "dependency/Diagnostics.h"
#include "generated/Exceptions.h"
#include "generated/Texts.h"
#include "generated/Trace.h"

#include <Quor/PersistenceFW/PersistentObject.h>

#include <absl/container/flat_hash_map.h>

#include <algorithm>
#include <string_view>
#include <vector>

namespace Quor::Tarn {

namespace {

using Graph = GraphHandles::Graph;

constexpr std::string_view addFailed = "Error encountered while adding dependency:";
constexpr std::string_view removeFailed = "Error encountered while removing dependency: ";

// Scans linearly, so a lookup costs time in proportion to the component. An empty sequence gives
// false.
bool contains(const QuorSequence<Guid>& nodes, const Guid& guid) {
    return std::find(nodes.begin(), nodes.end(), guid) != nodes.end();
}

/// The failures of a call with many edges: the first one, carrying the later ones as its inner results in
/// order.
class CombinedResult {
public:
    // Successful results are dropped here, so callers can pass in each outcome without testing it
    // first.
    void add(const QuorResult_24_8& result) {
        if (result.failed())
            failures.push_back(result);
    }
    // Builds the chain from the last failure back to the first, because a result must be complete
    // before it becomes the inner result of another. With failures A, B and C, the loop holds C,
    // then B containing C, then A containing B, and returns A. With no failures it returns a
    // default result, which does not count as failed.
    QuorResult_24_8 get() const {
        QuorResult_24_8 combined;
        for (auto failure = failures.rbegin(); failure != failures.rend(); ++failure) {
            // Works on a copy, so the stored failures stay as they were added and get() can be
            // const.
            QuorResult_24_8 outer = *failure;
            if (combined.failed())
                outer.setInner(combined);
            combined = outer;
        }
        return combined;
    }

private:
    std::vector<QuorResult_24_8> failures;
};

void mirror(
    QuorResult_24_8 (IPersistentObject::*record)(const QuorSequence<QuorSmartPointer<IPersistentObject>>&),
    const QuorSmartPointer<ITarnObject>& upstream,
    const QuorSequence<QuorSmartPointer<IPersistentObject>>& downstream) {
    // The upstream's persistent object is dereferenced without a test, so an upstream passed to
    // mirror() must have one. Which of the two operations runs, adding or removing, depends on the
    // member pointer the caller passes.
    const auto persistent = upstream->getPersistentObject();
    check(((*persistent).*record)(downstream));
}

/// Finds the given objects by their Guids, for the operations that take objects.
class GivenObjects {
public:
    // Reads the Guid of each object once and keeps the Guids in the order given, so the Guid-based
    // operations can work through them and get the caller's own objects back, without asking the
    // object factory.
    GivenObjects(const QuorSmartPointer<ITarnObject>& upstream,
                 const QuorSequence<QuorSmartPointer<ITarnObject>>& downstream)
        : upstreamGuid(upstream->getGuid()) {
        // The upstream goes in first, and emplace keeps an existing entry. If a downstream object
        // has the same Guid as the upstream, or as an earlier downstream one, the lookup returns
        // the earlier object, while guids still holds both entries.
        byGuid.emplace(upstreamGuid, upstream);
        guids.reserve(downstream.size());
        for (const auto& object : downstream) {
            guids.push_back(object->getGuid());
            byGuid.emplace(guids.at(guids.size() - 1), object);
        }
    }
    // Works just for Guids taken from the constructor's arguments: at() does not insert, and
    // treats an absent key as an error.
    QuorSmartPointer<ITarnObject> operator()(const Guid& guid) const { return byGuid.at(guid); }

    Guid upstreamGuid;
    QuorSequence<Guid> guids;

private:
    absl::flat_hash_map<Guid, QuorSmartPointer<ITarnObject>, GuidHash> byGuid;
};

} // namespace

QuorSmartPointer<ITarnObject> DependencyManagerSS::objectOf(const Guid& guid) {
    return core.objectFactory()->getObject(guid);
}

// Applies while a generate is running and the option is on. Suppose U is being updated and its
// component holds A, U and B. An edge from any node to U passes at once. A to B is refused, and so
// is X to B with X outside, since one end inside is enough. X to Y, both outside, passes. The
// removal flag changes the trace and the message, not the decision.
void DependencyManagerSS::guardComponent(const Guid& upstream, const Guid& downstream, bool removal) {
    if (!run.generating() || !settings.dependencyCheckOptions.load().checkUpdateMethodDependencies)
        return;
    // An edit whose downstream node is the node being updated is always allowed.
    const Guid updating = run.currentNodeGuid.load();
    if (downstream == updating)
        return;
    if (removal)
        trace(settings.level(), 2,
              "Tarn DepMan: removeDownstream() called from update(). Checking if nodes are in a different "
              "component.");
    // Collected after the cheap tests above, so edits outside a run, and edits to the updating
    // node's own upstreams, do not pay for the component query.
    QuorSequence<Guid> component;
    ignoreResult(getComponentNodes(updating, component));
    if (!contains(component, upstream) && !contains(component, downstream))
        return;
    throwUserExceptionWithText(removal
                                   ? u"A request to remove a dependency in the component has originated "
                                     u"from an update() method. Only immediate upstream nodes or other "
                                     u"components of the graph can be changed. This change involved other "
                                     u"nodes in the the component."
                                   : u"A request to add a dependency in the component has originated from "
                                     u"an update() method. Only immediate upstream nodes or other "
                                     u"components of the graph can be changed. This change involved other "
                                     u"nodes in the the component.");
}

// Bad arguments and guarded edits leave as exceptions, while a refusal by the graph comes back as
// the result. Callers that collect results therefore see graph failures alone. notAdded tells a
// caller that an OK result made no new edge, so that it does not mirror the edge again.
QuorResult_24_8 DependencyManagerSS::addDownstreamNode(const Guid& upstream, const Guid& downstream,
                                                       bool& notAdded) {
    if (upstream.isNull())
        throwUserExceptionWithText(u"Cannot setup dependencies with an upstream node of [0,0].");
    if (downstream.isNull())
        throwUserExceptionWithText(u"Cannot setup dependencies with a downstream node of [0,0].");
    guardComponent(upstream, downstream, false);

    // The objects are looked up inside the condition, so a run at a lower level does not need them
    // here.
    if (run.inBulkSubgraphRun() && settings.level() >= 2)
        writeLine("Tarn DepMan: addDownstreamNode() saving ", DisplayName{objectOf(upstream)}, "->",
                  DisplayName{objectOf(downstream)},
                  " dependency to be added later since a bulkGenerateSubgraph() is in progress");
    // Saved for the real graph only once the stand-in has made the edge: a refused one is not made later.
    // One that the stand-in held already is saved too, since it may be one of the run's own edges, which is
    // then a new dependency of the model.
    notAdded = false;
    auto result = graphs.addEdge(upstream, downstream, notAdded);
    // An edge the graph already held gets no line, since nothing new was added.
    if (result.isOK() && !notAdded)
        writeNewEdgeLine(upstream, downstream);
    return result;
}

// Returns before the lookups at level 0, so without diagnostics an edge can be added by Guid
// without resolving either object here.
void DependencyManagerSS::writeNewEdgeLine(const Guid& upstream, const Guid& downstream) {
    if (settings.level() == 0)
        return;
    const auto downstreamObject = objectOf(downstream);
    writeLine("Tarn DepMan: ", DisplayName{downstreamObject},
              " added as a downstream node to:", DisplayName{objectOf(upstream)},
              ". State:", stateToString(downstreamObject->getState()));
}

// Follows the same order as adding: null Guids first, then the component guard, then the graph. An
// exception from the first two leaves both the graph and the saved edits untouched.
QuorResult_24_8 DependencyManagerSS::removeDownstreamNode(const Guid& upstream, const Guid& downstream) {
    if (upstream.isNull())
        throwUserExceptionWithText(u"Cannot remove dependencies with an upstream node of [0,0].");
    if (downstream.isNull())
        throwUserExceptionWithText(u"Cannot remove dependencies with a downstream node of [0,0].");
    guardComponent(upstream, downstream, true);

    if (run.inBulkSubgraphRun() && settings.level() >= 2)
        writeLine("Tarn DepMan: removeDownstreamNode() saving ", DisplayName{objectOf(upstream)}, "->",
                  DisplayName{objectOf(downstream)},
                  " dependency to be removed later since a bulkGenerateSubgraph() is in progress");
    // The edit is described twice, as a record and as a function that performs it. Both must name
    // the same edge in the same direction, or a saved edit would differ from the one made here.
    return graphs.edit(
        {SavedEdit::Kind::removeEdge, upstream, downstream},
        [&](const Graph& graph, const SavedEdit&) { return graph->removeEdge(upstream, downstream); });
}

// Called after the graph has accepted the removal. A refused removal must not reach this point, or
// a node that kept its edge would lose its state.
void DependencyManagerSS::markStaleAfterRemoval(const QuorSmartPointer<ITarnObject>& downstream) {
    trace(settings.level(), 3, "Tarn DepMan: Marking ", DisplayName{downstream},
          " as STALE since it was removed as a downstream node.");
    downstream->setState(NodeState::STALE);
}

// Single and many edges by Guid, with the objects of the mirror found by `lookUp`.

void DependencyManagerSS::addEdge(const Guid& upstream, const Guid& downstream, bool recordInPersistence,
                                  ObjectLookup lookUp) {
    bool notAdded = false;
    // A failure is thrown before the mirror step, so the persistent objects do not record an edge
    // that the graph refused.
    if (const auto result = addDownstreamNode(upstream, downstream, notAdded); result.failed())
        throwDependencyManagerException(result, std::string(addFailed));
    // Leaving here also skips the lookups, so a call without mirroring does not use lookUp, and an
    // edge that already existed is not recorded a second time.
    if (!recordInPersistence || notAdded)
        return;
    const auto upstreamObject = lookUp(upstream);
    const QuorSequence<QuorSmartPointer<IPersistentObject>> mirrored{
        lookUp(downstream)->getPersistentObject()};
    mirror(&IPersistentObject::addDependencies, upstreamObject, mirrored);
}

// Tries the remaining edges after a graph failure and reports the failures together at the end. If
// the second of three edges fails, the first and third stay in the graph and are mirrored in one
// call, and then the second's failure is thrown.
void DependencyManagerSS::addEdges(const Guid& upstream, const QuorSequence<Guid>& downstream,
                                   bool recordInPersistence, ObjectLookup lookUp) {
    CombinedResult combined;
    QuorSequence<QuorSmartPointer<IPersistentObject>> mirrored;
    mirrored.reserve(downstream.size());
    // Looked up before the loop, even when nothing is to be mirrored, so a lookup that throws does
    // so before the first edge is added.
    const auto upstreamObject = lookUp(upstream);
    for (const auto& guid : downstream) {
        bool notAdded = false;
        const auto result = addDownstreamNode(upstream, guid, notAdded);
        combined.add(result);
        if (result.isOK() && recordInPersistence && !notAdded)
            mirrored.push_back(lookUp(guid)->getPersistentObject());
    }
    // Must come before the throw below, or the edges that succeeded would be missing from the
    // persistent objects whenever another one failed. The empty test avoids a call with nothing to
    // record.
    if (recordInPersistence && !mirrored.empty())
        mirror(&IPersistentObject::addDependencies, upstreamObject, mirrored);
    if (const auto result = combined.get(); result.failed())
        throwDependencyManagerException(result, std::string(addFailed));
}

void DependencyManagerSS::removeEdge(const Guid& upstream, const Guid& downstream, bool recordInPersistence,
                                     bool throwOnError, ObjectLookup lookUp) {
    // throwOnError covers just the graph's failed result. With false, such a failure ends the call
    // silently, with no state change and no mirroring. A null Guid or a guarded edit still throws.
    if (const auto result = removeDownstreamNode(upstream, downstream); result.failed()) {
        if (throwOnError)
            throwDependencyManagerException(result, std::string(removeFailed));
        return;
    }
    // The state is set whether or not mirroring is requested, whereas the upstream object is
    // looked up for the mirror alone.
    const auto downstreamObject = lookUp(downstream);
    markStaleAfterRemoval(downstreamObject);
    if (recordInPersistence)
        mirror(&IPersistentObject::removeDependencies, lookUp(upstream),
               QuorSequence<QuorSmartPointer<IPersistentObject>>{downstreamObject->getPersistentObject()});
}

// Returns the combined failures instead of throwing, which lets the callers choose between an
// exception and a result. A failed edge is skipped and the loop goes on with the next.
QuorResult_24_8 DependencyManagerSS::removeEdges(const Guid& upstream, const QuorSequence<Guid>& downstream,
                                                 bool recordInPersistence, ObjectLookup lookUp) {
    CombinedResult combined;
    QuorSequence<QuorSmartPointer<IPersistentObject>> mirrored;
    for (const auto& guid : downstream) {
        // Looked up before the removal, so a Guid whose lookup throws does so while its edge is
        // still in place.
        const auto downstreamObject = lookUp(guid);
        const auto result = removeDownstreamNode(upstream, guid);
        combined.add(result);
        if (result.failed())
            continue;
        markStaleAfterRemoval(downstreamObject);
        if (recordInPersistence)
            mirrored.push_back(downstreamObject->getPersistentObject());
    }
    // Mirrors the successful removals in one call, also when others failed. The upstream object is
    // looked up just when there is something to mirror.
    if (recordInPersistence && !mirrored.empty())
        mirror(&IPersistentObject::removeDependencies, lookUp(upstream), mirrored);
    return combined.get();
}

// The interface operations.

void DependencyManagerSS::checkNode(const Guid& guid) {
    QuorResult_24_8 finding;
    ignoreResult(graphs.main()->checkNode(guid, finding));
    ignoreResult(finding);
}

// During a bulk sub-graph run the main graph is the run's stand-in: a node removal or a replacement that it
// makes is made on the real graph with the run's other edits, in their order. The run's object of a removed
// or replaced node is forgotten.

NodeRemovalLists DependencyManagerSS::removeNode(const Guid& guid) {
    run.objects.forget(guid);
    NodeRemovalLists lists;
    // The lambda cannot report a failure, as it returns a default result. The lists it produces
    // leave through the captured variable.
    ignoreResult(graphs.edit({SavedEdit::Kind::removeNode, guid}, [&](const Graph& graph, const SavedEdit&) {
        lists = graph->removeNode(guid);
        return QuorResult_24_8();
    }));
    // The graph's second and third lists change places in the returned value. removeNodes() does
    // the same, so the two must be kept alike.
    return {lists.first, lists.third, lists.second};
}

NodeRemovalLists DependencyManagerSS::removeNodes(const QuorSequence<Guid>& guids) {
    for (const auto& guid : guids)
        run.objects.forget(guid);
    SavedEdit removal{SavedEdit::Kind::removeNodes};
    // Builds a new sequence from the elements, so the record has its own list of Guids to keep.
    removal.guids = QuorSequence<Guid>(std::vector<Guid>(guids.begin(), guids.end()));
    NodeRemovalLists lists;
    // The record is moved into the call, so the lambda must read the Guids from the record it is
    // given and not from the local variable.
    ignoreResult(graphs.edit(std::move(removal), [&](const Graph& graph, const SavedEdit& saved) {
        lists = graph->removeNodes(saved.guids);
        return QuorResult_24_8();
    }));
    return {lists.first, lists.third, lists.second};
}

void DependencyManagerSS::addDependency(const QuorSmartPointer<ITarnObject>& upstream,
                                        const QuorSmartPointer<ITarnObject>& downstream,
                                        bool recordInPersistence) {
    // Wraps the single object in a one-element sequence so that GivenObjects serves both forms;
    // its Guid is then at index 0. The local must outlive the call below, which uses it for
    // lookups.
    const GivenObjects given(upstream, QuorSequence<QuorSmartPointer<ITarnObject>>{downstream});
    addEdge(given.upstreamGuid, given.guids.at(0), recordInPersistence, given);
}

void DependencyManagerSS::addDependencies(const QuorSmartPointer<ITarnObject>& upstream,
                                          const QuorSequence<QuorSmartPointer<ITarnObject>>& downstream,
                                          bool recordInPersistence) {
    const GivenObjects given(upstream, downstream);
    addEdges(given.upstreamGuid, given.guids, recordInPersistence, given);
}

void DependencyManagerSS::removeDependency(const QuorSmartPointer<ITarnObject>& upstream,
                                           const QuorSmartPointer<ITarnObject>& downstream,
                                           bool recordInPersistence) {
    const GivenObjects given(upstream, QuorSequence<QuorSmartPointer<ITarnObject>>{downstream});
    // This form takes no throwOnError flag and passes true, so a failed removal is thrown.
    removeEdge(given.upstreamGuid, given.guids.at(0), recordInPersistence, true, given);
}

void DependencyManagerSS::removeDependencies(const QuorSmartPointer<ITarnObject>& upstream,
                                             const QuorSequence<QuorSmartPointer<ITarnObject>>& downstream,
                                             bool recordInPersistence) {
    const GivenObjects given(upstream, downstream);
    // Throws after the whole list has been tried, so the edges that could be removed are already
    // gone, and mirrored if requested, when the caller gets the exception.
    if (const auto result = removeEdges(given.upstreamGuid, given.guids, recordInPersistence, given);
        result.failed())
        throwDependencyManagerException(result, std::string(removeFailed));
}

void DependencyManagerSS::addDependencyGUIDs(const Guid& upstream, const Guid& downstream,
                                             bool recordInPersistence) {
    addEdge(upstream, downstream, recordInPersistence, [this](const Guid& guid) { return objectOf(guid); });
}

void DependencyManagerSS::addDependenciesGUIDs(const Guid& upstream, const QuorSequence<Guid>& downstream,
                                               bool recordInPersistence) {
    addEdges(upstream, downstream, recordInPersistence, [this](const Guid& guid) { return objectOf(guid); });
}

void DependencyManagerSS::removeDependencyGUIDs(const Guid& upstream, const Guid& downstream,
                                                bool recordInPersistence, bool throwOnError) {
    removeEdge(upstream, downstream, recordInPersistence, throwOnError,
               [this](const Guid& guid) { return objectOf(guid); });
}

void DependencyManagerSS::removeDependenciesGUIDs(const Guid& upstream, const QuorSequence<Guid>& downstream,
                                                  bool recordInPersistence, bool throwOnError) {
    // The flag is tested on the returned failure alone; exceptions raised while the edges are
    // being removed pass through even when throwOnError is false.
    const auto result = removeDependenciesGUIDsWithResult(upstream, downstream, recordInPersistence);
    if (result.failed() && throwOnError)
        throwDependencyManagerException(result, std::string(removeFailed));
}

QuorResult_24_8 DependencyManagerSS::removeDependenciesGUIDsWithResult(const Guid& upstream,
                                                                       const QuorSequence<Guid>& downstream,
                                                                       bool recordInPersistence) {
    return removeEdges(upstream, downstream, recordInPersistence,
                       [this](const Guid& guid) { return objectOf(guid); });
}

void DependencyManagerSS::replaceGUIDs(const Guid& oldGuid, const Guid& newGuid, bool throwOnError) {
    // Both Guids are forgotten before the graph changes, and also when the replacement then fails,
    // so the run does not keep an object under either of them.
    run.objects.forget(oldGuid);
    run.objects.forget(newGuid);
    const auto result = graphs.edit(
        {SavedEdit::Kind::replaceGuid, oldGuid, newGuid},
        [&](const Graph& graph, const SavedEdit&) { return graph->replaceGUIDs(oldGuid, newGuid); });
    // Unlike the edge operations, this raises a user exception with the result's text. With
    // throwOnError false, the failure is dropped.
    if (result.failed() && throwOnError)
        throwUserExceptionWithText(u"Error replacing GUIDs in Dependency Manager graph:", resultText(result));
}

} // namespace Quor::Tarn
