// The lines of the kinds whose meaning lies in the object-model layer: each writer wraps the stored object
// with the core's own object factory, casts the wrapper to its kind's interface and writes what its getters
// give. A failed wrap or cast ends the object's lines, except in the representation lines, where it only
// leaves that line out.

#include "report/KindLines.h"
#include "report/LineText.h"

#include <TarnCore/ITarnObjectKinds.h>

namespace Quor::Tarn {

namespace {

using TarnObjectList = QuorSequence<QuorSmartPointer<ITarnObject>>;

/// The object's wrapper as the kind's interface; throws when it cannot be had.
template <class I>
QuorSmartPointer<I> wrapAs(const ObjectLines& lines) {
    // Callers use the returned handle without checking it and rely on the throw.
    return lines.core.factory.wrapObject(lines.object).template cast<I>();
}

// Each object gets its own line under the same heading. Empty handles are skipped by `writeNamed`,
// so there can be fewer lines than entries.
void writeEachNamed(const ObjectLines& lines, std::string_view heading, const TarnObjectList& objects) {
    for (const auto& object : objects)
        writeNamed(lines, heading, object);
}

/// "-> " and the name of a represented object, or "-> NULL" when there is none.
void writeRepresented(const ObjectLines& lines, const QuorSmartPointer<ITarnObject>& represented) {
    // Unlike `writeNamed`, an empty handle still gets a line, so a missing represented object
    // shows in the report.
    if (represented)
        reportLine(lines.indent + 2, "-> ", represented->getName());
    else
        reportLine(lines.indent + 2, "-> NULL");
}

/// Runs the lines of a representation: whatever it throws leaves out only its line.
template <class Body>
QuorResult_24_8 representationLine(Body&& body) {
    // The result is a success even after a throw, so the caller carries on with the object. The
    // bodies passed in fetch what they need before they write, so a failed wrap or getter leaves
    // no partial line.
    try {
        body();
    } catch (...) {
    }
    return {};
}

} // namespace

// The wrapper and the region type are fetched before the headline is written, so a region that
// cannot be wrapped gets no headline either.
QuorResult_24_8 writeRegionLines(const ObjectLines& lines) {
    const auto region = wrapAs<ITarnApplicationRegion>(lines);
    reportLine(lines.indent, lines.dynamicTypeName, " ", lines.name, " - ",
               regionTypeName(region->getRegionType()));
    writeNamed(lines, "-> MeshBody ", region->getMeshBody());
    // The geometries are named through `storedName`, as in the property lines, and empty entries
    // are skipped.
    for (const auto& geometry : region->getGeometries())
        if (geometry)
            reportLine(lines.indent + 2, "-> Geometry ", storedName(geometry));
    return {};
}

QuorResult_24_8 writePointLines(const ObjectLines& lines) {
    const auto point = wrapAs<ITarnGeneralizedPoint>(lines);
    const uint32_t type = point->getRepresentationType();
    reportLine(lines.indent, "GeneralizedPoint ", lines.name, " of type ",
               enumerationMemberName(pointRepresentationTypes, type));
    // Only a point given by a vertex names it.
    if (type == 1)
        writeNamed(lines, "-> Vertex ", point->getVertex());
    return {};
}

QuorResult_24_8 writeConnectionLines(const ObjectLines& lines) {
    // The headline comes before the wrapping, so a connection that cannot be wrapped is still
    // listed by name.
    reportLine(lines.indent, "Connection ", lines.name);
    const auto connection = wrapAs<ITarnConnection>(lines);
    // Each getter runs just before its own lines: if `getInstance1` throws, the connector,
    // endpoint and region lines are already out. Ends that are not set write nothing.
    writeNamed(lines, "-> Connector ", connection->getConnector());
    writeNamed(lines, "-> Endpoint1 ", connection->getEndpoint1());
    writeNamed(lines, "-> Endpoint2 ", connection->getEndpoint2());
    writeEachNamed(lines, "-> AttachmentRegion1 ", connection->getAttachmentRegions1());
    writeEachNamed(lines, "-> AttachmentRegion2 ", connection->getAttachmentRegions2());
    writeNamed(lines, "-> Instance1 ", connection->getInstance1());
    writeNamed(lines, "-> Instance2 ", connection->getInstance2());
    return {};
}

QuorResult_24_8 writePointMassLines(const ObjectLines& lines) {
    // Written before the wrapping, as for a connection, so the name appears even if the rest
    // fails.
    reportLine(lines.indent, "PointMassInertia ", lines.name);
    const auto mass = wrapAs<ITarnPointMassInertia>(lines);
    writeNamed(lines, "-> Endpoint1 ", mass->getEndpoint1());
    writeEachNamed(lines, "-> AttachmentRegion1 ", mass->getAttachmentRegions1());
    return {};
}

QuorResult_24_8 writeInterfacePointLines(const ObjectLines& lines) {
    // This headline too needs only the stored name and survives a failed wrap.
    reportLine(lines.indent, "InterfacePoint ", lines.name);
    const auto point = wrapAs<ITarnInterfacePoint>(lines);
    writeNamed(lines, "-> Endpoint1 ", point->getEndpoint1());
    writeEachNamed(lines, "-> AttachmentRegion1 ", point->getAttachmentRegions1());
    return {};
}

QuorResult_24_8 writeSensorLines(const ObjectLines& lines) {
    reportLine(lines.indent, "PointSensor ", lines.name);
    // The wrapper is a temporary that lives until the end of this statement, long enough for the
    // location's name to be written.
    writeNamed(lines, "-> Location ", wrapAs<ITarnPointSensor>(lines)->getLocation());
    return {};
}

QuorResult_24_8 writeBeamShapeLine(const ObjectLines& lines) {
    // Fetched first because the type is part of the only line: if the wrap fails, the object gets
    // no line at all, unlike a sensor.
    const uint32_t type = wrapAs<ITarnBeamShapeStandard>(lines)->getShapeType();
    reportLine(lines.indent, "BeamShape(Standard) ", lines.name, " of type ",
               enumerationMemberName(beamShapeStandardTypes, type));
    return {};
}

QuorResult_24_8 writePartRepLine(const ObjectLines& lines) {
    return representationLine([&] {
        // The represented object is cast to the common interface because `writeRepresented` needs
        // its `getName`; a throw from any of these steps drops the line.
        const auto represented = wrapAs<ITarnComputationalPartRep>(lines)->getRepresentedObject();
        writeRepresented(lines, represented.cast<ITarnObject>());
    });
}

QuorResult_24_8 writeConcentratedPartRepLine(const ObjectLines& lines) {
    return representationLine([&] {
        const auto wrapped = lines.core.factory.wrapObject(lines.object);
        // The name after the arrow is that of the object's own wrapper; the cast serves only as a
        // test of its kind. An empty cast result would write "-> NULL", while a throw leaves the
        // line out.
        writeRepresented(lines, wrapped.cast<ITarnConcentratedPartRep>() ? wrapped : nullptr);
    });
}

QuorResult_24_8 writeAssemblyRepLine(const ObjectLines& lines) {
    return representationLine([&] {
        // The line names what the assembly representation stands for, or says "-> NULL" when the
        // getter gives an empty handle.
        writeRepresented(lines, wrapAs<ITarnComputationalAssemblyRep>(lines)->getRepresentedObject());
    });
}

// Not run through `representationLine`, although its row is in the representation table: a failed
// wrap or getter throws out of this function and reaches the caller.
QuorResult_24_8 writeAssociationLine(const ObjectLines& lines) {
    const auto association = wrapAs<ITarnAssociation>(lines);
    const std::string_view entityType = associationEntityTypeName(association->getEntityType());
    const std::string_view propertyType = associationPropertyTypeName(association->getPropertyType());
    // A missing entity or property must still fill its place between the brackets, so it is
    // written as "None" instead of being skipped.
    const auto nameOrNone = [](const QuorSmartPointer<ITarnObject>& object) {
        return object ? object->getName() : UNICODE_STRING_SIMPLE("None");
    };
    const UnicodeString entity = nameOrNone(association->getEntity());
    const UnicodeString property = nameOrNone(association->getProperty());
    const std::string dimensions = dimensionText(association->getDimensions());
    // Only element associations carry ids, and they are read only in this case. A full line looks
    // like "Material(Steel) -> Element(Body) of Dim [3] for IDs (4,7)"; for other entity types it
    // ends after the dimensions.
    if (entityType == "Element")
        reportLine(lines.indent + 2, propertyType, "(", property, ") -> ", entityType, "(", entity,
                   ") of Dim ", dimensions, " for IDs ", elementIdText(association->getElementIds()));
    else
        reportLine(lines.indent + 2, propertyType, "(", property, ") -> ", entityType, "(", entity,
                   ") of Dim ", dimensions);
    return {};
}

} // namespace Quor::Tarn
