#pragma once

// The component's throw helpers. Every exception of the component is thrown through `throwit` with the
// error policy "QuorException".

#include "TarnCore/TarnExceptions.h"

#include <Quor/Result.h>
#include <Quor/StringUtility.h>

#include <string>
#include <string_view>

namespace Quor::Tarn {

/// Throws a `TarnException` with the result's code and its `toString(0, 1)` text.
[[noreturn]] void throwTarnException(const QuorResult_24_8& result);

/// Throws a `DependencyManagerException` with the result's code and the message followed directly by the
/// result's text.
[[noreturn]] void throwDependencyManagerException(const QuorResult_24_8& result, const std::string& message);

/// Joins the parts, one blank before each later part that is not empty, and throws a user exception with
/// the text.
[[noreturn]] void throwUserExceptionWithText(const UnicodeString& part1, const UnicodeString& part2 = {},
                                             const UnicodeString& part3 = {}, const UnicodeString& part4 = {},
                                             const UnicodeString& part5 = {});

/// A result of the component: the code, the module id of the message table "TarnMsgTable" and the code
/// again as the message id, with the parameters in order.
template <class... Params>
QuorResult_24_8 tarnResult(uint32_t moduleId, TarnResultCode code, const Params&... params) {
    QuorResult_24_8 result(code, moduleId, static_cast<uint32_t>(code));
    (result.addParam(params), ...);
    return result;
}

/// Result 3000: the object given is neither an object-model object nor a persistent object.
inline QuorResult_24_8 wrongObjectInterfaceResult() {
    return tarnResult(
        wrongObjectInterfaceModuleId, WrongObjectInterface,
        "wrapObject: Interface provided must inherit from either ITarnObject of IPersistentObject.");
}

/// Throws a `TarnException` when the result failed.
inline void check(const QuorResult_24_8& result) {
    if (result.failed())
        throwTarnException(result);
}

} // namespace Quor::Tarn
