// The object path listing: the paths of every object of the project, walked by the report's rules, each
// object once.

#include "report/ReportRun.h"
#include "report/TreeWalk.h"

#include "generated/Exceptions.h"

#include <Quor/PersistenceFW/Blob.h>

namespace Quor::Tarn {

using PersistenceFW::CAEData::IBlob;

namespace {

/// The state of one listing, handed down the walk.
struct ListingRun {
    const CoreAccess& core;
    QuorSequence<UnicodeString>& paths;
    ContainerMap containers;
    /// Every object whose path was taken.
    VisitedMap visited;
};

/// Appends the object's path unless it was taken before.
void takePath(ListingRun& run, const QuorSmartPointer<IPersistentObject>& object, uint64_t id) {
    bool& taken = run.visited[id];
    if (taken)
        return;
    taken = true;
    run.paths.push_back(buildObjectPath(object, run.core.abbreviation));
}

/// The paths of a container's dynamic persistent objects that are based on no container; those based on
/// one stand for it, which is recorded to be walked when no tree reaches it.
QuorResult_24_8 collectContainerDPOPaths(ListingRun& run, const QuorSmartPointer<IPersistentObject>& object) {
    return forEachContainerDpo(object.tryCast<IContainer>(), run.containers, [&](const ContainerDpo& dpo) {
        if (dpo.baseIsContainer)
            return QuorResult_24_8();
        uint64_t id = 0;
        if (auto result = getObjectId(dpo.stored, id); result.failed())
            return result;
        takePath(run, dpo.stored, id);
        return QuorResult_24_8();
    });
}

/// The paths of a container's blobs.
QuorResult_24_8 collectContainerBlobPaths(ListingRun& run,
                                          const QuorSmartPointer<IPersistentObject>& object) {
    const auto container = object.tryCast<IContainer>();
    if (!container)
        return {};
    QuorSequence<QuorSmartPointer<IBlob>> blobs;
    if (auto result = container->getBlobs(blobs); result.failed())
        return result;
    for (const auto& blob : blobs) {
        const auto stored = blob.cast<IPersistentObject>();
        uint64_t id = 0;
        if (auto result = getObjectId(stored, id); result.failed())
            return result;
        takePath(run, stored, id);
    }
    return {};
}

/// Appends the paths of `top` and its subtree, each object before its children and a container's DPOs and
/// blobs after its subtree. With `takeRootHere` false an object named "Root Assembly" is put in
/// `rootHolder` instead.
QuorResult_24_8 collectObjectPaths(ListingRun& run, const QuorSmartPointer<IPersistentObject>& top,
                                   bool takeRootHere, QuorSmartPointer<IPersistentObject>& rootHolder) {
    struct Collected {
        /// The container whose DPOs and blobs follow the subtree; empty when there is none.
        QuorSmartPointer<IContainer> container;
    };
    return walkTree<Collected>(
        top,
        [&](const QuorSmartPointer<IPersistentObject>& object, uint32_t, Collected& collected,
            ObjectList& children) -> QuorResult_24_8 {
            UnicodeString typeName;
            UnicodeString name;
            if (auto result = getTypeAndName(object, typeName, name); result.failed())
                return result;
            if (name == rootAssemblyName() && !takeRootHere) {
                rootHolder = object;
                return {};
            }
            ObjectClass kind;
            if (auto result = classifyObject(object, typeName, run.containers, kind); result.failed())
                return result;
            // An object taken before was taken with its subtree.
            if (run.visited[kind.id])
                return {};
            takePath(run, object, kind.id);
            collected.container = kind.container;
            children = childrenOf(object);
            return {};
        },
        [&](Collected& collected) -> QuorResult_24_8 {
            if (!collected.container)
                return {};
            const auto container = collected.container.cast<IPersistentObject>();
            if (auto result = collectContainerDPOPaths(run, container); result.failed())
                return result;
            return collectContainerBlobPaths(run, container);
        });
}

} // namespace

void TarnCore::listObjectPaths(QuorSequence<UnicodeString>& paths) {
    withReportAccess([&](const CoreAccess& core) {
        ListingRun run{core, paths, {}, {}};
        walkModels(
            core.pfw, [](const ProjectInfo&) {},
            [&](const QuorSmartPointer<IPersistentObject>& top, bool rootHere,
                QuorSmartPointer<IPersistentObject>& rootHolder) {
                return collectObjectPaths(run, top, rootHere, rootHolder);
            });
        walkUnreachedContainers(
            run.containers,
            [](uint64_t, const ContainerEntry& entry) {
                const auto container = entry.container.cast<IPersistentObject>();
                UnicodeString name;
                ignoreResult(container->getName(name));
                uint64_t id = 0;
                ignoreResult(getObjectId(container, id));
                return name.append(u'|').append(idText(id));
            },
            [&](const QuorSmartPointer<IPersistentObject>& container) {
                QuorSmartPointer<IPersistentObject> scratch;
                check(collectObjectPaths(run, container, true, scratch));
            });
    });
}

} // namespace Quor::Tarn
