#pragma once

// A small reference host: it publishes the host services, loads the component library, hands out its
// services as the framework would and shuts everything down in order. Anyone with a real framework can
// replace it.

#include "ComponentLibrary.h"
#include "services/ServiceRegistry.h"

#include <Quor/Kernel.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace Quor::Host {

class Host {
public:
    struct Options {
        /// The component library to load.
        std::filesystem::path library;
    };

    /// Publishes the host services and loads the component; throws when the library cannot be loaded.
    explicit Host(Options options);
    /// Shuts down, unless that was done already.
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    /// A service by name, as a component would find it; an empty handle when there is none.
    QuorSmartPointer<QuorIService> findService(const std::string& name);
    /// A service by name cast to I; throws when there is none or it lacks I.
    template <class I>
    QuorSmartPointer<I> service(const std::string& name) {
        auto found = findService(name);
        if (!found)
            throwSystemException(KernelServiceNotFound, "No service " + name);
        return found.template cast<I>();
    }

    ServiceRegistry& registry() noexcept { return *registry_; }
    const ComponentLibrary& library() const;

    /// Runs the object cleanup of every singleton, releases every service and factory and unloads the
    /// library. Handles the caller still holds must be released before.
    void shutdown();

private:
    Options options_;
    QuorSmartPointer<ServiceRegistry> registry_;
    std::optional<ComponentLibrary> library_;
};

} // namespace Quor::Host
