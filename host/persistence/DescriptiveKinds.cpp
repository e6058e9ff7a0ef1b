#include "persistence/DescriptiveKinds.h"

#include "persistence/Operations.h"
#include "persistence/StoredObject.h"

#include <absl/container/flat_hash_set.h>

#include <algorithm>
#include <vector>

namespace Quor::Host {

std::string StoreNames::propertyLink(std::string_view role, int32_t dimension) {
    return std::string(role) + "." + std::to_string(dimension);
}

namespace Persistence {

using namespace PersistenceFW::CAEData;

namespace {

AttributeMap::Found findAttribute(const Record& record, std::string_view name) {
    return record.attributes.find(uStringFromString(name));
}

/// An integer attribute as a count: negative values read as 0, values beyond 32 bits as the largest.
std::optional<uint32_t> countAttribute(const Record& record, std::string_view name) {
    const auto value = findAttribute(record, name);
    if (value && value->holds<uint64_t>())
        return static_cast<uint32_t>(std::min<uint64_t>(value->as<uint64_t>(), UINT32_MAX));
    if (value && value->holds<int64_t>())
        return static_cast<uint32_t>(std::clamp<int64_t>(value->as<int64_t>(), 0, UINT32_MAX));
    return std::nullopt;
}

/// A sequence of integers; entries of another kind are passed over.
std::vector<int64_t> integerList(const Record& record, std::string_view name) {
    const auto value = findAttribute(record, name);
    return value ? integerEntries(*value) : std::vector<int64_t>();
}

std::vector<Guid> linksOf(const Record& record, std::string_view role) {
    const auto& links = record.more().links;
    const auto found = links.find(std::string(role));
    return found == links.end() ? std::vector<Guid>() : found->second;
}

template <class I>
QuorSmartPointer<I> viewAs(const std::shared_ptr<StoreState>& state, const Guid& guid)
    ABSL_EXCLUSIVE_LOCKS_REQUIRED(state->mutex) {
    return viewOf(state, guid).tryCast<I>();
}

/// The live objects linked under `role`, as interface I (empty for one that lacks it).
template <class I>
QuorSequence<QuorSmartPointer<I>> viewsAs(const std::shared_ptr<StoreState>& state, const Record& record,
                                          std::string_view role) ABSL_EXCLUSIVE_LOCKS_REQUIRED(state->mutex) {
    QuorSequence<QuorSmartPointer<I>> views;
    for (const auto& guid : linksOf(record, role))
        if (state->find(guid))
            views.push_back(viewAs<I>(state, guid));
    return views;
}

/// The first object linked under `role` as interface I; empty when there is none or it lacks I.
template <class I>
QuorResult_24_8 linkedObject(RecordAccess& access, std::string_view operation, std::string_view role,
                             QuorSmartPointer<I>& object) {
    return access.readRecord(operation, [&](const std::shared_ptr<StoreState>& state, Record& record)
                                            ABSL_EXCLUSIVE_LOCKS_REQUIRED(state->mutex) {
                                                object = viewAs<I>(state, record.firstLink(role));
                                                return QuorResult_24_8();
                                            });
}

/// The objects linked under `role` as interface I, an empty handle for each one that lacks I.
template <class I>
QuorResult_24_8 linkedObjects(RecordAccess& access, std::string_view operation, std::string_view role,
                              QuorSequence<QuorSmartPointer<I>>& objects) {
    return access.readRecord(operation, [&](const std::shared_ptr<StoreState>& state, Record& record)
                                            ABSL_EXCLUSIVE_LOCKS_REQUIRED(state->mutex) {
                                                objects = viewsAs<I>(state, record, role);
                                                return QuorResult_24_8();
                                            });
}

template <class Property>
QuorResult_24_8 containerProperty(RecordAccess& container, std::string_view operation, std::string_view role,
                                  int32_t dimension, QuorSmartPointer<Property>& property) {
    if (dimension < 0 || dimension > 3)
        return guarded(operation, [&] {
            return invalidArgument(operation,
                                   "the dimension " + std::to_string(dimension) + " is not between 0 and 3");
        });
    return linkedObject(container, operation, StoreNames::propertyLink(role, dimension), property);
}

} // namespace

QuorResult_24_8 DescriptiveKinds::flag(std::string_view operation, std::string_view name, bool& value) {
    return readRecord(operation, [&](const std::shared_ptr<StoreState>&, Record& record) {
        const auto stored = findAttribute(record, name);
        value = stored && stored->holds<bool>() && stored->as<bool>();
        return QuorResult_24_8();
    });
}

QuorResult_24_8 DescriptiveKinds::count(std::string_view operation, std::string_view name, uint32_t& value) {
    return readRecord(operation, [&](const std::shared_ptr<StoreState>&, Record& record) {
        value = countAttribute(record, name).value_or(0);
        return QuorResult_24_8();
    });
}

QuorResult_24_8 containerMaterial(RecordAccess& container, int32_t dimension,
                                  QuorSmartPointer<IMaterial>& material) {
    return containerProperty(container, "IContainer::getMaterial", StoreNames::materialLink, dimension,
                             material);
}

QuorResult_24_8 containerSectionProperty(RecordAccess& container, int32_t dimension,
                                         QuorSmartPointer<ISectionProperty>& property) {
    return containerProperty(container, "IContainer::getSectionProperty", StoreNames::sectionPropertyLink,
                             dimension, property);
}

QuorResult_24_8 containerBehaviorProperty(RecordAccess& container, int32_t dimension,
                                          QuorSmartPointer<IBehaviorProperty>& property) {
    return containerProperty(container, "IContainer::getBehaviorProperty", StoreNames::behaviorPropertyLink,
                             dimension, property);
}

QuorResult_24_8 DescriptiveKinds::getMaterial(QuorSmartPointer<IMaterial>& material) {
    return linkedObject(*this, "IGeometry::getMaterial", StoreNames::materialLink, material);
}

QuorResult_24_8 DescriptiveKinds::getSectionProperty(QuorSmartPointer<ISectionProperty>& property) {
    return linkedObject(*this, "IGeometry::getSectionProperty", StoreNames::sectionPropertyLink, property);
}

QuorResult_24_8 DescriptiveKinds::getBehaviorProperty(QuorSmartPointer<IBehaviorProperty>& property) {
    return linkedObject(*this, "IGeometry::getBehaviorProperty", StoreNames::behaviorPropertyLink, property);
}

QuorResult_24_8 DescriptiveKinds::getAssociatedMeshes(MeshList& meshes) {
    return linkedObjects(*this, "IGeometry::getAssociatedMeshes", StoreNames::associatedMeshesLink, meshes);
}

QuorResult_24_8 DescriptiveKinds::getNumElements(uint32_t& count) {
    return this->count("IMesh::getNumElements", StoreNames::elementCountAttribute, count);
}

QuorResult_24_8 DescriptiveKinds::getNodeIds(QuorSequence<int64_t>& nodeIds, bool unique) {
    return readRecord("IMesh::getNodeIds", [&](const std::shared_ptr<StoreState>&, Record& record) {
        auto ids = integerList(record, StoreNames::nodeIdsAttribute);
        if (unique) {
            absl::flat_hash_set<int64_t> seen;
            std::erase_if(ids, [&](int64_t id) { return !seen.insert(id).second; });
        }
        nodeIds = QuorSequence<int64_t>(std::move(ids));
        return QuorResult_24_8();
    });
}

QuorResult_24_8 DescriptiveKinds::getDimension(uint8_t& dimension) {
    constexpr std::string_view operation = "IMesh::getDimension";
    return readRecord(operation, [&](const std::shared_ptr<StoreState>&, Record& record) {
        const auto stored = countAttribute(record, StoreNames::dimensionAttribute);
        if (!stored)
            return storeResult(storeNotFoundCode, "dimension of the mesh", record.nameText());
        dimension = static_cast<uint8_t>(std::min<uint32_t>(*stored, UINT8_MAX));
        return QuorResult_24_8();
    });
}

QuorResult_24_8 DescriptiveKinds::isCurve(bool& curve) {
    return flag("IMesh::isCurve", StoreNames::curveAttribute, curve);
}

QuorResult_24_8 DescriptiveKinds::isSurface(bool& surface) {
    return flag("IMesh::isSurface", StoreNames::surfaceAttribute, surface);
}

QuorResult_24_8 DescriptiveKinds::isSolid(bool& solid) {
    return flag("IMesh::isSolid", StoreNames::solidAttribute, solid);
}

QuorResult_24_8 DescriptiveKinds::isExplicit(bool& isExplicitMesh) {
    return flag("IMesh::isExplicit", StoreNames::explicitAttribute, isExplicitMesh);
}

QuorResult_24_8 DescriptiveKinds::isSeed(bool& seed) {
    return flag("IMesh::isSeed", StoreNames::seedAttribute, seed);
}

QuorResult_24_8 DescriptiveKinds::isContinuous(bool& continuous) {
    return flag("IMesh::isContinuous", StoreNames::continuousAttribute, continuous);
}

QuorResult_24_8 DescriptiveKinds::getGeometry(QuorSmartPointer<IGeometry>& geometry) {
    return linkedObject(*this, "IMesh::getGeometry", StoreNames::geometryLink, geometry);
}

QuorResult_24_8 DescriptiveKinds::getSubMeshes(MeshList& meshes, bool recursive) {
    return readRecord("IFEMesh::getSubMeshes",
                      [&](const std::shared_ptr<StoreState>& state, Record& record)
                          ABSL_EXCLUSIVE_LOCKS_REQUIRED(state->mutex) {
                              MeshList found;
                              absl::flat_hash_set<Guid, GuidHash> met{record.guid};
                              // Depth first, each sub-mesh before its own, without recursion.
                              std::vector<Guid> pending = linksOf(record, StoreNames::subMeshesLink);
                              std::reverse(pending.begin(), pending.end());
                              while (!pending.empty()) {
                                  const Guid guid = pending.back();
                                  pending.pop_back();
                                  const auto mesh = state->find(guid);
                                  if (!mesh || !met.insert(guid).second)
                                      continue;
                                  found.push_back(viewAs<IMesh>(state, guid));
                                  if (!recursive)
                                      continue;
                                  const auto below = linksOf(*mesh, StoreNames::subMeshesLink);
                                  pending.insert(pending.end(), below.rbegin(), below.rend());
                              }
                              meshes = std::move(found);
                              return QuorResult_24_8();
                          });
}

QuorResult_24_8 DescriptiveKinds::getMeshes(MeshList& meshes) {
    return linkedObjects(*this, "IContinuousMesh::getMeshes", StoreNames::meshesLink, meshes);
}

QuorResult_24_8 DescriptiveKinds::getElementAssociations(QuorSequence<ElementAssociation>& associations,
                                                         bool /*recursive*/) {
    return readRecord("IMeshBody::getElementAssociations",
                      [&](const std::shared_ptr<StoreState>& state, Record& record)
                          ABSL_EXCLUSIVE_LOCKS_REQUIRED(state->mutex) {
                              const auto elements = integerList(record, StoreNames::elementIdsAttribute);
                              const auto properties = linksOf(record, StoreNames::elementPropertiesLink);
                              QuorSequence<ElementAssociation> found;
                              for (std::size_t i = 0; i < std::min(elements.size(), properties.size()); ++i)
                                  found.push_back({elements[i], viewOf(state, properties[i])});
                              associations = std::move(found);
                              return QuorResult_24_8();
                          });
}

QuorResult_24_8 DescriptiveKinds::getNumNodes(uint32_t& count) {
    return this->count("IMeshBody::getNumNodes", StoreNames::nodeCountAttribute, count);
}

QuorResult_24_8 DescriptiveKinds::getGeomBody(QuorSmartPointer<IGeomBody>& body) {
    return linkedObject(*this, "IMeshBody::getGeomBody", StoreNames::geomBodyLink, body);
}

QuorResult_24_8 DescriptiveKinds::getMeshBodies(QuorSequence<QuorSmartPointer<IMeshBody>>& bodies) {
    return linkedObjects(*this, "IBodyInstance::getMeshBodies", StoreNames::meshBodiesLink, bodies);
}

QuorResult_24_8 DescriptiveKinds::getBodyInstance(QuorSmartPointer<IBodyInstance>& bodyInstance) {
    return linkedObject(*this, "IFEPartRep::getBodyInstance", StoreNames::bodyInstanceLink, bodyInstance);
}

QuorResult_24_8
DescriptiveKinds::getEntries(QuorSequence<QuorSmartPointer<IInstance>>& instances,
                             QuorSequence<QuorSmartPointer<IRepresentation>>& representations) {
    return readRecord(
        "IAssemblyRep::getEntries", [&](const std::shared_ptr<StoreState>& state,
                                        Record& record) ABSL_EXCLUSIVE_LOCKS_REQUIRED(state->mutex) {
            instances = viewsAs<IInstance>(state, record, StoreNames::entryInstancesLink);
            representations = viewsAs<IRepresentation>(state, record, StoreNames::entryRepresentationsLink);
            return QuorResult_24_8();
        });
}

} // namespace Persistence

} // namespace Quor::Host
