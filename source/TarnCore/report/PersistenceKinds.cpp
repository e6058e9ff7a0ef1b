// The lines of the kinds that the report reads through the persistence interfaces: the generic headline
// with the lines of a geometry, instances, finite-element and continuous meshes, mesh bodies, section
// properties, and the representation lines of finite-element part representations and assembly
// representations.

#include "report/KindLines.h"
#include "report/LineText.h"

#include <TarnCore/ITarnObjectKinds.h>

#include <Quor/PersistenceFW/Report.h>

#include <map>

namespace Quor::Tarn {

using PersistenceFW::CAEData::IAssemblyRep;
using PersistenceFW::CAEData::IBodyInstance;
using PersistenceFW::CAEData::IContinuousMesh;
using PersistenceFW::CAEData::IFEMesh;
using PersistenceFW::CAEData::IFEPartRep;
using PersistenceFW::CAEData::IGeomBody;
using PersistenceFW::CAEData::IGeometry;
using PersistenceFW::CAEData::IMesh;
using PersistenceFW::CAEData::IMeshBody;
using PersistenceFW::CAEData::InstanceTarget;
using PersistenceFW::CAEData::IRepresentation;

namespace {

using MeshList = QuorSequence<QuorSmartPointer<IMesh>>;

const UnicodeString genericGeometryType = UNICODE_STRING_SIMPLE("Simulation.Geometry");
const UnicodeString continuousMeshType = UNICODE_STRING_SIMPLE("FEM.ContinuousMesh");

/// What stands for the geometry of a mesh: its name and type, or "No GeomRef" when there is none.
UnicodeString geometryLabel(const QuorSmartPointer<IGeometry>& geometry) {
    if (!geometry)
        return UNICODE_STRING_SIMPLE("No GeomRef");
    const auto stored = geometry.cast<IPersistentObject>();
    UnicodeString label;
    UnicodeString typeName;
    ignoreResult(stored->getName(label));
    ignoreResult(stored->getTypeName(typeName));
    if (typeName == genericGeometryType)
        return label.append(UNICODE_STRING_SIMPLE("(Generic)"));
    return label.append(u'(').append(typeName).append(u')');
}

/// The geometry label of a mesh's own geometry.
UnicodeString meshGeometryLabel(const QuorSmartPointer<IMesh>& mesh) {
    QuorSmartPointer<IGeometry> geometry;
    ignoreResult(mesh->getGeometry(geometry));
    return geometryLabel(geometry);
}

/// One line per mesh of the list: the heading, the mesh's name and its geometry label.
void writeMeshList(const ObjectLines& lines, std::string_view heading, const MeshList& meshes) {
    for (const auto& mesh : meshes)
        if (mesh)
            reportLine(lines.indent + 2, heading, storedName(mesh), " -> ", meshGeometryLabel(mesh));
}

void writeAppendages(const ObjectLines& lines) {
    ObjectList appendages;
    ignoreResult(lines.object->getAppendages(appendages));
    for (const auto& appendage : appendages)
        if (appendage)
            reportLine(lines.indent + 2, "-> Appendage ", storedName(appendage));
}

/// The generic headline: the display type, a blank and the name, or the name alone without a display type.
void writeHeadline(const ObjectLines& lines) {
    if (lines.displayType.isEmpty())
        reportLine(lines.indent, lines.name);
    else
        reportLine(lines.indent, lines.displayType, " ", lines.name);
}

} // namespace

QuorResult_24_8 writeGenericLines(const ObjectLines& lines) {
    writeHeadline(lines);
    if (const auto geometry = lines.object.tryCast<IGeometry>()) {
        MeshList meshes;
        ignoreResult(geometry->getAssociatedMeshes(meshes));
        writeMeshList(lines, "-> Associated Mesh ", meshes);
        writeAppendages(lines);
    }
    return {};
}

QuorResult_24_8 writeInstanceLine(const ObjectLines& lines) {
    const auto instance = lines.object.cast<IInstance>();
    UnicodeString label;
    bool display = false;
    InstanceTarget data;
    if (instance->getInstanceData(data).isOK()) {
        if (data.target.tryCast<IInstance>()) {
            // An instance of an instance names its target by path.
            display = true;
            label = UNICODE_STRING_SIMPLE(" -> ") + buildObjectPath(data.target, lines.core.abbreviation);
        } else {
            try {
                if (const auto target = lines.core.factory.wrapObject(data.target))
                    label = UNICODE_STRING_SIMPLE(" -> ") + target->getFullName();
            } catch (...) {
                // A target that cannot be wrapped leaves the label empty.
            }
        }
    }
    reportLine(lines.indent, display ? "Display " : "", lines.displayType, " ", lines.name, label);
    return {};
}

QuorResult_24_8 writeMeshLines(const ObjectLines& lines) {
    const auto mesh = lines.object.cast<IMesh>();
    uint32_t idNumber = 0;
    ignoreResult(lines.object->getIdNumber(idNumber));
    uint32_t elements = 0;
    ignoreResult(mesh->getNumElements(elements));
    QuorSequence<int64_t> nodeIds;
    ignoreResult(mesh->getNodeIds(nodeIds, true));
    uint8_t dimension = 99;
    ignoreResult(mesh->getDimension(dimension));
    MeshFlags flags;
    ignoreResult(mesh->isCurve(flags.curve));
    ignoreResult(mesh->isSurface(flags.surface));
    ignoreResult(mesh->isSolid(flags.solid));
    ignoreResult(mesh->isExplicit(flags.isExplicit));
    ignoreResult(mesh->isSeed(flags.seed));
    ignoreResult(mesh->isContinuous(flags.continuous));
    reportLine(lines.indent, lines.displayType, " ", lines.name, "  ID=", numberText(idNumber),
               " Dim=", numberText(uint32_t{dimension}), " NumElem=", numberText(elements),
               " NumNode=", numberText(uint64_t{nodeIds.size()}), " Attr=(", meshAttributeText(flags), ")",
               " -> ", meshGeometryLabel(mesh));

    MeshList meshes;
    if (lines.typeName == continuousMeshType) {
        // A continuous mesh lists the meshes it runs across, and never appendages.
        ignoreResult(lines.object.cast<IContinuousMesh>()->getMeshes(meshes));
        writeMeshList(lines, "-> Mesh ", meshes);
        return {};
    }
    ignoreResult(lines.object.cast<IFEMesh>()->getSubMeshes(meshes, false));
    writeMeshList(lines, "-> Sub-Mesh ", meshes);
    writeAppendages(lines);
    return {};
}

QuorResult_24_8 writeMeshBodyLine(const ObjectLines& lines) {
    const auto body = lines.object.cast<IMeshBody>();
    uint32_t idNumber = 0;
    ignoreResult(lines.object->getIdNumber(idNumber));
    uint32_t nodes = 0;
    ignoreResult(body->getNumNodes(nodes));
    QuorSmartPointer<IGeomBody> geomBody;
    ignoreResult(body->getGeomBody(geomBody));
    reportLine(lines.indent, lines.displayType, " ", lines.name, "  ID=", numberText(idNumber),
               " NumNode=", numberText(nodes), " -> ",
               geomBody ? storedName(geomBody) : UNICODE_STRING_SIMPLE("No GeomRef"));
    return {};
}

QuorResult_24_8 writeSectionLines(const ObjectLines& lines) {
    writeHeadline(lines);
    const auto wrapped = lines.core.factory.wrapObject(lines.object);
    if (const auto span = wrapped.tryCast<ITarnBeamSpan>()) {
        writeNamed(lines, "-> ShapeA ", span->getShapeA());
        writeNamed(lines, "-> ShapeB ", span->getShapeB());
    }
    if (const auto shell = wrapped.tryCast<ITarnShellSectionProperty>()) {
        writeNamed(lines, "-> Thickness DiscreteRegion ", shell->getThicknessRegion());
        writeNamed(lines, "-> Offset DiscreteRegion ", shell->getOffsetRegion());
    }
    return {};
}

QuorResult_24_8 writeBodyInstanceLines(const ObjectLines& lines) {
    QuorSmartPointer<IBodyInstance> bodyInstance;
    if (lines.object.cast<IFEPartRep>()->getBodyInstance(bodyInstance).failed() || !bodyInstance)
        return {};
    UnicodeString typeName;
    UnicodeString name;
    if (auto result = getTypeAndName(bodyInstance.tryCast<IPersistentObject>(), typeName, name);
        result.failed())
        return result;
    reportLine(lines.indent + 2, "-> ", typeName, " ", name);

    QuorSequence<QuorSmartPointer<IMeshBody>> meshBodies;
    if (bodyInstance->getMeshBodies(meshBodies).failed())
        return {};
    for (const auto& meshBody : meshBodies) {
        if (!meshBody)
            continue;
        if (auto result = getTypeAndName(meshBody.tryCast<IPersistentObject>(), typeName, name);
            result.failed())
            return result;
        reportLine(lines.indent + 2, "---> ", typeName, " ", name);
        QuorSmartPointer<IGeomBody> geomBody;
        if (auto result = meshBody->getGeomBody(geomBody); result.failed())
            return result;
        if (!geomBody)
            continue;
        if (auto result = getTypeAndName(geomBody.tryCast<IPersistentObject>(), typeName, name);
            result.failed())
            return result;
        reportLine(lines.indent + 2, "---> ", typeName, " ", name);
    }
    return {};
}

QuorResult_24_8 writeEntryLines(const ObjectLines& lines) {
    QuorSequence<QuorSmartPointer<IInstance>> instances;
    QuorSequence<QuorSmartPointer<IRepresentation>> representations;
    if (auto result = lines.object.cast<IAssemblyRep>()->getEntries(instances, representations);
        result.failed())
        return result;
    // By instance name; entries of equal names keep their order. An entry without its instance or its
    // representation has no lines.
    std::multimap<UnicodeString, std::size_t, CodeUnitLess> byName;
    for (std::size_t i = 0; i < instances.size(); ++i)
        if (instances[i])
            byName.emplace(storedName(instances[i]), i);

    for (const auto& entry : byName) {
        const std::size_t i = entry.second;
        if (!representations[i])
            continue;
        const auto instance = instances[i].cast<IPersistentObject>();
        const auto representation = representations[i].cast<IPersistentObject>();
        UnicodeString instanceName, instanceType, representationName, representationType;
        for (auto result :
             {instance->getName(instanceName), instance->getTypeName(instanceType),
              representation->getName(representationName), representation->getTypeName(representationType)})
            if (result.failed())
                return result;
        reportLine(lines.indent + 2, "-> Entry");
        reportLine(lines.indent + 2, "---> ", instanceType, " ", instanceName);
        reportLine(lines.indent + 2, "---> ", representationType, " ", representationName);
    }
    return {};
}

} // namespace Quor::Tarn
