#pragma once

// The service manager "Quor.Framework.ServiceManager": singleton registration and the remoting control.
// One service object answers both interfaces.

#include "Quor/Interface.h"
#include "Quor/Result.h"
#include "Quor/SmartPointer.h"
#include "Quor/StringUtility.h"

#include <cstdint>
#include <string_view>

namespace Quor {

/// Lets a service instance stand for its whole service.
class QuorISingletonRegistry : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.Framework.QuorISingletonRegistry";

    /// Later look-ups of the service that made `service` give `service` itself; the registry holds a handle
    /// to it until shutdown.
    virtual QuorResult_24_8 registerSingleton(const QuorSmartPointer<QuorIService>& service) = 0;

protected:
    ~QuorISingletonRegistry() = default;
};

/// The remote kernels that a kernel group runs tasks on.
class QuorIRemotingControl : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.Framework.QuorIRemotingControl";

    /// Sets up the remote kernel `kernelText` for the kernel group `groupName`; nothing changes after a
    /// failure.
    virtual QuorResult_24_8 setRemoteKernel(const UnicodeString& groupName,
                                            const UnicodeString& kernelText) = 0;
    /// The id of the kernel that runs `service`.
    virtual uint64_t getKernelId(const QuorSmartPointer<QuorIService>& service) = 0;

protected:
    ~QuorIRemotingControl() = default;
};

} // namespace Quor
