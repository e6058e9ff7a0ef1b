#pragma once

// The service-information and type-provider answers that every service of the component shares.

#include "generated/TypeCodes.h"

#include <Quor/Services/ServiceInfo.h>

namespace Quor::Tarn::generated {

/// Service information from the component-information table; the same for every service.
class ComponentServiceInfo : public QuorIServiceInfoInterface {
public:
    QuorResult_24_8 getServiceInfo(const std::string& key, std::string& value) override;
    QuorResult_24_8 getMajorVersion(std::string& value) override;
    QuorResult_24_8 getMinorVersion(std::string& value) override;
    QuorResult_24_8 getBuildNumber(std::string& value) override;
    QuorResult_24_8 getKernelMajorVersion(std::string& value) override;
    QuorResult_24_8 getKernelMinorVersion(std::string& value) override;
    QuorResult_24_8 getBuildDate(std::string& value) override;
    QuorResult_24_8 getBuildTime(std::string& value) override;
    QuorResult_24_8 getPlatform(std::string& value) override;
    QuorResult_24_8 getName(std::string& value) override;

protected:
    ~ComponentServiceInfo() = default;
};

/// The type codes of the core service's interfaces; the dependency manager answers the same list.
class CoreTypeProvider : public QuorITypeProviderInterface {
public:
    void getTypeCodes(QuorSequence<QuorTypeCode_24_8>& codes) override { fillCoreTypeCodes(codes); }

protected:
    ~CoreTypeProvider() = default;
};

/// The type codes of the upgrade service's interfaces.
class UpgradeTypeProvider : public QuorITypeProviderInterface {
public:
    void getTypeCodes(QuorSequence<QuorTypeCode_24_8>& codes) override { fillUpgradeTypeCodes(codes); }

protected:
    ~UpgradeTypeProvider() = default;
};

} // namespace Quor::Tarn::generated
