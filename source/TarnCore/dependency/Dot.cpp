// The graph as DOT text for a person: the framework graph's text, with each node shown as its object.

#include "dependency/DependencyManagerSS.h"

#include "dependency/Diagnostics.h"
#include "dependency/DotText.h"
#include "generated/Trace.h"

#include <TarnCore/ITarnObject.h>

#include <Quor/Exception.h>

#include <unicode/ustream.h>

#include <exception>
#include <memory>
#include <sstream>

namespace Quor::Tarn {

UnicodeString DependencyManagerSS::getGraphAsDot(std::uintptr_t operand) {
    return dumpGraphAsDot(graphs.main()->getDotTextOf(operand));
}

void DependencyManagerSS::printGraph() {
    // Written in ICU's stream form, as one piece under the lock of the other lines.
    std::ostringstream text;
    text << dumpGraphAsDot(graphs.main()->getDotText());
    writeOutputLine(text.view());
}

DotNodeFields DependencyManagerSS::dotNodeFields(const Guid& guid) {
    // A node whose object was deleted keeps a Guid whose first half is 0; whatever object the Guid might
    // still find is not this node's.
    if (guid.first == 0)
        return deletedNodeFields();
    QuorSmartPointer<ITarnObject> object;
    try {
        object = objectOf(guid);
    } catch (const QuorException_24&) {
    } catch (const std::exception&) {
    }
    if (!object)
        return invalidNodeFields();
    return objectNodeFields(objectDisplayName(object), object->getState(), object->getUpdateMode(),
                            object->getRevision());
}

UnicodeString DependencyManagerSS::dumpGraphAsDot(const UnicodeString& input) {
    // A matcher that could not be made finds no node. Each dump has one of its own: a client may ask for
    // the graph while a bulk run writes its graphs.
    const std::shared_ptr<icu::RegexMatcher> matcher = dotNodeMatcher.newMatcher();
    if (!matcher)
        return input;
    return rewriteDotText(input, *matcher, getCurrentRevision(),
                          [this](const Guid& guid) { return dotNodeFields(guid); });
}

} // namespace Quor::Tarn
