#pragma once

// The contents report: one run over the project's models and the containers no tree reached, and the
// lines of one object and of what it holds. Every line goes to standard output as it is made. Failed
// results of the persistence service end the run (thrown by the entry operations as TarnException); an
// exception inside the lines of one object ends only that object's lines and its subtree.

#include "report/ReportRun.h"

#include <absl/container/flat_hash_map.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace Quor::Tarn {

/// The objects whose children are being printed, from the top of the tree down, so that an object met
/// again below itself can be told apart from one that the expansion guard ends.
///
/// A loop of children through a part, assembly or interaction with children, or through a guarded
/// representation, ends by itself: at its next turn that object stands for its subtree with "...". A loop
/// through none of them would go on for ever, so the object that closes it is not expanded again. An
/// object that is on the path twice already is not expanded a third time, whatever the loop holds.
class ExpansionPath {
public:
    /// Whether `id`, about to be expanded, would close a loop that nothing else ends.
    bool closesEndlessLoop(uint64_t id) const;

    /// Puts `id` below the objects on the path, with whether the expansion guard recorded it; returns its
    /// depth on the path, for `truncate`.
    std::size_t push(uint64_t id, bool guarded);
    /// Takes the objects from `depth` down off the path.
    void truncate(std::size_t depth);

private:
    struct Step {
        uint64_t id = 0;
        bool guarded = false;
        /// The count of guarded steps above this one.
        std::size_t guardedAbove = 0;
        /// The depth of the same id further up, when it is there.
        std::optional<std::size_t> earlier;
    };
    std::vector<Step> steps_;
    /// The depth of the lowest step of each id on the path.
    absl::flat_hash_map<uint64_t, std::size_t> lowest_;
    std::size_t guardedCount_ = 0;
};

/// The state of one report run, handed down the walk.
struct ReportRun {
    const CoreAccess& core;
    /// What the caller lets the run do with each object besides printing it (`TocOptions`).
    uint32_t options = 0;
    /// Every dynamic persistent object met is appended here when the caller gives a list.
    DpoList* dpos = nullptr;
    ContainerMap containers;
    VisitedMap visited;
    /// The objects whose children are being printed.
    ExpansionPath expanding;
};

/// Writes the whole report: the project's name, each model's tree and root assembly, then the containers
/// no tree reached. With `dpos`, collects the dynamic persistent objects met. Throws TarnException when the
/// persistence service fails, leaving the lines written.
void printTOCImpl(const CoreAccess& core, DpoList* dpos, uint32_t options);

/// Writes the lines of `object` at `indent` and of its subtree, children 2 further in. With `printRootHere`
/// false an object named "Root Assembly" is put in `rootHolder` instead, unprinted. Returns the first failed
/// result of the persistence service.
QuorResult_24_8 printObjectTree(ReportRun& run, const QuorSmartPointer<IPersistentObject>& object,
                                uint32_t indent, bool printRootHere,
                                QuorSmartPointer<IPersistentObject>& rootHolder);

/// What the options ask for one object, blob or base object: 1 creates it again through the object factory
/// by type name, name and parent, 2 wraps it; any other value does nothing. Writes nothing, never throws.
void exerciseProxyLookup(const CoreAccess& core, uint32_t options,
                         const QuorSmartPointer<IPersistentObject>& object, const UnicodeString& name);

/// True, after writing "..." at `indent` + 2, when `id` was expanded before; otherwise marks it expanded.
bool printIfAlreadyVisited(VisitedMap& visited, uint64_t id, uint32_t indent);

/// The material, section-property and behavior-property lines of a container (by dimension 0 to 3) or of a
/// geometry, and the count of a mesh body's element associations. Always OK.
QuorResult_24_8 printAssociations(const QuorSmartPointer<IPersistentObject>& object, uint32_t indent);

/// One line per blob of the container. Returns the first failed read.
QuorResult_24_8 printContainerBlobs(const ReportRun& run, const QuorSmartPointer<IContainer>& container,
                                    uint32_t indent);

/// One line per dynamic persistent object of the container, recording those based on a container in the
/// run's containers as not found. Returns the first failed read; a base object that cannot be read is
/// thrown as TarnException.
QuorResult_24_8 printContainerDPOs(ReportRun& run, const QuorSmartPointer<IContainer>& container,
                                   uint32_t indent);

/// The name of any stored object's handle; empty when it cannot be read.
template <class I>
UnicodeString storedName(const QuorSmartPointer<I>& object) {
    UnicodeString name;
    ignoreResult(object.template cast<IPersistentObject>()->getName(name));
    return name;
}

} // namespace Quor::Tarn
