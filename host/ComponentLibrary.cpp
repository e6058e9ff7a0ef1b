#include "ComponentLibrary.h"

#include <Quor/Exception.h>

#include <dlfcn.h>

namespace Quor::Host {

namespace {

[[noreturn]] void throwLoaderError(const std::filesystem::path& path) {
    const char* message = dlerror();
    throwSystemException(KernelCallFailed, "Cannot load component " + path.string() + ": " +
                                               (message ? message : "unknown error"));
}

template <class F>
F* entryPoint(void* handle, const char* name, const std::filesystem::path& path) {
    void* symbol = dlsym(handle, name);
    if (!symbol)
        throwLoaderError(path);
    return reinterpret_cast<F*>(symbol);
}

} // namespace

ComponentLibrary::ComponentLibrary(const std::filesystem::path& path)
    : path_(path) {
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_)
        throwLoaderError(path);
    try {
        init_ = entryPoint<QuorCompInitFunction>(handle_, compInitSymbol, path);
        info_ = entryPoint<QuorCompInfoFunction>(handle_, compInfoSymbol, path);
        versionTable_ = entryPoint<QuorServiceVersionTableFunction>(handle_, serviceVersionTableSymbol, path);
    } catch (...) {
        dlclose(handle_);
        throw;
    }
}

ComponentLibrary::~ComponentLibrary() {
    if (handle_)
        dlclose(handle_);
}

bool ComponentLibrary::isLoaded(const std::filesystem::path& path) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return false;
    dlclose(handle);
    return true;
}

} // namespace Quor::Host
