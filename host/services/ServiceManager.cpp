#include "services/ServiceManager.h"

#include "services/Faults.h"

#include <Quor/Mutex.h>
#include <Quor/Services/ServiceManager.h>

#include <map>
#include <string>

namespace Quor::Host {

namespace {

// Every service of this host runs in the one local kernel.
constexpr uint64_t localKernelId = 1;

class ServiceManager final : public QuorObject<QuorIService, QuorISingletonRegistry, QuorIRemotingControl> {
public:
    explicit ServiceManager(ServiceRegistry& registry)
        : registry_(registry) {}

    QuorResult_24_8 registerSingleton(const QuorSmartPointer<QuorIService>& service) override {
        if (auto fault = passFault("QuorISingletonRegistry::registerSingleton"); fault.failed())
            return fault;
        if (!service)
            return kernelResult(KernelInvalidArgument, "an empty service handle");
        const std::string implementation = service->getImplementationName();
        const std::string name = implementation.substr(0, implementation.find(':'));
        if (name.empty())
            return kernelResult(KernelInvalidArgument, "a service without a name: " + implementation);
        registry_.registerSingleton(name, service);
        return {};
    }

    /// Remembers which remote kernel a kernel group is to use; the host runs every group locally.
    QuorResult_24_8 setRemoteKernel(const UnicodeString& groupName,
                                    const UnicodeString& kernelText) override {
        if (auto fault = passFault("QuorIRemotingControl::setRemoteKernel"); fault.failed())
            return fault;
        if (groupName.isEmpty())
            return kernelResult(KernelInvalidArgument, "an empty kernel group name");
        const MutexLock lock(mutex_);
        remoteKernels_[stringFromUString(groupName)] = stringFromUString(kernelText);
        return {};
    }

    uint64_t getKernelId(const QuorSmartPointer<QuorIService>& /*service*/) override {
        passFaultOrThrow("QuorIRemotingControl::getKernelId");
        return localKernelId;
    }

private:
    ServiceRegistry& registry_;
    Mutex mutex_;
    std::map<std::string, std::string> remoteKernels_ ABSL_GUARDED_BY(mutex_);
};

} // namespace

QuorSmartPointer<QuorIService> createServiceManager(ServiceRegistry& registry) {
    return makeObject<QuorIService, ServiceManager>(registry);
}

} // namespace Quor::Host
