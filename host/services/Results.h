#pragma once

// The module ids of the message tables the host serves and the result codes of the host services. The
// message dispatcher holds a sentence for each code (MessageDispatcher.cpp); the parameters each code takes
// are listed here, in order.

#include <Quor/Result.h>

#include <cstdint>

namespace Quor::Host {

/// Module ids, fixed so that a result reads the same in every run.
inline constexpr uint32_t hostModuleId = 100;              ///< "QuorHostMsgTable": the host services' results
inline constexpr uint32_t tarnModuleId = 101;              ///< "TarnMsgTable": the component's results
inline constexpr uint32_t tarnObjectModuleId = 0x0FFFFFFF; ///< the component's code 3000
/// Tables the dispatcher does not know are numbered from here, in the order they are first asked for.
inline constexpr uint32_t firstAssignedModuleId = 1000;

/// Result codes of the host services, all with the module `hostModuleId`.
enum HostResultCode : int32_t {
    injectedFailureCode = 2401,         ///< operation name
    fileNotReadableCode = 2410,         ///< path, reason
    directoryNotListedCode = 2411,      ///< directory, reason
    configurationKeyMissingCode = 2420, ///< key
    configurationWrongTypeCode = 2421,  ///< key, the type it holds, the type asked for
    configurationSyntaxCode = 2422,     ///< file, line, what is wrong
    xmlParseErrorCode = 2430,           ///< file, line, what is wrong
    domAttributeMissingCode = 2431,     ///< element name, attribute name, file, line
    domIndexCode = 2432,                ///< index, length of the list
    translationFileMissingCode = 2440,  ///< base path, locale
    translationTextMissingCode = 2441,  ///< module id, text id
    translationHelpMissingCode = 2442,  ///< module id
    translationSettingCode = 2443,      ///< selector
    eventDomainUnknownCode = 2450,      ///< domain name
    eventManagerStoppedCode = 2451,     ///< none
    kernelGroupMissingCode = 2455,      ///< none
    kernelGroupUnknownCode = 2456,      ///< group id
    kernelGroupSizeCode = 2457,         ///< size
};

/// A failed result of the host services: the code, the module `hostModuleId` and the code as message id.
inline QuorResult_24_8 hostResult(int32_t code) {
    return QuorResult_24_8(code, hostModuleId, static_cast<uint32_t>(code));
}

} // namespace Quor::Host
