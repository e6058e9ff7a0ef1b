#include "Host.h"

#include "objects/Adapters.h"
#include "persistence/Persistence.h"
#include "services/ConfigurationManager.h"
#include "services/GuidGraph.h"
#include "services/MessageDispatcher.h"
#include "services/ServiceManager.h"
#include "services/SystemUtils.h"
#include "services/TextTranslation.h"
#include "services/TypeRegistry.h"
#include "services/Units.h"
#include "services/XmlDom.h"

#include <Quor/Services/Configuration.h>
#include <Quor/Services/ObjectCleanup.h>

namespace Quor::Host {

namespace {

QuorSequence<std::string> texts(const std::vector<std::filesystem::path>& paths) {
    QuorSequence<std::string> out;
    for (const auto& path : paths)
        out.push_back(path.string());
    return out;
}

} // namespace

Host::Host(Options options)
    : options_(std::move(options))
    , registry_(makeObject<ServiceRegistry, ServiceRegistry>())
    , events_(makeObject<EventManager, EventManager>())
    , remoteNodes_(std::make_shared<RemoteNodeKernel>(events_))
    , tasks_(makeObject<TaskManager, TaskManager>(
          [kernel = remoteNodes_](const QueuedTaskRecord& task) { kernel->run(task); },
          [kernel = remoteNodes_](const QueuedTaskRecord& task) { kernel->cancel(task); })) {
    try {
        publishServices();
        library_.emplace(options_.library);
        auto publisher = QuorSmartPointer<QuorIServicePublisherInterface>(registry_.get());
        if (const int code = library_->init(publisher); code != 0)
            throwSystemException(KernelCallFailed,
                                 "Component initialization returned " + std::to_string(code));
    } catch (...) {
        shutdown();
        throw;
    }
}

Host::~Host() {
    shutdown();
}

void Host::publishServices() {
    QuorSequence<UnicodeString> resourceDirectories;
    for (const auto& directory : texts(options_.resourceDirectories))
        resourceDirectories.push_back(uStringFromString(directory));
    setQuorEnv_24_8("Resource",
                    texts(options_.environmentResourceDirectories.value_or(options_.resourceDirectories)));
    installMessageTexts();
    events_->createDomain(uStringFromString("PFW"));

    auto& registry = *registry_;
    registry.registerService("Quor.Util.SystemUtils", createSystemUtils());
    registry.registerService("Quor.Framework.ConfigurationManager",
                             createConfigurationManager(resourceDirectories));
    registry.registerService("Quor.Plix.PlixDOMParser", createDomParser());
    registry.registerService("Quor.Framework.MessageDispatcher", createMessageDispatcher());
    registry.registerService("Quor.Framework.TextTranslation", createTextTranslation(options_.locale));
    const auto typeRegistry = createTypeRegistry();
    registry.registerService("Quor.Services.TypeRegistry", typeRegistry);
    registry.registerService("Quor.Util.Units", createUnits());
    registry.registerService("Quor.Framework.EventManager", QuorSmartPointer<QuorIService>(events_.get()));
    registry.registerService("Quor.Framework.TaskManager", QuorSmartPointer<QuorIService>(tasks_.get()));
    registry.registerService("Quor.Framework.ServiceManager", createServiceManager(registry));
    registry.registerService("Quor.Framework.DependencyManager", createDependencyGraphService());
    // The store numbers type names through the same registry as the component, so that type ids agree; it
    // is a singleton so that the shutdown runs its cleanup.
    registry.registerSingleton(
        "Quor.PersistenceFW.CAEData.PFW",
        createPersistenceService({typeRegistry.tryCast<Services::TypeRegistry::ITypeRegistry>(),
                                  QuorSmartPointer<QuorIEventManager>(events_.get())}));
    registerAdapters(registry);
}

QuorSmartPointer<QuorIService> Host::findService(const std::string& name) {
    QuorResult_24_8 result;
    auto found = registry_->getService(name, std::string(), result);
    return result.isOK() ? found : nullptr;
}

const ComponentLibrary& Host::library() const {
    if (!library_)
        throwSystemException(KernelCallFailed, "The component is not loaded");
    return *library_;
}

void Host::shutdown() {
    if (!events_)
        return;
    // Cleanup first breaks the reference cycles that singletons hold; then the event thread ends and lets go
    // of the listeners, and everything is released while the library's code is still there to run their
    // destructors.
    for (auto& singleton : registry_->takeSingletons()) {
        if (auto cleanup = singleton.tryCast<QuorIObjectCleanupInterface>())
            ignoreResult(cleanup->cleanup());
    }
    events_->shutdown();
    events_ = nullptr;
    registry_->releaseAll();
    tasks_ = nullptr;
    library_.reset();
    withdrawFromProcess();
}

void Host::withdrawFromProcess() {
    setQuorEnv_24_8("Resource", {});
    removeMessageTexts();
}

} // namespace Quor::Host
