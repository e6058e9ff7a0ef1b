/*
 * Answers the service-information queries from one lookup by key in the component's table. The
 * named getters only supply their key and go through `getServiceInfo`, so value and result come
 * about in one place.
 */
#include "generated/ServiceInfo.h"

#include "generated/ComponentInfo.h"

namespace Quor::Tarn::generated {

// Being virtual, this is also what the named getters call: an override in a derived class would
// change their answers too.
QuorResult_24_8 ComponentServiceInfo::getServiceInfo(const std::string& key, std::string& value) {
    // The caller's old value is overwritten whatever the key, and the result returned is a default
    // one, so an unknown key is not reported through it.
    value = getComponentInfo(key);
    return {};
}

QuorResult_24_8 ComponentServiceInfo::getMajorVersion(std::string& value) {
    return getServiceInfo("MajorVersion", value);
}
QuorResult_24_8 ComponentServiceInfo::getMinorVersion(std::string& value) {
    return getServiceInfo("MinorVersion", value);
}
QuorResult_24_8 ComponentServiceInfo::getBuildNumber(std::string& value) {
    return getServiceInfo("BuildNumber", value);
}
QuorResult_24_8 ComponentServiceInfo::getKernelMajorVersion(std::string& value) {
    return getServiceInfo("KernelMajorVersion", value);
}
QuorResult_24_8 ComponentServiceInfo::getKernelMinorVersion(std::string& value) {
    return getServiceInfo("KernelMinorVersion", value);
}
QuorResult_24_8 ComponentServiceInfo::getBuildDate(std::string& value) {
    return getServiceInfo("BuildDate", value);
}
QuorResult_24_8 ComponentServiceInfo::getBuildTime(std::string& value) {
    return getServiceInfo("BuildTime", value);
}
QuorResult_24_8 ComponentServiceInfo::getPlatform(std::string& value) {
    return getServiceInfo("Platform", value);
}
QuorResult_24_8 ComponentServiceInfo::getName(std::string& value) {
    return getServiceInfo("Name", value);
}

} // namespace Quor::Tarn::generated
