// Orphaning rules per owner type, read from "TarnOrphaningRules.xml", and the derivation of the dynamic
// types, read from "TarnSchema.xml". The core hands the rules to the object components and applies none
// itself. A derived dynamic type that has rules of its own inherits those of its base.

#include "core/TarnCore.h"

#include "generated/Exceptions.h"

#include <shared_mutex>

namespace Quor::Tarn {

QuorResult_24_8 TarnCore::loadOrphaningRules() {
    UnicodeString path;
    if (auto result = findResourceFile(u"TarnOrphaningRules.xml", path); result.failed())
        return result;

    QuorSmartPointer<Plix::QuorIDOMParser> parser;
    if (auto result = requestDomParser(false, parser); result.failed())
        return result;
    QuorSmartPointer<Plix::QuorIDOMDocument> document;
    if (auto result = parser->parse(stringFromUString(path, true), true, true, false, document);
        result.failed())
        return result;

    OrphaningRuleTable rules;
    if (auto result = readOrphaningRules(document, moduleId, rules); result.failed())
        return result;
    ignoreResult(document->release());

    // The rules replace those of an earlier start whole; the schema sets what they inherit.
    const WriterLock lock(typeTables.mutex);
    typeTables.orphaningRules = std::move(rules);
    return {};
}

QuorResult_24_8 TarnCore::loadDynamicSchema() {
    QuorSequence<UnicodeString> files;
    if (auto result = processSchemaDefinitionFiles(files); result.failed())
        return result;

    const UnicodeString schemaName = u"TarnSchema.xml";
    const UnicodeString* path = nullptr;
    for (const auto& file : files) {
        if (file.endsWith(schemaName)) {
            path = &file;
            break;
        }
    }
    if (!path)
        return componentResult(moduleId, ResourceFileNotFound, schemaName);

    QuorSmartPointer<Plix::QuorIDOMParser> parser;
    if (auto result = requestDomParser(false, parser); result.failed())
        return result;
    QuorSmartPointer<Plix::QuorIDOMDocument> document;
    if (auto result = parser->parse(stringFromUString(*path, true), true, true, false, document);
        result.failed())
        return result;

    std::vector<DynamicTypeDerivation> derivations;
    if (auto result = readDynamicSchema(document, moduleId, derivations); result.failed())
        return result;
    ignoreResult(document->release());

    // A repeated start replaces the table instead of listing every derived type once more.
    auto derivedTypes = makeDerivedTypesTable(derivations);
    const WriterLock lock(typeTables.mutex);
    typeTables.derivedTypesMap = std::move(derivedTypes);
    applyInheritance(derivations, typeTables.orphaningRules);
    return {};
}

void TarnCore::getOrphaningRules(const UnicodeString& typeName, QuorSequence<OrphaningRule>& rules) {
    ensureInitialized();
    const ReaderLock lock(typeTables.mutex);
    rules = collectOrphaningRules(typeTables.orphaningRules, typeName);
}

void TarnCore::getDerivedTypes(const UnicodeString& baseTypeName, bool recursive,
                               QuorSequence<UnicodeString>& types) {
    ensureInitialized();
    const ReaderLock lock(typeTables.mutex);
    appendDerivedTypes(typeTables.derivedTypesMap, baseTypeName, recursive, types);
}

} // namespace Quor::Tarn
