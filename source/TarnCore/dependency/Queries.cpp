// Read and maintenance operations on the graph: neighbours, closures, orders, revisions, membership, the
// graph text and the change lists. Every list query lets the graph's cycle error through as a user exception
// that names the objects and otherwise gives what the graph left.

#include "TarnCore/ITarnObject.h"
#include "TarnCore/ITarnObjectFactory.h"
#include "dependency/DependencyManagerSS.h"
#include "dependency/Diagnostics.h"
#include "dependency/GraphErrors.h"
#include "generated/Exceptions.h"
#include "generated/Trace.h"

#include <ios>
#include <limits>
#include <utility>
#include <vector>

namespace Quor::Tarn {

namespace {

using Graph = GraphHandles::Graph;

/// Appends by one copy of each list: an empty `to` shares `from`'s data, which a later change of either
/// copies first.
void append(QuorSequence<Guid>& to, const QuorSequence<Guid>& from) {
    if (from.empty())
        return;
    if (to.empty()) {
        to = from;
        return;
    }
    std::vector<Guid> joined;
    joined.reserve(to.size() + from.size());
    joined.insert(joined.end(), to.begin(), to.end());
    joined.insert(joined.end(), from.begin(), from.end());
    to = QuorSequence<Guid>(std::move(joined));
}

} // namespace

QuorSequence<Guid> DependencyManagerSS::listOf(
    QuorResult_24_8 (QuorIGUIDDependencyManager::*query)(const Guid&, QuorSequence<Guid>&),
    const QuorSmartPointer<QuorIGUIDDependencyManager>& graph, const Guid& guid) {
    QuorSequence<Guid> nodes;
    readList(query, graph, guid, nodes);
    return nodes;
}

QuorSequence<Guid> DependencyManagerSS::getUpstreamNodes(const Guid& guid) {
    return listOf(&QuorIGUIDDependencyManager::getUpstreamNodes, graphs.main(), guid);
}

QuorSequence<Guid> DependencyManagerSS::getDownstreamNodes(const Guid& guid) {
    return listOf(&QuorIGUIDDependencyManager::getDownstreamNodes, graphs.main(), guid);
}

QuorSequence<Guid> DependencyManagerSS::getUpstreamNodesOfProcessingGraph(const Guid& guid) {
    return listOf(&QuorIGUIDDependencyManager::getUpstreamNodes, graphs.processing, guid);
}

QuorSequence<Guid> DependencyManagerSS::getDownstreamNodesOfProcessingGraph(const Guid& guid) {
    return listOf(&QuorIGUIDDependencyManager::getDownstreamNodes, graphs.processing, guid);
}

QuorSequence<Guid> DependencyManagerSS::getTopologicalSort(const Guid& guid) {
    return topologicalSort(guid);
}

QuorSequence<Guid>
DependencyManagerSS::topologicalSort(const Guid& guid,
                                     const QuorSmartPointer<QuorIGUIDDependencyManager>& graph) {
    const auto sorted = graph ? graph : graphs.main();
    // A first half of 0 asks for the whole graph; the second half is not looked at then.
    if (guid.first != 0)
        return listOf(&QuorIGUIDDependencyManager::getTopologicalSortFrom, sorted, guid);
    QuorSequence<Guid> order;
    if (const auto result = sorted->getTopologicalSort(order); result.failed())
        translateGraphError(result);
    return order;
}

QuorSequence<Guid> DependencyManagerSS::getAllDownstreamNodes(const Guid& guid) {
    return listOf(&QuorIGUIDDependencyManager::getAllDownstreamNodes, graphs.main(), guid);
}

void DependencyManagerSS::getSubgraph(const Guid& guid, QuorSequence<Guid>& subgraph,
                                      QuorSequence<Guid>& entryNodes) {
    QuorSequence<Guid> nodes;
    QuorSequence<Guid> entries;
    if (const auto result = graphs.main()->getSubgraph(guid, nodes, entries); result.failed()) {
        translateGraphError(result);
        throwTarnException(result);
    }
    append(subgraph, nodes);
    append(entryNodes, entries);
}

QuorSequence<Guid> DependencyManagerSS::getAllUpstreamNodes(const Guid& guid) {
    return listOf(&QuorIGUIDDependencyManager::getAllUpstreamNodes, graphs.main(), guid);
}

QuorResult_24_8 DependencyManagerSS::getComponentNodes(const Guid& guid, QuorSequence<Guid>& nodes) {
    append(nodes, listOf(&QuorIGUIDDependencyManager::getComponentNodes, graphs.main(), guid));
    return {};
}

QuorSequence<Guid> DependencyManagerSS::getAllNodes() {
    return graphs.main()->getAllNodes();
}

bool DependencyManagerSS::isInGraph(const QuorSmartPointer<ITarnObject>& object) {
    bool contains = false;
    ignoreResult(graphs.main()->containsNode(object->getGuid(), contains));
    return contains;
}

bool DependencyManagerSS::isInOriginalGraph(const QuorSmartPointer<ITarnObject>& object) {
    bool contains = false;
    ignoreResult(graphs.real()->containsNode(object->getGuid(), contains));
    return contains;
}

ChangeLists DependencyManagerSS::getChangeLists() {
    return run.changeLists.copy();
}

// While a bulk sub-graph run works on its stand-in, clearing and loading reach the stand-in at once and the
// real graph after the run, in order with the run's other edits; a text is taken from the real graph with
// those edits made on a copy of it, since the stand-in holds the run's back-link edges, which are no
// dependencies of the model, while the real graph alone lacks what the run has changed so far.

void DependencyManagerSS::clearGraph() {
    ignoreResult(graphs.edit({SavedEdit::Kind::clear}, [](const Graph& graph, const SavedEdit&) {
        graph->clear();
        return QuorResult_24_8();
    }));
}

void DependencyManagerSS::prepareGraphForSave() {
    graphs.real()->prepareForSave();
}

QuorResult_24_8 DependencyManagerSS::loadGraphFromText(std::string text) {
    SavedEdit load{SavedEdit::Kind::loadText};
    load.text = std::move(text);
    return graphs.edit(std::move(load), [](const Graph& graph, const SavedEdit& saved) {
        return graph->loadFromText(saved.text);
    });
}

std::string DependencyManagerSS::getGraphText() {
    // The scratch graph is made outside the lock of the handles: making it calls the graph service.
    for (GraphHandles::Graph scratch;; scratch = createGuidGraph())
        if (auto text = graphs.realGraphText(scratch))
            return std::move(*text);
}

QuorResult_24_8 DependencyManagerSS::updateGraphWithICMap(const QuorSequence<GuidPair>& map,
                                                          const Guid& root) {
    const int64_t level = settings.level();
    if (level >= 1) {
        writeLine("");
        writeLine("Tarn DepMan: Updating graph with IC map. ");
    }
    QuorSequence<Guid> pairs;
    pairs.reserve(map.size() * 2);
    for (const auto& [oldGuid, newGuid] : map) {
        pairs.push_back(oldGuid);
        pairs.push_back(newGuid);
        trace(level, 3, "Tarn DepMan: :", HexGuid{oldGuid}, " -> ", HexGuid{newGuid});
    }
    SavedEdit renaming{SavedEdit::Kind::applyICMap, root};
    renaming.guids = std::move(pairs);
    return graphs.edit(std::move(renaming), [](const Graph& graph, const SavedEdit& saved) {
        return graph->applyICMap(saved.guids, saved.first);
    });
}

uint64_t DependencyManagerSS::incrementRevision() {
    uint64_t revision = 0;
    if (const auto result = graphs.incrementRevision(revision); result.failed())
        translateGraphError(result);
    trace(settings.level(), 2, "Tarn DepMan: Incremented current revision to:", revision);
    return revision;
}

uint64_t DependencyManagerSS::getCurrentRevision() {
    uint64_t revision = 0;
    // The real graph keeps the revision counter, also while a stand-in is in place.
    if (const auto result = graphs.real()->getCurrentRevision(revision); result.failed())
        translateGraphError(result);
    return revision;
}

uint64_t DependencyManagerSS::currentRevisionOfRun() {
    uint64_t revision = 0;
    if (const auto result = graphs.realOfRun()->getCurrentRevision(revision); result.failed())
        translateGraphError(result);
    return revision;
}

void DependencyManagerSS::setObjectRevision(const QuorSmartPointer<ITarnObject>& object, uint64_t revision) {
    if (!object)
        return;
    trace(settings.level(), 1, "Tarn DepMan:   Setting ", DisplayName{object}, " rev no. to:", revision);
    object->setRevision(revision);
}

uint64_t DependencyManagerSS::getObjectRevision(const QuorSmartPointer<ITarnObject>& object) {
    if (!object)
        return std::numeric_limits<uint64_t>::max();
    return object->getRevision();
}

void DependencyManagerSS::setRevisionByGuid(const Guid& guid, uint64_t revision) {
    try {
        setObjectRevision(runObject(guid), revision);
    } catch (const QuorUserException_24&) {
        trace(settings.level(), 2, "Tarn DepMan: Cannot set Revision number. Invalid GUID passed to method.");
    }
}

int64_t DependencyManagerSS::getRevisionByGuid(const Guid& guid) {
    return revisionOf(guid, nullptr);
}

void DependencyManagerSS::reserved37() {
    throwUserExceptionWithText(u"This method is not implemented");
}

void DependencyManagerSS::setRevisionInGraph(const Guid& guid, uint64_t revision) {
    // The object is looked up only for the line, so below level 2 a Guid without an object is no error.
    if (settings.level() >= 2) {
        const auto object = core.objectFactory()->getObject(guid);
        writeLine("Tarn DepMan:   Setting ", DisplayName{object}, " rev no. to:", revision, " in graph.");
    }
    ignoreResult(graphs.edit(
        {SavedEdit::Kind::setNodeRevision, guid, {}, revision},
        [&](const Graph& graph, const SavedEdit&) { return graph->setNodeRevision(guid, revision); }));
}

uint64_t DependencyManagerSS::getRevisionInGraph(const Guid& guid) {
    uint64_t revision = 0;
    if (const auto result = graphs.main()->getNodeRevision(guid, revision); result.failed())
        translateGraphError(result);
    return revision;
}

void DependencyManagerSS::translateGraphError(const QuorResult_24_8& result) {
    // The graph's answers about what it holds (an unknown node or edge, a taken id, a refused argument or
    // text) leave the operation to go on with what the graph delivered. Any other failure is the graph
    // service's own, and what it delivered is no answer: going on would report an empty list, a revision of
    // 0 or a generate that did nothing as success.
    if (result.getCode() != graphCycleCode) {
        if (!isGraphAnswer(result))
            throwTarnException(result);
        return;
    }
    const auto nameOf = [this](const Guid& guid) -> UnicodeString {
        try {
            if (const auto object = core.objectFactory()->getObject(guid))
                return object->getName();
        } catch (...) { // an object that cannot be had is named "???", whatever the reason
        }
        return u"???";
    };
    throwUserExceptionWithText(graphErrorMessage(result.toString(), nameOf));
}

} // namespace Quor::Tarn
