#include "core/DeferredGraphOperations.h"

namespace Quor::Tarn {

namespace {

template <class Map>
auto copyOf(const Map& map, const Guid& model) -> typename Map::mapped_type {
    const auto found = map.find(model);
    return found == map.end() ? typename Map::mapped_type{} : found->second;
}

/// Drops the first `count` records of the model, and its entry once none is left.
template <class Map>
void erasePrefix(Map& map, const Guid& model, std::size_t count) {
    const auto found = map.find(model);
    if (found == map.end())
        return;
    const auto& records = found->second;
    if (count >= records.size()) {
        map.erase(found);
        return;
    }
    typename Map::mapped_type rest;
    rest.reserve(records.size() - count);
    for (std::size_t i = count; i < records.size(); ++i)
        rest.push_back(records[i]);
    found->second = std::move(rest);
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

void DeferredGraphOperations::eraseNodeOperations(const Guid& model, std::size_t count) {
    const MutexLock lock(mutex);
    erasePrefix(nodeOperationsByModel, model, count);
}

void DeferredGraphOperations::eraseDependencies(const Guid& model, std::size_t count) {
    const MutexLock lock(mutex);
    erasePrefix(dependenciesByModel, model, count);
}

} // namespace Quor::Tarn
