// Building and storing the graph through the loaded library and the host, on the layered model.
//
//   AddEdges/<order>/<n>  the layered edges through addDependencyGUIDs into an emptied graph, cycle check
//                         on, in the order made, reversed or shuffled; the counter bytes_per_node is the heap
//                         the graph takes, divided by the nodes
//   SaveOpen/<n>          save the model (every object changed since the last save), commit, close the
//                         model and the project, open both again

#include "BenchModel.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace Quor::Bench {

namespace {

using Tarn::NodeState;

/// Checks that the graph holds the shape's nodes and edges and nothing else.
bool graphIsWhole(benchmark::State& state, const BenchModel& model) {
    auto& manager = *BenchCore::get().manager;
    const auto nodes = manager.getAllNodes().size();
    if (nodes != model.shape.graphSize())
        return fail(state, "the graph holds " + std::to_string(nodes) + " nodes, expected " +
                               std::to_string(model.shape.graphSize()));
    uint64_t edges = 0;
    for (const auto& guid : model.guids)
        edges += manager.getDownstreamNodes(guid).size();
    if (edges != model.shape.edges.size())
        return fail(state, "the graph holds " + std::to_string(edges) + " edges, expected " +
                               std::to_string(model.shape.edges.size()));
    return true;
}

void addEdges(benchmark::State& state, EdgeOrder order, uint32_t n) {
    auto& model = BenchModel::of(ShapeKind::layered, n);
    auto& manager = *BenchCore::get().manager;
    const auto edges = edgesIn(model.shape, order);
    int64_t heap = 0;
    for (auto _ : state) {
        state.PauseTiming();
        manager.clearGraph();
        const uint64_t before = heapInUse();
        state.ResumeTiming();

        model.addEdges(edges);

        state.PauseTiming();
        heap += static_cast<int64_t>(heapInUse() - before);
        state.ResumeTiming();
    }
    if (!state.error_occurred() && graphIsWhole(state, model)) {
        state.counters["bytes_per_node"] =
            static_cast<double>(heap) / static_cast<double>(state.iterations()) / static_cast<double>(n);
        state.counters["edges"] = static_cast<double>(edges.size());
    }
}

void saveOpen(benchmark::State& state, uint32_t n) {
    auto& model = BenchModel::of(ShapeKind::layered, n);
    NodeState mark = NodeState::STALE;
    for (auto _ : state) {
        state.PauseTiming();
        if (model.objects.empty())
            model.fetchObjects();
        mark = mark == NodeState::STALE ? NodeState::UPTODATE : NodeState::STALE;
        for (const auto& object : model.objects)
            object->setState(mark);
        model.releaseObjects();
        state.ResumeTiming();

        model.saveCloseOpen();
    }
    model.fetchObjects();
    if (state.error_occurred() || !graphIsWhole(state, model))
        return;
    for (const auto& object : model.objects)
        if (object->getState() != mark) {
            fail(state, "an object's state was not saved");
            return;
        }
}

} // namespace

void registerAddEdges(uint32_t n) {
    for (const auto order : {EdgeOrder::forward, EdgeOrder::reverse, EdgeOrder::shuffled})
        benchmark::RegisterBenchmark(
            (std::string("AddEdges/") + nameOf(order) + "/" + std::to_string(n)).c_str(),
            [order, n](benchmark::State& state) { guarded(state, [&] { addEdges(state, order, n); }); })
            ->Unit(benchmark::kMillisecond);
}

void registerSaveOpen(uint32_t n) {
    benchmark::RegisterBenchmark(("SaveOpen/" + std::to_string(n)).c_str(), [n](benchmark::State& state) {
        guarded(state, [&] { saveOpen(state, n); });
    })->Unit(benchmark::kMillisecond);
}

} // namespace Quor::Bench
