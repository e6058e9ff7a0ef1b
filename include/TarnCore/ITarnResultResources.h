#pragma once

// Switches of the core's configuration that say how result data is stored.

#include <Quor/Interface.h>

#include <string_view>

namespace Quor::Tarn {

/// Every operation reads one configuration switch, false by default: no lock, no start.
class ITarnResultResourcesInterface : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.Tarn.ITarnResultResources";

    /// The configuration switch `UseExternalBlobsForRawResult`.
    virtual bool useExternalBlobsForRawResult() = 0;
    /// The configuration switch `UseExternalBlobsForSupporting`.
    virtual bool useExternalBlobsForSupporting() = 0;
    /// The configuration switch `UseGUIDReferences`.
    virtual bool useGUIDReferences() = 0;

protected:
    ~ITarnResultResourcesInterface() = default;
};

} // namespace Quor::Tarn
