// The walk over the project's models, the classification of objects as containers and the passes over the
// containers that no tree reached: shared by the contents report and the path listing.

#include "report/ReportRun.h"

#include "generated/Exceptions.h"

#include <Quor/PersistenceFW/Model.h>

#include <absl/container/flat_hash_set.h>

namespace Quor::Tarn {

using PersistenceFW::CAEData::DPOQuery;
using PersistenceFW::CAEData::IModel;
using PersistenceFW::CAEData::IPersistenceSession;
using PersistenceFW::CAEData::IProject;
using PersistenceFW::CAEData::ModelDescriptor;

namespace {

const UnicodeString simulationPrefix = UNICODE_STRING_SIMPLE("Simulation.");
const UnicodeString dynamicObjectType = UNICODE_STRING_SIMPLE("DynamicPersistentObject");
const UnicodeString storedDynamicObjectType = UNICODE_STRING_SIMPLE("Simulation.DynamicPersistentObject");

/// The code of `getTypeAndName` for an empty handle.
constexpr int32_t noObjectCode = 0x7FFFFFFF;

/// Whether `base`, the base object of a dynamic persistent object, gives it a stored type: present and
/// not itself of the dynamic type.
bool givesStoredType(const QuorSmartPointer<IPersistentObject>& base) {
    if (!base)
        return false;
    UnicodeString typeName;
    ignoreResult(base->getTypeName(typeName));
    return typeName != storedDynamicObjectType;
}

/// Records `base`, a container, under its own id as not found, unless `containers` has it already. A
/// failed read of its id is returned.
QuorResult_24_8 recordBaseContainer(const QuorSmartPointer<IPersistentObject>& base,
                                    ContainerMap& containers) {
    uint64_t id = 0;
    if (auto result = getObjectId(base, id); result.failed())
        return result;
    if (!containers.contains(id))
        containers.emplace(id, ContainerEntry{base.cast<IContainer>(), false});
    return {};
}

} // namespace

QuorResult_24_8 getTypeAndName(const QuorSmartPointer<IPersistentObject>& object, UnicodeString& typeName,
                               UnicodeString& name) {
    if (!object) {
        typeName = UNICODE_STRING_SIMPLE("NULL");
        name = UNICODE_STRING_SIMPLE("NULL");
        return QuorResult_24_8(noObjectCode, 0, 0);
    }
    typeName.remove();
    name.remove();
    if (auto result = object->getTypeName(typeName); result.failed())
        return result;
    if (typeName.startsWith(simulationPrefix))
        typeName.remove(0, simulationPrefix.length());
    return object->getName(name);
}

QuorResult_24_8 getObjectId(const QuorSmartPointer<IPersistentObject>& object, uint64_t& id) {
    uint64_t read = 0;
    if (auto result = object->getId(read); result.failed())
        return result;
    id = read;
    return {};
}

QuorResult_24_8 classifyObject(const QuorSmartPointer<IPersistentObject>& object,
                               const UnicodeString& typeName, ContainerMap& containers, ObjectClass& result) {
    if (auto read = getObjectId(object, result.id); read.failed())
        return read;
    bool container = false;
    if (auto read = object->isContainer(container); read.failed())
        return read;
    ignoreResult(object->isDynamicPersistentObject(result.dpo));

    // The dynamic part; a container whose dynamic part cannot be read is not recorded.
    QuorResult_24_8 dynamicRead;
    if (result.dpo) {
        if (const auto dynamic = object.tryCast<IDynamicPersistentObject>()) {
            QuorSmartPointer<IPersistentObject> base;
            dynamicRead = dynamic->getBaseObject(base);
            result.dynamicPart = dynamicRead.isOK() && givesStoredType(base);
        }
    } else {
        QuorSmartPointer<IDynamicPersistentObject> attached;
        dynamicRead = object->getDynamicPersistentObject(attached);
        result.dynamicPart = dynamicRead.isOK() && attached;
    }

    if (container) {
        result.container = object.tryCast<IContainer>();
    } else if (typeName == dynamicObjectType) {
        // A dynamic persistent object based on a container stands for that container.
        QuorSmartPointer<IPersistentObject> base;
        check(object.cast<IDynamicPersistentObject>()->getBaseObject(base));
        result.container = base.tryCast<IContainer>();
    }

    if (result.container) {
        if (dynamicRead.failed())
            return dynamicRead;
        auto& entry = containers[result.id];
        if (!entry.container)
            entry.container = result.container;
        entry.found = true;
    }
    return {};
}

ObjectList childrenOf(const QuorSmartPointer<IPersistentObject>& object) {
    QuorSmartPointer<IPersistentObject> source = object;
    if (const auto dynamic = object.tryCast<IDynamicPersistentObject>()) {
        QuorSmartPointer<IPersistentObject> base;
        if (dynamic->getBaseObject(base).isOK() && base)
            source = base;
    }
    ObjectList children;
    if (source->getChildren(children).failed())
        return {};
    return children;
}

QuorResult_24_8 forEachContainerDpo(const QuorSmartPointer<IContainer>& container, ContainerMap& containers,
                                    absl::FunctionRef<QuorResult_24_8(const ContainerDpo&)> each) {
    if (!container)
        return {};
    QuorSequence<QuorSmartPointer<IDynamicPersistentObject>> dpos;
    if (auto result = container->queryDynamicPersistentObjects(DPOQuery(), dpos); result.failed())
        return result;
    for (const auto& dpo : dpos) {
        ContainerDpo read;
        read.stored = dpo.cast<IPersistentObject>();
        if (auto result = read.stored->getName(read.name); result.failed())
            return result;
        if (auto result = dpo->getDynamicTypeName(read.dynamicTypeName); result.failed())
            return result;
        check(dpo->getBaseObject(read.base));
        if (read.base)
            if (auto result = read.base->isContainer(read.baseIsContainer); result.failed())
                return result;
        if (read.baseIsContainer)
            if (auto result = recordBaseContainer(read.base, containers); result.failed())
                return result;
        if (auto result = each(read); result.failed())
            return result;
    }
    return {};
}

void walkModels(IPFW& pfw, absl::FunctionRef<void(const ProjectInfo&)> heading, TreeWalk walk) {
    QuorSmartPointer<IPersistenceSession> session;
    check(pfw.getPersistenceSession(session));
    QuorSmartPointer<IProject> project;
    check(session->getProject(project));
    ProjectInfo info;
    ignoreResult(project->getProjectInfo(info));
    heading(info);

    QuorSequence<ModelDescriptor> descriptors;
    check(project->getModelDescriptors(descriptors));
    for (const auto& descriptor : descriptors) {
        QuorSmartPointer<IModel> model;
        check(pfw.openModel(descriptor, model));
        QuorSmartPointer<IPersistentObject> rootAssembly;
        check(walk(model.cast<IPersistentObject>(), false, rootAssembly));
        if (rootAssembly) {
            QuorSmartPointer<IPersistentObject> unused;
            check(walk(rootAssembly, true, unused));
        }
    }
}

void walkUnreachedContainers(ContainerMap& containers,
                             absl::FunctionRef<UnicodeString(uint64_t id, const ContainerEntry&)> sortKey,
                             absl::FunctionRef<void(const QuorSmartPointer<IPersistentObject>&)> walk) {
    // A container that its own walk does not mark found would otherwise come back in every pass.
    absl::flat_hash_set<uint64_t> walked;
    for (;;) {
        ContainerKeyMap keys;
        for (const auto& [id, entry] : containers)
            if (!entry.found && !walked.contains(id))
                keys[sortKey(id, entry)] = id;
        if (keys.empty())
            return;
        // The keys of a pass are fixed when it starts: a container walked inside an earlier one's tree of the
        // same pass is walked again at its turn.
        for (const auto& [key, id] : keys) {
            walked.insert(id);
            const auto container = containers.at(id).container;
            walk(container.cast<IPersistentObject>());
        }
    }
}

UnicodeString idText(uint64_t id) {
    return uStringFromString(StringUtilityInstance_24_8().toString(id));
}

} // namespace Quor::Tarn
