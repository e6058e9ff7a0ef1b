// Generate runs through the loaded core checked against a short model of the processing rules written in
// the test: on seeded random graphs with random states, update modes and update outcomes, the core and the
// model must call the same object operations in the same order, leave the same states, revisions and
// change records, and report the same change lists. And a chain of 100,000 objects goes through every
// generate entry point on a small stack, so that a walk recursing once per node would overflow it.

#include "support/ModelFixture.h"
#include "support/NodeStates.h"

#include <objects/Adapters.h>
#include <objects/EngineeringObject.h>

#include <TarnCore/ITarnDependencyManager.h>
#include <TarnCore/ITarnObject.h>
#include <TarnCore/ITarnObjectFactory.h>

#include <gtest/gtest.h>

#include <malloc.h>
#include <pthread.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace Quor::Tarn {
namespace {

using Object = QuorSmartPointer<ITarnObject>;
using Testing::stateName;

// The scenario -----------------------------------------------------------------------------------------

/// What a scripted preUpdate or update does: give a state, or throw a standard or another exception.
enum class Outcome { stale, uptodate, broken, waiting, standardThrow, otherThrow };

/// One random run: a graph of `count` objects, their states, modes, revisions and change records, what
/// their operations give, the switches and the entry point.
struct Scenario {
    uint64_t seed = 0;
    int count = 0;
    /// Upstream, downstream; in the order they are added.
    std::vector<std::pair<int, int>> edges;
    std::vector<NodeState> states;
    std::vector<bool> deferred;
    std::vector<uint64_t> revisions;
    std::vector<std::vector<uint64_t>> changes;
    std::vector<Outcome> preUpdate, update;
    std::vector<NodeState> postUpdate;
    /// How often the revision is advanced before the run, so that the run's revision varies.
    int revisionSteps = 0;
    bool callSetupOperations = false;
    bool stopAtFirstBroken = false;
    bool generateAll = false;
    /// The object the call is made on; -1: the whole graph (generateAll only).
    int start = 0;
    bool honorUpdateMode = false;
    bool staleAsUptodate = false;
};

/// Picks one of `choices` with the given weights.
template <class T>
T pick(std::mt19937_64& random, std::initializer_list<std::pair<T, int>> choices) {
    int total = 0;
    for (const auto& choice : choices)
        total += choice.second;
    int roll = static_cast<int>(random() % static_cast<uint64_t>(total));
    for (const auto& choice : choices) {
        if (roll < choice.second)
            return choice.first;
        roll -= choice.second;
    }
    return choices.begin()->first;
}

Scenario makeScenario(uint64_t seed, int maxCount) {
    std::mt19937_64 random(seed);
    Scenario s;
    s.seed = seed;
    s.count = 20 + static_cast<int>(random() % static_cast<uint64_t>(maxCount - 20 + 1));
    const auto n = static_cast<std::size_t>(s.count);
    // A random rank order makes the graph acyclic; the edges are then added in shuffled order, so that the
    // order in which the graph meets the nodes differs from the rank order.
    std::vector<int> rank(n);
    for (int i = 0; i < s.count; ++i)
        rank[static_cast<std::size_t>(i)] = i;
    std::shuffle(rank.begin(), rank.end(), random);
    for (int i = 0; i < s.count; ++i)
        for (int j = i + 1; j < s.count; ++j)
            if (random() % static_cast<uint64_t>(s.count) < 3)
                s.edges.emplace_back(rank[static_cast<std::size_t>(i)], rank[static_cast<std::size_t>(j)]);
    std::shuffle(s.edges.begin(), s.edges.end(), random);

    s.revisionSteps = static_cast<int>(random() % 4);
    const uint64_t runRevision = static_cast<uint64_t>(s.revisionSteps) + 1;
    for (std::size_t i = 0; i < n; ++i) {
        s.states.push_back(pick<NodeState>(random, {{NodeState::STALE, 16},
                                                    {NodeState::UPTODATE, 14},
                                                    {NodeState::BROKEN, 5},
                                                    {NodeState::WAITING, 3},
                                                    {NodeState::QUEUED, 1}}));
        s.deferred.push_back(random() % 5 == 0);
        s.revisions.push_back(random() % (runRevision + 1));
        std::vector<uint64_t> records;
        for (uint64_t k = random() % 4; k > 0; --k)
            records.push_back(random() % (runRevision + 2));
        s.changes.push_back(records);
        s.preUpdate.push_back(pick<Outcome>(random, {{Outcome::stale, 16},
                                                     {Outcome::uptodate, 3},
                                                     {Outcome::broken, 1},
                                                     {Outcome::standardThrow, 1},
                                                     {Outcome::otherThrow, 1}}));
        s.update.push_back(pick<Outcome>(random, {{Outcome::uptodate, 16},
                                                  {Outcome::stale, 2},
                                                  {Outcome::broken, 2},
                                                  {Outcome::waiting, 1},
                                                  {Outcome::standardThrow, 1},
                                                  {Outcome::otherThrow, 1}}));
        s.postUpdate.push_back(pick<NodeState>(
            random, {{NodeState::UPTODATE, 16}, {NodeState::BROKEN, 3}, {NodeState::STALE, 1}}));
    }
    s.callSetupOperations = random() % 2 == 0;
    s.stopAtFirstBroken = random() % 3 == 0;
    s.generateAll = random() % 2 == 0;
    // generateAll from an object in the upper third of the rank order, so that most runs reach far;
    // generate from any object, since the outside nodes cover what lies upstream.
    s.start = s.generateAll ? rank[random() % (n / 3)] : static_cast<int>(random() % n);
    if (s.generateAll && random() % 2 == 0)
        s.start = -1;
    s.honorUpdateMode = random() % 2 == 0;
    s.staleAsUptodate = !s.generateAll && random() % 2 == 0;
    return s;
}

std::string describe(const Scenario& s) {
    std::ostringstream out;
    out << "seed " << s.seed << ": " << s.count << " objects; "
        << (s.generateAll ? "generateAll" : "generate") << " on "
        << (s.start < 0 ? std::string("the whole graph") : "N" + std::to_string(s.start))
        << ", honorUpdateMode " << s.honorUpdateMode << ", staleAsUptodate " << s.staleAsUptodate
        << ", callSetupOperations " << s.callSetupOperations << ", stopAtFirstBroken " << s.stopAtFirstBroken
        << "\nedges:";
    for (const auto& [from, to] : s.edges)
        out << " N" << from << "->N" << to;
    out << "\nobjects (state, mode, revision, preUpdate, update, postUpdate):";
    const char* outcomes[] = {"STALE", "UPTODATE", "BROKEN", "WAITING", "throws", "throws-other"};
    for (std::size_t i = 0; i < s.states.size(); ++i)
        out << " N" << i << "(" << stateName(s.states[i]) << (s.deferred[i] ? ",DEFERRED," : ",IMMEDIATE,")
            << s.revisions[i] << "," << outcomes[static_cast<int>(s.preUpdate[i])] << ","
            << outcomes[static_cast<int>(s.update[i])] << "," << stateName(s.postUpdate[i]) << ")";
    return out.str();
}

// The record of a run, made alike by the core's run and by the model -------------------------------------

std::string nodeName(int node) {
    return node < 0 ? "N?" : "N" + std::to_string(node);
}

std::string listText(const std::vector<int>& nodes) {
    std::string text = "[";
    for (const int node : nodes)
        text += (text.size() > 1 ? " " : "") + nodeName(node);
    return text + "]";
}

/// "update N4 rev 1 of 3 changed [N2]": an operation called on an object, with its arguments.
std::string updateCall(const char* operation, int node, uint64_t nodeRevision, uint64_t currentRevision,
                       const std::vector<int>& changed) {
    return std::string(operation) + " " + nodeName(node) + " rev " + std::to_string(nodeRevision) + " of " +
           std::to_string(currentRevision) + " changed " + listText(changed);
}

std::string postCall(int node, UpdateMethodStatus status) {
    return "postUpdate " + nodeName(node) + " status " + std::to_string(status);
}

struct RunRecord {
    std::vector<std::string> calls;
    std::vector<NodeState> states;
    std::vector<uint64_t> revisions;
    std::vector<std::vector<uint64_t>> changes;
    std::vector<int> stale, updated, broken;
};

/// The first difference of two lists, shown with the entries around it; empty when they agree.
std::string difference(const std::vector<std::string>& expected, const std::vector<std::string>& actual) {
    std::size_t at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at])
        ++at;
    if (at == expected.size() && at == actual.size())
        return {};
    std::ostringstream out;
    out << "first difference at entry " << at << " (model " << expected.size() << " entries, core "
        << actual.size() << ")\n";
    const std::size_t from = at < 3 ? 0 : at - 3;
    for (std::size_t i = from; i < at + 3; ++i)
        out << "  " << i << ": model " << (i < expected.size() ? expected[i] : "-") << " | core "
            << (i < actual.size() ? actual[i] : "-") << "\n";
    return out.str();
}

/// A record as named lists of lines, so that two records compare part by part.
std::vector<std::pair<std::string, std::vector<std::string>>> partsOf(const RunRecord& record) {
    std::vector<std::string> states, revisions, changes;
    for (std::size_t i = 0; i < record.states.size(); ++i) {
        const std::string name = nodeName(static_cast<int>(i));
        states.push_back(name + " " + stateName(record.states[i]));
        revisions.push_back(name + " " + std::to_string(record.revisions[i]));
        std::string line = name;
        for (const uint64_t revision : record.changes[i])
            line += " " + std::to_string(revision);
        changes.push_back(line);
    }
    const auto names = [](const std::vector<int>& list) {
        std::vector<std::string> out;
        for (const int node : list)
            out.push_back(nodeName(node));
        return out;
    };
    return {{"calls", record.calls},
            {"states", states},
            {"revisions", revisions},
            {"change records", changes},
            {"staleList", names(record.stale)},
            {"updatedList", names(record.updated)},
            {"brokenList", names(record.broken)}};
}

// The model ----------------------------------------------------------------------------------------------

/// The graph as the model sees it: each node's parents and children in the order their edges were added,
/// and the order in which the graph first met it (-1: not in the graph). The graph's topological orders
/// break ties by that order.
struct Topology {
    explicit Topology(const Scenario& s)
        : parents(static_cast<std::size_t>(s.count))
        , children(static_cast<std::size_t>(s.count))
        , met(static_cast<std::size_t>(s.count), -1) {
        int next = 0;
        for (const auto& [from, to] : s.edges) {
            for (const int node : {from, to})
                if (met[static_cast<std::size_t>(node)] < 0)
                    met[static_cast<std::size_t>(node)] = next++;
            children[static_cast<std::size_t>(from)].push_back(to);
            parents[static_cast<std::size_t>(to)].push_back(from);
        }
    }
    bool inGraph(int node) const { return met[static_cast<std::size_t>(node)] >= 0; }

    /// Kahn's algorithm over the nodes of `region`: of the nodes whose parents in the region are all taken,
    /// the one met first comes next.
    std::vector<int> sort(const std::vector<bool>& region) const {
        std::vector<int> order;
        std::vector<bool> taken(region.size());
        for (;;) {
            int next = -1;
            for (std::size_t v = 0; v < region.size(); ++v) {
                if (!region[v] || taken[v] || (next >= 0 && met[v] > met[static_cast<std::size_t>(next)]))
                    continue;
                if (std::all_of(parents[v].begin(), parents[v].end(), [&](int p) {
                        return !region[static_cast<std::size_t>(p)] || taken[static_cast<std::size_t>(p)];
                    }))
                    next = static_cast<int>(v);
            }
            if (next < 0)
                return order;
            taken[static_cast<std::size_t>(next)] = true;
            order.push_back(next);
        }
    }
    /// The node and everything downstream of it.
    std::vector<bool> downstreamRegion(int node) const {
        std::vector<bool> region(met.size());
        std::vector<int> open{node};
        region[static_cast<std::size_t>(node)] = true;
        while (!open.empty()) {
            const int at = open.back();
            open.pop_back();
            for (const int child : children[static_cast<std::size_t>(at)])
                if (!region[static_cast<std::size_t>(child)]) {
                    region[static_cast<std::size_t>(child)] = true;
                    open.push_back(child);
                }
        }
        return region;
    }
    /// Every ancestor of the node, depth first over the parents, each after its own ancestors.
    void ancestors(int node, std::vector<bool>& seen, std::vector<int>& out) const {
        seen[static_cast<std::size_t>(node)] = true;
        for (const int parent : parents[static_cast<std::size_t>(node)])
            if (!seen[static_cast<std::size_t>(parent)]) {
                ancestors(parent, seen, out);
                out.push_back(parent);
            }
    }

    std::vector<std::vector<int>> parents, children;
    std::vector<int> met;
};

/// The processing rules, written plainly over the scenario: the parent check, the candidates, deferred
/// objects, the update protocol with its final state and change lists, the marking of children and the
/// clearing of change records.
class Model {
public:
    Model(const Scenario& s, uint64_t runRevision)
        : s_(s)
        , graph_(s)
        , revision_(runRevision) {
        record_.states = s.states;
        record_.revisions = s.revisions;
        record_.changes = s.changes;
    }

    RunRecord run() {
        if (s_.generateAll) {
            honorUpdateMode_ = s_.honorUpdateMode;
            if (s_.start < 0) {
                std::vector<bool> all(static_cast<std::size_t>(s_.count));
                for (int v = 0; v < s_.count; ++v)
                    all[static_cast<std::size_t>(v)] = graph_.inGraph(v);
                process(graph_.sort(all));
            } else if (graph_.inGraph(s_.start)) {
                process(graph_.sort(graph_.downstreamRegion(s_.start)));
            }
        } else {
            staleAsUptodate_ = s_.staleAsUptodate;
            std::vector<int> subgraph{s_.start};
            std::vector<bool> inSubgraph(static_cast<std::size_t>(s_.count));
            inSubgraph[static_cast<std::size_t>(s_.start)] = true;
            if (graph_.inGraph(s_.start)) {
                inSubgraph = graph_.downstreamRegion(s_.start);
                subgraph = graph_.sort(inSubgraph);
            }
            // Outside nodes: the ancestors of each sub-graph node fed from outside it, in sub-graph order;
            // the first occurrence kept, the sub-graph's own nodes left out.
            std::vector<int> outside;
            for (const int node : subgraph) {
                const auto& parents = graph_.parents[static_cast<std::size_t>(node)];
                if (std::none_of(parents.begin(), parents.end(),
                                 [&](int p) { return !inSubgraph[static_cast<std::size_t>(p)]; }))
                    continue;
                std::vector<bool> seen(static_cast<std::size_t>(s_.count));
                std::vector<int> found;
                graph_.ancestors(node, seen, found);
                for (const int ancestor : found)
                    if (!inSubgraph[static_cast<std::size_t>(ancestor)] &&
                        std::find(outside.begin(), outside.end(), ancestor) == outside.end())
                        outside.push_back(ancestor);
            }
            honorUpdateMode_ = true;
            const NodeState last = process(outside);
            if (!(s_.stopAtFirstBroken && last == NodeState::BROKEN)) {
                honorUpdateMode_ = s_.honorUpdateMode;
                process(subgraph);
            }
        }
        clearChangeLists();
        return record_;
    }

private:
    NodeState& state(int node) { return record_.states[static_cast<std::size_t>(node)]; }
    uint64_t& revision(int node) { return record_.revisions[static_cast<std::size_t>(node)]; }
    const std::vector<int>& parents(int node) const { return graph_.parents[static_cast<std::size_t>(node)]; }
    const std::vector<int>& children(int node) const {
        return graph_.children[static_cast<std::size_t>(node)];
    }
    void call(std::string text) { record_.calls.push_back(std::move(text)); }

    /// Walks one order; gives the result of the last update (UPTODATE when none ran).
    NodeState process(const std::vector<int>& order) {
        NodeState last = NodeState::UPTODATE;
        for (const int node : order) {
            const NodeState before = state(node);
            bool staleParent = false, brokenParent = false, waitingParent = false;
            for (const int parent : parents(node)) {
                const NodeState p = state(parent);
                if (p == NodeState::QUEUED || p == NodeState::WAITING) {
                    waitingParent = true;
                } else if (p == NodeState::STALE && !staleAsUptodate_) {
                    staleParent = true;
                    break;
                } else if (p == NodeState::BROKEN) {
                    brokenParent = true;
                    break;
                }
            }
            if (staleParent || brokenParent) {
                state(node) = staleParent ? NodeState::STALE : NodeState::BROKEN;
                (staleParent ? record_.stale : record_.broken).push_back(node);
                call("upstreamNodeInvalid " + nodeName(node));
                continue;
            }
            if (waitingParent) {
                state(node) = NodeState::WAITING;
                continue;
            }
            const bool candidate = before == NodeState::BROKEN || before == NodeState::WAITING ||
                                   (before == NodeState::STALE && !staleAsUptodate_);
            if (!candidate)
                continue;
            if (s_.deferred[static_cast<std::size_t>(node)] && honorUpdateMode_) {
                call("objectSetToDeferred " + nodeName(node));
                continue;
            }
            last = updateNode(node, before);
            if (s_.stopAtFirstBroken && last == NodeState::BROKEN)
                return last;
            for (const int child : children(node))
                if (state(child) == NodeState::UPTODATE)
                    state(child) = NodeState::STALE;
        }
        return last;
    }

    NodeState updateNode(int node, NodeState before) {
        using namespace UpdateStatus;
        const std::size_t at = static_cast<std::size_t>(node);
        const uint64_t nodeRevision = revision(node);
        std::vector<int> changed;
        for (const int parent : parents(node))
            if (revision(parent) > nodeRevision)
                changed.push_back(parent);
        UpdateMethodStatus status = NO_STATUS;
        NodeState result = NodeState::STALE;
        if (s_.callSetupOperations) {
            call(updateCall("preUpdate", node, nodeRevision, revision_, changed));
            switch (s_.preUpdate[at]) {
            case Outcome::broken:
                status = PREUPDATE_BROKEN;
                result = NodeState::BROKEN;
                break;
            case Outcome::uptodate:
                status = SKIPPED;
                result = NodeState::UPTODATE;
                break;
            case Outcome::standardThrow:
            case Outcome::otherThrow:
                status = PREUPDATE_EXCEPTION;
                result = NodeState::BROKEN;
                break;
            default:
                break;
            }
        }
        const bool preStale = !s_.callSetupOperations || s_.preUpdate[at] == Outcome::stale;
        if (preStale) {
            call(updateCall("update", node, nodeRevision, revision_, changed));
            switch (s_.update[at]) {
            case Outcome::uptodate:
                status = UPTODATE;
                result = NodeState::UPTODATE;
                break;
            case Outcome::stale:
                status = STALE;
                result = NodeState::STALE;
                break;
            case Outcome::broken:
                status = BROKEN;
                result = NodeState::BROKEN;
                break;
            case Outcome::waiting:
                result = NodeState::WAITING;
                break;
            case Outcome::standardThrow:
            case Outcome::otherThrow:
                status = EXCEPTION;
                result = NodeState::BROKEN;
                break;
            }
        }
        NodeState post = NodeState::UPTODATE;
        if (s_.callSetupOperations) {
            call(postCall(node, status));
            post = s_.postUpdate[at];
        }
        if (result == NodeState::BROKEN) {
            state(node) = NodeState::BROKEN;
            if (before != NodeState::BROKEN)
                record_.broken.push_back(node);
        } else if (result == NodeState::STALE) {
            state(node) = NodeState::STALE;
            if (before != NodeState::STALE)
                record_.stale.push_back(node);
        } else {
            state(node) = post;
            if (post == NodeState::UPTODATE && before != NodeState::UPTODATE)
                record_.updated.push_back(node);
            if (post == NodeState::BROKEN && before != NodeState::BROKEN)
                record_.broken.push_back(node);
        }
        if (result == NodeState::UPTODATE && post == NodeState::UPTODATE)
            revision(node) = revision_;
        return result;
    }

    void clearRecords(int node, uint64_t to) {
        auto& records = record_.changes[static_cast<std::size_t>(node)];
        records.erase(std::remove_if(records.begin(), records.end(), [&](uint64_t r) { return r <= to; }),
                      records.end());
    }

    /// An upstream object's change records are cleared up to the revision before the oldest of its users.
    void clearChangeLists() {
        std::vector<bool> done(static_cast<std::size_t>(s_.count));
        for (const int updated : record_.updated) {
            for (const int parent : parents(updated)) {
                if (done[static_cast<std::size_t>(parent)])
                    continue;
                uint64_t oldest = revision(parent);
                for (const int child : children(parent))
                    oldest = std::min(oldest, revision(child));
                if (oldest != 0)
                    clearRecords(parent, oldest - 1);
                done[static_cast<std::size_t>(parent)] = true;
            }
            if (children(updated).empty()) {
                clearRecords(updated, revision(updated));
                done[static_cast<std::size_t>(updated)] = true;
            }
        }
    }

    const Scenario& s_;
    const Topology graph_;
    const uint64_t revision_;
    bool honorUpdateMode_ = true;
    bool staleAsUptodate_ = false;
    RunRecord record_;
};

// The core's run -----------------------------------------------------------------------------------------

class GenerateModelTest : public Testing::ModelTest {
protected:
    void SetUp() override {
        Testing::ModelTest::SetUp();
        manager->setDiagnosticsLevel(0);
    }
    void TearDown() override {
        objects.clear();
        Testing::ModelTest::TearDown();
    }

    /// Makes objects N0, N1, ... until there are `count`.
    void makeObjects(std::size_t count) {
        while (objects.size() < count) {
            const auto object = part("N" + std::to_string(objects.size()));
            index[object->getGuid()] = static_cast<int>(objects.size());
            indexOf[object.cast<Host::IEngineeringObject>().get()] = static_cast<int>(objects.size());
            objects.push_back(object);
        }
    }
    int nodeOf(const Guid& guid) const {
        const auto found = index.find(guid);
        return found == index.end() ? -1 : found->second;
    }
    int nodeOf(Host::IEngineeringObject& object) const {
        const auto found = indexOf.find(&object);
        return found == indexOf.end() ? -1 : found->second;
    }
    std::vector<int> nodesOf(const QuorSequence<Guid>& guids) const {
        std::vector<int> nodes;
        for (const auto& guid : guids)
            nodes.push_back(nodeOf(guid));
        return nodes;
    }

    /// The behaviour that acts out `scenario` and records every call in `calls`.
    std::shared_ptr<Host::ObjectBehaviour> scripted() {
        auto behaviour = std::make_shared<Host::ObjectBehaviour>();
        const auto act = [](Outcome outcome) {
            switch (outcome) {
            case Outcome::stale:
                return NodeState::STALE;
            case Outcome::uptodate:
                return NodeState::UPTODATE;
            case Outcome::broken:
                return NodeState::BROKEN;
            case Outcome::waiting:
                return NodeState::WAITING;
            case Outcome::standardThrow:
                throw std::runtime_error("scripted failure");
            case Outcome::otherThrow:
                throw 42;
            }
            return NodeState::STALE;
        };
        const auto operation = [this, act](const char* name, std::vector<Outcome> Scenario::*outcomes) {
            return [this, act, name, outcomes](Host::IEngineeringObject& object, uint64_t nodeRevision,
                                               uint64_t currentRevision, const QuorSequence<Guid>& changed) {
                const int node = nodeOf(object);
                calls.push_back(updateCall(name, node, nodeRevision, currentRevision, nodesOf(changed)));
                return node < 0 ? NodeState::BROKEN
                                : act((scenario->*outcomes)[static_cast<std::size_t>(node)]);
            };
        };
        behaviour->preUpdate = operation("preUpdate", &Scenario::preUpdate);
        behaviour->update = operation("update", &Scenario::update);
        behaviour->postUpdate = [this](Host::IEngineeringObject& object, UpdateMethodStatus status) {
            const int node = nodeOf(object);
            calls.push_back(postCall(node, status));
            return node < 0 ? NodeState::BROKEN : scenario->postUpdate[static_cast<std::size_t>(node)];
        };
        behaviour->notice = [this](Host::IEngineeringObject& object, std::string_view name) {
            if (name == "upstreamNodeInvalid" || name == "objectSetToDeferred")
                calls.push_back(std::string(name) + " " + nodeName(nodeOf(object)));
        };
        return behaviour;
    }

    /// Sets the graph and the objects up as the scenario says, runs its call and records what it did.
    RunRecord runInCore(const Scenario& s, uint64_t& runRevision) {
        scenario = &s;
        calls.clear();
        makeObjects(static_cast<std::size_t>(s.count));
        manager->clearGraph();
        for (const auto& [from, to] : s.edges)
            manager->addDependencyGUIDs(guid(from), guid(to), false);
        for (int i = 0; i < s.revisionSteps; ++i)
            manager->incrementRevision();
        for (std::size_t i = 0; i < static_cast<std::size_t>(s.count); ++i) {
            const auto& object = objects[i];
            const auto editable = object.cast<Host::IEngineeringObject>();
            object->setState(s.states[i]);
            editable->setUpdateMode(s.deferred[i] ? UpdateMode::DEFERRED : UpdateMode::IMMEDIATE);
            object->setRevision(s.revisions[i]);
            object->clearChanges(0, UINT64_MAX);
            for (const uint64_t revision : s.changes[i])
                editable->recordChange(revision);
        }
        manager->setCallSetupOperations(s.callSetupOperations);
        manager->setStopAtFirstBroken(s.stopAtFirstBroken);

        if (s.generateAll)
            manager->generateAll(s.start < 0 ? Guid{0, 0} : guid(s.start), s.honorUpdateMode);
        else
            manager->generate(guid(s.start), s.honorUpdateMode, s.staleAsUptodate);
        runRevision = manager->getCurrentRevision();

        RunRecord record;
        record.calls = calls;
        for (std::size_t i = 0; i < static_cast<std::size_t>(s.count); ++i) {
            record.states.push_back(objects[i]->getState());
            record.revisions.push_back(objects[i]->getRevision());
            const auto changes = objects[i].cast<Host::IEngineeringObject>()->getChanges();
            record.changes.emplace_back(changes.begin(), changes.end());
        }
        const ChangeLists lists = manager->getChangeLists();
        record.stale = nodesOf(lists.stale);
        record.updated = nodesOf(lists.updated);
        record.broken = nodesOf(lists.broken);
        return record;
    }
    Guid guid(int node) const { return objects[static_cast<std::size_t>(node)]->getGuid(); }

    std::vector<Object> objects;
    std::map<Guid, int> index;
    std::unordered_map<const Host::IEngineeringObject*, int> indexOf;
    const Scenario* scenario = nullptr;
    std::vector<std::string> calls;
};

TEST_F(GenerateModelTest, RandomRunsAgreeWithTheModel) {
    constexpr int maxCount = 60;
    parts->setBehaviour(scripted());
    int failures = 0;
    for (uint64_t seed = 1; seed <= 200 && failures < 5; ++seed) {
        const Scenario s = makeScenario(seed, maxCount);
        uint64_t runRevision = 0;
        const RunRecord core = runInCore(s, runRevision);
        EXPECT_FALSE(manager->isGenerating()) << describe(s);
        const RunRecord model = Model(s, runRevision).run();
        const auto expected = partsOf(model), actual = partsOf(core);
        std::string report;
        for (std::size_t i = 0; i < expected.size(); ++i)
            if (const std::string diff = difference(expected[i].second, actual[i].second); !diff.empty())
                report += expected[i].first + ": " + diff;
        if (!report.empty()) {
            ++failures;
            ADD_FAILURE() << describe(s) << "\n" << report;
        }
    }
}

// A long chain -------------------------------------------------------------------------------------------

/// Runs `call` on a thread with a 1 MiB stack and passes on what it throws. A walk that recursed once per
/// node of a 100,000-node chain would need more than 10 bytes a frame and overflow it, where the main
/// thread's larger stack might hide it.
void onSmallStack(const std::function<void()>& call) {
    struct Job {
        const std::function<void()>& call;
        std::exception_ptr failure;
    } job{call, nullptr};
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, std::size_t{1} << 20), 0);
    pthread_t thread;
    const int made = pthread_create(
        &thread, &attributes,
        [](void* argument) -> void* {
            auto& job = *static_cast<Job*>(argument);
            try {
                job.call();
            } catch (...) {
                job.failure = std::current_exception();
            }
            return nullptr;
        },
        &job);
    pthread_attr_destroy(&attributes);
    ASSERT_EQ(made, 0);
    pthread_join(thread, nullptr);
    if (job.failure)
        std::rethrow_exception(job.failure);
}

TEST_F(GenerateModelTest, AChainOf100000ObjectsGoesThroughEveryEntryPoint) {
    constexpr std::size_t length = 100'000;
    // Trivial updates that note their order: object k of the chain should be the k-th updated.
    std::size_t updates = 0, outOfOrder = 0;
    auto behaviour = std::make_shared<Host::ObjectBehaviour>();
    behaviour->setupAndNotify = false;
    behaviour->update = [&](Host::IEngineeringObject& object, uint64_t, uint64_t, const QuorSequence<Guid>&) {
        if (nodeOf(object) != static_cast<int>(updates))
            ++outOfOrder;
        ++updates;
        return NodeState::UPTODATE;
    };
    parts->setBehaviour(behaviour);
    makeObjects(length);
    onSmallStack([&] {
        for (std::size_t i = 0; i + 1 < length; ++i)
            manager->addDependencyGUIDs(objects[i]->getGuid(), objects[i + 1]->getGuid(), false);
    });
    const Guid first = objects.front()->getGuid(), last = objects.back()->getGuid();

    const std::pair<const char*, std::function<void()>> entryPoints[] = {
        {"generateAll from the first object", [&] { manager->generateAll(first, true); }},
        // From the last object the other 99,999 are its outside nodes, found by one upstream walk.
        {"generate on the last object", [&] { manager->generate(last, true, false); }},
        {"bulkGenerateGUIDs", [&] { manager->bulkGenerateGUIDs({first}); }},
        {"bulkGenerateGUIDsSubgraphs", [&] { manager->bulkGenerateGUIDsSubgraphs({first}); }},
    };
    for (const auto& [name, run] : entryPoints) {
        SCOPED_TRACE(name);
        for (const auto& object : objects)
            object->setState(NodeState::STALE);
        updates = outOfOrder = 0;
        onSmallStack(run);
        EXPECT_EQ(updates, length);
        EXPECT_EQ(outOfOrder, 0u);
        EXPECT_EQ(objects.back()->getState(), NodeState::UPTODATE);
        EXPECT_EQ(manager->getChangeLists().updated.size(), length);
        EXPECT_FALSE(manager->isGenerating());
    }
}

TEST_F(GenerateModelTest, ARunTakesRoomForItsOwnGraphNotForTheShapeOfTheRunBefore) {
    // A dense block, every one of `width` tops upstream of every one of `width` bottoms, and apart from it a
    // sparse chain. What a run of the chain holds while it goes on does not grow with the run before it,
    // even when that was one of the block, whose nodes have `width` times the neighbours.
    constexpr std::size_t width = 100;
    constexpr std::size_t length = 10'000;
    const auto heapInUse = [] {
        const struct mallinfo2 info = ::mallinfo2();
        return info.uordblks + info.hblkhd;
    };
    std::size_t peak = 0;
    auto behaviour = std::make_shared<Host::ObjectBehaviour>();
    behaviour->setupAndNotify = false;
    behaviour->update = [&](Host::IEngineeringObject&, uint64_t, uint64_t, const QuorSequence<Guid>&) {
        peak = std::max(peak, heapInUse());
        return NodeState::UPTODATE;
    };
    parts->setBehaviour(behaviour);
    makeObjects(2 * width + length);
    onSmallStack([&] {
        for (std::size_t top = 0; top < width; ++top)
            for (std::size_t bottom = width; bottom < 2 * width; ++bottom)
                manager->addDependencyGUIDs(objects[top]->getGuid(), objects[bottom]->getGuid(), false);
        for (std::size_t i = 2 * width; i + 1 < objects.size(); ++i)
            manager->addDependencyGUIDs(objects[i]->getGuid(), objects[i + 1]->getGuid(), false);
    });
    // What a generate from `start` holds at most beyond what was held before it.
    const auto heldDuringGenerate = [&](std::size_t start) {
        for (const auto& object : objects)
            object->setState(NodeState::STALE);
        const std::size_t before = heapInUse();
        peak = before;
        onSmallStack([&] { manager->generate(objects[start]->getGuid(), true, false); });
        return peak - before;
    };

    // The first run of the chain learns its sizes as it goes, so that what it holds bounds what a later run
    // of it may hold, with room made ahead.
    const std::size_t first = heldDuringGenerate(2 * width);
    if (first == 0)
        GTEST_SKIP() << "the allocator in use does not report its bytes in use";
    EXPECT_LE(heldDuringGenerate(2 * width), first) << "after a run of the chain";
    heldDuringGenerate(0);
    EXPECT_LE(heldDuringGenerate(2 * width), first) << "after a run of the block";
}

} // namespace
} // namespace Quor::Tarn
