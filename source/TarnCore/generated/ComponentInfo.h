#pragma once

#include <string>
#include <string_view>

namespace Quor::Tarn::generated {

inline constexpr std::string_view coreServiceName = "Quor.Tarn.TarnCore";
inline constexpr std::string_view upgradeServiceName = "Quor.Tarn.TarnUpgrade";
inline constexpr std::string_view majorVersion = "10";
inline constexpr std::string_view minorVersion = "0";

/// The component-information table: the value of a key, compared whole and case-sensitively; "" for any
/// other key. Every service of the component answers its service information from it.
std::string getComponentInfo(std::string_view key);

/// The identity text that a factory hands to the framework for a service name.
std::string serviceIdentityText(std::string_view serviceName);

/// The component-information text the library holds for outside tools; nothing in the library reads it.
const std::string& componentInfoText();

} // namespace Quor::Tarn::generated
