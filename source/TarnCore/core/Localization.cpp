// Localized object texts. The texts of the module "TarnObjectStrings" live in one localization file per
// resource directory, chosen for the current locale with English as the fallback. The core only finds the
// files, reads which module ids each one declares and keeps the translation table of each file; the texts
// themselves are read by the text-translation service.

#include "core/TarnCore.h"

#include "generated/Exceptions.h"

#include <Quor/Services/Configuration.h>
#include <Quor/Services/SystemUtils.h>
#include <Quor/Services/TextTranslation.h>

#include <unicode/locid.h>

namespace Quor::Tarn {

namespace {

const UnicodeString invalidModuleIndexText = u"Invalid value of module index passed to getText method";
const UnicodeString noLocalizationDataText = u"No localization data found for module";
const UnicodeString noLocalizationHelpDataText = u"No localization help data found for module";

} // namespace

void TarnCore::getLocalizationFiles(const UnicodeString& module, QuorSequence<UnicodeString>& files,
                                    QuorSequence<UnicodeString>& basePaths) {
    ensureInitialized();

    QuorSmartPointer<QuorITextTranslationSettings> settings;
    check(textTranslationFactory->getSettings(settings));
    std::string localeName;
    check(settings->getSetting(1, localeName));

    const auto locale = icu::Locale::createCanonical(localeName.c_str());
    const auto candidates =
        localizationCandidates(module, uStringFromString(locale.getLanguage()),
                               uStringFromString(locale.getScript()), uStringFromString(locale.getCountry()));

    const auto directories = getQuorEnv_24_8("Resource");
    if (directories.empty())
        throwTarnException(componentResult(moduleId, NoResourceDirectories));

    // Every directory may contribute its best file, and at most one.
    const auto fileUtilities = getSystemUtils();
    for (const auto& directoryText : directories) {
        const UnicodeString directory = uStringFromString(directoryText);
        bool exists = false;
        ignoreResult(fileUtilities->directoryExists(directory, exists));
        if (!exists)
            continue;
        for (const auto& candidate : candidates) {
            const UnicodeString path = directory + u"/" + candidate.file;
            if (fileUtilities->checkAccess(path, 1).isOK()) {
                files.push_back(path);
                basePaths.push_back(directory + u"/" + candidate.basePath);
                break;
            }
        }
    }
}

void TarnCore::loadLocalizationModules() {
    if (localizationLoaded.load(std::memory_order_acquire))
        return;
    const RecursiveLock_24_8 lock(initMutex);
    if (localizationLoaded.load(std::memory_order_acquire))
        return;

    ensureInitialized();

    QuorSequence<UnicodeString> files;
    QuorSequence<UnicodeString> basePaths;
    getLocalizationFiles(u"TarnObjectStrings", files, basePaths);

    QuorSmartPointer<Plix::QuorIDOMParser> parser;
    check(requestDomParser(false, parser));

    // Everything is read first and published in one step: a failure leaves the tables as they were, and
    // the next request loads every file again.
    std::vector<LocalizationModuleEntry> entries;
    for (std::size_t index = 0; index < files.size(); ++index) {
        QuorSmartPointer<Plix::QuorIDOMDocument> document;
        check(parser->parse(stringFromUString(files[index], true), false, false, false, document));
        // A file with "module" elements has its table loaded, even when none of them carries an `id`.
        const auto moduleIds = readLocalizationModuleIds(document);
        if (moduleIds.empty())
            continue;
        QuorSmartPointer<QuorITextTranslationTable> table;
        check(textTranslationFactory->loadTable(basePaths[index], table));
        for (const auto& id : moduleIds)
            if (id)
                entries.push_back({*id, table});
    }

    localization.publish(std::move(entries));
    localizationLoaded.store(true, std::memory_order_release);
}

int32_t TarnCore::getModuleIndex(const UnicodeString& moduleIdText) {
    loadLocalizationModules();
    const auto index = localization.indexOf(stringFromUString(moduleIdText, true));
    if (!index)
        throwUserExceptionWithText(noLocalizationDataText, moduleIdText);
    return *index;
}

LocalizationModuleEntry TarnCore::loadedModule(int32_t moduleIndex) {
    // Tested before anything is loaded: until the first getModuleIndex the table is empty.
    if (!localization.contains(moduleIndex))
        throwUserExceptionWithText(invalidModuleIndexText);
    loadLocalizationModules();
    auto entry = localization.entry(moduleIndex);
    if (!entry)
        throwUserExceptionWithText(invalidModuleIndexText);
    return *std::move(entry);
}

UnicodeString TarnCore::getText(int32_t moduleIndex, const UnicodeString& textId) {
    const auto entry = loadedModule(moduleIndex);
    UnicodeString text;
    if (entry.table->getText(entry.moduleIdText, stringFromUString(textId, true), false, text).failed())
        throwUserExceptionWithText(noLocalizationDataText, uStringFromString(entry.moduleIdText), u"ID",
                                   textId);
    return text;
}

UnicodeString TarnCore::getHelpText(int32_t moduleIndex) {
    const auto entry = loadedModule(moduleIndex);
    UnicodeString text;
    if (entry.table->getText(entry.moduleIdText, std::string(), true, text).failed())
        throwUserExceptionWithText(noLocalizationHelpDataText, uStringFromString(entry.moduleIdText));
    return text;
}

} // namespace Quor::Tarn
