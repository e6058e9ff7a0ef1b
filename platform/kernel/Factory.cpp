#include "Quor/Factory.h"

namespace Quor {

QuorFactory_24_8::QuorFactory_24_8(QuorSmartPointer<QuorIServicePublisherInterface>& publisher,
                                   const std::string& serviceName, bool flag, const std::string& majorVersion,
                                   const std::string& minorVersion, const std::string& identity)
    : serviceName_(serviceName)
    , identity_(identity)
    , publisher_(publisher) {
    if (publisher_)
        provider_ = publisher_->getServiceProvider();
    // The publisher gets a reference of its own: the one this new factory holds for its creator stays the
    // creator's, so a publisher that refuses and drops its handle cannot destroy the factory while it is
    // still being constructed.
    if (publisher_)
        ignoreResult(publisher_->publishFactory(serviceName, majorVersion, minorVersion, identity, flag,
                                                QuorSmartPointer<QuorIServiceFactoryInterface>(
                                                    static_cast<QuorIServiceFactoryInterface*>(this))));
}

QuorFactory_24_8::~QuorFactory_24_8() = default;

QuorSmartPointer<QuorIService> QuorFactory_24_8::getServiceInstance() {
    QuorIServiceAccess* created = createServiceObject(static_cast<QuorIFactoryAccess*>(this));
    return QuorSmartPointer<QuorIService>::adopt(created);
}

void QuorFactory_24_8::orphanFactory() {
    QuorSmartPointer<QuorIServicePublisherInterface> publisher;
    QuorSmartPointer<QuorIServiceProviderInterface> provider;
    {
        const std::lock_guard lock(publisherMutex_);
        publisher = std::move(publisher_);
        provider = std::move(provider_);
    }
}

bool QuorFactory_24_8::checkServiceUnpublish() {
    // Every live instance holds the factory through its factory access; the publisher holds one more.
    return referenceCount() <= 1;
}

QuorSmartPointer<QuorIServiceFactoryInterface> QuorFactory_24_8::getFactory() {
    return QuorSmartPointer<QuorIServiceFactoryInterface>(this);
}

QuorSmartPointer<QuorIServicePublisherInterface> QuorFactory_24_8::getPublisher() {
    const std::lock_guard lock(publisherMutex_);
    return publisher_;
}

QuorSmartPointer<QuorIServiceProviderInterface> QuorFactory_24_8::getServiceProvider() {
    const std::lock_guard lock(publisherMutex_);
    return provider_;
}

} // namespace Quor
