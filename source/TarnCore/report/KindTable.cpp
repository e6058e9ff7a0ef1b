// Which lines an object gets by its kind: the first row of a table that matches its persistence type name
// or its dynamic type name decides.

#include "report/KindLines.h"
#include "report/LineText.h"

#include <string_view>

namespace Quor::Tarn {

namespace {

/// What a row compares with its name.
enum class Match { typeName, dynamicTypeName };

struct KindRow {
    Match match;
    std::u16string_view name;
    LineWriter write;
};

/// Headline and kind lines. An object that no row matches gets the generic headline, then the lines of a
/// geometry when it is one.
constexpr KindRow headlineKinds[] = {
    {Match::typeName, u"Instance", writeInstanceLine},
    {Match::typeName, u"FEM.FEMesh", writeMeshLines},
    {Match::typeName, u"FEM.ContinuousMesh", writeMeshLines},
    {Match::typeName, u"MeshBody", writeMeshBodyLine},
    {Match::dynamicTypeName, u"Regions::ApplicationRegion", writeRegionLines},
    {Match::dynamicTypeName, u"Shared::GeneralizedPoint", writePointLines},
    {Match::dynamicTypeName, u"Connections::Connection", writeConnectionLines},
    {Match::dynamicTypeName, u"Part::PointMassInertia", writePointMassLines},
    {Match::dynamicTypeName, u"Part::InterfacePoint", writeInterfacePointLines},
    {Match::dynamicTypeName, u"Part::PointSensor", writeSensorLines},
    {Match::dynamicTypeName, u"Property::BeamShapeStandard", writeBeamShapeLine},
    {Match::typeName, u"SectionProperty", writeSectionLines},
};

struct RepresentationRow {
    Match match;
    std::u16string_view name;
    RepresentationKind kind;
};

/// Representation lines, after an object's properties, DPOs and blobs.
constexpr RepresentationRow representationKinds[] = {
    {Match::typeName, u"FEPartRep", {true, writeBodyInstanceLines}},
    {Match::typeName, u"GenericPartRep", {true, writePartRepLine}},
    {Match::dynamicTypeName, u"Part::ConcentratedPartRep", {true, writeConcentratedPartRepLine}},
    {Match::typeName, u"AssemblyRep", {true, writeEntryLines}},
    {Match::typeName, u"GenericAssemblyRep", {true, writeAssemblyRepLine}},
    {Match::dynamicTypeName, u"Association::Association", {false, writeAssociationLine}},
};

bool matches(const ObjectLines& lines, Match match, std::u16string_view name) {
    return codeUnits(match == Match::typeName ? lines.typeName : lines.dynamicTypeName) == name;
}

} // namespace

void writeNamed(const ObjectLines& lines, std::string_view heading,
                const QuorSmartPointer<ITarnObject>& object) {
    if (object)
        reportLine(lines.indent + 2, heading, object->getName());
}

QuorResult_24_8 writeKindLines(const ObjectLines& lines) {
    for (const auto& row : headlineKinds)
        if (matches(lines, row.match, row.name))
            return row.write(lines);
    return writeGenericLines(lines);
}

const RepresentationKind* representationKind(const ObjectLines& lines) {
    for (const auto& row : representationKinds)
        if (matches(lines, row.match, row.name))
            return &row.kind;
    return nullptr;
}

} // namespace Quor::Tarn
