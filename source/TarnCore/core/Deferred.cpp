// Graph changes for a model that is not loaded. The dependency manager holds the current model's graph
// only, so changes to another model's graph are kept here and applied when that model is loaded, or, for
// the upgrade, to its stored graph directly.

#include "core/GraphRestorer.h"
#include "core/TarnCore.h"

#include "generated/Exceptions.h"
#include "generated/Texts.h"

#include <TarnCore/ITarnObject.h>
#include <TarnCore/ITarnObjectKinds.h>

#include <Quor/PersistenceFW/Model.h>
#include <Quor/PersistenceFW/PFW.h>
#include <Quor/PersistenceFW/PersistentObject.h>

#include <algorithm>
#include <optional>
#include <string>

namespace Quor::Tarn {

namespace {

/// Runs `removal`, dropping what it throws: one removal that fails must not keep the others from running.
template <class Removal>
bool tryRemoval(Removal&& removal) {
    try {
        removal();
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

void TarnCore::recordDeferredNodeOperation(const Guid& object, const Guid& model, DeferredNodeOp op) {
    deferredOperations.recordNodeOperation(model, {object, op});
}

void TarnCore::recordDeferredDependency(const Guid& upstream, const Guid& downstream, const Guid& model) {
    deferredOperations.recordDependency(model, {upstream, downstream});
}

void TarnCore::recordDeferredGuidReplacement(const Guid& oldGuid, const Guid& newGuid, const Guid& model) {
    deferredOperations.recordGuidReplacement(model, {oldGuid, newGuid});
}

void TarnCore::recordDeferredNodeRemovals(const QuorSequence<Guid>& nodes, const Guid& model) {
    deferredOperations.recordNodeRemovals(model, nodes);
}

void TarnCore::replayDeferredOperations(const Guid& model) {
    // Each kind is taken once, and only what was taken is erased: another thread may record for the model
    // while the replay goes on, and what it records stays for the model's next replay.
    const auto operations = deferredOperations.nodeOperations(model);
    const auto removed = replayDeferredNodeOperations(operations);
    const auto dependencies = deferredOperations.dependencies(model);
    applyDeferredDependencies(dependencies, removed);
    // Erased only once both are in the graph: a replay that fails keeps them all for the next open, which
    // starts again from the stored graph. Erasing the node operations first would let that open take a
    // removed node back from it.
    deferredOperations.eraseNodeOperations(model, operations.size());
    deferredOperations.eraseDependencies(model, dependencies.size());
}

absl::btree_set<Guid>
TarnCore::replayDeferredNodeOperations(const std::vector<DeferredNodeOperation>& operations) {
    absl::btree_set<Guid> removed;
    for (const auto& operation : operations) {
        // Named apart, not bound: the lambdas below capture the Guid.
        const Guid& object = operation.object;
        const auto op = operation.op;
        switch (op) {
        case DeferredNodeOp::RemoveNode:
            static_cast<void>(dependencyManager->removeNode(object));
            removed.insert(object);
            break;
        case DeferredNodeOp::RemoveUpstreamDependencies: {
            const auto upstream = dependencyManager->getUpstreamNodes(object);
            for (const auto& node : upstream)
                tryRemoval([&] { dependencyManager->removeDependencyGUIDs(node, object, false, false); });
            requireRemoved(upstream, object, true);
            break;
        }
        case DeferredNodeOp::RemoveDownstreamDependencies: {
            const auto downstream = dependencyManager->getDownstreamNodes(object);
            tryRemoval([&] { dependencyManager->removeDependenciesGUIDs(object, downstream, false, false); });
            requireRemoved(downstream, object, false);
            break;
        }
        case DeferredNodeOp::RemoveRepresentationDependencies:
            // Only the dependency to the first representation goes; other downstream kinds are passed over,
            // and so is an object that was deleted meanwhile: it is no representation.
            for (const auto& downstream : dependencyManager->getDownstreamNodes(object)) {
                if (!storedObjectIfAny(downstream))
                    continue;
                const auto target = getObject(downstream);
                if (!target.tryCast<ITarnAssemblyRep>() && !target.tryCast<ITarnFEPartRep>())
                    continue;
                if (tryRemoval([&] {
                        dependencyManager->removeDependencyGUIDs(object, downstream, false, false);
                    })) {
                    requireRemoved({downstream}, object, false);
                    break;
                }
            }
            break;
        default:
            break;
        }
    }
    return removed;
}

void TarnCore::requireRemoved(const QuorSequence<Guid>& nodes, const Guid& object, bool upstream) {
    // The removals drop their failures, so that one cannot keep the others from running; an edge still
    // there is a removal that failed, and an open that went on would save the graph with it and lose the
    // change.
    const auto left = upstream ? dependencyManager->getUpstreamNodes(object)
                               : dependencyManager->getDownstreamNodes(object);
    for (const auto& node : nodes)
        if (std::find(left.begin(), left.end(), node) != left.end())
            throwUserExceptionWithText(
                text("A dependency that was to be removed from the model's graph "
                     "while it was not loaded could not be removed; the removal is kept."));
}

void TarnCore::applyDeferredDependencies(const QuorSequence<GuidPair>& dependencies,
                                         const absl::btree_set<Guid>& removed) {
    // A node that the replay has just removed comes back with a dependency only while its object is
    // there: a removal kept for a deleted object is no reason to drop a dependency of a live one.
    const auto gone = [&](const Guid& node) { return removed.contains(node) && !storedObjectIfAny(node); };
    for (const auto& [upstream, downstream] : dependencies) {
        if (gone(upstream) || gone(downstream))
            continue;
        dependencyManager->addDependencyGUIDs(upstream, downstream, false);
    }
}

void TarnCore::applyDeferredGraphChangesToModel(const Guid& model) {
    ensureInitialized();
    QuorSmartPointer<IPersistentObject> object;
    check(pfw->getObjectByGuid(model, object));
    const auto storedModel = object.cast<IModel>();
    bool current = false;
    if (currentModel) {
        Guid currentGuid;
        check(currentModel->getPersistentObject()->getGuid(currentGuid));
        current = currentGuid == model;
    }
    const auto replacements = deferredOperations.guidReplacements(model);
    const auto removals = deferredOperations.nodeRemovals(model);
    const auto applyChanges = [&] {
        for (const auto& [oldGuid, newGuid] : replacements)
            dependencyManager->replaceGUIDs(oldGuid, newGuid, false);
        for (const auto& node : removals)
            static_cast<void>(dependencyManager->removeNode(node));
    };

    // The changes are made to the stored graph, loaded in place of the manager's, which is put back
    // afterwards, however this call ends.
    auto restorer = currentGraphRestorer();
    const bool loaded = loadDependencyGraphFromModelBlob(object);
    if (loaded) {
        applyChanges();
        writeDependencyGraphToModel(storedModel);
    }
    putBack(restorer);
    // The model's graph in memory gets them too, so that its unsaved edits stay and its next save keeps the
    // changes.
    if (loaded && current)
        applyChanges();
}

GraphRestorer TarnCore::currentGraphRestorer() {
    // The graph held is the current model's only once a graph displaced earlier is back: otherwise the
    // restorer would keep, and a failed put-back would have the save store, the other model's graph.
    putDisplacedGraphBack(dependencyManager, [&] {
        return text(
            "Cannot work on another model's stored graph: the current model's dependency graph, which "
            "another model's stored graph displaced, cannot be put back.");
    });
    return GraphRestorer(dependencyManager, dependencyManager->getGraphText(), [this](std::string graphText) {
        if (!currentModel)
            return;
        const MutexLock lock(displacedGraphMutex);
        displacedGraph = std::move(graphText);
        graphDisplaced.store(true, std::memory_order_release);
    });
}

void TarnCore::putDisplacedGraphBack(const QuorSmartPointer<ITarnDependencyManagerInterface>& manager,
                                     absl::FunctionRef<UnicodeString()> refusal) {
    if (!graphDisplaced.load(std::memory_order_acquire))
        return;
    const MutexLock lock(displacedGraphMutex);
    if (!displacedGraph)
        return;
    if (const auto result = manager->loadGraphFromText(*displacedGraph); result.failed())
        throwUserExceptionWithText(refusal(), resultText(result));
    displacedGraph.reset();
    graphDisplaced.store(false, std::memory_order_release);
}

void TarnCore::dropDisplacedGraph() {
    const MutexLock lock(displacedGraphMutex);
    displacedGraph.reset();
    graphDisplaced.store(false, std::memory_order_release);
}

void TarnCore::putBack(GraphRestorer& restorer) {
    if (const auto result = restorer.restore(); result.failed())
        throwUserExceptionWithText(text(graphNotPutBack), resultText(result));
}

} // namespace Quor::Tarn
