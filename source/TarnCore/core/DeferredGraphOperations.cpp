#include "core/DeferredGraphOperations.h"

namespace Quor::Tarn {

namespace {

template <class Map>
auto copyOf(const Map& map, const Guid& model) -> typename Map::mapped_type {
    const auto found = map.find(model);
    return found == map.end() ? typename Map::mapped_type{} : found->second;
}

} // namespace

void DeferredGraphOperations::recordNodeOperation(const Guid& model, const DeferredNodeOperation& operation) {
    const MutexLock lock(mutex);
    nodeOperationsByModel[model].push_back(operation);
}

void DeferredGraphOperations::recordDependency(const Guid& model, const GuidPair& dependency) {
    const MutexLock lock(mutex);
    dependenciesByModel[model].push_back(dependency);
}

void DeferredGraphOperations::recordGuidReplacement(const Guid& model, const GuidPair& replacement) {
    const MutexLock lock(mutex);
    guidReplacementsByModel[model].push_back(replacement);
}

void DeferredGraphOperations::recordNodeRemovals(const Guid& model, const QuorSequence<Guid>& nodes) {
    if (nodes.size() == 0)
        return;
    const MutexLock lock(mutex);
    auto& removals = nodeRemovalsByModel[model];
    for (const auto& node : nodes)
        removals.push_back(node);
}

std::vector<DeferredNodeOperation> DeferredGraphOperations::nodeOperations(const Guid& model) const {
    const MutexLock lock(mutex);
    return copyOf(nodeOperationsByModel, model);
}

QuorSequence<GuidPair> DeferredGraphOperations::dependencies(const Guid& model) const {
    const MutexLock lock(mutex);
    return copyOf(dependenciesByModel, model);
}

QuorSequence<GuidPair> DeferredGraphOperations::guidReplacements(const Guid& model) const {
    const MutexLock lock(mutex);
    return copyOf(guidReplacementsByModel, model);
}

QuorSequence<Guid> DeferredGraphOperations::nodeRemovals(const Guid& model) const {
    const MutexLock lock(mutex);
    return copyOf(nodeRemovalsByModel, model);
}

void DeferredGraphOperations::eraseNodeOperations(const Guid& model) {
    const MutexLock lock(mutex);
    nodeOperationsByModel.erase(model);
}

void DeferredGraphOperations::eraseDependencies(const Guid& model) {
    const MutexLock lock(mutex);
    dependenciesByModel.erase(model);
}

} // namespace Quor::Tarn
