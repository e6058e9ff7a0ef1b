#pragma once

// The object-model kinds whose meaning lies in their object-model wrapper rather than in their stored
// object: application regions, generalized points, connections, point masses, interface points, point
// sensors, standard beam shapes, associations, computational and concentrated representations, and the
// beam-span and shell views of section properties. Each is reached by casting an object-model object; the
// contents report reads them through these getters. Finite-element part and assembly representations
// carry no getters: the core only asks whether an object is one. Getters give their value directly; a getter
// of a single object gives an empty handle when there is none, and a sequence holds no empty entries unless
// its comment says so.

#include "TarnCore/ITarnObject.h"

#include <Quor/Interface.h>
#include <Quor/Sequence.h>
#include <Quor/SmartPointer.h>

#include <cstdint>
#include <string_view>

namespace Quor::Tarn {

/// One member of an enumeration that objects report by value: its value and its name.
struct EnumerationMember {
    uint32_t value;
    std::string_view name;
};

/// How a generalized point is given (`ITarnGeneralizedPoint::getRepresentationType`), the enumeration
/// "Quor.Tarn.PointRepresentationType".
inline constexpr EnumerationMember pointRepresentationTypes[] = {
    {0, "Coordinates"},
    {1, "Vertex"},
    {2, "Node"},
    {3, "Projection"},
};

/// The cross section of a standard beam shape (`ITarnBeamShapeStandard::getShapeType`), the enumeration
/// "Quor.Tarn.PBeamShapeStandardType".
inline constexpr EnumerationMember beamShapeStandardTypes[] = {
    {0, "Rectangle"}, {1, "Circle"}, {2, "Pipe"},    {3, "Box"},     {4, "IBeam"},
    {5, "TBeam"},     {6, "LBeam"},  {7, "Channel"}, {8, "Hexagon"}, {9, "Trapezoid"},
};

/// A region of a part on which loads and properties are applied.
class ITarnApplicationRegion : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.Tarn.ITarnApplicationRegion";

    /// What the region is made of: 0 undefined, 1 geometry, 2 0D, 3 1D linear, 4 1D edge, 5 2D shell,
    /// 6 2D solid, 7 3D, 8 elements, 9 body only, 10 mesh only, 11 grouped elements, 12 grouped 0D.
    virtual uint32_t getRegionType() = 0;
    /// The mesh body the region lies on.
    virtual QuorSmartPointer<ITarnObject> getMeshBody() = 0;
    /// The geometries the region covers, as stored objects; entries may be empty.
    virtual QuorSequence<QuorSmartPointer<IPersistentObject>> getGeometries() = 0;

protected:
    ~ITarnApplicationRegion() = default;
};

/// A point given by coordinates, by a vertex or otherwise.
class ITarnGeneralizedPoint : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.Tarn.ITarnGeneralizedPoint";

    /// A value of `pointRepresentationTypes`; 1 means the point is a vertex.
    virtual uint32_t getRepresentationType() = 0;
    /// The vertex the point lies on.
    virtual QuorSmartPointer<ITarnObject> getVertex() = 0;

protected:
    ~ITarnGeneralizedPoint() = default;
};

/// A connection between two instances: a connector, its end points and the regions it is attached to.
class ITarnConnection : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.Tarn.ITarnConnection";

    virtual QuorSmartPointer<ITarnObject> getConnector() = 0;
    virtual QuorSmartPointer<ITarnObject> getEndpoint1() = 0;
    virtual QuorSmartPointer<ITarnObject> getEndpoint2() = 0;
    /// The regions the first end is attached to; entries may be empty.
    virtual QuorSequence<QuorSmartPointer<ITarnObject>> getAttachmentRegions1() = 0;
    /// The regions the second end is attached to; entries may be empty.
    virtual QuorSequence<QuorSmartPointer<ITarnObject>> getAttachmentRegions2() = 0;
    virtual QuorSmartPointer<ITarnObject> getInstance1() = 0;
    virtual QuorSmartPointer<ITarnObject> getInstance2() = 0;

protected:
    ~ITarnConnection() = default;
};

/// A concentrated mass and inertia at a point.
class ITarnPointMassInertia : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.Tarn.ITarnPointMassInertia";

    virtual QuorSmartPointer<ITarnObject> getEndpoint1() = 0;
    /// Entries may be empty.
    virtual QuorSequence<QuorSmartPointer<ITarnObject>> getAttachmentRegions1() = 0;

protected:
    ~ITarnPointMassInertia() = default;
};

/// A point through which a part meets the rest of the model.
class ITarnInterfacePoint : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.Tarn.ITarnInterfacePoint";

    virtual QuorSmartPointer<ITarnObject> getEndpoint1() = 0;
    /// Entries may be empty.
    virtual QuorSequence<QuorSmartPointer<ITarnObject>> getAttachmentRegions1() = 0;

protected:
    ~ITarnInterfacePoint() = default;
};

/// A sensor that reads a result at one point.
class ITarnPointSensor : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.Tarn.ITarnPointSensor";

    virtual QuorSmartPointer<ITarnObject> getLocation() = 0;

protected:
    ~ITarnPointSensor() = default;
};

/// A beam cross section of a standard shape.
class ITarnBeamShapeStandard : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.Tarn.ITarnBeamShapeStandard";

    /// A value of `beamShapeStandardTypes`.
    virtual uint32_t getShapeType() = 0;

protected:
    ~ITarnBeamShapeStandard() = default;
};

/// A representation of a part computed from another object.
class ITarnComputationalPartRep : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.Tarn.ITarnComputationalPartRep";

    /// The object represented, as a handle of any interface; an object-model object when there is one.
    virtual QuorSmartPointer<QuorIServiceInterface> getRepresentedObject() = 0;

protected:
    ~ITarnComputationalPartRep() = default;
};

/// A representation of a part by a concentrated mass; it adds nothing to what every object answers.
class ITarnConcentratedPartRep : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.Tarn.ITarnConcentratedPartRep";

protected:
    ~ITarnConcentratedPartRep() = default;
};

/// A representation of an assembly computed from another object.
class ITarnComputationalAssemblyRep : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.Tarn.ITarnComputationalAssemblyRep";

    virtual QuorSmartPointer<ITarnObject> getRepresentedObject() = 0;

protected:
    ~ITarnComputationalAssemblyRep() = default;
};

/// A finite-element representation of a part; it adds nothing to what every object answers.
class ITarnFEPartRep : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.Tarn.ITarnFEPartRep";

protected:
    ~ITarnFEPartRep() = default;
};

/// A representation of an assembly; it adds nothing to what every object answers.
class ITarnAssemblyRep : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.Tarn.ITarnAssemblyRep";

protected:
    ~ITarnAssemblyRep() = default;
};

/// The assignment of a property to an entity, possibly element by element.
class ITarnAssociation : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.Tarn.ITarnAssociation";

    /// The entity the property is assigned to.
    virtual QuorSmartPointer<ITarnObject> getEntity() = 0;
    /// The property assigned.
    virtual QuorSmartPointer<ITarnObject> getProperty() = 0;
    /// What the entity is: 0 undefined, 1 part, 2 mesh body, 3 element, 4 geometry body, 5 geometry,
    /// 6 finite-element mesh, 7 continuous mesh.
    virtual uint32_t getEntityType() = 0;
    /// What the property is: 0 undefined, 1 material, 2 section, 3 behavior.
    virtual uint32_t getPropertyType() = 0;
    /// The dimensions of the entities the property is assigned to.
    virtual QuorSequence<int32_t> getDimensions() = 0;
    /// The elements the property is assigned to, when the entity is an element.
    virtual QuorSequence<int64_t> getElementIds() = 0;

protected:
    ~ITarnAssociation() = default;
};

/// A section property that runs along a beam from one shape to another.
class ITarnBeamSpan : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.Tarn.ITarnBeamSpan";

    virtual QuorSmartPointer<ITarnObject> getShapeA() = 0;
    virtual QuorSmartPointer<ITarnObject> getShapeB() = 0;

protected:
    ~ITarnBeamSpan() = default;
};

/// A shell section property whose thickness and offset may vary over discrete regions.
class ITarnShellSectionProperty : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.Tarn.ITarnShellSectionProperty";

    virtual QuorSmartPointer<ITarnObject> getThicknessRegion() = 0;
    virtual QuorSmartPointer<ITarnObject> getOffsetRegion() = 0;

protected:
    ~ITarnShellSectionProperty() = default;
};

} // namespace Quor::Tarn
