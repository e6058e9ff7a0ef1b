#include "services/TextTranslation.h"

#include "services/Faults.h"
#include "services/Results.h"
#include "services/XmlFile.h"

#include <Quor/Object.h>
#include <Quor/Services/TextTranslation.h>

#include <unicode/locid.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace Quor::Host {

namespace {

/// The names a table of `locale` is looked for under, most specific first.
std::vector<std::string> localeNames(const std::string& locale) {
    const auto canonical = icu::Locale::createCanonical(locale.c_str());
    const std::string language = canonical.getLanguage();
    const std::string script = canonical.getScript();
    const std::string country = canonical.getCountry();
    std::vector<std::string> names;
    if (!country.empty())
        names.push_back(language + "_" + (script.empty() ? "" : script + "_") + country);
    if (!script.empty())
        names.push_back(language + "_" + script);
    names.push_back(language);
    if (language != "en")
        names.insert(names.end(), {"en_US", "en"});
    return names;
}

class Settings final : public QuorObject<QuorITextTranslationSettings> {
public:
    explicit Settings(std::string locale)
        : locale_(std::move(locale)) {}

    QuorResult_24_8 getSetting(int32_t selector, std::string& value) override {
        if (auto fault = passFault("QuorITextTranslationSettings::getSetting"); fault.failed())
            return fault;
        if (selector != 1) {
            auto result = hostResult(translationSettingCode);
            result.addParam(std::to_string(selector));
            return result;
        }
        value = locale_;
        return {};
    }

private:
    std::string locale_;
};

class Table final : public QuorObject<QuorITextTranslationTable> {
public:
    struct Module {
        std::optional<UnicodeString> help;
        std::map<std::string, UnicodeString, std::less<>> texts;
    };
    using Modules = std::map<std::string, Module, std::less<>>;

    explicit Table(Modules modules)
        : modules_(std::move(modules)) {}

    QuorResult_24_8 getText(const std::string& moduleId, const std::string& textId, bool helpText,
                            UnicodeString& text) override {
        if (auto fault = passFault("QuorITextTranslationTable::getText"); fault.failed())
            return fault;
        const auto module = modules_.find(moduleId);
        if (helpText) {
            if (module == modules_.end() || !module->second.help) {
                auto result = hostResult(translationHelpMissingCode);
                result.addParam(moduleId);
                return result;
            }
            text = *module->second.help;
            return {};
        }
        if (module != modules_.end())
            if (const auto entry = module->second.texts.find(textId); entry != module->second.texts.end()) {
                text = entry->second;
                return {};
            }
        auto result = hostResult(translationTextMissingCode);
        result.addParam(moduleId).addParam(textId);
        return result;
    }

private:
    const Modules modules_;
};

Table::Modules readModules(const XmlFile& file) {
    Table::Modules modules;
    const auto root = file.document.document_element();
    if (!root)
        return modules;
    for (const auto& found : root.select_nodes(".//module[@id]")) {
        auto& module = modules[found.node().attribute("id").value()];
        for (const auto child : found.node().children()) {
            const std::string_view name = child.name();
            if (name == "help")
                module.help = uStringFromString(child.text().get());
            else if (name == "text")
                module.texts.insert_or_assign(child.attribute("id").value(),
                                              uStringFromString(child.text().get()));
        }
    }
    return modules;
}

class TextTranslation final : public QuorObject<QuorIService, QuorITextTranslationFactory> {
public:
    explicit TextTranslation(std::string locale)
        : locale_(std::move(locale)) {}

    QuorResult_24_8 getSettings(QuorSmartPointer<QuorITextTranslationSettings>& settings) override {
        settings = nullptr;
        if (auto fault = passFault("QuorITextTranslationFactory::getSettings"); fault.failed())
            return fault;
        settings = makeObject<QuorITextTranslationSettings, Settings>(locale_);
        return {};
    }

    QuorResult_24_8 loadTable(const UnicodeString& basePath,
                              QuorSmartPointer<QuorITextTranslationTable>& table) override {
        table = nullptr;
        if (auto fault = passFault("QuorITextTranslationFactory::loadTable"); fault.failed())
            return fault;
        const std::string base = stringFromUString(basePath);
        for (const auto& name : localeNames(locale_)) {
            std::string path = base;
            path.append("_").append(name).append(".xml");
            std::error_code error;
            if (!std::filesystem::is_regular_file(path, error))
                continue;
            XmlFile file;
            if (auto result = loadXmlFile(path, pugi::parse_default, file); result.failed())
                return result;
            table = makeObject<QuorITextTranslationTable, Table>(readModules(file));
            return {};
        }
        auto result = hostResult(translationFileMissingCode);
        result.addParam(base).addParam(locale_);
        return result;
    }

private:
    const std::string locale_;
};

} // namespace

QuorSmartPointer<QuorIService> createTextTranslation(std::string locale) {
    return makeObject<QuorIService, TextTranslation>(std::move(locale));
}

} // namespace Quor::Host
