// The cycle check of the GUID graph as edges arrive in different orders: 100,000 nodes, check mode 0, every
// edge through the service interface. Each run builds one whole graph.
//
//   chain:   n0 -> n1 -> ... -> n99999
//   layered: every node has edges to 3 of the 50 nodes after it (about 300,000 edges)
//
// Orders: forward (as the graph runs), reverse, shuffled (seeded), and "scattered nodes": every node is made
// first, in shuffled order, so that each edge meets two nodes already placed, then the edges come forward.

#include <services/GuidGraph.h>

#include <Quor/Services/DependencyGraph.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

namespace {

using namespace Quor;

constexpr uint64_t nodeCount = 100'000;

enum class Shape { chain, layered };
enum class Order { forward, reverse, shuffled, scatteredNodes };

Guid node(uint64_t n) {
    return Guid{0x5eed0000 + n, n * 2654435761u};
}

std::vector<std::pair<uint64_t, uint64_t>> edgesOf(Shape shape) {
    std::vector<std::pair<uint64_t, uint64_t>> edges;
    if (shape == Shape::chain) {
        for (uint64_t n = 0; n + 1 < nodeCount; ++n)
            edges.emplace_back(n, n + 1);
        return edges;
    }
    std::mt19937_64 random(7);
    for (uint64_t n = 0; n + 1 < nodeCount; ++n)
        for (int k = 0; k < 3; ++k) {
            const uint64_t to = n + 1 + random() % 50;
            if (to < nodeCount)
                edges.emplace_back(n, to);
        }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    return edges;
}

void buildGraph(benchmark::State& state, Shape shape, Order order) {
    const auto service = Host::createDependencyGraphService().cast<QuorIDependencyManager>();
    auto edges = edgesOf(shape);
    std::vector<uint64_t> nodes;
    if (order == Order::reverse)
        std::reverse(edges.begin(), edges.end());
    if (order == Order::shuffled)
        std::shuffle(edges.begin(), edges.end(), std::mt19937_64(11));
    if (order == Order::scatteredNodes) {
        for (uint64_t n = 0; n < nodeCount; ++n)
            nodes.push_back(n);
        std::shuffle(nodes.begin(), nodes.end(), std::mt19937_64(13));
    }
    for (auto _ : state) {
        const auto graph = service->createGraph(0, 0);
        for (const uint64_t n : nodes)
            ignoreResult(graph->addNode(node(n)));
        bool present = false;
        for (const auto& [from, to] : edges)
            if (graph->addEdgeBasic(node(from), node(to), present).failed())
                state.SkipWithError("an edge of an acyclic graph was refused");
        benchmark::DoNotOptimize(graph);
    }
    state.counters["edges"] = static_cast<double>(edges.size());
}

} // namespace

namespace Quor::Bench {

void registerGraphBuild() {
    const std::pair<const char*, Shape> shapes[] = {{"chain", Shape::chain}, {"layered", Shape::layered}};
    const std::pair<const char*, Order> orders[] = {{"forward", Order::forward},
                                                    {"reverse", Order::reverse},
                                                    {"shuffled", Order::shuffled},
                                                    {"scatteredNodes", Order::scatteredNodes}};
    for (const auto& [shapeName, shape] : shapes)
        for (const auto& [orderName, order] : orders)
            benchmark::RegisterBenchmark(
                (std::string("BuildGraph/") + shapeName + "/" + orderName).c_str(),
                [shape, order](benchmark::State& state) { buildGraph(state, shape, order); })
                ->Unit(benchmark::kMillisecond);
}

} // namespace Quor::Bench
