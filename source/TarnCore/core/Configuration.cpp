// The configuration file `TarnResources.xml` and the diagnostics settings. The file is found in the
// kernel "Resource" directories and loaded by the framework's configuration manager into the
// configuration "TarnResources"; the core reads typed keys from it.

#include "core/TarnCore.h"

#include "generated/Exceptions.h"
#include "generated/Texts.h"
#include "generated/Trace.h"

#include <Quor/Services/Configuration.h>
#include <Quor/Services/SystemUtils.h>

#include <atomic>
#include <string>
#include <string_view>

namespace Quor::Tarn {

namespace {

struct BooleanKey {
    std::string_view key;
    std::atomic<bool> Settings::*member;
    std::string_view echo;
};

/// The boolean keys, read in this order after `CheckCirDependenciesMode`.
constexpr BooleanKey booleanKeys[] = {
    {"TarnNameManagement", &Settings::nameManagement, "TarnCore::configuration - TarnNameManagement="},
    {"TarnProxyCache", &Settings::proxyCacheEnabled, "TarnCore::configuration - TarnProxyCache="},
    {"UseICM", &Settings::useICM, "TarnCore::configuration - UseICM="},
    {"UseOrphaningRules", &Settings::useOrphaningRules, "TarnCore::configuration - UseOrphaningRules="},
    {"AddUndoSupportForObjectCreation", &Settings::addUndoSupportForObjectCreation,
     "TarnCore::configuration - Undo support for object creation="},
    {"DMDevCheckUpdateMethodDependencies", &Settings::checkUpdateMethodDependencies,
     "TarnCore::configuration - DependencyManagerDevChecks UpdateMethodDependencies="},
    {"UseExternalBlobsForRawResult", &Settings::useExternalBlobsForRawResult,
     "TarnCore::configuration - UseExternalBlobsForRawResult="},
    {"UseExternalBlobsForSupporting", &Settings::useExternalBlobsForSupporting,
     "TarnCore::configuration - UseExternalBlobsForSupporting="},
    {"UseGUIDReferences", &Settings::useGUIDReferences, "TarnCore::configuration - UseGUIDReferences="},
};

} // namespace

void TarnCore::loadResources() {
    if (resourcesLoaded.load(std::memory_order_acquire))
        return;
    const RecursiveLock_24_8 lock(initMutex);
    if (resourcesLoaded.load(std::memory_order_acquire))
        return;

    QuorSequence<UnicodeString> directories;
    check(kernelConfiguration->getStringList(text("Resource"), 0, directories));
    UnicodeString path;
    bool found = false;
    for (const auto& directory : directories) {
        const UnicodeString candidate = UnicodeString(directory).append(text("/TarnResources.xml"));
        bool exists = false;
        if (fileUtils->fileExists(candidate, exists).isOK() && exists) {
            path = candidate;
            found = true;
            break;
        }
    }
    if (!found)
        throwUserExceptionWithText(text("TarnResources.xml was not found in any Resources "
                                        "directory. Cannot instantiate the Tarn Dependency "
                                        "Manager."));

    {
        QuorSmartPointer<QuorIConfiguration> resources;
        const auto result = configurationManager->getConfiguration(text("TarnResources"), resources);
        configuration = std::move(resources);
        check(result);
    }
    QuorSequence<UnicodeString> messages;
    check(configuration->loadFile(path, UnicodeString(), 3, 2, messages, 1000));
    resourcesLoaded.store(true, std::memory_order_release);
}

void TarnCore::readConfiguration() {
    const bool echo = settings.echoConfiguration.load(std::memory_order_relaxed) != 0;

    // Each key is read over the member's current value: a key missing from the file leaves it as it is
    // (the configuration service answers OK and leaves the out value alone), a value set before the
    // reading included; a value of another type fails, naming the key.
    int64_t mode = settings.checkCircularDependenciesMode.load(std::memory_order_relaxed);
    check(configuration->getInteger(text("CheckCirDependenciesMode"), mode));
    if (mode < 0 || mode > 2)
        throwUserExceptionWithText(uStringFromString(
            "CheckCirDependenciesMode configuration variable can have only values from 0-2."));
    settings.checkCircularDependenciesMode.store(static_cast<uint32_t>(mode), std::memory_order_relaxed);
    if (echo)
        writeLine("TarnCore::configuration - CheckCirDependenciesMode=",
                  settings.checkCircularDependenciesMode.load(std::memory_order_relaxed));

    for (const auto& row : booleanKeys) {
        auto& member = settings.*row.member;
        bool value = member.load(std::memory_order_relaxed);
        check(configuration->getBoolean(uStringFromString(row.key), value));
        member.store(value, std::memory_order_relaxed);
        if (echo)
            writeLine(row.echo, member.load(std::memory_order_relaxed) ? 1 : 0);
    }
}

void TarnCore::readDiagnosticsSettings() {
    // Held for the reading: a start on another thread may load the file again meanwhile.
    const auto loaded = configuration.get();
    if (!loaded)
        return;
    try {
        const auto& strings = StringUtilityInstance_24_8();
        UnicodeString value;
        if (loaded->getString(text("Tarn_DIAGNOSTICS"), 0, value).isOK() && !value.isEmpty()) {
            applyDiagnosticsCodes(settings, stringFromUString(value, true));
        }
        // A key that is absent, empty or no number counts 0.
        const auto readWord = [&](const char* key) -> int64_t {
            UnicodeString word;
            if (loaded->getString(uStringFromString(key), 0, word).isOK() && !word.isEmpty())
                return strings.stringToInt64(stringFromUString(word, true));
            return 0;
        };
        const int64_t metrics = readWord("Tarn_DM_METRICS");
        const int64_t diagnostics = readWord("Tarn_DM_DIAGNOSTICS");
        settings.dmDiagnosticsSettings.store(dependencyManagerWord(metrics, diagnostics),
                                             std::memory_order_relaxed);
    } catch (...) {
        // The diagnostics never keep the core from starting; what was set before the failure stays.
    }
}

QuorSmartPointer<QuorIConfiguration> TarnCore::initializeConfiguration() {
    if (initialized.load(std::memory_order_acquire))
        throwUserExceptionWithText(uStringFromString(
            "The initializeConfiguration method must be called before any other Tarn methods."));
    acquireServices();
    loadResources();
    readDiagnosticsSettings();
    return configuration;
}

QuorSmartPointer<QuorIConfiguration> TarnCore::getConfiguration() {
    if (!configuration)
        initializeConfiguration(); // only its loading is wanted here; the handle is taken below
    return configuration;
}

void TarnCore::setCoreDiagnosticsLevel(int64_t level) {
    settings.coreDiagnosticsLevel.store(level, std::memory_order_relaxed);
}

void TarnCore::setDependencyManagerDiagnosticsLevel(int64_t level) {
    startedDependencyManager("ITarnDependencyManagerInterface::setDiagnosticsLevel")
        ->setDiagnosticsLevel(level);
}

int64_t TarnCore::isDiagnosticEnabled(int64_t code) {
    if (code == 0)
        return settings.coreDiagnosticsLevel.load(std::memory_order_relaxed);
    return (settings.diagnosticsBits.load(std::memory_order_relaxed) & diagnosticsBit(code)) != 0 ? 1 : 0;
}

} // namespace Quor::Tarn
