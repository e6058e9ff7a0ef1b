#include "services/ServiceRegistry.h"

#include "services/Faults.h"

#include <algorithm>

namespace Quor::Host {

QuorResult_24_8 ServiceRegistry::publishFactory(const std::string& serviceName, const std::string& /*major*/,
                                                const std::string& /*minor*/, const std::string& identity,
                                                bool /*flag*/,
                                                QuorSmartPointer<QuorIServiceFactoryInterface> factory) {
    if (!factory)
        return kernelResult(KernelInvalidArgument, serviceName);
    QuorSmartPointer<QuorIServiceFactoryInterface> replaced;
    const MutexLock lock(mutex_);
    auto& entry = factories_[serviceName];
    replaced = std::exchange(entry.factory, std::move(factory));
    entry.identity = identity;
    return {};
}

QuorSmartPointer<QuorIServiceProviderInterface> ServiceRegistry::getServiceProvider() {
    return QuorSmartPointer<QuorIServiceProviderInterface>(this);
}

QuorSmartPointer<QuorIService> ServiceRegistry::getService(const std::string& name,
                                                           const std::string& /*options*/,
                                                           QuorResult_24_8& result) {
    if (result = passFault("QuorIServiceProviderInterface::getService"); result.failed())
        return {};
    QuorSmartPointer<QuorIServiceFactoryInterface> factory;
    {
        const MutexLock lock(mutex_);
        const auto singleton = std::find_if(singletons_.begin(), singletons_.end(),
                                            [&](const auto& entry) { return entry.first == name; });
        if (singleton != singletons_.end()) {
            result = {};
            return singleton->second;
        }
        if (const auto found = factories_.find(name); found != factories_.end()) {
            factory = found->second.factory;
        } else if (const auto service = services_.find(name); service != services_.end()) {
            result = {};
            return service->second;
        }
    }
    // A factory creates outside the lock: the new service may look up others while it is constructed.
    if (factory) {
        auto instance = factory->getServiceInstance();
        result = instance ? QuorResult_24_8() : kernelResult(KernelCallFailed, name);
        return instance;
    }
    result = kernelResult(KernelServiceNotFound, name);
    return {};
}

void ServiceRegistry::registerService(const std::string& name, QuorSmartPointer<QuorIService> service) {
    QuorSmartPointer<QuorIService> replaced;
    const MutexLock lock(mutex_);
    replaced = std::exchange(services_[name], std::move(service));
}

void ServiceRegistry::registerSingleton(const std::string& name, QuorSmartPointer<QuorIService> service) {
    const MutexLock lock(mutex_);
    for (const auto& [known, held] : singletons_)
        if (known == name && held == service)
            return;
    singletons_.emplace_back(name, std::move(service));
}

std::string ServiceRegistry::publishedIdentity(const std::string& serviceName) const {
    const MutexLock lock(mutex_);
    const auto found = factories_.find(serviceName);
    return found == factories_.end() ? std::string() : found->second.identity;
}

std::vector<QuorSmartPointer<QuorIService>> ServiceRegistry::takeSingletons() {
    std::vector<QuorSmartPointer<QuorIService>> taken;
    const MutexLock lock(mutex_);
    for (auto& entry : singletons_)
        taken.push_back(std::move(entry.second));
    singletons_.clear();
    return taken;
}

void ServiceRegistry::releaseAll() {
    decltype(factories_) factories;
    decltype(services_) services;
    {
        const MutexLock lock(mutex_);
        factories.swap(factories_);
        services.swap(services_);
    }
    // Released outside the lock: a factory or service may call back into the registry as it goes.
    for (auto& [name, entry] : factories)
        entry.factory->orphanFactory();
    factories.clear();
    services.clear();
}

} // namespace Quor::Host
