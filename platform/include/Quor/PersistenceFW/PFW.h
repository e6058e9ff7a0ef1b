#pragma once

// The persistence service, its session and the project it holds. The service is published as
// "Quor.PersistenceFW.CAEData.PFW"; the same service, asked for with the options text
// "Quor.PersistenceFW.CAEData.IPFWUndoRedo", gives its undo/redo history (UndoRedo.h).
//
// Every operation returns a QuorResult_24_8, code 0 on success, and hands its values back through out
// parameters. A failure leaves every out parameter as it was before the call; a sequence given as an out
// parameter is replaced, not appended to.

#include "Quor/Interface.h"
#include "Quor/PersistenceFW/Forward.h"
#include "Quor/Result.h"
#include "Quor/Sequence.h"
#include "Quor/SmartPointer.h"
#include "Quor/StringUtility.h"

#include <cstdint>
#include <string_view>

namespace Quor::PersistenceFW::CAEData {

/// The event domain on which the persistence service announces its events.
inline constexpr std::string_view pfwEventDomain = "PFW";
/// The event id that announces that the upgrade of a stored project is complete.
inline constexpr uint32_t projectUpgradeCompletedEvent = 24001;

/// Names one model of a project; handed whole to `IPFW::openModel`.
struct ModelDescriptor {
    UnicodeString name;
    UnicodeString filePath;
};

struct ProjectInfo {
    UnicodeString name;
    UnicodeString description;
    UnicodeString version;
    /// Where the project is stored.
    UnicodeString location;
};

/// The project of a session: its models.
class IProject : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.PersistenceFW.CAEData.IProject";

    /// One descriptor per model of the project, in the project's order.
    virtual QuorResult_24_8 getModelDescriptors(QuorSequence<ModelDescriptor>& descriptors) = 0;
    virtual QuorResult_24_8 getProjectInfo(ProjectInfo& info) = 0;

protected:
    ~IProject() = default;
};

/// The unit of work of the persistence service.
class IPersistenceSession : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.PersistenceFW.CAEData.IPersistenceSession";

    virtual QuorResult_24_8 getProject(QuorSmartPointer<IProject>& project) = 0;
    /// Makes every change so far durable and visible to other processes; a failure commits nothing.
    virtual QuorResult_24_8 commit() = 0;

protected:
    ~IPersistenceSession() = default;
};

/// The persistence service.
class IPFW : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.PersistenceFW.CAEData.IPFW";

    /// The stored object of that identity, its model opened when needed; fails when the project holds none.
    virtual QuorResult_24_8 getObjectByGuid(const Guid& guid,
                                            QuorSmartPointer<IPersistentObject>& object) = 0;
    /// The model that `descriptor` names, opened when it is not open already.
    virtual QuorResult_24_8 openModel(const ModelDescriptor& descriptor, QuorSmartPointer<IModel>& model) = 0;
    /// The project's model of that name, opened when it is not open already.
    virtual QuorResult_24_8 openModel(const UnicodeString& name, QuorSmartPointer<IModel>& model) = 0;
    virtual QuorResult_24_8 getPersistenceSession(QuorSmartPointer<IPersistenceSession>& session) = 0;
    /// Enrols `listener` for the notices of the listener interfaces it answers (removal, undo and redo of
    /// dependency changes and interaction moves); enrolling it twice enrols it once.
    virtual QuorResult_24_8 addListener(const QuorSmartPointer<IPFWListenerInterface>& listener) = 0;
    /// Names new objects of `typeName` after `baseName` and a number counting from `firstNumber`;
    /// `replaceExisting` replaces a base name registered for the type before, otherwise that one stays.
    virtual QuorResult_24_8 registerBaseName(const UnicodeString& typeName, const UnicodeString& baseName,
                                             uint32_t firstNumber, bool replaceExisting) = 0;

protected:
    ~IPFW() = default;
};

} // namespace Quor::PersistenceFW::CAEData
