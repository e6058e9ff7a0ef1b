/*
 * Works out which files to try for a locale, and holds the module table that the loader publishes
 * and the text lookups read. The caller probes the candidates in order and stops at the first
 * accessible one. Vector and id map are replaced under one lock, so an index from the map fits the
 * vector until the next publish.
 */
#include "core/LocalizationTables.h"

#include <utility>

namespace Quor::Tarn {

std::vector<LocalizationCandidate> localizationCandidates(const UnicodeString& module,
                                                          const UnicodeString& language,
                                                          const UnicodeString& script,
                                                          const UnicodeString& country) {
    std::vector<UnicodeString> localeNames;
    // Language zh, script Hant and country TW give zh_Hant_TW, zh_Hant, zh; de and DE without a
    // script give de_DE, de.
    if (!country.isEmpty())
        localeNames.push_back(script.isEmpty() ? language + u"_" + country
                                               : language + u"_" + script + u"_" + country);
    if (!script.isEmpty())
        localeNames.push_back(language + u"_" + script);
    localeNames.push_back(language);

    std::vector<LocalizationCandidate> candidates;
    // For de_DE and module M the file is Locale_de_DE/M_de_DE.xml, while the base path
    // Locale_de_DE/M carries neither locale suffix nor extension.
    const auto inSubdirectory = [&](const UnicodeString& name) {
        const UnicodeString base = u"Locale_" + name + u"/" + module;
        candidates.push_back({base + u"_" + name + u".xml", base});
    };
    const auto flat = [&](const UnicodeString& name) {
        candidates.push_back({module + u"_" + name + u".xml", module});
    };
    for (const auto& name : localeNames)
        inSubdirectory(name);
    for (const auto& name : localeNames)
        flat(name);
    // An en_GB locale skips this block, so en_US is not tried for it.
    if (language != u"en") {
        inSubdirectory(u"en_US");
        inSubdirectory(u"en");
        flat(u"en_US");
        flat(u"en");
    }
    return candidates;
}

void LocalizationTables::publish(std::vector<LocalizationModuleEntry> entries) {
    // Built before locking, so readers wait only for the two moves. Ids A, B, A give A=2, B=1.
    absl::btree_map<std::string, int32_t> indexMap;
    for (std::size_t index = 0; index < entries.size(); ++index)
        indexMap.insert_or_assign(entries[index].moduleIdText, static_cast<int32_t>(index));

    const RecursiveLock_24_8 lock(mutex);
    moduleTable = std::move(entries);
    moduleIndexMap = std::move(indexMap);
}

std::optional<int32_t> LocalizationTables::indexOf(const std::string& moduleId) const {
    const RecursiveLock_24_8 lock(mutex);
    if (const auto found = moduleIndexMap.find(moduleId); found != moduleIndexMap.end())
        return found->second;
    return std::nullopt;
}

std::optional<LocalizationModuleEntry> LocalizationTables::entry(int32_t index) const {
    const RecursiveLock_24_8 lock(mutex);
    if (index < 0 || static_cast<std::size_t>(index) >= moduleTable.size())
        return std::nullopt;
    // Copied while the lock is held, so a later publish cannot change what the caller got.
    return moduleTable[static_cast<std::size_t>(index)];
}

bool LocalizationTables::contains(int32_t index) const {
    const RecursiveLock_24_8 lock(mutex);
    return index >= 0 && static_cast<std::size_t>(index) < moduleTable.size();
}

} // namespace Quor::Tarn
