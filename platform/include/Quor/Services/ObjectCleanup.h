#pragma once

// The framework's last call to a service before it lets go of it.

#include "Quor/Interface.h"
#include "Quor/Result.h"

#include <string_view>

namespace Quor {

/// Lets a service break its reference cycles before its last references are released.
class QuorIObjectCleanupInterface : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.Framework.QuorIObjectCleanup";

    /// Releases the handles the service holds; calling it again is harmless.
    virtual QuorResult_24_8 cleanup() = 0;

protected:
    ~QuorIObjectCleanupInterface() = default;
};

} // namespace Quor
