#pragma once

#include "Quor/Export.h"
#include "Quor/Interface.h"
#include "Quor/Result.h"
#include "Quor/SmartPointer.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Quor {

class QuorIServiceFactoryInterface;
class QuorIServicePublisherInterface;
class QuorIFactoryAccess;

/// Finds framework services by name.
class QuorIServiceProviderInterface : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.Framework.QuorIServiceProvider";

    /// The service of that name, or an empty handle with a failed `result`. `options` is a comma list of
    /// key=value pairs that the provider may use ("serviceTable=..." names the caller's service table).
    virtual QuorSmartPointer<QuorIService> getService(const std::string& name, const std::string& options,
                                                      QuorResult_24_8& result) = 0;

protected:
    ~QuorIServiceProviderInterface() = default;
};

/// A reference that does not keep its object alive.
class QuorIWeakReferenceInterface : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.Framework.QuorIWeakReference";

    /// A new counted handle of the object while it lives; an empty handle once it is gone.
    virtual QuorSmartPointer<QuorIService> getService() = 0;

protected:
    ~QuorIWeakReferenceInterface() = default;
};

class QuorIWeakReferenceSupportInterface : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.Framework.QuorIWeakReferenceSupport";

    virtual QuorSmartPointer<QuorIWeakReferenceInterface> getWeakReference() = 0;

protected:
    ~QuorIWeakReferenceSupportInterface() = default;
};

/// The primary interface of every service.
class QuorIServiceAccess : public QuorIService {
public:
    static constexpr std::string_view interfaceName = "Quor.Framework.QuorIServiceAccess";
    using Parent = QuorIService;

    /// A framework service by name; `result` tells whether one was found.
    virtual QuorSmartPointer<QuorIService> getService(const std::string& name, QuorResult_24_8& result) = 0;
    virtual QuorSmartPointer<QuorIService> getService(const std::string& name, const std::string& options,
                                                      QuorResult_24_8& result) = 0;
    virtual QuorSmartPointer<QuorIService> getService(const std::string& name,
                                                      const std::string& options) = 0;
    /// The service's own generic handle.
    virtual QuorSmartPointer<QuorIService> getQuorIService() = 0;
    virtual QuorSmartPointer<QuorIServiceProviderInterface> getQuorIServiceProvider() = 0;
    virtual QuorSmartPointer<QuorIServicePublisherInterface> getQuorIServicePublisher() = 0;
    virtual QuorSmartPointer<QuorIServiceFactoryInterface> getQuorIServiceFactory() = 0;
    /// The factory access the service was constructed with.
    virtual QuorIFactoryAccess* getFactoryAccess() = 0;
    /// The service's own primary interface.
    virtual QuorIServiceAccess* getServiceAccess() = 0;
    /// Adds a provider that `getService` asks before the framework's.
    virtual void addNewProvider(QuorSmartPointer<QuorIServiceProviderInterface>& provider) = 0;
    /// The reference count minus `count`: 0 when exactly `count` references are held.
    virtual int32_t compareReferenceCount(int32_t count) = 0;
    /// Counts the service among the framework's live tracked objects until it is destroyed.
    virtual QuorResult_24_8 trackObject() = 0;

protected:
    ~QuorIServiceAccess() = default;
};

/// The framework's implementation of a service's access: the reference count, the factory access, the
/// service's own pointer, extra providers and weak references. A service derives from it once.
///
/// The count starts at one, held for the creator (the factory or a parent service), which adopts it into
/// its handle; while the destructor runs the count is held at one again, so handles to the service made in
/// its constructor or destructor are safe.
class QUOR_KERNEL_API QuorServiceAccess_24_8 : public QuorIServiceAccess,
                                               public QuorIWeakReferenceSupportInterface,
                                               public QuorIDisposable {
public:
    /// `published` tells a service that a factory publishes (true) from a sub-service (false).
    QuorServiceAccess_24_8(QuorIFactoryAccess* factoryAccess, bool published);
    QuorServiceAccess_24_8(const QuorServiceAccess_24_8&) = delete;
    QuorServiceAccess_24_8& operator=(const QuorServiceAccess_24_8&) = delete;

    void addReference() override;
    void releaseReference(QuorIDisposable*& objectToDestroy) override;
    /// Answers "Quor.QuorIService", "Quor.Framework.QuorIServiceAccess" (both with the service's own
    /// pointer) and "Quor.Framework.QuorIWeakReferenceSupport"; 1 for anything else.
    int32_t getInterface(const QuorUUID& id, void*& result) override;
    std::string getImplementationName() override;
    int64_t getInstanceID() override;

    QuorSmartPointer<QuorIService> getService(const std::string& name, QuorResult_24_8& result) override;
    QuorSmartPointer<QuorIService> getService(const std::string& name, const std::string& options,
                                              QuorResult_24_8& result) override;
    QuorSmartPointer<QuorIService> getService(const std::string& name, const std::string& options) override;
    QuorSmartPointer<QuorIService> getQuorIService() override;
    QuorSmartPointer<QuorIServiceProviderInterface> getQuorIServiceProvider() override;
    QuorSmartPointer<QuorIServicePublisherInterface> getQuorIServicePublisher() override;
    QuorSmartPointer<QuorIServiceFactoryInterface> getQuorIServiceFactory() override;
    QuorIFactoryAccess* getFactoryAccess() override;
    QuorIServiceAccess* getServiceAccess() override;
    void addNewProvider(QuorSmartPointer<QuorIServiceProviderInterface>& provider) override;
    int32_t compareReferenceCount(int32_t count) override;
    QuorResult_24_8 trackObject() override;

    QuorSmartPointer<QuorIWeakReferenceInterface> getWeakReference() override;

    void dispose() override;
    virtual ~QuorServiceAccess_24_8();

    bool isPublished() const noexcept { return published_; }
    /// How many tracked services are alive in the process.
    static int64_t liveTrackedObjects() noexcept;

protected:
    /// Stores the service's own primary interface; the Base constructor calls it.
    void setServiceAccess(QuorIServiceAccess* self) noexcept { self_ = self; }

private:
    struct WeakBlock;

    std::atomic<int32_t> count_{1};
    const int64_t instanceId_;
    const bool published_;
    bool tracked_ = false;
    QuorIFactoryAccess* factoryAccess_;
    QuorSmartPointer<QuorIFactoryAccess> factoryHold_;
    QuorIServiceAccess* self_ = nullptr;
    std::mutex providersMutex_;
    std::vector<QuorSmartPointer<QuorIServiceProviderInterface>> providers_;
    std::shared_ptr<WeakBlock> weak_;
};

/// Looks a service up through `access` and casts it to I; an empty handle when there is none.
template <class I>
QuorSmartPointer<I> findService(QuorIServiceAccess& access, const std::string& name) {
    QuorResult_24_8 result;
    const auto service = access.getService(name, "", result);
    return result.isOK() ? service.template tryCast<I>() : QuorSmartPointer<I>();
}

} // namespace Quor
