// The contents report: the entry operations of the utility interface, the run over the project, the walk
// of one tree and the options hook.

#include "report/Report.h"
#include "report/KindLines.h"
#include "report/LineText.h"
#include "report/TreeWalk.h"

#include "generated/Exceptions.h"
#include "generated/Texts.h"

#include <TarnCore/ITarnObject.h>

#include <Quor/PersistenceFW/Report.h>

#include <absl/container/flat_hash_set.h>

#include <algorithm>
#include <string_view>
#include <utility>

namespace Quor::Tarn {

using PersistenceFW::CAEData::IGeometry;

namespace {

const UnicodeString dynamicObjectType = UNICODE_STRING_SIMPLE("DynamicPersistentObject");

/// The persistence type names (shortened) whose objects list their property associations.
constexpr std::u16string_view associatedKinds[] = {u"Part",     u"Assembly",   u"MeshBody",
                                                   u"GeomBody", u"FEM.FEMesh", u"FEM.ContinuousMesh"};
/// The persistence type names (shortened) whose objects are printed in full only once, when they have
/// children; a later meeting writes "..." for their subtree.
constexpr std::u16string_view guardedKinds[] = {u"Part", u"Assembly", u"Interaction"};

bool isOneOf(const UnicodeString& typeName, std::span<const std::u16string_view> names) {
    return std::find(names.begin(), names.end(), codeUnits(typeName)) != names.end();
}

/// Owners whose containers the report lists first, under a sort form of their name.
struct OwnerSortName {
    std::u16string_view name;
    std::u16string_view sortName;
};
constexpr OwnerSortName ownerSortNames[] = {
    {u"Model Files", u"000_Model Files"},
    {u"Tarn_CompRepRepository.v1", u"001_Tarn_CompRepRepository.v1"},
};

/// The name of a container's owner, "???" when it has none.
UnicodeString ownerName(const QuorSmartPointer<IPersistentObject>& container) {
    QuorSmartPointer<IPersistentObject> owner;
    ignoreResult(container->getOwner(owner));
    if (!owner)
        return UNICODE_STRING_SIMPLE("???");
    UnicodeString name;
    ignoreResult(owner->getName(name));
    return name;
}

/// Leaves an object on the expansion path for as long as the object's walk lasts.
class ExpandingMark {
public:
    ExpandingMark() = default;
    ExpandingMark(ExpansionPath& path, uint64_t id, bool guarded)
        : path_(&path)
        , depth_(path.push(id, guarded)) {}
    ExpandingMark(ExpandingMark&& other) noexcept
        : path_(std::exchange(other.path_, nullptr))
        , depth_(other.depth_) {}
    ExpandingMark& operator=(ExpandingMark&& other) noexcept {
        std::swap(path_, other.path_);
        std::swap(depth_, other.depth_);
        return *this;
    }
    ~ExpandingMark() {
        // By depth rather than by id, so that the order in which the marks of an abandoned walk go does not
        // matter.
        if (path_)
            path_->truncate(depth_);
    }

private:
    ExpansionPath* path_ = nullptr;
    std::size_t depth_ = 0;
};

/// What the walk keeps of an object until its children are printed.
struct PrintedObject {
    QuorSmartPointer<IPersistentObject> object;
    /// The object is a dynamic persistent object whose lines were all written: it joins the run's list.
    bool collect = false;
    ExpandingMark expanding;
};

/// The type the report shows for an object: its type name, followed by "(dynamic type)" for an object that
/// carries one, whose name `dynamicTypeName` receives. A dynamic type that cannot be reached adds nothing.
UnicodeString displayTypeOf(const QuorSmartPointer<IPersistentObject>& object, const UnicodeString& typeName,
                            bool dynamicPart, UnicodeString& dynamicTypeName) {
    UnicodeString displayType = typeName;
    if (typeName != dynamicObjectType && !dynamicPart)
        return displayType;
    QuorSmartPointer<IDynamicPersistentObject> dynamic = object.tryCast<IDynamicPersistentObject>();
    if (!dynamic && object->getDynamicPersistentObject(dynamic).failed())
        dynamic.reset();
    if (dynamic) {
        ignoreResult(dynamic->getDynamicTypeName(dynamicTypeName));
        displayType.append(u'(').append(dynamicTypeName).append(u')');
    }
    return displayType;
}

/// The lines of what an object holds: the associations of the kinds that list them and of geometries, then
/// a container's dynamic persistent objects and blobs.
QuorResult_24_8 printHoldings(ReportRun& run, const ObjectLines& lines, const ObjectClass& kind) {
    if (isOneOf(lines.typeName, associatedKinds) || lines.object.tryCast<IGeometry>())
        if (auto result = printAssociations(lines.object, lines.indent + 2); result.failed())
            return result;
    if (!kind.container)
        return {};
    if (auto result = printContainerDPOs(run, kind.container, lines.indent + 2); result.failed())
        return result;
    return printContainerBlobs(run, kind.container, lines.indent + 2);
}

/// The lines of one object, up to its children, which it hands back in `children`.
QuorResult_24_8 printObject(ReportRun& run, const QuorSmartPointer<IPersistentObject>& object,
                            uint32_t indent, bool printRootHere,
                            QuorSmartPointer<IPersistentObject>& rootHolder, PrintedObject& printed,
                            ObjectList& children) {
    UnicodeString typeName;
    UnicodeString name;
    if (auto result = getTypeAndName(object, typeName, name); result.failed())
        return result;
    exerciseProxyLookup(run.core, run.options, object, name);
    if (name == rootAssemblyName() && !printRootHere) {
        rootHolder = object;
        return {};
    }
    ObjectClass kind;
    if (auto result = classifyObject(object, typeName, run.containers, kind); result.failed())
        return result;

    UnicodeString dynamicTypeName;
    const UnicodeString displayType = displayTypeOf(object, typeName, kind.dynamicPart, dynamicTypeName);
    const ObjectLines lines{run.core, object, indent, typeName, name, dynamicTypeName, displayType};
    if (auto result = writeKindLines(lines); result.failed())
        return result;
    if (auto result = printHoldings(run, lines, kind); result.failed())
        return result;

    // A part, assembly or interaction met again stands for its subtree with "...".
    bool guarded = false;
    if (isOneOf(typeName, guardedKinds)) {
        ObjectList own;
        ignoreResult(object->getChildren(own));
        if (!own.empty()) {
            if (printIfAlreadyVisited(run.visited, kind.id, indent))
                return {};
            guarded = true;
        }
    }
    if (const auto representation = representationKind(lines)) {
        if (representation->guarded) {
            if (printIfAlreadyVisited(run.visited, kind.id, indent))
                return {};
            guarded = true;
        }
        if (auto result = representation->write(lines); result.failed())
            return result;
    }

    printed.object = object;
    printed.collect = kind.dpo;
    if (run.expanding.closesEndlessLoop(kind.id)) {
        reportLine(indent + 2, "...");
        return {};
    }
    printed.expanding = ExpandingMark(run.expanding, kind.id, guarded);
    children = childrenOf(object);
    return {};
}

} // namespace

void TarnCore::withReportAccess(absl::FunctionRef<void(const CoreAccess&)> body) {
    ensureInitialized();
    const auto typeName = [this](const QuorSmartPointer<IPersistentObject>& object) {
        return getTypeName(object, "printTOCWithOptions()");
    };
    const auto abbreviation = [this](uint32_t typeId) { return getTypeAbbreviation(typeId); };
    // Held for the whole run: the cleanup on another thread may let the core's handle go meanwhile.
    const auto persistence = pfw.get();
    body(CoreAccess{*persistence, *this, typeName, abbreviation});
}

void TarnCore::printTOC() {
    withReportAccess([](const CoreAccess& core) { printTOCImpl(core, nullptr, 0); });
}

void TarnCore::printTOCWithOptions(TocOptions options) {
    withReportAccess(
        [options](const CoreAccess& core) { printTOCImpl(core, nullptr, static_cast<uint32_t>(options)); });
}

void TarnCore::printDPOAttributes() {
    withReportAccess([](const CoreAccess& core) {
        DpoList dpos;
        printTOCImpl(core, &dpos, 0);
        reportLine(0);
        reportLine(0, "Attributes of DPOs in the project ");
        absl::flat_hash_set<uint64_t> seen;
        for (const auto& dpo : dpos) {
            uint64_t id = 0;
            ignoreResult(getObjectId(dpo, id));
            if (!seen.insert(id).second)
                continue;
            if (const auto dynamic = core.factory.wrapObject(dpo).tryCast<ITarnDynamicObject>())
                dynamic->printAttributes(500);
        }
    });
}

void printTOCImpl(const CoreAccess& core, DpoList* dpos, uint32_t options) {
    ReportRun run{core, options, dpos, {}, {}, {}};
    walkModels(
        core.pfw,
        [](const ProjectInfo& info) {
            reportLine(0);
            reportLine(0, "Contents of project ", info.name);
        },
        [&](const QuorSmartPointer<IPersistentObject>& top, bool rootHere,
            QuorSmartPointer<IPersistentObject>& rootHolder) {
            // A deferred root assembly is printed below its model's lines, one step further in.
            return printObjectTree(run, top, rootHere ? 4 : 2, rootHere, rootHolder);
        });

    bool headingPending = true;
    walkUnreachedContainers(
        run.containers,
        [](uint64_t, const ContainerEntry& entry) {
            const auto container = entry.container.cast<IPersistentObject>();
            UnicodeString owner = ownerName(container);
            for (const auto& [plain, sortForm] : ownerSortNames)
                if (codeUnits(owner) == plain)
                    owner = text(sortForm);
            UnicodeString name;
            ignoreResult(container->getName(name));
            uint64_t id = 0;
            ignoreResult(getObjectId(container, id));
            return owner.append(u'|').append(name).append(u'|').append(idText(id));
        },
        [&](const QuorSmartPointer<IPersistentObject>& container) {
            if (std::exchange(headingPending, false)) {
                reportLine(0);
                reportLine(0, "The following DPO containers were not found in the model tree");
            }
            reportLine(0);
            reportLine(0, "Model ", ownerName(container));
            QuorSmartPointer<IPersistentObject> scratch;
            check(printObjectTree(run, container, 2, true, scratch));
        });
}

QuorResult_24_8 printObjectTree(ReportRun& run, const QuorSmartPointer<IPersistentObject>& object,
                                uint32_t indent, bool printRootHere,
                                QuorSmartPointer<IPersistentObject>& rootHolder) {
    return walkTree<PrintedObject>(
        object,
        [&](const QuorSmartPointer<IPersistentObject>& each, uint32_t depth, PrintedObject& printed,
            ObjectList& children) {
            return printObject(run, each, indent + 2 * depth, printRootHere, rootHolder, printed, children);
        },
        [&](PrintedObject& printed) {
            // A dynamic persistent object joins the list after its subtree.
            if (printed.collect && run.dpos)
                run.dpos->push_back(printed.object);
            return QuorResult_24_8();
        });
}

void exerciseProxyLookup(const CoreAccess& core, uint32_t options,
                         const QuorSmartPointer<IPersistentObject>& object, const UnicodeString& name) {
    try {
        if (options == static_cast<uint32_t>(TocOptions::CreateObjects)) {
            QuorSmartPointer<IPersistentObject> parent;
            ignoreResult(object->getParent(parent));
            if (const auto created = core.factory.createObjectV2(core.typeName(object), name, parent))
                static_cast<void>(created->getName());
        } else if (options == static_cast<uint32_t>(TocOptions::WrapObjects)) {
            static_cast<void>(core.factory.wrapObject(object));
        }
    } catch (...) {
        // The hook only exercises the lookups; what they throw changes nothing of the report.
    }
}

bool ExpansionPath::closesEndlessLoop(uint64_t id) const {
    const auto found = lowest_.find(id);
    if (found == lowest_.end())
        return false;
    const Step& again = steps_[found->second];
    return again.earlier || guardedCount_ == again.guardedAbove;
}

std::size_t ExpansionPath::push(uint64_t id, bool guarded) {
    const std::size_t depth = steps_.size();
    Step step{id, guarded, guardedCount_, std::nullopt};
    if (const auto found = lowest_.find(id); found != lowest_.end())
        step.earlier = found->second;
    steps_.push_back(step);
    lowest_[id] = depth;
    guardedCount_ += guarded ? 1 : 0;
    return depth;
}

void ExpansionPath::truncate(std::size_t depth) {
    while (steps_.size() > depth) {
        const Step& step = steps_.back();
        guardedCount_ -= step.guarded ? 1 : 0;
        if (step.earlier)
            lowest_[step.id] = *step.earlier;
        else
            lowest_.erase(step.id);
        steps_.pop_back();
    }
}

bool printIfAlreadyVisited(VisitedMap& visited, uint64_t id, uint32_t indent) {
    bool& expanded = visited[id];
    if (expanded) {
        reportLine(indent + 2, "...");
        return true;
    }
    expanded = true;
    return false;
}

} // namespace Quor::Tarn
