#pragma once

// A host whose resource directory is a private copy of resources/, so that a test may break one file of it,
// put it right again and start the core once more; and a list of what a started core holds, to compare two
// starts with.

#include "support/HostFixture.h"
#include "support/TempDirectory.h"

#include <TarnCore/ITarnCoreAccessor.h>
#include <TarnCore/ITarnLocalizeBaseNames.h>
#include <TarnCore/ITarnObjectFactory.h>
#include <TarnCore/ITarnResultResources.h>
#include <TarnCore/ITarnStatus.h>
#include <TarnCore/ITarnUtility.h>
#include <TarnCore/ObjectKind.h>

#include <Quor/Services/TypeRegistry.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Quor::Testing {

/// The repository's default resource files.
inline std::filesystem::path defaultResourceDirectory() {
    return TARN_RESOURCE_DIR;
}

/// A copy of the default resource files in a new temporary directory, removed with the object.
class ResourceCopy {
public:
    ResourceCopy() {
        std::filesystem::copy(defaultResourceDirectory(), path(), std::filesystem::copy_options::recursive);
    }

    const std::filesystem::path& path() const noexcept { return directory_.path(); }
    /// The path of a file of the copy, as the core builds it: the directory, "/" and the name.
    std::string pathOf(std::string_view file) const { return path().string() + "/" + std::string(file); }

    /// Replaces the file `file` (relative to the directory) with `content`.
    void write(std::string_view file, std::string_view content) const {
        directory_.write(std::string(file), std::string(content));
    }
    /// Replaces the first `from` in the file `file` of the copy with `to`; false, leaving the file as it is,
    /// when the file holds no `from`.
    [[nodiscard]] bool replace(std::string_view file, std::string_view from, std::string_view to) const {
        std::string content = fileBytes(path() / file);
        const auto at = content.find(from);
        if (at == std::string::npos)
            return false;
        write(file, content.replace(at, from.size(), to));
        return true;
    }
    void remove(std::string_view file) const { std::filesystem::remove(path() / file); }
    /// Puts the default file back.
    void restore(std::string_view file) const {
        std::filesystem::copy_file(defaultResourceDirectory() / file, path() / file,
                                   std::filesystem::copy_options::overwrite_existing);
    }

private:
    TempDirectory directory_;
};

/// A host on a resource directory, shut down (and checked for leftovers) with the object.
class HostOn {
public:
    explicit HostOn(const std::filesystem::path& resources) {
        Host::Host::Options options;
        options.library = componentLibraryPath();
        options.resourceDirectories = {resources};
        host_ = std::make_unique<Host::Host>(std::move(options));
    }
    ~HostOn() { host_->shutdown(); }
    HostOn(const HostOn&) = delete;
    HostOn& operator=(const HostOn&) = delete;

    Host::Host& operator*() const { return *host_; }
    Host::Host* operator->() const { return host_.get(); }

    /// The core service as interface I.
    template <class I>
    QuorSmartPointer<I> core() const {
        return host_->service<I>("Quor.Tarn.TarnCore");
    }

private:
    std::unique_ptr<Host::Host> host_;
};

/// Runs the core's start through a call that needs it; throws what the start throws.
inline void startCore(const HostOn& host) {
    host.core<Tarn::ITarnCoreAccessorInterface>()->getResultModuleId();
}

/// The persistence types that object paths abbreviate, with their abbreviations.
inline constexpr std::pair<const char*, const char*> pathAbbreviations[] = {
    {"Simulation.Assembly", "a"},
    {"Simulation.AssemblyRep", "ar"},
    {"Simulation.BehaviorProperty", "bp"},
    {"Simulation.Blob", "b"},
    {"Simulation.BodyInstance", "bi"},
    {"Simulation.Constraint", "c"},
    {"Simulation.CoordSystem", "cs"},
    {"Simulation.DynamicPersistentObject", "dpo"},
    {"Simulation.FEPartRep", "fe"},
    {"Simulation.GenericContainer", "gc"},
    {"Simulation.GenericInteractionRep", "gir"},
    {"Simulation.GenericPartRep", "gpr"},
    {"Simulation.GeomBody", "gb"},
    {"Simulation.Geometry", "geo"},
    {"Simulation.Instance", "i"},
    {"Simulation.Interaction", "in"},
    {"Simulation.InteractionRep", "ir"},
    {"Simulation.Load", "l"},
    {"Simulation.Material", "mt"},
    {"Simulation.MeshPart", "mp"},
    {"Simulation.MeshBody", "mb"},
    {"Simulation.Model", "m"},
    {"Simulation.Part", "p"},
    {"Simulation.SectionProperty", "sp"},
    {"Simulation.GenericAssemblyRep", "gar"},
};

/// The object types that the delivered type lists, orphaning rules and schema name.
inline constexpr const char* resourceTypes[] = {
    "Simulation.GeomBody",    "Simulation.MeshPart", "Simulation.MeshBody",
    "Simulation.FEPartRep",   "Simulation.Blob",     "Simulation.Part",
    "Simulation.Assembly",    "Simulation.Geometry", "Simulation.Material",
    "Simulation.CoordSystem", "Tarn.Region",         "Tarn.FaceRegion",
    "Tarn.EdgeRegion",        "Tarn.FacePairs",      "Simulation.DynamicPersistentObject",
};

/// What the core read from its type lists, orphaning rules and schema, one line per type of
/// `resourceTypes`: time stamping, undo support, the rules (with those inherited) and the derived types.
inline std::vector<std::string> resourceTables(Tarn::ITarnCoreAccessorInterface& core) {
    std::vector<std::string> lines;
    for (const char* name : resourceTypes) {
        const auto type = uStringFromString(name);
        bool creation = false;
        bool changes = false;
        core.getUndoSupport(type, creation, changes);
        QuorSequence<Tarn::OrphaningRule> rules;
        core.getOrphaningRules(type, rules);
        QuorSequence<UnicodeString> derived;
        core.getDerivedTypes(type, true, derived);

        std::string line = std::string(name) + ": stamp " + (core.isTimeStampType(type) ? "1" : "0") +
                           " undo " + (creation ? "1" : "0") + (changes ? "1" : "0") +
                           (core.isUndoSupported(type) ? "1" : "0") + " rules";
        for (const auto& rule : rules)
            line += " " + std::to_string(static_cast<int>(rule.mode)) + " " + stringFromUString(rule.type) +
                    " " + std::to_string(static_cast<int>(rule.relationship)) + " " +
                    stringFromUString(rule.attribute) + ";";
        line += " derived";
        for (const auto& type : derived)
            line += " " + stringFromUString(type);
        lines.push_back(std::move(line));
    }
    return lines;
}

/// What a started core holds, one line per entry, in a fixed order: enough to tell a repeated start from a
/// first one. Starts the core. Each concern adds the tables it fills.
inline std::vector<std::string> startedTables(const HostOn& host) {
    using namespace Tarn;
    std::vector<std::string> lines;
    const auto accessor = host.core<ITarnCoreAccessorInterface>();
    lines.push_back("module id " + std::to_string(accessor->getResultModuleId()));

    const auto utility = host.core<ITarnUtilityInterface>();
    const auto types = accessor->getTypeRegistry();
    for (const auto& [type, abbreviation] : pathAbbreviations)
        lines.push_back(
            std::string("abbreviation ") + type + " " +
            stringFromUString(utility->getTypeAbbreviation(types->getTypeId(uStringFromString(type)))));

    const auto baseNames = host.core<ITarnLocalizeBaseNamesInterface>();
    for (int32_t kind = 0; kind <= objectKindCount; ++kind)
        lines.push_back("base name " + std::to_string(kind) + " " +
                        stringFromUString(baseNames->getBaseName(static_cast<ObjectKind>(kind))));

    for (const auto& name : host.core<ITarnObjectFactoryInterface>()->getRegisteredTypeNames())
        lines.push_back("type manager " + stringFromUString(name));

    const auto status = host.core<ITarnStatusInterface>();
    const auto results = host.core<ITarnResultResourcesInterface>();
    const std::pair<const char*, bool> flags[] = {
        {"TarnNameManagement", accessor->isNameManagementEnabled()},
        {"TarnProxyCache", accessor->isProxyCacheEnabled()},
        {"UseICM", status->useICM()},
        {"UseOrphaningRules", status->useOrphaningRules()},
        {"AddUndoSupportForObjectCreation", status->getAddUndoSupportForObjectCreation()},
        {"UseExternalBlobsForRawResult", results->useExternalBlobsForRawResult()},
        {"UseExternalBlobsForSupporting", results->useExternalBlobsForSupporting()},
        {"UseGUIDReferences", results->useGUIDReferences()},
    };
    for (const auto& [key, value] : flags)
        lines.push_back(std::string("flag ") + key + " " + (value ? "1" : "0"));
    lines.push_back("diagnostics level " +
                    std::to_string(host.core<ITarnObjectFactoryInterface>()->isDiagnosticEnabled(0)));
    for (auto& line : resourceTables(*accessor))
        lines.push_back(std::move(line));
    return lines;
}

} // namespace Quor::Testing
