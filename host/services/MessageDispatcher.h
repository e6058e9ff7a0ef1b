#pragma once

// "Quor.Framework.MessageDispatcher": the module ids of the message tables and the sentences of their
// messages, which `QuorResult_24_8::toString` gives once `installMessageTexts` has run.

#include <Quor/Interface.h>
#include <Quor/SmartPointer.h>

#include <cstdint>
#include <optional>
#include <string>

namespace Quor::Host {

/// A new message dispatcher: "TarnMsgTable" has the module id `tarnModuleId`, "QuorHostMsgTable"
/// `hostModuleId`; other tables get ids from `firstAssignedModuleId` on, the same for the same name.
QuorSmartPointer<QuorIService> createMessageDispatcher();

/// The sentence of a message, with %1, %2 ... standing for its parameters; none for an unknown message.
std::optional<std::string> messageSentence(uint32_t moduleId, uint32_t messageId);

/// Makes `QuorResult_24_8::toString` read the sentences of `messageSentence`; `removeMessageTexts` undoes it.
void installMessageTexts();
void removeMessageTexts();

} // namespace Quor::Host
