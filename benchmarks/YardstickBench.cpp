// The yardstick: what a generate of the whole graph costs with a plain graph library and nothing else.
// The layered shape as a Boost.Graph adjacency list; each run sorts it topologically and then, per node in
// that order, checks its parents' flags, calls one virtual update when they are all up to date and the
// node is stale, and marks its up-to-date children stale. The other benchmarks are measured against it.

#include "Shapes.h"

#include <benchmark/benchmark.h>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/topological_sort.hpp>

#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace Quor::Bench {

namespace {

using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::bidirectionalS>;
using Vertex = boost::graph_traits<Graph>::vertex_descriptor;

enum Flag : uint8_t { stale, uptodate };

/// A node's object: one virtual update that gives its new flag.
class Node {
public:
    virtual ~Node() = default;
    virtual Flag update(uint64_t& updates) = 0;
};

// Two kinds, so that the call stays a virtual one.
class Part final : public Node {
public:
    Flag update(uint64_t& updates) override {
        ++updates;
        return uptodate;
    }
};

class Load final : public Node {
public:
    Flag update(uint64_t& updates) override {
        updates += 1;
        return uptodate;
    }
};

void yardstick(benchmark::State& state, uint32_t n) {
    const Shape shape = makeShape(ShapeKind::layered, n);
    Graph graph(n);
    for (const auto& edge : shape.edges)
        boost::add_edge(edge.from, edge.to, graph);
    std::vector<std::unique_ptr<Node>> nodes;
    nodes.reserve(n);
    for (uint32_t node = 0; node < n; ++node)
        nodes.push_back(node % 2 ? std::unique_ptr<Node>(new Load) : std::unique_ptr<Node>(new Part));

    std::vector<Flag> flags(n, stale);
    std::vector<Vertex> order;
    order.reserve(n);
    uint64_t updates = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::fill(flags.begin(), flags.end(), stale);
        order.clear();
        updates = 0;
        state.ResumeTiming();

        // topological_sort gives the reverse order.
        boost::topological_sort(graph, std::back_inserter(order));
        for (auto place = order.rbegin(); place != order.rend(); ++place) {
            const Vertex vertex = *place;
            bool parentsValid = true;
            for (const auto edge : boost::make_iterator_range(boost::in_edges(vertex, graph)))
                if (flags[boost::source(edge, graph)] != uptodate) {
                    parentsValid = false;
                    break;
                }
            if (!parentsValid || flags[vertex] != stale)
                continue;
            Node* node = nodes[vertex].get();
            benchmark::DoNotOptimize(node);
            flags[vertex] = node->update(updates);
            for (const auto edge : boost::make_iterator_range(boost::out_edges(vertex, graph)))
                if (flags[boost::target(edge, graph)] == uptodate)
                    flags[boost::target(edge, graph)] = stale;
        }
        benchmark::DoNotOptimize(flags.data());

        if (updates != n) {
            state.SkipWithError(("updated " + std::to_string(updates) + " of " + std::to_string(n)).c_str());
            break;
        }
    }
    state.counters["updates"] = static_cast<double>(updates);
}

} // namespace

void registerYardstick(uint32_t n) {
    benchmark::RegisterBenchmark(("Yardstick/layered/" + std::to_string(n)).c_str(),
                                 [n](benchmark::State& state) { yardstick(state, n); })
        ->Unit(benchmark::kMillisecond);
}

} // namespace Quor::Bench
