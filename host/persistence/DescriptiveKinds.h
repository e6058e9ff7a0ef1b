#pragma once

// The kinds of stored objects that describe a project: materials and properties, geometries and geometry
// bodies, meshes, mesh bodies, body instances and representations. They are thin views over the one
// record every stored object has: each value is an attribute or a link of the record, under the fixed names
// below, and a kind differs from another only in the interfaces its type name answers (Record.cpp).
//
// A value that is not stored reads as its default (0, false, empty, an empty handle), except the dimension
// of a mesh, which a mesh without one does not have.

#include "persistence/Record.h"

#include <Quor/PersistenceFW/Report.h>

#include <absl/functional/function_ref.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace Quor::Host {

namespace StoreNames {
/// Links: the material, section property and behavior property of a geometry, first entry.
inline constexpr std::string_view materialLink = "material";
inline constexpr std::string_view sectionPropertyLink = "sectionProperty";
inline constexpr std::string_view behaviorPropertyLink = "behaviorProperty";
/// The link of the property `role` (one of the three above) that a container assigns to its entities of
/// `dimension`, 0 to 3: "material.2".
std::string propertyLink(std::string_view role, int32_t dimension);

/// Link: the meshes made on a geometry.
inline constexpr std::string_view associatedMeshesLink = "associatedMeshes";
/// Link: the geometry a mesh is made on, first entry.
inline constexpr std::string_view geometryLink = "geometry";
/// Link: the sub-meshes of a finite-element mesh.
inline constexpr std::string_view subMeshesLink = "subMeshes";
/// Link: the meshes a continuous mesh runs across.
inline constexpr std::string_view meshesLink = "meshes";
/// Integer attribute: a mesh's element count.
inline constexpr std::string_view elementCountAttribute = "elementCount";
/// Sequence of integers: a mesh's node ids, a node shared by several elements once for each.
inline constexpr std::string_view nodeIdsAttribute = "nodeIds";
/// Integer attribute: the dimension of a mesh's elements, 0 to 3.
inline constexpr std::string_view dimensionAttribute = "dimension";
/// Bool attributes: the flags of a mesh.
inline constexpr std::string_view curveAttribute = "curve";
inline constexpr std::string_view surfaceAttribute = "surface";
inline constexpr std::string_view solidAttribute = "solid";
inline constexpr std::string_view explicitAttribute = "explicit";
inline constexpr std::string_view seedAttribute = "seed";
inline constexpr std::string_view continuousAttribute = "continuous";

/// Integer attribute: a mesh body's node count.
inline constexpr std::string_view nodeCountAttribute = "nodeCount";
/// Link: the geometry body a mesh body meshes, first entry.
inline constexpr std::string_view geomBodyLink = "geomBody";
/// Sequence of integers and link: a mesh body's element associations, the element of each and its
/// property, in order; the shorter of the two decides how many there are.
inline constexpr std::string_view elementIdsAttribute = "elementIds";
inline constexpr std::string_view elementPropertiesLink = "elementProperties";

/// Link: the mesh bodies a body instance places.
inline constexpr std::string_view meshBodiesLink = "meshBodies";
/// Link: the body instance of a finite-element part representation, first entry.
inline constexpr std::string_view bodyInstanceLink = "bodyInstance";
/// Links: the entries of an assembly representation, the instances and their representations in order;
/// the two are given back as stored, even when their lengths differ.
inline constexpr std::string_view entryInstancesLink = "entryInstances";
inline constexpr std::string_view entryRepresentationsLink = "entryRepresentations";
} // namespace StoreNames

namespace Persistence {

/// What the descriptive kinds and the container's property look-ups need of the stored object they are part
/// of.
class RecordAccess {
public:
    using Body = absl::FunctionRef<QuorResult_24_8(const std::shared_ptr<StoreState>& state, Record& record)>;

    /// Runs `body` on the object's live record under the store's lock, behind the fault seam, as every
    /// operation of a stored object runs.
    virtual QuorResult_24_8 readRecord(std::string_view operation, Body body) = 0;

protected:
    ~RecordAccess() = default;
};

/// The properties a container assigns to its entities of `dimension`, for its `IContainer` getters; a
/// dimension outside 0 to 3 is refused.
QuorResult_24_8 containerMaterial(RecordAccess& container, int32_t dimension,
                                  QuorSmartPointer<PersistenceFW::CAEData::IMaterial>& material);
QuorResult_24_8
containerSectionProperty(RecordAccess& container, int32_t dimension,
                         QuorSmartPointer<PersistenceFW::CAEData::ISectionProperty>& property);
QuorResult_24_8
containerBehaviorProperty(RecordAccess& container, int32_t dimension,
                          QuorSmartPointer<PersistenceFW::CAEData::IBehaviorProperty>& property);

/// The descriptive kinds' interfaces, answered from the record of the stored object; which of them an
/// object answers its capabilities decide.
class DescriptiveKinds : public PersistenceFW::CAEData::IMaterial,
                         public PersistenceFW::CAEData::ISectionProperty,
                         public PersistenceFW::CAEData::IBehaviorProperty,
                         public PersistenceFW::CAEData::IGeometry,
                         public PersistenceFW::CAEData::IGeomBody,
                         public PersistenceFW::CAEData::IMesh,
                         public PersistenceFW::CAEData::IFEMesh,
                         public PersistenceFW::CAEData::IContinuousMesh,
                         public PersistenceFW::CAEData::IMeshBody,
                         public PersistenceFW::CAEData::IBodyInstance,
                         public PersistenceFW::CAEData::IFEPartRep,
                         public PersistenceFW::CAEData::IRepresentation,
                         public PersistenceFW::CAEData::IAssemblyRep,
                         protected RecordAccess {
public:
    using MeshList = QuorSequence<QuorSmartPointer<PersistenceFW::CAEData::IMesh>>;

    // IGeometry
    QuorResult_24_8 getMaterial(QuorSmartPointer<PersistenceFW::CAEData::IMaterial>& material) override;
    QuorResult_24_8
    getSectionProperty(QuorSmartPointer<PersistenceFW::CAEData::ISectionProperty>& property) override;
    QuorResult_24_8
    getBehaviorProperty(QuorSmartPointer<PersistenceFW::CAEData::IBehaviorProperty>& property) override;
    QuorResult_24_8 getAssociatedMeshes(MeshList& meshes) override;

    // IMesh
    QuorResult_24_8 getNumElements(uint32_t& count) override;
    QuorResult_24_8 getNodeIds(QuorSequence<int64_t>& nodeIds, bool unique) override;
    /// Fails for a mesh that stores no dimension.
    QuorResult_24_8 getDimension(uint8_t& dimension) override;
    QuorResult_24_8 isCurve(bool& curve) override;
    QuorResult_24_8 isSurface(bool& surface) override;
    QuorResult_24_8 isSolid(bool& solid) override;
    QuorResult_24_8 isExplicit(bool& isExplicitMesh) override;
    QuorResult_24_8 isSeed(bool& seed) override;
    QuorResult_24_8 isContinuous(bool& continuous) override;
    QuorResult_24_8 getGeometry(QuorSmartPointer<PersistenceFW::CAEData::IGeometry>& geometry) override;

    // IFEMesh, IContinuousMesh
    /// With `recursive` each sub-mesh is followed by its own sub-meshes; a sub-mesh met again is not.
    QuorResult_24_8 getSubMeshes(MeshList& meshes, bool recursive) override;
    QuorResult_24_8 getMeshes(MeshList& meshes) override;

    // IMeshBody
    /// The body's own associations; a mesh body of this store has no sub-meshes, so `recursive` adds none.
    QuorResult_24_8
    getElementAssociations(QuorSequence<PersistenceFW::CAEData::ElementAssociation>& associations,
                           bool recursive) override;
    QuorResult_24_8 getNumNodes(uint32_t& count) override;
    QuorResult_24_8 getGeomBody(QuorSmartPointer<PersistenceFW::CAEData::IGeomBody>& body) override;

    // IBodyInstance, IFEPartRep, IAssemblyRep
    QuorResult_24_8
    getMeshBodies(QuorSequence<QuorSmartPointer<PersistenceFW::CAEData::IMeshBody>>& bodies) override;
    QuorResult_24_8
    getBodyInstance(QuorSmartPointer<PersistenceFW::CAEData::IBodyInstance>& bodyInstance) override;
    QuorResult_24_8 getEntries(
        QuorSequence<QuorSmartPointer<PersistenceFW::CAEData::IInstance>>& instances,
        QuorSequence<QuorSmartPointer<PersistenceFW::CAEData::IRepresentation>>& representations) override;

protected:
    ~DescriptiveKinds() = default;

private:
    QuorResult_24_8 flag(std::string_view operation, std::string_view name, bool& value);
    QuorResult_24_8 count(std::string_view operation, std::string_view name, uint32_t& value);
};

} // namespace Persistence

} // namespace Quor::Host
