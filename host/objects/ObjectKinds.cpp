/*
 * Maps object-model type names to masks of object kinds, and answers the calls of those kinds from
 * the stored record behind an object. The getters pass a link role or an attribute name to a few
 * shared readers, which cast `kindObject()` to `IStoredObject` and ask the store. Linked objects
 * pass through `wrapLinked` on their way out, except the geometries, which are returned as stored
 * objects. No result is kept between calls, so a getter reads the record anew each time. A failed
 * store call leaves as a system exception through `checkStore`, while a role with no linked
 * objects gives an empty pointer or sequence.
 */
#include "objects/ObjectKinds.h"

#include "persistence/Persistence.h"

#include <Quor/Exception.h>
#include <Quor/PersistenceFW/PersistentObject.h>

#include <algorithm>
#include <iostream>
#include <sstream>
#include <string>

namespace Quor::Host {

using namespace PersistenceFW::CAEData;

namespace {

struct KindRow {
    std::string_view typeName;
    // Bits joined with `|`, so that one type can answer several kinds; the SectionProperty row
    // carries both the beam span and the shell section bit.
    uint32_t kinds;
};

// The only place where an object-model type name decides which kinds its objects answer.
constexpr KindRow kindTable[] = {
    {"Regions::ApplicationRegion", regionObject},
    {"Shared::GeneralizedPoint", pointObject},
    {"Connections::Connection", connectionObject},
    {"Part::PointMassInertia", pointMassObject},
    {"Part::InterfacePoint", interfacePointObject},
    {"Part::PointSensor", sensorObject},
    {"Property::BeamShapeStandard", beamShapeObject},
    {"Part::GenericPartRep", partRepObject},
    {"Part::ConcentratedPartRep", concentratedPartRepObject},
    {"Part::FEPartRep", feRepresentationObject},
    {"Assemblies::GenericAssemblyRep", assemblyRepObject},
    {"Assemblies::AssemblyRep", assemblyRepresentationObject},
    {"Association::Association", associationObject},
    {"Property::SectionProperty", beamSpanObject | shellSectionObject},
};

// Turns a failed result into a KernelCallFailed system exception whose text is the operation, a
// colon and the result. The text is built only on failure, so a successful call costs no string.
void checkStore(std::string_view operation, const QuorResult_24_8& result) {
    if (result.failed())
        throwSystemException(KernelCallFailed, std::string(operation) + ": " + result.toString());
}

/// The value as the attribute lines show it.
std::string valueText(const QuorAny& value) {
    const auto& numbers = StringUtilityInstance_24_8();
    if (value.holds<bool>())
        return value.as<bool>() ? "true" : "false";
    if (value.holds<int64_t>())
        return numbers.toString(value.as<int64_t>());
    if (value.holds<uint64_t>())
        return numbers.toString(value.as<uint64_t>());
    if (value.holds<double>())
        return numbers.toString(value.as<double>());
    if (value.holds<std::string>())
        return value.as<std::string>();
    if (value.holds<UnicodeString>())
        return stringFromUString(value.as<UnicodeString>());
    // Only the length is shown, so a value of 16 bytes reads "16 bytes" and its content stays out
    // of the output.
    if (value.holds<QuorAny::Bytes>())
        return numbers.toString(uint64_t{value.as<QuorAny::Bytes>().size()}) + " bytes";
    // Entries are written by recursion, so nested sequences get nested brackets. A text longer
    // than the opening bracket means that something precedes the entry and a comma is due: the
    // integers 1 and 2 give "[1", then "[1, 2", then "[1, 2]".
    if (value.holds<QuorSequence<QuorAny>>()) {
        std::string text = "[";
        for (const auto& entry : value.as<QuorSequence<QuorAny>>())
            text += (text.size() > 1 ? ", " : "") + valueText(entry);
        return text + "]";
    }
    // An empty value shows as nothing after the equals sign; a value of a type not tested above
    // shows only that something is there.
    return value.empty() ? "" : "(object)";
}

// Flushed line by line, so that the lines already written are out when a later store call throws.
void writeLine(const std::string& line) {
    std::cout << line << '\n' << std::flush;
}

} // namespace

// Compares the whole name, case included, with each row in turn. A name without a row gives 0, a
// mask with no kind set, and is not an error.
uint32_t objectKindsOf(const UnicodeString& typeName) {
    const std::string name = stringFromUString(typeName);
    for (const auto& row : kindTable)
        if (row.typeName == name)
            return row.kinds;
    return 0;
}

// The stored objects linked under `role`, in the order the store returns them and not yet wrapped.
// The other link readers build on this one, so a failed read throws from here for all of them.
QuorSequence<QuorSmartPointer<IPersistentObject>> ObjectKindViews::linked(std::string_view role) const {
    QuorSequence<QuorSmartPointer<IPersistentObject>> objects;
    checkStore("IStoredObject::getLinks",
               kindObject().cast<IStoredObject>()->getLinks(std::string(role), objects));
    return objects;
}

// For roles that mean a single object: the first entry is wrapped and any further ones are
// ignored.
QuorSmartPointer<Tarn::ITarnObject> ObjectKindViews::linkedObject(std::string_view role) const {
    const auto objects = linked(role);
    return objects.empty() ? QuorSmartPointer<Tarn::ITarnObject>() : wrapLinked(objects[0]);
}

ObjectKindViews::ObjectList ObjectKindViews::linkedObjects(std::string_view role) const {
    ObjectList wrapped;
    for (const auto& object : linked(role))
        wrapped.push_back(wrapLinked(object));
    return wrapped;
}

// Narrows a stored integer to 32 bits by saturating instead of wrapping round: a signed -5 becomes
// 0, and 4294967296 becomes 4294967295, where a plain cast would give 0. A value that holds
// neither 64-bit integer type, such as a double, a string or nothing, gives 0, so a caller cannot
// tell that case from a stored 0.
uint32_t ObjectKindViews::unsignedAttribute(std::string_view name) const {
    QuorAny value;
    checkStore("IStoredObject::findAttribute",
               kindObject().cast<IStoredObject>()->findAttribute(uStringFromString(name), value));
    if (value.holds<int64_t>())
        return static_cast<uint32_t>(std::clamp<int64_t>(value.as<int64_t>(), 0, UINT32_MAX));
    if (value.holds<uint64_t>())
        return static_cast<uint32_t>(std::min<uint64_t>(value.as<uint64_t>(), UINT32_MAX));
    return 0;
}

QuorSequence<int64_t> ObjectKindViews::integers(std::string_view name) const {
    QuorAny value;
    checkStore("IStoredObject::findAttribute",
               kindObject().cast<IStoredObject>()->findAttribute(uStringFromString(name), value));
    return QuorSequence<int64_t>(integerEntries(value));
}

uint32_t ObjectKindViews::getRegionType() {
    return unsignedAttribute(ObjectNames::regionTypeAttribute);
}

QuorSmartPointer<Tarn::ITarnObject> ObjectKindViews::getMeshBody() {
    return linkedObject(ObjectNames::meshBodyLink);
}

QuorSequence<QuorSmartPointer<IPersistentObject>> ObjectKindViews::getGeometries() {
    return linked(ObjectNames::geometriesLink);
}

uint32_t ObjectKindViews::getRepresentationType() {
    return unsignedAttribute(ObjectNames::representationTypeAttribute);
}

QuorSmartPointer<Tarn::ITarnObject> ObjectKindViews::getVertex() {
    return linkedObject(ObjectNames::vertexLink);
}

QuorSmartPointer<Tarn::ITarnObject> ObjectKindViews::getConnector() {
    return linkedObject(ObjectNames::connectorLink);
}

QuorSmartPointer<Tarn::ITarnObject> ObjectKindViews::getEndpoint1() {
    return linkedObject(ObjectNames::endpoint1Link);
}

QuorSmartPointer<Tarn::ITarnObject> ObjectKindViews::getEndpoint2() {
    return linkedObject(ObjectNames::endpoint2Link);
}

ObjectKindViews::ObjectList ObjectKindViews::getAttachmentRegions1() {
    return linkedObjects(ObjectNames::attachmentRegions1Link);
}

ObjectKindViews::ObjectList ObjectKindViews::getAttachmentRegions2() {
    return linkedObjects(ObjectNames::attachmentRegions2Link);
}

QuorSmartPointer<Tarn::ITarnObject> ObjectKindViews::getInstance1() {
    return linkedObject(ObjectNames::instance1Link);
}

QuorSmartPointer<Tarn::ITarnObject> ObjectKindViews::getInstance2() {
    return linkedObject(ObjectNames::instance2Link);
}

QuorSmartPointer<Tarn::ITarnObject> ObjectKindViews::getLocation() {
    return linkedObject(ObjectNames::locationLink);
}

uint32_t ObjectKindViews::getShapeType() {
    return unsignedAttribute(ObjectNames::shapeTypeAttribute);
}

QuorSmartPointer<Tarn::ITarnObject> ObjectKindViews::representedObject() {
    return linkedObject(ObjectNames::representedObjectLink);
}

QuorSmartPointer<Tarn::ITarnObject> ObjectKindViews::getEntity() {
    return linkedObject(ObjectNames::entityLink);
}

QuorSmartPointer<Tarn::ITarnObject> ObjectKindViews::getProperty() {
    return linkedObject(ObjectNames::propertyLink);
}

uint32_t ObjectKindViews::getEntityType() {
    return unsignedAttribute(ObjectNames::entityTypeAttribute);
}

uint32_t ObjectKindViews::getPropertyType() {
    return unsignedAttribute(ObjectNames::propertyTypeAttribute);
}

QuorSequence<int32_t> ObjectKindViews::getDimensions() {
    QuorSequence<int32_t> dimensions;
    // Clamped before the cast, so that a dimension out of range keeps its sign and ends at the
    // nearest limit: 3000000000 becomes 2147483647. The element ids below need no such step, as
    // they stay 64 bits wide.
    for (const int64_t dimension : integers(ObjectNames::dimensionsAttribute))
        dimensions.push_back(static_cast<int32_t>(std::clamp<int64_t>(dimension, INT32_MIN, INT32_MAX)));
    return dimensions;
}

QuorSequence<int64_t> ObjectKindViews::getElementIds() {
    return integers(ObjectNames::elementIdsAttribute);
}

QuorSmartPointer<Tarn::ITarnObject> ObjectKindViews::getShapeA() {
    return linkedObject(ObjectNames::shapeALink);
}

QuorSmartPointer<Tarn::ITarnObject> ObjectKindViews::getShapeB() {
    return linkedObject(ObjectNames::shapeBLink);
}

QuorSmartPointer<Tarn::ITarnObject> ObjectKindViews::getThicknessRegion() {
    return linkedObject(ObjectNames::thicknessRegionLink);
}

QuorSmartPointer<Tarn::ITarnObject> ObjectKindViews::getOffsetRegion() {
    return linkedObject(ObjectNames::offsetRegionLink);
}

void ObjectKindViews::printAttributes(uint32_t limit) {
    constexpr std::string_view operation = "ITarnDynamicObject::printAttributes";
    // The dynamic persistent object: the stored object itself, or the one attached to it.
    QuorSmartPointer<IDynamicPersistentObject> dynamic = kindObject().tryCast<IDynamicPersistentObject>();
    // Asked only when the object does not offer the interface itself. A failure here throws; a
    // success that still leaves the pointer empty means there is nothing to print, and the method
    // returns without writing a line.
    if (!dynamic)
        checkStore(operation, kindObject()->getDynamicPersistentObject(dynamic));
    if (!dynamic)
        return;
    // From here on the type name, name and attributes are all read from the dynamic object, which
    // may be another object than `kindObject()`.
    const auto stored = dynamic.cast<IStoredObject>();
    UnicodeString typeName;
    UnicodeString name;
    checkStore(operation, dynamic->getDynamicTypeName(typeName));
    checkStore(operation, dynamic.cast<IPersistentObject>()->getName(name));
    writeLine("Attributes of " + stringFromUString(typeName) + " " + stringFromUString(name));
    QuorSequence<UnicodeString> names;
    checkStore(operation, stored->getAttributeNames(names));
    uint32_t written = 0;
    for (const auto& attribute : names) {
        // Compares before counting, so the dots appear only when an attribute is left out. With a
        // limit of 2, two attributes print in full without dots, and a third is replaced by them.
        // A limit of 0 prints the heading and, if there is any attribute, the dots.
        if (written++ == limit) {
            writeLine("  ...");
            break;
        }
        QuorAny value;
        checkStore(operation, stored->getAttribute(attribute, value));
        writeLine("  " + stringFromUString(attribute) + " = " + valueText(value));
    }
}

} // namespace Quor::Host
