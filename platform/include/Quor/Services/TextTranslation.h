#pragma once

// The text-translation service "Quor.Framework.TextTranslation": the current locale and the translation
// tables read from localization files.

#include "Quor/Interface.h"
#include "Quor/Result.h"
#include "Quor/SmartPointer.h"
#include "Quor/StringUtility.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace Quor {

/// The current settings of text translation.
class QuorITextTranslationSettings : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.Framework.QuorITextTranslationSettings";

    /// `value` receives the setting `selector` (1: the locale name, such as de_DE); it keeps its value after
    /// a failure.
    virtual QuorResult_24_8 getSetting(int32_t selector, std::string& value) = 0;

protected:
    ~QuorITextTranslationSettings() = default;
};

/// The texts and help texts of the modules of one localization file.
class QuorITextTranslationTable : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.Framework.QuorITextTranslationTable";

    /// `text` receives the text `textId` of the module `moduleId`, or with `helpText` the module's help text
    /// (`textId` empty); fails, leaving `text` as it was, when there is none.
    virtual QuorResult_24_8 getText(const std::string& moduleId, const std::string& textId, bool helpText,
                                    UnicodeString& text) = 0;

protected:
    ~QuorITextTranslationTable() = default;
};

/// Makes translation tables and gives the settings.
class QuorITextTranslationFactory : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.Framework.QuorITextTranslationFactory";

    /// `settings` receives the current settings; empty after a failure.
    virtual QuorResult_24_8 getSettings(QuorSmartPointer<QuorITextTranslationSettings>& settings) = 0;
    /// `table` receives the table of the localization file whose path without locale suffix and extension is
    /// `basePath`; empty after a failure (no such file, unreadable file).
    virtual QuorResult_24_8 loadTable(const UnicodeString& basePath,
                                      QuorSmartPointer<QuorITextTranslationTable>& table) = 0;

protected:
    ~QuorITextTranslationFactory() = default;
};

} // namespace Quor
