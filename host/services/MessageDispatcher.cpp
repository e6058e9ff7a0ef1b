#include "services/MessageDispatcher.h"

#include "persistence/Persistence.h"
#include "services/Faults.h"
#include "services/Results.h"

#include <Quor/Mutex.h>
#include <Quor/Object.h>
#include <Quor/Services/DependencyGraph.h>
#include <Quor/Services/Events.h>
#include <Quor/Services/Messages.h>

#include <map>
#include <string_view>

namespace Quor::Host {

namespace {

struct Message {
    uint32_t moduleId;
    int32_t code;
    std::string_view sentence;
};

// One sentence for every code a result can carry in this process.
constexpr Message messages[] = {
    // The kernel.
    {0, KernelServiceNotFound, "There is no service %1."},
    {0, KernelInvalidArgument, "An invalid argument was passed: %1."},
    {0, KernelCallFailed, "A framework call failed: %1."},
    // The component.
    {tarnModuleId, 108, "%1 caught an exception and returns it as a result: %2"},
    {tarnModuleId, 109, "The resource file %1 was not found in any resource directory."},
    {tarnModuleId, 110, "The resource file holds an invalid value or no document element: %1."},
    {tarnModuleId, 111, "The resource file %1 does not have the expected root element."},
    {tarnModuleId, 201, "The \"Resource\" list of directories is empty."},
    {tarnModuleId, 202, "No type manager is registered for the type %1."},
    {tarnModuleId, 210, "Undoing a dependency change failed: %1"},
    {tarnModuleId, 211, "Redoing a dependency change failed: %1"},
    {tarnModuleId, 212, "Undoing an interaction move failed: %1"},
    {tarnModuleId, 213, "Redoing an interaction move failed: %1"},
    {tarnObjectModuleId, 3000, "%1"},
    // The host services.
    {hostModuleId, injectedFailureCode, "The call of %1 failed on purpose: a test asked for this failure."},
    {hostModuleId, fileNotReadableCode, "The file %1 cannot be read: %2."},
    {hostModuleId, directoryNotListedCode, "The directory %1 cannot be listed: %2."},
    {hostModuleId, configurationKeyMissingCode, "The configuration has no key %1."},
    {hostModuleId, configurationWrongTypeCode, "The configuration key %1 holds a %2 value, not a %3 value."},
    {hostModuleId, configurationSyntaxCode, "%1, line %2: %3."},
    {hostModuleId, xmlParseErrorCode, "%1, line %2: %3."},
    {hostModuleId, domAttributeMissingCode, "%3, line %4: the element %1 has no attribute %2."},
    {hostModuleId, domIndexCode, "The index %1 is beyond a list of %2 nodes."},
    {hostModuleId, translationFileMissingCode, "No localization file %1 exists for the locale %2."},
    {hostModuleId, translationTextMissingCode, "The localization module %1 has no text %2."},
    {hostModuleId, translationHelpMissingCode, "The localization module %1 has no help text."},
    {hostModuleId, translationSettingCode, "There is no text-translation setting %1."},
    {hostModuleId, eventDomainUnknownCode, "There is no event domain %1."},
    {hostModuleId, eventManagerStoppedCode, "The event manager has shut down."},
    {hostModuleId, eventDomainExistsCode, "The event domain %1 exists already."},
    {hostModuleId, kernelGroupMissingCode, "The task manager has no kernel group."},
    {hostModuleId, kernelGroupUnknownCode, "The task manager has no kernel group %1."},
    {hostModuleId, kernelGroupSizeCode, "A kernel group cannot have %1 kernels."},
    // The dependency graphs (module 0, like the kernel).
    {0, graphUnknownNodeCode, "The graph holds no node %1."},
    {0, graphUnknownEdgeCode, "The graph holds no edge from %1 to %2."},
    {0, graphNodeExistsCode, "The graph holds the node %1 already."},
    {0, graphInvalidArgumentCode, "The graph refuses an invalid argument: %1."},
    {0, graphTextRefusedCode, "The graph text is refused: %1."},
    {0, graphCycleCode, "The dependency would close a cycle: %1"},
    {0, graphHeldCycleMessageId, "The graph holds a cycle through these edges: %1"},
};

class MessageDispatcher final : public QuorObject<QuorIService, QuorIMsgTableManager> {
public:
    QuorResult_24_8 getMsgTableModuleId(const UnicodeString& tableName, uint32_t& moduleId) override {
        if (auto fault = passFault("QuorIMsgTableManager::getMsgTableModuleId"); fault.failed())
            return fault;
        const MutexLock lock(mutex_);
        const auto [entry, added] = moduleIds_.try_emplace(tableName, nextModuleId_);
        if (added)
            ++nextModuleId_;
        moduleId = entry->second;
        return {};
    }

private:
    Mutex mutex_;
    std::map<UnicodeString, uint32_t> moduleIds_ ABSL_GUARDED_BY(mutex_){
        {uStringFromString("QuorHostMsgTable"), hostModuleId},
        {uStringFromString("TarnMsgTable"), tarnModuleId}};
    uint32_t nextModuleId_ ABSL_GUARDED_BY(mutex_) = firstAssignedModuleId;
};

} // namespace

QuorSmartPointer<QuorIService> createMessageDispatcher() {
    return makeObject<QuorIService, MessageDispatcher>();
}

std::optional<std::string> messageSentence(uint32_t moduleId, uint32_t messageId) {
    for (const auto& message : messages)
        if (message.moduleId == moduleId && static_cast<uint32_t>(message.code) == messageId)
            return std::string(message.sentence);
    if (moduleId == hostModuleId)
        for (const auto& message : persistenceMessages)
            if (static_cast<uint32_t>(message.code) == messageId)
                return std::string(message.sentence);
    return std::nullopt;
}

void installMessageTexts() {
    setMessageTextLookup(&messageSentence);
}

void removeMessageTexts() {
    setMessageTextLookup({});
}

} // namespace Quor::Host
