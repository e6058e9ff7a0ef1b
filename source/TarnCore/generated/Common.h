#pragma once

// The Common layers of the component's services: service access forwarded to the framework base, with
// every lookup that carries options tagged with the component's service table.

#include "TarnCore/TarnServiceAccess.h"

#include <Quor/Factory.h>
#include <Quor/ServiceAccess.h>

#include <string>
#include <string_view>

namespace Quor::Tarn::generated {

/// The service table that every lookup with options names.
inline constexpr std::string_view serviceTableName = "Quor_Tarn_TarnCore_10_0_ServiceTable";

/// Options as the component passes them on: "#=<table>" for none, otherwise the given options followed by
/// ",serviceTable=<table>". Options that already name a table are tagged again.
std::string tagWithServiceTable(const std::string& options);

/// One body for both Common classes: joins the primary interface with the framework base and forwards to
/// it, adding only the service-table tag.
template <class Primary>
class ServiceCommon : public Primary, public QuorServiceAccess_24_8 {
public:
    using QuorServiceAccess_24_8::QuorServiceAccess_24_8;

    void addReference() override { QuorServiceAccess_24_8::addReference(); }
    void releaseReference(QuorIDisposable*& objectToDestroy) override {
        QuorServiceAccess_24_8::releaseReference(objectToDestroy);
    }
    int32_t getInterface(const QuorUUID& id, void*& result) override {
        return QuorServiceAccess_24_8::getInterface(id, result);
    }
    std::string getImplementationName() override { return QuorServiceAccess_24_8::getImplementationName(); }
    int64_t getInstanceID() override { return QuorServiceAccess_24_8::getInstanceID(); }

    QuorSmartPointer<QuorIService> getService(const std::string& name, QuorResult_24_8& result) override {
        return QuorServiceAccess_24_8::getService(name, result);
    }
    QuorSmartPointer<QuorIService> getService(const std::string& name, const std::string& options,
                                              QuorResult_24_8& result) override {
        return QuorServiceAccess_24_8::getService(name, tagWithServiceTable(options), result);
    }
    QuorSmartPointer<QuorIService> getService(const std::string& name, const std::string& options) override {
        return QuorServiceAccess_24_8::getService(name, tagWithServiceTable(options));
    }
    QuorSmartPointer<QuorIService> getQuorIService() override {
        return QuorServiceAccess_24_8::getQuorIService();
    }
    QuorSmartPointer<QuorIServiceProviderInterface> getQuorIServiceProvider() override {
        return QuorServiceAccess_24_8::getQuorIServiceProvider();
    }
    QuorSmartPointer<QuorIServicePublisherInterface> getQuorIServicePublisher() override {
        return QuorServiceAccess_24_8::getQuorIServicePublisher();
    }
    QuorSmartPointer<QuorIServiceFactoryInterface> getQuorIServiceFactory() override {
        return QuorServiceAccess_24_8::getQuorIServiceFactory();
    }
    /// The factory access that the framework base received at construction.
    QuorIFactoryAccess* getFactoryAccess() override { return QuorServiceAccess_24_8::getFactoryAccess(); }
    /// This object's own primary interface.
    QuorIServiceAccess* getServiceAccess() override { return static_cast<Primary*>(this); }
    void addNewProvider(QuorSmartPointer<QuorIServiceProviderInterface>& provider) override {
        QuorServiceAccess_24_8::addNewProvider(provider);
    }
    int32_t compareReferenceCount(int32_t count) override {
        return QuorServiceAccess_24_8::compareReferenceCount(count);
    }
    QuorResult_24_8 trackObject() override { return QuorServiceAccess_24_8::trackObject(); }

protected:
    ~ServiceCommon() override = default;
};

/// The Common layer of the core service and the dependency manager.
class TarnCoreCommon : public ServiceCommon<QuorITarnCoreServiceAccess> {
public:
    using ServiceCommon::ServiceCommon;

    /// Makes a `DependencyManagerSS` with this object's factory access and `objectFactory`.
    QuorSmartPointer<QuorIService>
    createDependencyManagerSS(QuorSmartPointer<ITarnObjectFactoryInterface>& objectFactory) override;

protected:
    ~TarnCoreCommon() override = default;
};

/// The Common layer of the upgrade service.
class TarnUpgradeCommon : public ServiceCommon<QuorITarnUpgradeServiceAccess> {
public:
    using ServiceCommon::ServiceCommon;

protected:
    ~TarnUpgradeCommon() override = default;
};

} // namespace Quor::Tarn::generated
