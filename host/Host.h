#pragma once

// A small reference host: it publishes the host services, loads the component library, hands out its
// services as the framework would and shuts everything down in order. Anyone with a real framework can
// replace it.
//
// The host services, by the names components find them under: "Quor.Util.SystemUtils",
// "Quor.Framework.ConfigurationManager", "Quor.Plix.PlixDOMParser", "Quor.Framework.MessageDispatcher",
// "Quor.Framework.TextTranslation", "Quor.Services.TypeRegistry", "Quor.Util.Units",
// "Quor.Framework.EventManager" (with the domain "PFW"), "Quor.Framework.TaskManager",
// "Quor.Framework.ServiceManager",
// "Quor.Framework.DependencyManager" and the object adapters. While a host lives, `QuorResult_24_8::toString`
// reads the message table's sentences and the environment list "Resource" is its own.

#include "ComponentLibrary.h"
#include "services/EventManager.h"
#include "services/RemoteNodeKernel.h"
#include "services/ServiceRegistry.h"
#include "services/TaskManager.h"

#include <Quor/Kernel.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Quor::Host {

class Host {
public:
    struct Options {
        /// Options that load `library` with no resource directories.
        Options(std::filesystem::path library = {})
            : library(std::move(library)) {}

        /// The component library to load.
        std::filesystem::path library;
        /// The "Resource" list of the kernel configuration "QuorKernelConfiguration", in order.
        std::vector<std::filesystem::path> resourceDirectories;
        /// The environment list "Resource"; when unset, the same as `resourceDirectories`.
        std::optional<std::vector<std::filesystem::path>> environmentResourceDirectories;
        /// The locale of text translation.
        std::string locale = "en_US";
    };

    /// Publishes the host services and loads the component; throws when the library cannot be loaded,
    /// leaving nothing behind.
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
    EventManager& events() noexcept { return *events_; }
    /// "Quor.Framework.TaskManager", whose kernel group runs the dependency manager's remote nodes.
    TaskManager& tasks() noexcept { return *tasks_; }
    /// What the kernels of that group do with a remote node.
    RemoteNodeKernel& remoteNodes() noexcept { return *remoteNodes_; }

    /// Runs the object cleanup of every singleton, delivers the events sent so far and stops the event
    /// thread, releases every service and factory, unloads the library and withdraws the message texts and
    /// the environment list. Handles the caller still holds must be released before.
    void shutdown();

private:
    void publishServices();
    void withdrawFromProcess();

    Options options_;
    QuorSmartPointer<ServiceRegistry> registry_;
    QuorSmartPointer<EventManager> events_;
    std::shared_ptr<RemoteNodeKernel> remoteNodes_;
    QuorSmartPointer<TaskManager> tasks_;
    std::optional<ComponentLibrary> library_;
};

} // namespace Quor::Host
