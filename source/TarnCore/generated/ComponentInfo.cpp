#include "generated/ComponentInfo.h"

#include <array>
#include <cstdint>
#include <utility>

namespace Quor::Tarn::generated {

namespace {

using Entry = std::pair<std::string_view, std::string_view>;

constexpr std::array<Entry, 11> componentInfoTable = {{
    {"VersionNumbers", "10,0,24,8"},
    {"BuildDate", "04/14/2020"},
    {"BuildTime", "11:47:03"},
    {"KernelMajorVersion", "24"},
    {"KernelMinorVersion", "8"},
    {"Platform", "win32"},
    {"Name", coreServiceName},
    {"MajorVersion", majorVersion},
    {"MinorVersion", minorVersion},
    {"BuildNumber", "0"},
    {"?", "BuildDate,BuildTime,KernelMajorVersion,KernelMinorVersion,Platform,Name,MajorVersion,MinorVersion,"
          "BuildNumber"},
}};

// The component's 128-bit identity, the same for both services.
constexpr std::string_view componentIdentity = "5f3a9c0e2b7d4e61a8c4d07b19e6f253";

void appendHexCodes(std::string& out, std::string_view text) {
    constexpr char digits[] = "0123456789abcdef";
    for (const char c : text) {
        const auto code = static_cast<unsigned char>(c);
        out += digits[code >> 4];
        out += digits[code & 0xF];
    }
}

// Set when the library is loaded and released when it is unloaded.
const std::string infoText =
    "<QuorComponentInfo> Vorn Name=Quor.Tarn.TarnCore, Version=10.0, Platform=win32, KernelVersion=24.8, "
    "BuildDate=04/14/2020, BuildTime=11:47:03, BuildNumber=0, <service name=TarnCore/> "
    "<service name=TarnUpgrade/> </QuorComponentInfo>";

} // namespace

std::string getComponentInfo(std::string_view key) {
    for (const auto& [name, value] : componentInfoTable)
        if (name == key)
            return std::string(value);
    return {};
}

std::string serviceIdentityText(std::string_view serviceName) {
    std::string identity(componentIdentity);
    identity += "02020322030";
    appendHexCodes(identity, serviceName);
    appendHexCodes(identity, componentIdentity);
    identity += "2;";
    return identity;
}

const std::string& componentInfoText() {
    return infoText;
}

} // namespace Quor::Tarn::generated
