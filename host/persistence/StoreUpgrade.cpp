#include "persistence/StoreUpgrade.h"

#include "persistence/Operations.h"
#include "persistence/StoredObject.h"

#include <vector>

namespace Quor::Host::Persistence {

using namespace PersistenceFW::CAEData;

namespace {

constexpr std::string_view operation = "IStoreUpgrade::upgradeProject";

/// The models a step names, as handles; the first name the project does not hold fails.
QuorResult_24_8 stepModels(const std::shared_ptr<StoreState>& state, const UpgradeStep& step,
                           std::vector<QuorSmartPointer<IModel>>& models) {
    const RecursiveLock_24_8 lock(state->mutex);
    if (!state->open)
        return storeResult(storeNoProjectCode, operation);
    std::vector<RecordHandle> records;
    if (step.models.empty()) {
        for (const auto& guid : state->models)
            if (Record* model = state->find(guid))
                records.emplace_back(model);
    } else {
        for (const auto& name : step.models) {
            Record* model = state->findModel(name);
            if (!model)
                return storeResult(storeNotFoundCode, "model", name);
            records.emplace_back(model);
        }
    }
    for (const auto& record : records)
        models.push_back(viewOf(state, record).cast<IModel>());
    return {};
}

/// Makes the replacement of `replacement.oldObject`: beside it, with its name and attributes.
QuorResult_24_8 replace(const std::shared_ptr<StoreState>& state, const ObjectReplacement& replacement,
                        QuorSmartPointer<IPersistentObject>& newObject) {
    if (!replacement.oldObject)
        return invalidArgument(operation, "an old object's handle is empty");
    Guid guid;
    if (auto result = replacement.oldObject->getGuid(guid); result.failed())
        return result;
    const RecursiveLock_24_8 lock(state->mutex);
    const auto old = state->find(guid);
    if (!old)
        return storeResult(storeNotFoundCode, "object", guidText(guid));
    const auto parent = state->find(old->parent);
    if (!parent)
        return invalidArgument(operation, "a model is not replaced by an upgrade");
    if (replacement.newTypeName.isEmpty())
        return {};
    if (auto refused = checkText(operation, "type name", replacement.newTypeName, true); refused.failed())
        return refused;
    if (capabilitiesOf(replacement.newTypeName) & modelKind)
        return invalidArgument(operation, "an object is not replaced by a model");
    auto made = state->addRecord(replacement.newTypeName, old->nameText(), parent);
    made->attributes = old->attributes;
    newObject = viewOf(state, made);
    return {};
}

} // namespace

QuorResult_24_8 upgradeProject(const std::shared_ptr<StoreState>& state,
                               const QuorSmartPointer<QuorIEventManager>& eventManager,
                               const QuorSequence<UpgradeStep>& steps, const UpgradeCallbacks& callbacks) {
    return guarded(operation, [&]() -> QuorResult_24_8 {
        QuorResult_24_8 firstFailure;
        const auto note = [&](const QuorResult_24_8& result) {
            if (result.failed() && firstFailure.isOK())
                firstFailure = result;
        };
        for (const auto& step : steps) {
            std::vector<QuorSmartPointer<IModel>> models;
            if (auto result = stepModels(state, step, models); result.failed())
                return result;
            for (const auto& model : models)
                for (const auto& callback : callbacks)
                    note(callback->onModelUpgradeV2(step.versionIndex, step.localVersion, model));
            for (const auto& replacement : step.replacements) {
                QuorSmartPointer<IPersistentObject> newObject;
                if (auto result = replace(state, replacement, newObject); result.failed())
                    return result;
                for (const auto& callback : callbacks)
                    note(callback->onObjectUpgradeV2(step.versionIndex, step.localVersion,
                                                     replacement.oldObject, newObject));
            }
        }
        if (eventManager) {
            uint64_t domain = 0;
            if (auto result = eventManager->getDomainId(uStringFromString(pfwEventDomain), domain);
                result.failed())
                return result;
            QuorEvent event;
            event.domainId = domain;
            event.eventId = projectUpgradeCompletedEvent;
            if (auto result = eventManager->sendEvent(event, 1, nullptr); result.failed())
                return result;
        }
        return firstFailure;
    });
}

} // namespace Quor::Host::Persistence
