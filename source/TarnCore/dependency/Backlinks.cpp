// Back links: the file that says which back links of an object count as downstream dependencies in a
// bulk generate.

#include "dependency/DependencyManagerSS.h"

#include "dependency/BacklinksFile.h"
#include "generated/Trace.h"

#include <Quor/Services/XmlDom.h>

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
    auto result = readBacklinkTypes(
        document, settings.level(), [this] { return core.accessor()->getResultModuleId(); }, backlinkTypeMap);
    // The document lets go of its tree whatever the reader found.
    ignoreResult(document->release());
    return result;
}

} // namespace Quor::Tarn
