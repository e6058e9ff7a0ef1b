#pragma once

#include "Quor/Export.h"
#include "Quor/Object.h"
#include "Quor/ServiceAccess.h"

#include <string>

namespace Quor {

/// Makes the instances of one published service.
class QuorIServiceFactoryInterface : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.Framework.QuorIServiceFactory";

    /// A new instance; the handle holds its only reference.
    virtual QuorSmartPointer<QuorIService> getServiceInstance() = 0;
    /// The publisher is going away: the factory lets go of it.
    virtual void orphanFactory() = 0;
    /// True when no instance made by this factory is alive, so the service may be unpublished.
    virtual bool checkServiceUnpublish() = 0;
    virtual ~QuorIServiceFactoryInterface() = default;
    /// Constructs one service object for `access`; the object holds one reference for its creator.
    virtual QuorIServiceAccess* createServiceObject(QuorIFactoryAccess* access) = 0;
    /// A property of the factory by key; "" for an unknown key.
    virtual std::string getFactoryProperty(const std::string& key) = 0;
};

/// What a service object receives from the factory that made it: the way back to the framework.
class QuorIFactoryAccess : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.Framework.QuorIFactoryAccess";

    virtual QuorSmartPointer<QuorIServiceFactoryInterface> getFactory() = 0;
    /// Empty once the factory is orphaned.
    virtual QuorSmartPointer<QuorIServicePublisherInterface> getPublisher() = 0;
    virtual QuorSmartPointer<QuorIServiceProviderInterface> getServiceProvider() = 0;

protected:
    ~QuorIFactoryAccess() = default;
};

/// Where components publish their factories.
class QuorIServicePublisherInterface : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.Framework.QuorIServicePublisher";

    /// Registers the factory of a service; the publisher keeps the handle until it shuts down.
    virtual QuorResult_24_8 publishFactory(const std::string& serviceName, const std::string& majorVersion,
                                           const std::string& minorVersion, const std::string& identity,
                                           bool flag,
                                           QuorSmartPointer<QuorIServiceFactoryInterface> factory) = 0;
    /// The provider through which published services, and the framework's own, are found.
    virtual QuorSmartPointer<QuorIServiceProviderInterface> getServiceProvider() = 0;

protected:
    ~QuorIServicePublisherInterface() = default;
};

/// The framework's factory base: it registers itself with the publisher at construction and answers the
/// factory operations; a component's factory adds only its name, creation and properties. The publisher
/// keeps a reference of its own; the creator releases the one the new factory holds for it.
class QUOR_KERNEL_API QuorFactory_24_8
    : public QuorImplementation<
          QuorRefCount, InterfaceTable<Answer<QuorIServiceFactoryInterface>, Answer<QuorIFactoryAccess>>,
          QuorIServiceFactoryInterface, QuorIFactoryAccess> {
public:
    QuorFactory_24_8(QuorSmartPointer<QuorIServicePublisherInterface>& publisher,
                     const std::string& serviceName, bool flag, const std::string& majorVersion,
                     const std::string& minorVersion, const std::string& identity);
    ~QuorFactory_24_8() override;

    QuorSmartPointer<QuorIService> getServiceInstance() override;
    void orphanFactory() override;
    bool checkServiceUnpublish() override;

    QuorSmartPointer<QuorIServiceFactoryInterface> getFactory() override;
    QuorSmartPointer<QuorIServicePublisherInterface> getPublisher() override;
    QuorSmartPointer<QuorIServiceProviderInterface> getServiceProvider() override;

    const std::string& serviceName() const noexcept { return serviceName_; }
    const std::string& identity() const noexcept { return identity_; }

private:
    std::string serviceName_;
    std::string identity_;
    std::mutex publisherMutex_;
    QuorSmartPointer<QuorIServicePublisherInterface> publisher_;
    QuorSmartPointer<QuorIServiceProviderInterface> provider_;
};

} // namespace Quor
