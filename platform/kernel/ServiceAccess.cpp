#include "Quor/ServiceAccess.h"
#include "Quor/Factory.h"
#include "Quor/Object.h"

namespace Quor {

/// Shared by a service and its weak references: the service clears it before it is destroyed.
struct QuorServiceAccess_24_8::WeakBlock {
    std::mutex mutex;
    QuorServiceAccess_24_8* target = nullptr;
    std::atomic<int32_t>* count = nullptr;
};

namespace {

std::atomic<int64_t> liveTracked{0};

class WeakReference final : public QuorObject<QuorIWeakReferenceInterface> {
public:
    explicit WeakReference(std::shared_ptr<void> block, QuorSmartPointer<QuorIService> (*lock)(void*))
        : block_(std::move(block))
        , lock_(lock) {}

    QuorSmartPointer<QuorIService> getService() override { return lock_(block_.get()); }

private:
    std::shared_ptr<void> block_;
    QuorSmartPointer<QuorIService> (*lock_)(void*);
};

} // namespace

QuorServiceAccess_24_8::QuorServiceAccess_24_8(QuorIFactoryAccess* factoryAccess, bool published)
    : instanceId_(nextInstanceId())
    , published_(published)
    , factoryAccess_(factoryAccess)
    , factoryHold_(factoryAccess)
    , weak_(std::make_shared<WeakBlock>()) {
    weak_->target = this;
    weak_->count = &count_;
}

QuorServiceAccess_24_8::~QuorServiceAccess_24_8() {
    if (tracked_)
        liveTracked.fetch_sub(1, std::memory_order_relaxed);
}

void QuorServiceAccess_24_8::addReference() {
    count_.fetch_add(1, std::memory_order_relaxed);
}

void QuorServiceAccess_24_8::releaseReference(QuorIDisposable*& objectToDestroy) {
    objectToDestroy = count_.fetch_sub(1, std::memory_order_acq_rel) == 1 ? this : nullptr;
}

void QuorServiceAccess_24_8::dispose() {
    {
        // After this no weak reference can revive the service.
        const std::lock_guard lock(weak_->mutex);
        weak_->target = nullptr;
    }
    count_.store(1, std::memory_order_relaxed);
    delete this;
}

int32_t QuorServiceAccess_24_8::getInterface(const QuorUUID& id, void*& result) {
    QuorIServiceAccess* self = getServiceAccess();
    if (id == interfaceId<QuorIService>()) {
        result = static_cast<QuorIService*>(self);
        return 0;
    }
    if (id == interfaceId<QuorIServiceAccess>()) {
        result = self;
        return 0;
    }
    if (id == interfaceId<QuorIWeakReferenceSupportInterface>()) {
        result = static_cast<QuorIWeakReferenceSupportInterface*>(this);
        return 0;
    }
    return 1;
}

std::string QuorServiceAccess_24_8::getImplementationName() {
    return "Quor.Framework.QuorServiceAccess";
}

int64_t QuorServiceAccess_24_8::getInstanceID() {
    return instanceId_;
}

QuorSmartPointer<QuorIService> QuorServiceAccess_24_8::getService(const std::string& name,
                                                                  QuorResult_24_8& result) {
    return QuorServiceAccess_24_8::getService(name, std::string(), result);
}

QuorSmartPointer<QuorIService> QuorServiceAccess_24_8::getService(const std::string& name,
                                                                  const std::string& options,
                                                                  QuorResult_24_8& result) {
    std::vector<QuorSmartPointer<QuorIServiceProviderInterface>> providers;
    {
        const std::lock_guard lock(providersMutex_);
        providers = providers_;
    }
    if (factoryAccess_)
        if (auto framework = factoryAccess_->getServiceProvider())
            providers.push_back(std::move(framework));
    for (const auto& provider : providers) {
        auto service = provider->getService(name, options, result);
        if (result.isOK() && service)
            return service;
    }
    result = kernelResult(KernelServiceNotFound, name);
    return {};
}

QuorSmartPointer<QuorIService> QuorServiceAccess_24_8::getService(const std::string& name,
                                                                  const std::string& options) {
    QuorResult_24_8 result;
    return QuorServiceAccess_24_8::getService(name, options, result);
}

QuorSmartPointer<QuorIService> QuorServiceAccess_24_8::getQuorIService() {
    return QuorSmartPointer<QuorIService>(getServiceAccess());
}

QuorSmartPointer<QuorIServiceProviderInterface> QuorServiceAccess_24_8::getQuorIServiceProvider() {
    return factoryAccess_ ? factoryAccess_->getServiceProvider() : nullptr;
}

QuorSmartPointer<QuorIServicePublisherInterface> QuorServiceAccess_24_8::getQuorIServicePublisher() {
    return factoryAccess_ ? factoryAccess_->getPublisher() : nullptr;
}

QuorSmartPointer<QuorIServiceFactoryInterface> QuorServiceAccess_24_8::getQuorIServiceFactory() {
    return factoryAccess_ ? factoryAccess_->getFactory() : nullptr;
}

QuorIFactoryAccess* QuorServiceAccess_24_8::getFactoryAccess() {
    return factoryAccess_;
}

QuorIServiceAccess* QuorServiceAccess_24_8::getServiceAccess() {
    return self_ ? self_ : this;
}

void QuorServiceAccess_24_8::addNewProvider(QuorSmartPointer<QuorIServiceProviderInterface>& provider) {
    if (!provider)
        return;
    const std::lock_guard lock(providersMutex_);
    providers_.push_back(provider);
}

int32_t QuorServiceAccess_24_8::compareReferenceCount(int32_t count) {
    return count_.load(std::memory_order_relaxed) - count;
}

QuorResult_24_8 QuorServiceAccess_24_8::trackObject() {
    if (!tracked_) {
        tracked_ = true;
        liveTracked.fetch_add(1, std::memory_order_relaxed);
    }
    return {};
}

int64_t QuorServiceAccess_24_8::liveTrackedObjects() noexcept {
    return liveTracked.load();
}

QuorSmartPointer<QuorIWeakReferenceInterface> QuorServiceAccess_24_8::getWeakReference() {
    // A weak reference revives the service only while its count is above zero, so a service whose last
    // handle is being released is never handed out again.
    auto lock = [](void* raw) -> QuorSmartPointer<QuorIService> {
        auto* block = static_cast<WeakBlock*>(raw);
        const std::lock_guard guard(block->mutex);
        if (!block->target)
            return {};
        int32_t count = block->count->load(std::memory_order_relaxed);
        while (count > 0)
            if (block->count->compare_exchange_weak(count, count + 1, std::memory_order_acq_rel))
                return QuorSmartPointer<QuorIService>::adopt(block->target->getServiceAccess());
        return {};
    };
    return makeObject<QuorIWeakReferenceInterface, WeakReference>(std::static_pointer_cast<void>(weak_),
                                                                  +lock);
}

} // namespace Quor
