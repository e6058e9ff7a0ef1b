#pragma once

// The message dispatcher "Quor.Framework.MessageDispatcher": the registry of message tables.

#include "Quor/Interface.h"
#include "Quor/Result.h"
#include "Quor/StringUtility.h"

#include <cstdint>
#include <string_view>

namespace Quor {

/// Gives each message table the module id that results of its messages carry.
class QuorIMsgTableManager : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.Framework.QuorIMsgTableManager";

    /// `moduleId` receives the module id of the table `tableName`, the same on every call; it keeps its value
    /// after a failure.
    virtual QuorResult_24_8 getMsgTableModuleId(const UnicodeString& tableName, uint32_t& moduleId) = 0;

protected:
    ~QuorIMsgTableManager() = default;
};

} // namespace Quor
