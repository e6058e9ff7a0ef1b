#pragma once

// The graph shapes of the benchmarks, over nodes numbered 0 to n - 1, with the edges in the order they
// were made and what a run from the shape's first node must update. Node numbers become objects (with
// the store's random Guids) in a model, or vertices of the yardstick's graph.
//
//   layered: 100 layers of n / 100 nodes; each node after the first layer has 3 distinct parents drawn
//            (seeded) from the layer before it
//   chain:   0 -> 1 -> ... -> n - 1
//   comb:    a chain of n / 2 nodes, each with a parent of its own that has no other child
//   chains:  n / 10 separate chains of 10 nodes
//
// The first node of a shape is the lowest-numbered node without parents that has children.

#include <algorithm>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace Quor::Bench {

/// An edge from an upstream node to a downstream node.
struct Edge {
    uint32_t from;
    uint32_t to;
};

enum class ShapeKind { layered, chain, comb, chains };

inline const char* nameOf(ShapeKind kind) {
    switch (kind) {
    case ShapeKind::layered:
        return "layered";
    case ShapeKind::chain:
        return "chain";
    case ShapeKind::comb:
        return "comb";
    case ShapeKind::chains:
        return "chains";
    }
    return "?";
}

/// The length of each chain of the `chains` shape.
inline constexpr uint32_t chainLength = 10;
/// The number of layers of the `layered` shape.
inline constexpr uint32_t layerCount = 100;

struct Shape {
    ShapeKind kind;
    uint32_t nodeCount = 0;
    /// Every edge once, each node's incoming edges together, in node order: every edge comes after the
    /// edges into its upstream node.
    std::vector<Edge> edges;
    uint32_t first = 0;

    std::string name() const { return std::string(nameOf(kind)) + "/" + std::to_string(nodeCount); }

    std::vector<std::vector<uint32_t>> children() const {
        std::vector<std::vector<uint32_t>> out(nodeCount);
        for (const auto& edge : edges)
            out[edge.from].push_back(edge.to);
        return out;
    }
    std::vector<std::vector<uint32_t>> parents() const {
        std::vector<std::vector<uint32_t>> out(nodeCount);
        for (const auto& edge : edges)
            out[edge.to].push_back(edge.from);
        return out;
    }

    /// The nodes reachable from `start` through `next`, `start` included.
    static std::vector<bool> closure(uint32_t start, const std::vector<std::vector<uint32_t>>& next) {
        std::vector<bool> seen(next.size(), false);
        std::vector<uint32_t> stack{start};
        seen[start] = true;
        while (!stack.empty()) {
            const uint32_t node = stack.back();
            stack.pop_back();
            for (const uint32_t other : next[node])
                if (!seen[other]) {
                    seen[other] = true;
                    stack.push_back(other);
                }
        }
        return seen;
    }

    /// How many nodes the dependency graph holds: those with an edge (a first-layer node of `layered` may
    /// have none).
    uint64_t graphSize() const {
        std::vector<bool> linked(nodeCount, false);
        for (const auto& edge : edges)
            linked[edge.from] = linked[edge.to] = true;
        return static_cast<uint64_t>(std::count(linked.begin(), linked.end(), true));
    }

    /// How many nodes the first node's sub-graph holds: the node and everything downstream of it.
    uint64_t subgraphSize() const {
        const auto inside = closure(first, children());
        return static_cast<uint64_t>(std::count(inside.begin(), inside.end(), true));
    }

    /// How many nodes a generate from the first node updates when all are stale: its sub-graph and every
    /// node upstream of a sub-graph node.
    uint64_t generateSize() const {
        const auto inside = closure(first, children());
        const auto up = parents();
        std::vector<bool> reached = inside;
        std::vector<uint32_t> stack;
        for (uint32_t node = 0; node < nodeCount; ++node)
            if (inside[node])
                stack.push_back(node);
        while (!stack.empty()) {
            const uint32_t node = stack.back();
            stack.pop_back();
            for (const uint32_t parent : up[node])
                if (!reached[parent]) {
                    reached[parent] = true;
                    stack.push_back(parent);
                }
        }
        return static_cast<uint64_t>(std::count(reached.begin(), reached.end(), true));
    }
};

inline Shape makeShape(ShapeKind kind, uint32_t n) {
    Shape shape{kind, n, {}, 0};
    switch (kind) {
    case ShapeKind::layered: {
        const uint32_t width = n / layerCount;
        if (width < 3 || n % layerCount != 0)
            throw std::invalid_argument("a layered shape needs 100 layers of at least 3 nodes");
        std::mt19937_64 random(20240501);
        std::uniform_int_distribution<uint32_t> pick(0, width - 1);
        for (uint32_t node = width; node < n; ++node) {
            const uint32_t layerStart = (node / width - 1) * width;
            uint32_t chosen[3];
            for (int k = 0; k < 3; ++k) {
                uint32_t parent;
                do
                    parent = layerStart + pick(random);
                while (std::find(chosen, chosen + k, parent) != chosen + k);
                chosen[k] = parent;
                shape.edges.push_back({parent, node});
            }
        }
        break;
    }
    case ShapeKind::chain:
        for (uint32_t node = 1; node < n; ++node)
            shape.edges.push_back({node - 1, node});
        break;
    case ShapeKind::comb:
        // Node 2k is the own parent of chain node 2k + 1; chain node 2k + 1 follows 2k - 1.
        for (uint32_t node = 1; node < n; node += 2) {
            if (node > 1)
                shape.edges.push_back({node - 2, node});
            shape.edges.push_back({node - 1, node});
        }
        break;
    case ShapeKind::chains:
        for (uint32_t node = 0; node < n; ++node)
            if (node % chainLength != 0)
                shape.edges.push_back({node - 1, node});
        break;
    }
    std::vector<bool> hasParent(n, false);
    std::vector<bool> hasChild(n, false);
    for (const auto& edge : shape.edges) {
        hasChild[edge.from] = true;
        hasParent[edge.to] = true;
    }
    shape.first = n;
    for (uint32_t node = 0; node < n && shape.first == n; ++node)
        if (!hasParent[node] && hasChild[node])
            shape.first = node;
    if (shape.first == n)
        throw std::logic_error("the shape has no node without parents that has children");
    return shape;
}

/// The edges of `shape` as they arrive: forward (as made), reverse, or shuffled (seeded).
enum class EdgeOrder { forward, reverse, shuffled };

inline const char* nameOf(EdgeOrder order) {
    switch (order) {
    case EdgeOrder::forward:
        return "forward";
    case EdgeOrder::reverse:
        return "reverse";
    case EdgeOrder::shuffled:
        return "shuffled";
    }
    return "?";
}

inline std::vector<Edge> edgesIn(const Shape& shape, EdgeOrder order) {
    auto edges = shape.edges;
    if (order == EdgeOrder::reverse)
        std::reverse(edges.begin(), edges.end());
    if (order == EdgeOrder::shuffled)
        std::shuffle(edges.begin(), edges.end(), std::mt19937_64(77));
    return edges;
}

/// The sizes every benchmark runs at.
inline constexpr uint32_t benchSizes[] = {10'000, 100'000};

} // namespace Quor::Bench
