#pragma once

// Kinds of stored objects that are read only to describe a project: properties, geometries, meshes, bodies
// and representations. Each is reached by casting a stored object; its name and type come from
// IPersistentObject, so a kind without operations of its own serves as a cast target alone.
//
// Every operation returns a QuorResult_24_8, code 0 on success, and hands its values back through out
// parameters. A failure leaves every out parameter as it was before the call; a sequence given as an out
// parameter is replaced, not appended to. Getters of a single object give OK with an empty handle when there
// is none.

#include "Quor/Interface.h"
#include "Quor/PersistenceFW/Forward.h"
#include "Quor/PersistenceFW/PersistentObject.h"
#include "Quor/Result.h"
#include "Quor/Sequence.h"
#include "Quor/SmartPointer.h"

#include <cstdint>
#include <string_view>

namespace Quor::PersistenceFW::CAEData {

/// A material assigned to a container's entities or to a geometry.
class IMaterial : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.PersistenceFW.CAEData.IMaterial";

protected:
    ~IMaterial() = default;
};

/// A section property assigned to a container's entities or to a geometry.
class ISectionProperty : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.PersistenceFW.CAEData.ISectionProperty";

protected:
    ~ISectionProperty() = default;
};

/// A behavior property assigned to a container's entities or to a geometry.
class IBehaviorProperty : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.PersistenceFW.CAEData.IBehaviorProperty";

protected:
    ~IBehaviorProperty() = default;
};

/// A geometric entity: a face, an edge, a vertex or a whole shape.
class IGeometry : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.PersistenceFW.CAEData.IGeometry";

    virtual QuorResult_24_8 getMaterial(QuorSmartPointer<IMaterial>& material) = 0;
    virtual QuorResult_24_8 getSectionProperty(QuorSmartPointer<ISectionProperty>& property) = 0;
    virtual QuorResult_24_8 getBehaviorProperty(QuorSmartPointer<IBehaviorProperty>& property) = 0;
    /// The meshes made on this geometry.
    virtual QuorResult_24_8 getAssociatedMeshes(QuorSequence<QuorSmartPointer<IMesh>>& meshes) = 0;

protected:
    ~IGeometry() = default;
};

/// The geometry body that a mesh body meshes.
class IGeomBody : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.PersistenceFW.CAEData.IGeomBody";

protected:
    ~IGeomBody() = default;
};

/// A mesh: elements and nodes, possibly made on a geometry.
class IMesh : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.PersistenceFW.CAEData.IMesh";

    virtual QuorResult_24_8 getNumElements(uint32_t& count) = 0;
    /// The ids of the mesh's nodes; with `unique` a node that several elements share is listed once.
    virtual QuorResult_24_8 getNodeIds(QuorSequence<int64_t>& nodeIds, bool unique) = 0;
    /// The dimension of the mesh's elements, 0 to 3.
    virtual QuorResult_24_8 getDimension(uint8_t& dimension) = 0;
    virtual QuorResult_24_8 isCurve(bool& curve) = 0;
    virtual QuorResult_24_8 isSurface(bool& surface) = 0;
    virtual QuorResult_24_8 isSolid(bool& solid) = 0;
    virtual QuorResult_24_8 isExplicit(bool& isExplicitMesh) = 0;
    virtual QuorResult_24_8 isSeed(bool& seed) = 0;
    virtual QuorResult_24_8 isContinuous(bool& continuous) = 0;
    /// The geometry the mesh is made on.
    virtual QuorResult_24_8 getGeometry(QuorSmartPointer<IGeometry>& geometry) = 0;

protected:
    ~IMesh() = default;
};

/// A finite-element mesh made of sub-meshes.
class IFEMesh : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.PersistenceFW.CAEData.IFEMesh";

    /// The direct sub-meshes; with `recursive` their sub-meshes follow as well.
    virtual QuorResult_24_8 getSubMeshes(QuorSequence<QuorSmartPointer<IMesh>>& meshes, bool recursive) = 0;

protected:
    ~IFEMesh() = default;
};

/// A mesh that runs continuously across several meshes.
class IContinuousMesh : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.PersistenceFW.CAEData.IContinuousMesh";

    virtual QuorResult_24_8 getMeshes(QuorSequence<QuorSmartPointer<IMesh>>& meshes) = 0;

protected:
    ~IContinuousMesh() = default;
};

/// A property assigned to one element of a mesh body.
struct ElementAssociation {
    int64_t elementId = 0;
    /// The material, section property or behavior property assigned to the element.
    QuorSmartPointer<IPersistentObject> property;
};

/// The meshed counterpart of a geometry body.
class IMeshBody : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.PersistenceFW.CAEData.IMeshBody";

    /// The properties assigned element by element; with `recursive` those of the body's sub-meshes too.
    virtual QuorResult_24_8 getElementAssociations(QuorSequence<ElementAssociation>& associations,
                                                   bool recursive) = 0;
    virtual QuorResult_24_8 getNumNodes(uint32_t& count) = 0;
    virtual QuorResult_24_8 getGeomBody(QuorSmartPointer<IGeomBody>& body) = 0;

protected:
    ~IMeshBody() = default;
};

/// The bodies that a finite-element part representation places.
class IBodyInstance : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.PersistenceFW.CAEData.IBodyInstance";

    virtual QuorResult_24_8 getMeshBodies(QuorSequence<QuorSmartPointer<IMeshBody>>& bodies) = 0;

protected:
    ~IBodyInstance() = default;
};

/// The finite-element representation of a part.
class IFEPartRep : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.PersistenceFW.CAEData.IFEPartRep";

    virtual QuorResult_24_8 getBodyInstance(QuorSmartPointer<IBodyInstance>& bodyInstance) = 0;

protected:
    ~IFEPartRep() = default;
};

/// A representation of a part or an assembly that an assembly representation uses for one instance.
class IRepresentation : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.PersistenceFW.CAEData.IRepresentation";

protected:
    ~IRepresentation() = default;
};

/// A representation of an assembly: one representation chosen for each of its instances.
class IAssemblyRep : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.PersistenceFW.CAEData.IAssemblyRep";

    /// The entries as two sequences of equal length: `representations[i]` represents `instances[i]`.
    virtual QuorResult_24_8 getEntries(QuorSequence<QuorSmartPointer<IInstance>>& instances,
                                       QuorSequence<QuorSmartPointer<IRepresentation>>& representations) = 0;

protected:
    ~IAssemblyRep() = default;
};

} // namespace Quor::PersistenceFW::CAEData
