#include "Host.h"

#include <Quor/Services/ObjectCleanup.h>

namespace Quor::Host {

Host::Host(Options options)
    : options_(std::move(options))
    , registry_(makeObject<ServiceRegistry, ServiceRegistry>()) {
    library_.emplace(options_.library);
    auto publisher = QuorSmartPointer<QuorIServicePublisherInterface>(registry_.get());
    if (const int code = library_->init(publisher); code != 0)
        throwSystemException(KernelCallFailed, "Component initialization returned " + std::to_string(code));
}

Host::~Host() {
    shutdown();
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
    if (!library_)
        return;
    // Cleanup first breaks the reference cycles that singletons hold, then everything is released while
    // the library's code is still there to run their destructors.
    for (auto& singleton : registry_->takeSingletons()) {
        if (auto cleanup = singleton.tryCast<QuorIObjectCleanupInterface>())
            ignoreResult(cleanup->cleanup());
    }
    registry_->releaseAll();
    library_.reset();
}

} // namespace Quor::Host
