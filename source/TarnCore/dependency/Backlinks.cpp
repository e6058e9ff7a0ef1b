// Back links: the file that says which back links of an object count as downstream dependencies in a
// bulk generate, and the temporary graphs that hold them.

#include "dependency/DependencyManagerSS.h"

#include "TarnCore/ITarnObject.h"
#include "dependency/BacklinksFile.h"
#include "generated/Trace.h"

#include <Quor/Services/XmlDom.h>

#include <memory>

namespace Quor::Tarn {

namespace {

constexpr char domParserName[] = "Quor.Plix.PlixDOMParser";

} // namespace

QuorResult_24_8 DependencyManagerSS::loadBacklinksFile() {
    trace(settings.level(), 2, "Tarn DepMan: Backlinks will be processed for following object types:");

    UnicodeString path;
    if (auto result = core.accessor()->findResourceFile(UnicodeString(backlinksFileName), path);
        result.failed())
        return result;

    QuorResult_24_8 fetched;
    const auto parserService = getService(domParserName, fetched);
    if (fetched.failed())
        return fetched;
    const auto parser = parserService.cast<Plix::QuorIDOMParser>();

    QuorSmartPointer<Plix::QuorIDOMDocument> document;
    if (auto result = parser->parse(stringFromUString(path), true, true, false, document); result.failed())
        return result;

    // The module id comes from the core, whose start is running on this thread: asking for it there
    // answers at once instead of starting the core again.
    // The types are read into a copy of the map held, which then takes its place.
    auto types = std::make_shared<BacklinkTypeMap>(*backlinkTypes.load());
    auto result = readBacklinkTypes(
        document, settings.level(), [this] { return core.accessor()->getResultModuleId(); }, *types);
    if (result.isOK())
        backlinkTypes.store(std::move(types));
    // The document lets go of its tree whatever the reader found.
    ignoreResult(document->release());
    return result;
}

QuorSmartPointer<QuorIGUIDDependencyManager>
DependencyManagerSS::buildGraphWithBacklinks(std::span<const Guid> pending) {
    trace(settings.level(), 1, "Tarn DepMan: Start checking for backlinks for ", pending.size(),
          " nodes that were passed into bulkGenerate() and adding them to graph.");
    auto temporary = createGuidGraph();
    auto main = graphs.main();
    if (const auto result = temporary->copyFrom(main); result.failed()) {
        trace(settings.level(), 1,
              "Tarn DepMan: ERROR creating a temporary graph to add backlinks:", result.toString(),
              ". Using the existing graph to add the back links.");
        return main;
    }
    const auto objectOfGuid = [this](const Guid& guid) { return objectOf(guid); };
    const auto types = backlinkTypes.load();
    addBacklinksOfObjects({*types, &settings.diagnosticsLevel, objectOfGuid}, pending, temporary);
    return temporary;
}

void DependencyManagerSS::addSubgraphAndBacklinksToTemporaryGraph(
    const QuorSequence<QuorSmartPointer<QuorIGUIDDependencyManager>>& graphs,
    const QuorSmartPointer<ITarnObject>& object, bool subgraph, bool backlinks, ExpandedObjects& expanded) {
    const auto objectOfGuid = [this](const Guid& guid) { return objectOf(guid); };
    // The main graph as it is at each step: the walk reads it node by node.
    const auto downstreamOf = [this](const Guid& guid) { return getDownstreamNodes(guid); };
    const auto types = backlinkTypes.load();
    addSubgraphAndBacklinks({*types, &settings.diagnosticsLevel, objectOfGuid}, downstreamOf, graphs, object,
                            subgraph, backlinks, expanded);
}

} // namespace Quor::Tarn
