#pragma once

// The loaded localization modules: one entry per module declared by a localization file, with the
// translation table of that file. The loader builds the whole table aside and publishes it in one step;
// readers copy what they need under the same mutex.

#include <Quor/Mutex.h>
#include <Quor/Services/TextTranslation.h>
#include <Quor/SmartPointer.h>
#include <Quor/StringUtility.h>

#include <absl/container/btree_map.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Quor::Tarn {

/// One module: its id and the translation table of the file that declares it (shared by the file's modules).
struct LocalizationModuleEntry {
    std::string moduleIdText;
    QuorSmartPointer<QuorITextTranslationTable> table;
};

/// One file that may hold a module's texts, relative to a resource directory, and the base path that the
/// text-translation service reads it from.
struct LocalizationCandidate {
    UnicodeString file;
    UnicodeString basePath;

    friend bool operator==(const LocalizationCandidate&, const LocalizationCandidate&) = default;
};

/// The files that may hold `module` for the locale of `language`, `script` and `country`, best first: the
/// locale's own names (language, script and country; language and script; language alone), each in a
/// "Locale_" subdirectory and then flat, and, unless the language is "en", the English ones after them.
std::vector<LocalizationCandidate> localizationCandidates(const UnicodeString& module,
                                                          const UnicodeString& language,
                                                          const UnicodeString& script,
                                                          const UnicodeString& country);

class LocalizationTables {
public:
    /// Replaces the tables by `entries`, in load order; a module id listed more than once maps to its last
    /// entry, while the earlier entries keep their indexes.
    void publish(std::vector<LocalizationModuleEntry> entries);

    /// The index of a module id, or none when no loaded file declares it.
    std::optional<int32_t> indexOf(const std::string& moduleId) const;
    /// A copy of the entry at `index`, or none when the index is outside the table.
    std::optional<LocalizationModuleEntry> entry(int32_t index) const;
    /// Whether `index` names an entry of the table as it stands.
    bool contains(int32_t index) const;

private:
    mutable RecursiveMutex_24_8 mutex;
    std::vector<LocalizationModuleEntry> moduleTable ABSL_GUARDED_BY(mutex);
    absl::btree_map<std::string, int32_t> moduleIndexMap ABSL_GUARDED_BY(mutex);
};

} // namespace Quor::Tarn
