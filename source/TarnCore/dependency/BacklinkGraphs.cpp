// The back-link walks that build the temporary graphs of a bulk generate. Each keeps its own stack and a
// set of the objects expanded, so a long chain of back links costs no depth of calls and an object met again
// (through a cycle, a second path or another object of the same build) is not walked twice.

#include "dependency/BacklinkGraphs.h"

#include "TarnCore/ITarnObject.h"
#include "dependency/Diagnostics.h"
#include "generated/Exceptions.h"
#include "generated/Texts.h"
#include "generated/Trace.h"

#include <Quor/Exception.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Quor::Tarn {

namespace {

bool admits(const std::vector<UnicodeString>& admitted, const UnicodeString& typeName) {
    return std::find(admitted.begin(), admitted.end(), typeName) != admitted.end();
}

/// An object of `addBacklinksToGraph` whose back links are being walked.
struct BacklinkFrame {
    Guid guid;
    UnicodeString name;
    UnicodeString typeName;
    const std::vector<UnicodeString>* admitted = nullptr;
    QuorSequence<QuorSmartPointer<ITarnObject>> backlinks;
    size_t next = 0;
};

/// Starts the walk of an object's back links: nothing when the object is null, expanded already, has no back
/// links or has a type the map does not name.
std::optional<BacklinkFrame> enterObject(const BacklinkWalk& walk,
                                         const QuorSmartPointer<ITarnObject>& object,
                                         ExpandedObjects& expanded) {
    if (!object || !expanded.insert(object->getGuid()).second)
        return std::nullopt;
    BacklinkFrame frame;
    frame.guid = object->getGuid();
    frame.name = object->getName();
    frame.typeName = object->getTypeName();
    frame.backlinks = object->getBacklinks(UnicodeString());
    if (frame.backlinks.empty()) {
        trace(walk.level(), 2, "Tarn DepMan:   ", Utf8{frame.name}, " of type ", Utf8{frame.typeName},
              " has no  back links.");
        return std::nullopt;
    }
    if (walk.level() >= 3) {
        writeLine("Tarn DepMan: ", Utf8{frame.name}, " of type ", Utf8{frame.typeName}, " has ",
                  frame.backlinks.size(), " back links.");
        for (const auto& backlink : frame.backlinks)
            writeLine("Tarn DepMan:   ", Utf8{backlink->getTypeName()});
    }
    const auto entry = walk.types.find(frame.typeName);
    if (entry == walk.types.end()) {
        trace(walk.level(), 3, "Tarn DepMan: ", Utf8{frame.name}, " of type ", Utf8{frame.typeName},
              " not found in the backlinks map");
        return std::nullopt;
    }
    frame.admitted = &entry->second;
    return frame;
}

/// "<a>, <b>, " for the objects.
std::string displayNames(const std::vector<QuorSmartPointer<ITarnObject>>& objects) {
    std::string names;
    for (const auto& object : objects)
        names += stringFromUString(objectDisplayName(object)) + ", ";
    return names;
}

/// A node that an object of `addSubgraphAndBacklinks` gains as a downstream node. The object is known for a
/// back link and, at level 3, for a downstream node; otherwise it is fetched when the node is expanded.
struct Target {
    Guid guid;
    QuorSmartPointer<ITarnObject> object;
};

/// Copies the object's downstream nodes and admitted back links into the graphs; gives them in order.
std::vector<Target> expandIntoGraphs(const BacklinkWalk& walk,
                                     absl::FunctionRef<QuorSequence<Guid>(const Guid&)> downstreamOf,
                                     const QuorSequence<QuorSmartPointer<QuorIGUIDDependencyManager>>& graphs,
                                     const QuorSmartPointer<ITarnObject>& object, const Guid& guid,
                                     bool subgraph, bool backlinks) {
    trace(walk.level(), 2, "Tarn DepMan:   Adding ", subgraph ? "subgraph " : "",
          backlinks ? (subgraph ? "and backlinks " : "backlinks ") : "", "of ", DisplayName{object},
          " to the temporary graph");

    std::vector<Target> targets;
    if (subgraph) {
        const auto downstream = downstreamOf(guid);
        const bool shown = walk.level() >= 3;
        std::vector<QuorSmartPointer<ITarnObject>> found;
        for (const auto& node : downstream) {
            targets.push_back({node, shown ? walk.objectOf(node) : QuorSmartPointer<ITarnObject>()});
            found.push_back(targets.back().object);
        }
        if (shown)
            writeLine("Tarn DepMan:     ", downstream.size(),
                      " downstream nodes found:", displayNames(found));
    }

    if (backlinks) {
        const UnicodeString typeName = object->getTypeName();
        const auto entry = walk.types.find(typeName);
        if (entry == walk.types.end()) {
            trace(walk.level(), 3, "Tarn DepMan:     ", DisplayName{object}, " of type ", Utf8{typeName},
                  " not found in the backlinks map. Therefore no backlinks will be added to graph.");
        } else {
            const auto links = object->getBacklinks(UnicodeString());
            if (walk.level() >= 3)
                writeLine("Tarn DepMan:     ", links.size(),
                          " backlink objects found:", displayNames({links.begin(), links.end()}));
            for (const auto& link : links) {
                if (entry->second.empty()) {
                    trace(walk.level(), 3, "Tarn DepMan:       All back links for ", DisplayName{object},
                          " must be added to graph");
                } else {
                    if (!admits(entry->second, link->getTypeName()))
                        continue;
                    trace(walk.level(), 3, "Tarn DepMan:       Back link ", DisplayName{link},
                          " must be added to graph");
                }
                targets.push_back({link->getGuid(), link});
                link->prepareAsBacklink();
            }
        }
    }

    for (auto& target : targets) {
        for (const auto& graph : graphs) {
            bool present = false;
            // A refused edge in a temporary graph is let go: the run sorts on what the graph holds.
            ignoreResult(graph->addEdgeBasic(guid, target.guid, present));
        }
        if (walk.level() >= 3) {
            // A downstream node read at a lower level has no object yet.
            if (!target.object)
                target.object = walk.objectOf(target.guid);
            writeLine("Tarn DepMan:     ", DisplayName{target.object}, " added as a downstream node to ",
                      DisplayName{object});
        }
    }
    return targets;
}

} // namespace

void addBacklinksToGraph(const BacklinkWalk& walk, const QuorSmartPointer<ITarnObject>& object,
                         const QuorSmartPointer<QuorIGUIDDependencyManager>& graph,
                         ExpandedObjects& expanded) {
    std::vector<BacklinkFrame> stack;
    if (auto frame = enterObject(walk, object, expanded))
        stack.push_back(std::move(*frame));
    while (!stack.empty()) {
        auto& top = stack.back();
        if (top.next == top.backlinks.size()) {
            stack.pop_back();
            continue;
        }
        const auto backlink = top.backlinks[top.next++];
        if (top.admitted->empty()) {
            trace(walk.level(), 3, "Tarn DepMan: All backlinks of type ", Utf8{top.typeName},
                  " must be added to graph");
        } else {
            const UnicodeString typeName = backlink->getTypeName();
            if (!admits(*top.admitted, typeName))
                continue;
            trace(walk.level(), 3, "Tarn DepMan: Backlink of type ", Utf8{typeName},
                  " must be added to graph");
        }
        if (walk.level() >= 1)
            writeLine("Tarn DepMan: ", Utf8{top.name}, " added as an upstream to ",
                      Utf8{backlink->getName()});
        backlink->setState(NodeState::STALE);
        bool present = false;
        bool upstreamCreated = false;
        bool downstreamCreated = false;
        if (const auto result =
                graph->addEdge(top.guid, backlink->getGuid(), present, upstreamCreated, downstreamCreated);
            result.failed())
            throwUserExceptionWithText(u"Error encountered while adding dependency:", resultText(result));
        // `top` is not used after this: the push may move it.
        if (auto frame = enterObject(walk, backlink, expanded))
            stack.push_back(std::move(*frame));
    }
}

void addBacklinksOfObjects(const BacklinkWalk& walk, std::span<const Guid> guids,
                           const QuorSmartPointer<QuorIGUIDDependencyManager>& graph) {
    ExpandedObjects expanded;
    for (const auto& guid : guids) {
        try {
            addBacklinksToGraph(walk, walk.objectOf(guid), graph, expanded);
        } catch (const QuorUserException_24&) {
            // A Guid without an object, or an edge the graph refused: this object's walk ends, the next
            // one goes on. Any other exception ends the whole build.
            trace(walk.level(), 3,
                  "Tarn DepMan: Invalid GUID in bulkGenerate() list. Cannot process backlinks to GUID <",
                  guid.first, ",", guid.second, ">. Moving on to next element");
        }
    }
    trace(walk.level(), 3, "Tarn DepMan: Done adding backlinks to graph");
}

void addSubgraphAndBacklinks(const BacklinkWalk& walk,
                             absl::FunctionRef<QuorSequence<Guid>(const Guid&)> downstreamOf,
                             const QuorSequence<QuorSmartPointer<QuorIGUIDDependencyManager>>& graphs,
                             const QuorSmartPointer<ITarnObject>& object, bool subgraph, bool backlinks,
                             ExpandedObjects& expanded) {
    std::vector<Target> stack{{object->getGuid(), object}};
    while (!stack.empty()) {
        auto [guid, current] = std::move(stack.back());
        stack.pop_back();
        // Met again through another path or a cycle: its edges are in the graphs already.
        if (!expanded.insert(guid).second)
            continue;
        if (!current)
            current = walk.objectOf(guid);
        auto targets = expandIntoGraphs(walk, downstreamOf, graphs, current, guid, subgraph, backlinks);
        // Pushed last to first, so that the first target's nodes are expanded before the second target.
        for (auto target = targets.rbegin(); target != targets.rend(); ++target)
            if (!expanded.contains(target->guid))
                stack.push_back(std::move(*target));
    }
}

} // namespace Quor::Tarn
