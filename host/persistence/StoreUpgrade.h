#pragma once

// The upgrade of a stored project to a newer schema, as the persistence service runs it. The persistence
// service answers IStoreUpgrade.

#include <Quor/Interface.h>
#include <Quor/PersistenceFW/PersistenceFW.h>
#include <Quor/Result.h>
#include <Quor/Sequence.h>
#include <Quor/Services/Events.h>
#include <Quor/SmartPointer.h>
#include <Quor/StringUtility.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace Quor::Host {

/// One object that an upgrade step replaces.
struct ObjectReplacement {
    /// A live object of the open project, not a model.
    QuorSmartPointer<PersistenceFW::CAEData::IPersistentObject> oldObject;
    /// The persistence type of the replacement, made beside the old object with its name and attributes.
    /// Empty: the step gives the old object no replacement, and the callbacks an empty new object.
    UnicodeString newTypeName;
};

/// One step of an upgrade: the version it brings the database to, and what it does.
struct UpgradeStep {
    /// The schema version, such as "5.25".
    std::string versionIndex;
    uint32_t localVersion = 0;
    /// The models the step upgrades, by name, in order; empty: every model of the project in its order.
    QuorSequence<UnicodeString> models;
    /// The objects it replaces, in order, after the models.
    QuorSequence<ObjectReplacement> replacements;
};

using UpgradeCallbacks =
    QuorSequence<QuorSmartPointer<PersistenceFW::CAEData::IDatabaseUpgradeCallbackV2Interface>>;

/// What the persistence service does to upgrade the open project.
class IStoreUpgrade : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.Host.IStoreUpgrade";

    /// Runs the steps in order. A step first calls `onModelUpgradeV2` of every callback, in order, for each
    /// model it names; then, for each replacement, makes the new object and calls `onObjectUpgradeV2` of
    /// every callback with the old and the new object. The callbacks are called with no lock of the store
    /// held. A failed callback result does not stop the upgrade: when every step has run, the event
    /// `projectUpgradeCompletedEvent` is sent on the domain "PFW" (with the service's event manager), and
    /// the first failed callback result is returned, or OK. A step that names a model or an object the
    /// project does not hold ends the upgrade there with that failure, and sends no event.
    virtual QuorResult_24_8 upgradeProject(const QuorSequence<UpgradeStep>& steps,
                                           const UpgradeCallbacks& callbacks) = 0;

protected:
    ~IStoreUpgrade() = default;
};

namespace Persistence {

struct StoreState;

/// The body of `IStoreUpgrade::upgradeProject` for the store `state`.
QuorResult_24_8 upgradeProject(const std::shared_ptr<StoreState>& state,
                               const QuorSmartPointer<QuorIEventManager>& eventManager,
                               const QuorSequence<UpgradeStep>& steps, const UpgradeCallbacks& callbacks);

} // namespace Persistence

} // namespace Quor::Host
