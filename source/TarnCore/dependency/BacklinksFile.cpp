#include "dependency/BacklinksFile.h"

#include "dependency/Diagnostics.h"
#include "generated/Trace.h"

#include "TarnCore/TarnExceptions.h"

#include <string>
#include <string_view>
#include <utility>

namespace Quor::Tarn {

namespace {

using Plix::QuorIDOMElement;
using Plix::QuorIDOMNode;

constexpr std::string_view rootElementName = "Tarn";
constexpr std::string_view objectElementName = "Object";
constexpr std::string_view backlinkElementName = "Backlink";
constexpr char typeAttribute[] = "type";

/// A node whose name cannot be read has an empty one, which names no element of the file.
std::string nameOf(const QuorSmartPointer<QuorIDOMNode>& node) {
    std::string name;
    ignoreResult(node->getNodeName(name));
    return name;
}

/// The "type" attribute; empty when the element has none.
UnicodeString typeOf(const QuorSmartPointer<QuorIDOMElement>& element) {
    std::string value;
    ignoreResult(element->getAttribute(typeAttribute, value));
    return uStringFromString(value);
}

/// Calls `visit` with each child element of `parent` named `name`, in document order. A failed read ends
/// the walk as the last child does.
template <class Visit>
void forEachChildNamed(const QuorSmartPointer<QuorIDOMNode>& parent, std::string_view name, Visit&& visit) {
    QuorSmartPointer<QuorIDOMNode> child;
    ignoreResult(parent->getFirstChild(child));
    while (child) {
        if (nameOf(child) == name)
            if (const auto element = child.tryCast<QuorIDOMElement>())
                visit(element);
        QuorSmartPointer<QuorIDOMNode> next;
        ignoreResult(child->getNextSibling(next));
        child = std::move(next);
    }
}

QuorResult_24_8 fileResult(uint32_t moduleId, TarnResultCode code) {
    QuorResult_24_8 result(code, moduleId, static_cast<uint32_t>(code));
    result.addParam(UnicodeString(backlinksFileName));
    return result;
}

} // namespace

QuorResult_24_8 readBacklinkTypes(const QuorSmartPointer<Plix::QuorIDOMDocument>& document,
                                  int64_t diagnosticsLevel, absl::FunctionRef<uint32_t()> resultModuleId,
                                  BacklinkTypeMap& types) {
    QuorSmartPointer<QuorIDOMElement> root;
    if (auto result = document->getDocumentElement(root); result.failed())
        return result;
    if (!root)
        return fileResult(resultModuleId(), ResourceFileInvalid);
    if (nameOf(root) != rootElementName)
        return fileResult(resultModuleId(), ResourceFileParseError);

    forEachChildNamed(root, objectElementName, [&](const QuorSmartPointer<QuorIDOMElement>& object) {
        UnicodeString type = typeOf(object);
        trace(diagnosticsLevel, 2, "Tarn DepMan:   ", Utf8{type});
        std::vector<UnicodeString> backlinkTypes;
        forEachChildNamed(object, backlinkElementName,
                          [&](const QuorSmartPointer<QuorIDOMElement>& backlink) {
                              UnicodeString backlinkType = typeOf(backlink);
                              trace(diagnosticsLevel, 2, "Tarn DepMan:     ", Utf8{backlinkType});
                              backlinkTypes.push_back(std::move(backlinkType));
                          });
        // The first entry of a type counts; a later one is read, and traced, but dropped.
        types.try_emplace(std::move(type), std::move(backlinkTypes));
    });
    return {};
}

} // namespace Quor::Tarn
