#pragma once

#include <Quor/Factory.h>
#include <Quor/Object.h>
#include <Quor/ServiceAccess.h>

#include <Quor/Mutex.h>

#include <map>
#include <string>
#include <vector>

namespace Quor::Host {

/// The host's publisher and provider: published factories and the host's own services, found by name.
/// A lookup by name gives the registered singleton of that name when there is one, otherwise a new
/// instance from the service's factory, otherwise the host service of that name.
class ServiceRegistry final
    : public QuorObject<QuorIServicePublisherInterface, QuorIServiceProviderInterface> {
public:
    QuorResult_24_8 publishFactory(const std::string& serviceName, const std::string& majorVersion,
                                   const std::string& minorVersion, const std::string& identity, bool flag,
                                   QuorSmartPointer<QuorIServiceFactoryInterface> factory) override;
    QuorSmartPointer<QuorIServiceProviderInterface> getServiceProvider() override;

    QuorSmartPointer<QuorIService> getService(const std::string& name, const std::string& options,
                                              QuorResult_24_8& result) override;

    /// Makes a host service findable by name; a later registration of the name replaces it.
    void registerService(const std::string& name, QuorSmartPointer<QuorIService> service);
    /// Makes `service` the instance that every lookup of `name` gives.
    void registerSingleton(const std::string& name, QuorSmartPointer<QuorIService> service);
    /// The identity text the factory of a service was published with; "" when none is published.
    std::string publishedIdentity(const std::string& serviceName) const;

    /// Takes every singleton out of the registry, for the shutdown to clean up and release.
    std::vector<QuorSmartPointer<QuorIService>> takeSingletons();
    /// Orphans and releases every factory, then releases the host services.
    void releaseAll();

private:
    struct Published {
        std::string identity;
        QuorSmartPointer<QuorIServiceFactoryInterface> factory;
    };

    mutable Mutex mutex_;
    std::map<std::string, Published, std::less<>> factories_ ABSL_GUARDED_BY(mutex_);
    std::map<std::string, QuorSmartPointer<QuorIService>, std::less<>> services_ ABSL_GUARDED_BY(mutex_);
    std::vector<std::pair<std::string, QuorSmartPointer<QuorIService>>> singletons_ ABSL_GUARDED_BY(mutex_);
};

} // namespace Quor::Host
