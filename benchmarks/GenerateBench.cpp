// The generate entry points through the loaded library and the host, on models of the shapes, every node's
// update trivial. Before each timed run the nodes are set STALE (untimed); after it the count of updates
// must be what the shape says, or the case fails.
//
//   GenerateAll/<shape>/<n>   generateAll of the whole graph, all stale: every node of the graph is updated
//   Generate/<shape>/<n>      generate from the first node, all stale: its sub-graph and every node upstream
//   BulkSubgraph/<shape>/<n>  bulkGenerateGUIDsSubgraphs of the first node, all stale: its sub-graph
//   BulkSubgraphEvery/chain/<n>  bulkGenerateGUIDsSubgraphs of every node of the chain, all stale: each once
//   LocalEdit/<n>             generate from the head of one stale 10-node chain among n / 10 such chains
//   Memory/<n>                the heap the layered model of n objects takes after one generateAll, the
//                             benchmark holding what GenerateAll holds, counted from before the case's
//                             first model in every repetition; counter bytes_per_node

#include "BenchModel.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Quor::Bench {

namespace {

/// Checks that the last run updated `expected` nodes; fails the case otherwise.
bool updatedAsExpected(benchmark::State& state, uint64_t expected) {
    const uint64_t updates = BenchCore::get().updates;
    if (updates == expected)
        return true;
    state.SkipWithError(
        ("updated " + std::to_string(updates) + " nodes, expected " + std::to_string(expected)).c_str());
    return false;
}

/// Runs `generate` once an iteration on the model of `kind`, all nodes stale before each run.
void allStaleRuns(benchmark::State& state, ShapeKind kind, uint32_t n, uint64_t expected,
                  const std::function<void(BenchModel&)>& generate) {
    auto& model = BenchModel::of(kind, n);
    auto& core = BenchCore::get();
    for (auto _ : state) {
        state.PauseTiming();
        model.markAllStale();
        core.updates = 0;
        state.ResumeTiming();

        generate(model);

        if (!updatedAsExpected(state, expected))
            break;
    }
    state.counters["updates"] = static_cast<double>(expected);
}

void generateAll(benchmark::State& state, ShapeKind kind, uint32_t n) {
    const uint64_t expected = BenchModel::of(kind, n).shape.graphSize();
    allStaleRuns(state, kind, n, expected, [](BenchModel&) {
        BenchCore::get().manager->generateAll({0, 0}, true);
    });
}

void generateFromFirst(benchmark::State& state, ShapeKind kind, uint32_t n) {
    const uint64_t expected = BenchModel::of(kind, n).shape.generateSize();
    allStaleRuns(state, kind, n, expected, [](BenchModel& model) {
        BenchCore::get().manager->generate(model.guids[model.shape.first], true, false);
    });
}

void bulkSubgraph(benchmark::State& state, ShapeKind kind, uint32_t n) {
    const uint64_t expected = BenchModel::of(kind, n).shape.subgraphSize();
    allStaleRuns(state, kind, n, expected, [](BenchModel& model) {
        BenchCore::get().manager->bulkGenerateGUIDsSubgraphs({model.guids[model.shape.first]});
    });
}

/// Every node as an argument: each lies in the sub-graph of every node before it, and is updated once.
void bulkSubgraphEvery(benchmark::State& state, ShapeKind kind, uint32_t n) {
    const uint64_t expected = BenchModel::of(kind, n).shape.graphSize();
    allStaleRuns(state, kind, n, expected, [](BenchModel& model) {
        BenchCore::get().manager->bulkGenerateGUIDsSubgraphs(QuorSequence<Guid>(model.guids));
    });
}

/// One generate of a 10-node chain an iteration. A run is too short to pause the timing around each, so
/// a batch of chains spread over the whole model is set stale at once (untimed), and each iteration
/// generates the next chain of the batch.
void localEdit(benchmark::State& state, uint32_t n) {
    auto& model = BenchModel::of(ShapeKind::chains, n);
    auto& core = BenchCore::get();
    // The rest of the model is up to date, as after an earlier generate.
    core.manager->generateAll({0, 0}, true);
    const uint32_t chains = n / chainLength;
    const uint32_t batch = std::min<uint32_t>(chains, 1000);
    const uint32_t stride = chains / batch;
    uint32_t next = batch;
    uint64_t generated = 0;
    core.updates = 0;
    for (auto _ : state) {
        if (next == batch) {
            state.PauseTiming();
            const bool good = updatedAsExpected(state, generated * chainLength);
            for (uint32_t k = 0; k < batch; ++k)
                model.markStale(k * stride * chainLength, (k * stride + 1) * chainLength);
            core.updates = 0;
            generated = 0;
            next = 0;
            state.ResumeTiming();
            if (!good)
                break;
        }
        core.manager->generate(model.guids[next * stride * chainLength], true, false);
        ++next;
        ++generated;
    }
    if (!state.error_occurred())
        updatedAsExpected(state, generated * chainLength);
    state.counters["updates"] = chainLength;
}

/// Makes the layered model afresh, runs one generateAll on it and counts the heap it took: malloc's bytes in
/// use after the run, less `baseline`, the bytes in use before the case made its first model, with the host
/// and the core started and no model open. Closing a model leaves some of its room to the next one (tables
/// kept at their size, the last run's change lists until the next run); the next model uses that room again,
/// so a figure taken from a repetition's own start would leave it out of every repetition but the first. The
/// model stays open for the layered cases that follow.
void memory(benchmark::State& state, uint32_t n, std::optional<uint64_t>& baseline) {
    BenchCore::get();
    BenchModel::closeCurrent();
    if (!baseline)
        baseline = heapInUse();
    for (auto _ : state) {
        auto& model = BenchModel::of(ShapeKind::layered, n);
        model.markAllStale();
        auto& core = BenchCore::get();
        core.updates = 0;
        core.manager->generateAll({0, 0}, true);
        const uint64_t after = heapInUse();
        if (!updatedAsExpected(state, model.shape.graphSize()))
            return;
        state.counters["bytes_per_node"] =
            static_cast<double>(static_cast<int64_t>(after - *baseline)) / static_cast<double>(n);
    }
}

void add(const std::string& name, std::function<void(benchmark::State&)> run) {
    benchmark::RegisterBenchmark(name.c_str(), [run](benchmark::State& state) {
        guarded(state, [&] { run(state); });
    })->Unit(benchmark::kMillisecond);
}

} // namespace

void registerGenerate(ShapeKind kind, uint32_t n) {
    const std::string shape = Shape{kind, n, {}, 0}.name();
    if (kind == ShapeKind::layered || kind == ShapeKind::chain)
        add("GenerateAll/" + shape, [=](benchmark::State& state) { generateAll(state, kind, n); });
    add("Generate/" + shape, [=](benchmark::State& state) { generateFromFirst(state, kind, n); });
    if (kind == ShapeKind::layered || kind == ShapeKind::chain)
        add("BulkSubgraph/" + shape, [=](benchmark::State& state) { bulkSubgraph(state, kind, n); });
    if (kind == ShapeKind::chain)
        add("BulkSubgraphEvery/" + shape,
            [=](benchmark::State& state) { bulkSubgraphEvery(state, kind, n); });
}

void registerMemory(uint32_t n) {
    // One run: a second would find the model made. The baseline is the case's, for all its repetitions.
    auto baseline = std::make_shared<std::optional<uint64_t>>();
    benchmark::RegisterBenchmark(
        ("Memory/" + std::to_string(n)).c_str(),
        [n, baseline](benchmark::State& state) { guarded(state, [&] { memory(state, n, *baseline); }); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
}

void registerLocalEdit(uint32_t n) {
    benchmark::RegisterBenchmark(("LocalEdit/" + std::to_string(n)).c_str(), [n](benchmark::State& state) {
        guarded(state, [&] { localEdit(state, n); });
    })->Unit(benchmark::kMicrosecond);
}

} // namespace Quor::Bench
