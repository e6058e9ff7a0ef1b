#pragma once

// The type registry "Quor.Services.TypeRegistry": numeric ids of type names.

#include "Quor/Interface.h"
#include "Quor/StringUtility.h"

#include <cstdint>
#include <string_view>

namespace Quor::Services::TypeRegistry {

/// Numbers the type names of the process.
class ITypeRegistry : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.Services.TypeRegistry.ITypeRegistry";

    /// The id of `typeName`, the same for the same name on every call; reports no failure.
    virtual uint32_t getTypeId(const UnicodeString& typeName) = 0;

protected:
    ~ITypeRegistry() = default;
};

} // namespace Quor::Services::TypeRegistry
