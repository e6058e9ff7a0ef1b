#pragma once

// The object-model kinds of the host's engineering object (TarnCore/ITarnObjectKinds.h): regions, points,
// connections, point masses, interface points, sensors, beam shapes, computational, concentrated,
// finite-element and assembly representations, associations, and the beam-span and shell views of section
// properties. They are thin views over the stored record of the object: each value is an attribute or a link
// under the fixed names below, and which kinds an object answers its object-model type name decides, by one
// table.
//
// An object whose stored object is a dynamic persistent object, or has one attached, also answers
// ITarnDynamicObject and prints that object's attributes.
//
// A getter throws a framework system exception when the stored record cannot be read; a value that is not
// stored reads as 0, an empty handle or an empty sequence.

#include <TarnCore/ITarnObject.h>
#include <TarnCore/ITarnObjectKinds.h>

#include <Quor/Object.h>
#include <Quor/Sequence.h>
#include <Quor/SmartPointer.h>

#include <cstdint>
#include <string_view>

namespace Quor::Host {

class IStoredObject;

namespace ObjectNames {
/// Integer attribute and links of an application region: its type, its mesh body, its geometries.
inline constexpr std::string_view regionTypeAttribute = "regionType";
inline constexpr std::string_view meshBodyLink = "meshBody";
inline constexpr std::string_view geometriesLink = "geometries";
/// Integer attribute and link of a generalized point: how it is given, and its vertex.
inline constexpr std::string_view representationTypeAttribute = "representationType";
inline constexpr std::string_view vertexLink = "vertex";
/// Links of a connection; a point mass and an interface point have `endpoint1Link` and
/// `attachmentRegions1Link` too.
inline constexpr std::string_view connectorLink = "connector";
inline constexpr std::string_view endpoint1Link = "endpoint1";
inline constexpr std::string_view endpoint2Link = "endpoint2";
inline constexpr std::string_view attachmentRegions1Link = "attachmentRegions1";
inline constexpr std::string_view attachmentRegions2Link = "attachmentRegions2";
inline constexpr std::string_view instance1Link = "instance1";
inline constexpr std::string_view instance2Link = "instance2";
/// Link: where a point sensor reads.
inline constexpr std::string_view locationLink = "location";
/// Integer attribute: the shape of a standard beam shape.
inline constexpr std::string_view shapeTypeAttribute = "shapeType";
/// Link: the object a computational part or assembly representation represents.
inline constexpr std::string_view representedObjectLink = "representedObject";
/// Links, integer attributes and sequences of integers of an association.
inline constexpr std::string_view entityLink = "entity";
inline constexpr std::string_view propertyLink = "property";
inline constexpr std::string_view entityTypeAttribute = "entityType";
inline constexpr std::string_view propertyTypeAttribute = "propertyType";
inline constexpr std::string_view dimensionsAttribute = "dimensions";
inline constexpr std::string_view elementIdsAttribute = "elementIds";
/// Links of a section property: the shapes at the ends of a beam span, and the discrete regions of a
/// shell's thickness and offset.
inline constexpr std::string_view shapeALink = "shapeA";
inline constexpr std::string_view shapeBLink = "shapeB";
inline constexpr std::string_view thicknessRegionLink = "thicknessRegion";
inline constexpr std::string_view offsetRegionLink = "offsetRegion";
} // namespace ObjectNames

/// The kinds an engineering object answers, as bits.
enum ObjectKind : uint32_t {
    regionObject = 1u << 0,
    pointObject = 1u << 1,
    connectionObject = 1u << 2,
    pointMassObject = 1u << 3,
    interfacePointObject = 1u << 4,
    sensorObject = 1u << 5,
    beamShapeObject = 1u << 6,
    partRepObject = 1u << 7,
    concentratedPartRepObject = 1u << 8,
    assemblyRepObject = 1u << 9,
    associationObject = 1u << 10,
    beamSpanObject = 1u << 11,
    shellSectionObject = 1u << 12,
    dynamicObject = 1u << 13,
    feRepresentationObject = 1u << 14,
    assemblyRepresentationObject = 1u << 15,
};

/// The kinds of an object-model type name; none for a type the table does not name.
uint32_t objectKindsOf(const UnicodeString& typeName);

/// Answers I only for an object whose kinds include `Kind`, with its views (`self->kindViews()`, which the
/// object may make at the first answer).
template <class I, uint32_t Kind>
struct AnswerKind : IdsOf<I> {
    static bool answer(auto* self, const QuorUUID& id, void*& result) {
        // The id first: most casts ask for other interfaces.
        if (id != interfaceId<I>() || (self->objectKinds() & Kind) == 0)
            return false;
        result = static_cast<I*>(&self->kindViews());
        return true;
    }
};

/// The entries of an interface table for every kind.
using ObjectKindAnswers = InterfaceTable<
    AnswerKind<Tarn::ITarnApplicationRegion, regionObject>,
    AnswerKind<Tarn::ITarnGeneralizedPoint, pointObject>, AnswerKind<Tarn::ITarnConnection, connectionObject>,
    AnswerKind<Tarn::ITarnPointMassInertia, pointMassObject>,
    AnswerKind<Tarn::ITarnInterfacePoint, interfacePointObject>,
    AnswerKind<Tarn::ITarnPointSensor, sensorObject>,
    AnswerKind<Tarn::ITarnBeamShapeStandard, beamShapeObject>,
    AnswerKind<Tarn::ITarnComputationalPartRep, partRepObject>,
    AnswerKind<Tarn::ITarnConcentratedPartRep, concentratedPartRepObject>,
    AnswerKind<Tarn::ITarnComputationalAssemblyRep, assemblyRepObject>,
    AnswerKind<Tarn::ITarnAssociation, associationObject>, AnswerKind<Tarn::ITarnBeamSpan, beamSpanObject>,
    AnswerKind<Tarn::ITarnShellSectionProperty, shellSectionObject>,
    AnswerKind<Tarn::ITarnDynamicObject, dynamicObject>,
    AnswerKind<Tarn::ITarnFEPartRep, feRepresentationObject>,
    AnswerKind<Tarn::ITarnAssemblyRep, assemblyRepresentationObject>>;

/// The one getter of both computational representations, which differ in what they give it as.
class RepresentedObjectSource {
protected:
    ~RepresentedObjectSource() = default;
    virtual QuorSmartPointer<Tarn::ITarnObject> representedObject() = 0;
};

class PartRepView : public Tarn::ITarnComputationalPartRep, protected RepresentedObjectSource {
public:
    QuorSmartPointer<QuorIServiceInterface> getRepresentedObject() override { return representedObject(); }

protected:
    ~PartRepView() = default;
};

class AssemblyRepView : public Tarn::ITarnComputationalAssemblyRep, protected RepresentedObjectSource {
public:
    QuorSmartPointer<Tarn::ITarnObject> getRepresentedObject() override { return representedObject(); }

protected:
    ~AssemblyRepView() = default;
};

/// The kinds' interfaces, answered from the object's stored record. Few objects answer any of them, so the
/// object keeps them apart from itself (see `AnswerKind`); their base operations are the object's.
class ObjectKindViews : public Tarn::ITarnApplicationRegion,
                        public Tarn::ITarnGeneralizedPoint,
                        public Tarn::ITarnConnection,
                        public Tarn::ITarnPointMassInertia,
                        public Tarn::ITarnInterfacePoint,
                        public Tarn::ITarnPointSensor,
                        public Tarn::ITarnBeamShapeStandard,
                        public PartRepView,
                        public Tarn::ITarnConcentratedPartRep,
                        public AssemblyRepView,
                        public Tarn::ITarnAssociation,
                        public Tarn::ITarnBeamSpan,
                        public Tarn::ITarnShellSectionProperty,
                        public Tarn::ITarnDynamicObject,
                        public Tarn::ITarnFEPartRep,
                        public Tarn::ITarnAssemblyRep {
public:
    using ObjectList = QuorSequence<QuorSmartPointer<Tarn::ITarnObject>>;

    // ITarnApplicationRegion
    uint32_t getRegionType() override;
    QuorSmartPointer<Tarn::ITarnObject> getMeshBody() override;
    QuorSequence<QuorSmartPointer<Tarn::IPersistentObject>> getGeometries() override;
    // ITarnGeneralizedPoint
    uint32_t getRepresentationType() override;
    QuorSmartPointer<Tarn::ITarnObject> getVertex() override;
    // ITarnConnection, ITarnPointMassInertia, ITarnInterfacePoint, ITarnPointSensor
    QuorSmartPointer<Tarn::ITarnObject> getConnector() override;
    QuorSmartPointer<Tarn::ITarnObject> getEndpoint1() override;
    QuorSmartPointer<Tarn::ITarnObject> getEndpoint2() override;
    ObjectList getAttachmentRegions1() override;
    ObjectList getAttachmentRegions2() override;
    QuorSmartPointer<Tarn::ITarnObject> getInstance1() override;
    QuorSmartPointer<Tarn::ITarnObject> getInstance2() override;
    QuorSmartPointer<Tarn::ITarnObject> getLocation() override;
    // ITarnBeamShapeStandard
    uint32_t getShapeType() override;
    // ITarnAssociation
    QuorSmartPointer<Tarn::ITarnObject> getEntity() override;
    QuorSmartPointer<Tarn::ITarnObject> getProperty() override;
    uint32_t getEntityType() override;
    uint32_t getPropertyType() override;
    QuorSequence<int32_t> getDimensions() override;
    QuorSequence<int64_t> getElementIds() override;
    // ITarnBeamSpan, ITarnShellSectionProperty
    QuorSmartPointer<Tarn::ITarnObject> getShapeA() override;
    QuorSmartPointer<Tarn::ITarnObject> getShapeB() override;
    QuorSmartPointer<Tarn::ITarnObject> getThicknessRegion() override;
    QuorSmartPointer<Tarn::ITarnObject> getOffsetRegion() override;
    // ITarnDynamicObject
    /// Writes "Attributes of ", the dynamic type name and the name, then one line "  name = value" for each
    /// attribute of the dynamic persistent object in name order, at most `limit` of them, and "  ..." when
    /// there are more.
    void printAttributes(uint32_t limit) override;

    /// The kinds the object answers, bits of `ObjectKind`; what `AnswerKind` asks.
    virtual uint32_t objectKinds() const noexcept = 0;

protected:
    ~ObjectKindViews() = default;

    /// The stored object whose record holds the kinds' data.
    virtual const QuorSmartPointer<Tarn::IPersistentObject>& kindObject() const = 0;
    /// The object-model object of another stored object; empty for an empty handle.
    virtual QuorSmartPointer<Tarn::ITarnObject>
    wrapLinked(const QuorSmartPointer<Tarn::IPersistentObject>& object) const = 0;

private:
    QuorSmartPointer<Tarn::ITarnObject> representedObject() override;
    QuorSequence<QuorSmartPointer<Tarn::IPersistentObject>> linked(std::string_view role) const;
    QuorSmartPointer<Tarn::ITarnObject> linkedObject(std::string_view role) const;
    ObjectList linkedObjects(std::string_view role) const;
    uint32_t unsignedAttribute(std::string_view name) const;
    QuorSequence<int64_t> integers(std::string_view name) const;
};

} // namespace Quor::Host
