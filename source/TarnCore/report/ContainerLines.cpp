// The lines of what an object holds: the properties assigned to a container or a geometry, the dynamic
// persistent objects of a container and its blobs.

#include "report/LineText.h"
#include "report/Report.h"

#include "generated/Exceptions.h"

#include <Quor/PersistenceFW/Blob.h>
#include <Quor/PersistenceFW/Report.h>

namespace Quor::Tarn {

using PersistenceFW::CAEData::BlobInfo;
using PersistenceFW::CAEData::ElementAssociation;
using PersistenceFW::CAEData::IBehaviorProperty;
using PersistenceFW::CAEData::IBlob;
using PersistenceFW::CAEData::IGeometry;
using PersistenceFW::CAEData::IMaterial;
using PersistenceFW::CAEData::IMeshBody;
using PersistenceFW::CAEData::ISectionProperty;

namespace {

/// The dimensions whose properties a container lists, in order.
constexpr int32_t propertyDimensions[] = {0, 1, 2, 3};

/// The lines of one kind of property of a container, dimension by dimension.
template <class Property>
void writeContainerProperties(const QuorSmartPointer<IContainer>& container, uint32_t indent,
                              std::string_view heading,
                              QuorResult_24_8 (IContainer::*get)(int32_t, QuorSmartPointer<Property>&)) {
    // Each kind of property gives at most four lines, one for each dimension, and a dimension
    // without a property gives none. The container must not be empty, because it is dereferenced
    // to call through the member pointer `get`.
    for (const int32_t dimension : propertyDimensions) {
        // Declared inside the loop so that each dimension starts with an empty handle; one kept
        // across rounds could report the property of dimension 1 again for dimension 2 if the
        // second read failed without touching it.
        QuorSmartPointer<Property> property;
        // The handle alone decides whether a line is written, so a failed read that leaves it
        // empty looks the same as no property.
        ignoreResult(((*container).*get)(dimension, property));
        if (property)
            reportLine(indent, heading, storedName(property), " of dimension ", numberText(dimension));
    }
}

/// The line of one kind of property of a geometry.
template <class Property>
void writeGeometryProperty(const QuorSmartPointer<IGeometry>& geometry, uint32_t indent,
                           std::string_view heading,
                           QuorResult_24_8 (IGeometry::*get)(QuorSmartPointer<Property>&)) {
    // As for containers, a failed read is not passed on; an empty handle just writes no line.
    QuorSmartPointer<Property> property;
    ignoreResult(((*geometry).*get)(property));
    if (property)
        reportLine(indent, heading, storedName(property));
}

// Both kinds of owner share these headings: a container's line reads "Associated(Material) - Steel
// of dimension 3", a geometry's "Associated(Material) - Steel".
constexpr std::string_view materialHeading = "Associated(Material) - ";
constexpr std::string_view sectionHeading = "Associated(Section Property) - ";
constexpr std::string_view behaviorHeading = "Associated(Behavior Property) - ";

} // namespace

// The container cast is tried first, so an object that is both a container and a geometry gets
// only the container's lines, and one that is neither gets none. Read failures are ignored here,
// so the result is a success whenever the function returns.
QuorResult_24_8 printAssociations(const QuorSmartPointer<IPersistentObject>& object, uint32_t indent) {
    if (const auto container = object.tryCast<IContainer>()) {
        writeContainerProperties<IMaterial>(container, indent, materialHeading, &IContainer::getMaterial);
        writeContainerProperties<ISectionProperty>(container, indent, sectionHeading,
                                                   &IContainer::getSectionProperty);
        writeContainerProperties<IBehaviorProperty>(container, indent, behaviorHeading,
                                                    &IContainer::getBehaviorProperty);
        // Asked only of containers: a mesh body that is not a container gets no line about element
        // associations.
        if (const auto body = object.tryCast<IMeshBody>()) {
            QuorSequence<ElementAssociation> associations;
            ignoreResult(body->getElementAssociations(associations, true));
            // Only the count is written. The conversion to uint64_t selects one overload of
            // `numberText`, whatever integer type `size()` has.
            if (!associations.empty())
                reportLine(indent, "Has ", numberText(uint64_t{associations.size()}),
                           " element level associations");
        }
    } else if (const auto geometry = object.tryCast<IGeometry>()) {
        writeGeometryProperty<IMaterial>(geometry, indent, materialHeading, &IGeometry::getMaterial);
        writeGeometryProperty<ISectionProperty>(geometry, indent, sectionHeading,
                                                &IGeometry::getSectionProperty);
        writeGeometryProperty<IBehaviorProperty>(geometry, indent, behaviorHeading,
                                                 &IGeometry::getBehaviorProperty);
    }
    return {};
}

QuorResult_24_8 printContainerBlobs(const ReportRun& run, const QuorSmartPointer<IContainer>& container,
                                    uint32_t indent) {
    // An empty handle is allowed and counts as a container without blobs.
    if (!container)
        return {};
    QuorSequence<QuorSmartPointer<IBlob>> blobs;
    // Unlike the property reads above, a failed blob read is returned to the caller.
    if (auto result = container->getBlobs(blobs); result.failed())
        return result;
    for (const auto& blob : blobs) {
        BlobInfo info;
        // The first unreadable blob ends the listing; the lines of the blobs before it are already
        // written.
        if (auto result = blob->getInfo(info); result.failed())
            return result;
        reportLine(indent, "- Blob ", info.name, " length=", numberText(info.length),
                   " file=", info.fileName);
        // Only a blob that is also a persistent object can take part in the lookup, which runs
        // after the blob's line is written.
        if (const auto stored = blob.tryCast<IPersistentObject>())
            exerciseProxyLookup(run.core, run.options, stored, info.name);
    }
    return {};
}

// `run` is not const because the iteration adds to `run.containers`: a DPO's base that is itself a
// container is recorded there as not found, before the DPO's line is written, unless its id is
// already known.
QuorResult_24_8 printContainerDPOs(ReportRun& run, const QuorSmartPointer<IContainer>& container,
                                   uint32_t indent) {
    return forEachContainerDpo(container, run.containers, [&](const ContainerDpo& dpo) {
        reportLine(indent, "- DPO ", dpo.name, " of type ", dpo.dynamicTypeName);
        // Collecting is optional: with a null `dpos` the lines are still written. Handles are
        // appended, so the list can gather the DPOs of several containers.
        if (run.dpos)
            run.dpos->push_back(dpo.stored);
        // The lookup gets the base object, not the stored DPO, but under the DPO's name; a DPO
        // without a base skips it.
        if (dpo.base)
            exerciseProxyLookup(run.core, run.options, dpo.base, dpo.name);
        // Success lets the iteration go on to the next DPO; a failed result here would end it and
        // become the result of the whole function.
        return QuorResult_24_8();
    });
}

} // namespace Quor::Tarn
