#pragma once

#include <Quor/Component.h>

#include <filesystem>
#include <string>

namespace Quor::Host {

/// One component library loaded with dlopen, with its three entry points. Unloads on destruction.
class ComponentLibrary {
public:
    /// Loads the library and resolves its entry points; throws a system exception with the loader's
    /// message when either fails.
    explicit ComponentLibrary(const std::filesystem::path& path);
    ~ComponentLibrary();
    ComponentLibrary(const ComponentLibrary&) = delete;
    ComponentLibrary& operator=(const ComponentLibrary&) = delete;

    int init(QuorSmartPointer<QuorIServicePublisherInterface>& publisher) const { return init_(publisher); }
    std::string info(const std::string& key) const { return info_(key); }
    void serviceVersionTable(QuorSequence<std::string>& table) const { versionTable_(table); }

    const std::filesystem::path& path() const noexcept { return path_; }
    /// Whether a library of this path is loaded in the process (dlopen with RTLD_NOLOAD).
    static bool isLoaded(const std::filesystem::path& path);

private:
    std::filesystem::path path_;
    void* handle_ = nullptr;
    QuorCompInitFunction* init_ = nullptr;
    QuorCompInfoFunction* info_ = nullptr;
    QuorServiceVersionTableFunction* versionTable_ = nullptr;
};

} // namespace Quor::Host
