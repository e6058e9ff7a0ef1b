#include "core/ResourceReaders.h"

#include "generated/Exceptions.h"

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace Quor::Tarn {

using Plix::QuorIDOMDocument;
using Plix::QuorIDOMElement;
using Plix::QuorIDOMNode;
using Plix::QuorIDOMNodeList;

namespace {

const UnicodeString orphaningRulesFile = u"TarnOrphaningRules.xml";
const UnicodeString schemaFile = u"TarnSchema.xml";

// The tree is read with every result checked: a read that fails is a failure of the reader, never a
// shorter list. A missing child, sibling or attribute is no failure.

QuorResult_24_8 readName(const QuorSmartPointer<QuorIDOMNode>& node, std::string& name) {
    name.clear();
    return node->getNodeName(name);
}

/// The attribute's text; empty when the element does not carry it.
QuorResult_24_8 readAttribute(const QuorSmartPointer<QuorIDOMElement>& element, const std::string& name,
                              std::string& value) {
    value.clear();
    bool present = false;
    if (auto result = element->hasAttribute(name, present); result.failed() || !present)
        return result;
    return element->getAttribute(name, value);
}

QuorResult_24_8 readAttribute(const QuorSmartPointer<QuorIDOMElement>& element, const std::string& name,
                              UnicodeString& value) {
    std::string text;
    auto result = readAttribute(element, name, text);
    value = uStringFromString(text);
    return result;
}

/// Calls `visit` with each direct child of `parent` and its name, in document order, until `visit` fails
/// or sets `stop`.
template <class Visit>
QuorResult_24_8 forEachChild(const QuorSmartPointer<QuorIDOMNode>& parent, Visit&& visit) {
    QuorSmartPointer<QuorIDOMNode> child;
    if (auto result = parent->getFirstChild(child); result.failed())
        return result;
    bool stop = false;
    while (child && !stop) {
        std::string name;
        if (auto result = readName(child, name); result.failed())
            return result;
        if (auto result = visit(child, name, stop); result.failed())
            return result;
        QuorSmartPointer<QuorIDOMNode> next;
        if (!stop)
            if (auto result = child->getNextSibling(next); result.failed())
                return result;
        child = std::move(next);
    }
    return {};
}

/// Calls `visit` with each direct child element of `parent` named `name`, in document order, until it
/// fails.
template <class Visit>
QuorResult_24_8 forEachChildNamed(const QuorSmartPointer<QuorIDOMNode>& parent, std::string_view name,
                                  Visit&& visit) {
    return forEachChild(
        parent, [&](const QuorSmartPointer<QuorIDOMNode>& child, const std::string& childName, bool&) {
            const auto element =
                childName == name ? child.tryCast<QuorIDOMElement>() : QuorSmartPointer<QuorIDOMElement>();
            return element ? visit(element) : QuorResult_24_8();
        });
}

/// Calls `visit` with each node of `list` (none for an empty handle), in order. A failed read throws.
template <class Visit>
void forEachListed(const QuorSmartPointer<QuorIDOMNodeList>& list, Visit&& visit) {
    uint32_t length = 0;
    if (list)
        check(list->getLength(length));
    for (uint32_t index = 0; index < length; ++index) {
        QuorSmartPointer<QuorIDOMNode> node;
        check(list->item(index, node));
        visit(node);
    }
}

/// The root of a resource document: the read's failure, 110 for a document without one and 111 for a root
/// of another name, each naming `file`.
QuorResult_24_8 readRoot(const QuorSmartPointer<QuorIDOMDocument>& document, std::string_view rootName,
                         const UnicodeString& file, uint32_t moduleId,
                         QuorSmartPointer<QuorIDOMElement>& root) {
    if (auto result = document->getDocumentElement(root); result.failed())
        return result;
    if (!root)
        return componentResult(moduleId, ResourceFileInvalid, file);
    std::string name;
    if (auto result = readName(root, name); result.failed())
        return result;
    if (name != rootName)
        return componentResult(moduleId, ResourceFileParseError, file);
    return {};
}

constexpr std::array<std::pair<std::string_view, OrphanMode>, 3> orphanModes{{
    {"Orphan", OrphanMode::Orphan},
    {"Indirect", OrphanMode::Indirect},
    {"Update", OrphanMode::Update},
}};

constexpr std::array<std::pair<std::string_view, OrphanRelationship>, 5> orphanRelationships{{
    {"Contained", OrphanRelationship::Contained},
    {"Master", OrphanRelationship::Master},
    {"Child", OrphanRelationship::Child},
    {"Reference", OrphanRelationship::Reference},
    {"ReferencedBy", OrphanRelationship::ReferencedBy},
}};

template <class Value, std::size_t N>
std::optional<Value> lookUp(const std::array<std::pair<std::string_view, Value>, N>& table,
                            std::string_view name) {
    for (const auto& [text, value] : table)
        if (text == name)
            return value;
    return std::nullopt;
}

} // namespace

QuorResult_24_8 componentResult(uint32_t moduleId, TarnResultCode code) {
    return QuorResult_24_8(code, moduleId, static_cast<uint32_t>(code));
}

QuorResult_24_8 componentResult(uint32_t moduleId, TarnResultCode code, const UnicodeString& parameter) {
    auto result = componentResult(moduleId, code);
    result.addParam(parameter);
    return result;
}

void parseObjTypeList(const UnicodeString& fileName, const QuorSmartPointer<QuorIDOMDocument>& document,
                      QuorSequence<QuorSmartPointer<QuorIDOMElement>>& elements) {
    QuorSmartPointer<QuorIDOMElement> root;
    check(document->getDocumentElement(root));
    if (!root)
        throwUserExceptionWithText(fileName + u" Parse Error! No nodes found!");
    std::string rootName;
    check(readName(root, rootName));
    if (rootName != "Tarn")
        throwUserExceptionWithText(fileName + u"Parse Error! <Tarn> header node not found!");

    // The list element is named after the file, up to its first ".xml".
    const int32_t extension = fileName.indexOf(u".xml");
    UnicodeString stem;
    if (extension >= 0)
        fileName.extract(0, extension, stem);
    const std::string stemText = stringFromUString(stem, true);

    if (elements.size() < 100)
        elements.reserve(100);

    QuorSmartPointer<QuorIDOMNode> list;
    check(forEachChild(root,
                       [&](const QuorSmartPointer<QuorIDOMNode>& child, const std::string& name, bool& stop) {
                           if (name == stemText) {
                               list = child;
                               stop = true;
                           }
                           return QuorResult_24_8();
                       }));
    if (!list)
        throwUserExceptionWithText(fileName + u" Parse Error! <" + stem + u"> node not found!");

    QuorSmartPointer<QuorIDOMNodeList> children;
    check(list->getChildNodes(children));
    forEachListed(children, [&](const QuorSmartPointer<QuorIDOMNode>& node) {
        std::string name;
        check(readName(node, name));
        if (name == "ObjType")
            elements.push_back(node.cast<QuorIDOMElement>());
    });
}

void appendObjTypeNames(const QuorSequence<QuorSmartPointer<QuorIDOMElement>>& elements,
                        QuorSequence<UnicodeString>& names) {
    for (const auto& element : elements) {
        UnicodeString name;
        check(readAttribute(element, "Name", name));
        names.push_back(name);
    }
}

UndoSupportTable readUndoSupportTable(const QuorSequence<QuorSmartPointer<QuorIDOMElement>>& elements) {
    UndoSupportTable table;
    for (const auto& element : elements) {
        std::string name;
        check(element->getAttribute("Name", name));
        bool hasCreateOnly = false;
        check(element->hasAttribute("CreateOnly", hasCreateOnly));
        auto mode = UndoSupportMode::Unsupported;
        if (hasCreateOnly) {
            std::string createOnly;
            check(element->getAttribute("CreateOnly", createOnly));
            if (createOnly == "true")
                mode = UndoSupportMode::CreateOnly;
        }
        // A repeated name keeps its first entry.
        table.try_emplace(uStringFromString(name), mode);
    }
    return table;
}

QuorResult_24_8 readOrphaningRules(const QuorSmartPointer<QuorIDOMDocument>& document, uint32_t moduleId,
                                   OrphaningRuleTable& rules) {
    QuorSmartPointer<QuorIDOMElement> root;
    if (auto result = readRoot(document, "Tarn", orphaningRulesFile, moduleId, root); result.failed())
        return result;

    rules.clear();
    return forEachChildNamed(root, "Object", [&](const QuorSmartPointer<QuorIDOMElement>& object) {
        UnicodeString owner;
        if (auto result = readAttribute(object, "type", owner); result.failed())
            return result;
        QuorSequence<OrphaningRule> ownRules;
        auto result = forEachChild(
            object, [&](const QuorSmartPointer<QuorIDOMNode>& child, const std::string& name, bool&) {
                const auto mode = lookUp(orphanModes, name);
                const auto element =
                    mode ? child.tryCast<QuorIDOMElement>() : QuorSmartPointer<QuorIDOMElement>();
                if (!element)
                    return QuorResult_24_8();
                OrphaningRule rule;
                rule.mode = *mode;
                std::string relationshipText;
                if (auto read = readAttribute(element, "type", rule.type); read.failed())
                    return read;
                if (auto read = readAttribute(element, "relationship", relationshipText); read.failed())
                    return read;
                const auto relationship = lookUp(orphanRelationships, relationshipText);
                if (!relationship)
                    return componentResult(moduleId, ResourceFileInvalid,
                                           u"TarnOrphaningRules.xml: Invalid Orphaning relationship: " +
                                               uStringFromString(relationshipText));
                rule.relationship = *relationship;
                if (auto read = readAttribute(element, "attribute", rule.attribute); read.failed())
                    return read;
                ownRules.push_back(std::move(rule));
                return QuorResult_24_8();
            });
        if (result.failed())
            return result;
        // The last `Object` of an owner type wins, inheriting nothing until the schema says otherwise.
        rules.insert_or_assign(owner, OrphaningRuleSet{UnicodeString(), std::move(ownRules)});
        return QuorResult_24_8();
    });
}

QuorResult_24_8 readDynamicSchema(const QuorSmartPointer<QuorIDOMDocument>& document, uint32_t moduleId,
                                  std::vector<DynamicTypeDerivation>& derivations) {
    QuorSmartPointer<QuorIDOMElement> root;
    if (auto result = readRoot(document, "DynamicSchema", schemaFile, moduleId, root); result.failed())
        return result;

    const auto readObject = [&](const QuorSmartPointer<QuorIDOMElement>& object) {
        DynamicTypeDerivation derivation;
        if (auto result = readAttribute(object, "name", derivation.name); result.failed())
            return result;
        if (auto result = readAttribute(object, "derived_from", derivation.base); result.failed())
            return result;
        if (!derivation.base.isEmpty())
            derivations.push_back(std::move(derivation));
        return QuorResult_24_8();
    };
    return forEachChildNamed(root, "DynamicDataDefinition",
                             [&](const QuorSmartPointer<QuorIDOMElement>& definition) {
                                 return forEachChildNamed(definition, "DynamicPersistentObject", readObject);
                             });
}

DerivedTypesTable makeDerivedTypesTable(const std::vector<DynamicTypeDerivation>& derivations) {
    DerivedTypesTable table;
    for (const auto& derivation : derivations)
        table[derivation.base].push_back(derivation.name);
    return table;
}

void applyInheritance(const std::vector<DynamicTypeDerivation>& derivations, OrphaningRuleTable& rules) {
    for (const auto& derivation : derivations) {
        // A dynamic type without rules of its own gets no entry, and so inherits nothing.
        if (const auto entry = rules.find(derivation.name); entry != rules.end())
            entry->second.inheritedType = derivation.base;
    }
}

QuorSequence<OrphaningRule> collectOrphaningRules(const OrphaningRuleTable& rules,
                                                  const UnicodeString& typeName) {
    // The type asked for is looked up whatever its name (an `Object` without `type` is held under the
    // empty name); an empty inherited type ends the walk.
    QuorSequence<OrphaningRule> collected;
    absl::btree_set<UnicodeString> met;
    for (UnicodeString type = typeName; met.insert(type).second;) {
        const auto entry = rules.find(type);
        if (entry == rules.end())
            break;
        for (const auto& rule : entry->second.rules)
            collected.push_back(rule);
        type = entry->second.inheritedType;
        if (type.isEmpty())
            break;
    }
    return collected;
}

void appendDerivedTypes(const DerivedTypesTable& derivedTypes, const UnicodeString& baseTypeName,
                        bool recursive, QuorSequence<UnicodeString>& types) {
    const auto base = derivedTypes.find(baseTypeName);
    if (base == derivedTypes.end())
        return;
    for (const auto& name : base->second)
        types.push_back(name);
    if (!recursive)
        return;

    // Depth first over the derived types: each type's whole list is appended before the types of that list
    // are entered one by one. A type already on the path from the base is not entered again, which stops a
    // schema whose types derive from one another.
    struct Frame {
        UnicodeString type;
        const QuorSequence<UnicodeString>* derived;
        std::size_t next;
    };
    std::vector<Frame> stack{{baseTypeName, &base->second, 0}};
    absl::btree_set<UnicodeString> onPath{baseTypeName};
    while (!stack.empty()) {
        auto& frame = stack.back();
        if (frame.next == frame.derived->size()) {
            onPath.erase(frame.type);
            stack.pop_back();
            continue;
        }
        const UnicodeString& type = (*frame.derived)[frame.next++];
        if (onPath.contains(type))
            continue;
        const auto entry = derivedTypes.find(type);
        if (entry == derivedTypes.end())
            continue;
        for (const auto& name : entry->second)
            types.push_back(name);
        onPath.insert(type);
        stack.push_back({type, &entry->second, 0});
    }
}

std::vector<std::optional<std::string>>
readLocalizationModuleIds(const QuorSmartPointer<QuorIDOMDocument>& document) {
    std::vector<std::optional<std::string>> ids;
    QuorSmartPointer<QuorIDOMElement> root;
    check(document->getDocumentElement(root));
    if (!root)
        return ids;

    QuorSmartPointer<QuorIDOMNodeList> modules;
    check(root->getElementsByTagName("module", modules));
    forEachListed(modules, [&](const QuorSmartPointer<QuorIDOMNode>& module) {
        QuorSmartPointer<Plix::QuorIDOMNamedNodeMap> attributes;
        check(module->getAttributes(attributes));
        QuorSmartPointer<QuorIDOMNode> id;
        if (attributes)
            check(attributes->getNamedItem("id", id));
        if (!id) {
            ids.emplace_back();
            return;
        }
        std::string value;
        check(id->getNodeValue(value));
        ids.emplace_back(std::move(value));
    });
    return ids;
}

} // namespace Quor::Tarn
