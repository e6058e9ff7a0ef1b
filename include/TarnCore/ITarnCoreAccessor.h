#pragma once

// The core's services, switches and tables, as the dependency manager, the upgrade service and other
// components reach them without the object-model interfaces.

#include "TarnCore/CoreTypes.h"
#include "TarnCore/Types.h"

#include <Quor/Interface.h>
#include <Quor/Result.h>
#include <Quor/Sequence.h>
#include <Quor/SmartPointer.h>
#include <Quor/StringUtility.h>

#include <cstdint>
#include <string_view>

namespace Quor {
class QuorIEventManager;
class QuorIConfiguration;
} // namespace Quor

namespace Quor::Util::SystemUtils {
class QuorIFileUtils;
} // namespace Quor::Util::SystemUtils

namespace Quor::Util::Units {
class QuorIUnits;
} // namespace Quor::Util::Units

namespace Quor::Services::TypeRegistry {
class ITypeRegistry;
} // namespace Quor::Services::TypeRegistry

namespace Quor::PersistenceFW::CAEData {
class IPFW;
class IPFWUndoRedo;
} // namespace Quor::PersistenceFW::CAEData

namespace Quor::Tarn {

using PersistenceFW::CAEData::IPFW;
using PersistenceFW::CAEData::IPFWUndoRedo;
using Services::TypeRegistry::ITypeRegistry;
using Util::SystemUtils::QuorIFileUtils;
using Util::Units::QuorIUnits;

class ITarnObject;

/// The handle getters acquire the framework services first and give an empty handle for a service the core
/// does not hold; the flag getters and setters take no lock and start nothing.
class ITarnCoreAccessorInterface : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.Tarn.ITarnCoreAccessor";

    /// The module id that every result of the component carries. Starts the core first; throws when the
    /// start fails.
    virtual uint32_t getResultModuleId() = 0;
    /// The framework's event manager.
    virtual QuorSmartPointer<QuorIEventManager> getEventManager() = 0;
    virtual QuorSmartPointer<QuorIUnits> getUnits() = 0;
    /// The file utilities of the system utilities service.
    virtual QuorSmartPointer<QuorIFileUtils> getSystemUtils() = 0;
    /// The persistence service.
    virtual QuorSmartPointer<IPFW> getPFW() = 0;
    virtual QuorSmartPointer<ITypeRegistry> getTypeRegistry() = 0;
    /// Whether models manage the names of their new objects themselves.
    virtual bool isNameManagementEnabled() = 0;
    /// The framework's kernel configuration.
    virtual QuorSmartPointer<QuorIConfiguration> getKernelConfiguration() = 0;
    virtual bool isProxyCacheEnabled() = 0;
    /// Holds until the configuration is read again; the core's start reads it.
    virtual void setProxyCacheEnabled(bool enabled) = 0;
    /// A flag kept for other components; the core never reads it.
    virtual bool getCoreFlag() = 0;
    virtual void setCoreFlag(bool value) = 0;
    /// Replaces `rules` with the rules of `typeName`, then those of the type it inherits from, and so on;
    /// empty for a type without rules. Starts the core first.
    virtual void getOrphaningRules(const UnicodeString& typeName, QuorSequence<OrphaningRule>& rules) = 0;
    /// Appends the types derived from `baseTypeName`: the direct ones, then, with `recursive`, those derived
    /// from each of them in turn. Starts the core first.
    virtual void getDerivedTypes(const UnicodeString& baseTypeName, bool recursive,
                                 QuorSequence<UnicodeString>& types) = 0;
    /// Records that `newObject` (empty: nothing) replaced `oldObject` in an upgrade; an empty `oldObject` is
    /// ignored. Throws QuorUserException_24 when `oldObject` is recorded already.
    virtual void saveUpgradedObjectInMap(const QuorSmartPointer<ITarnObject>& oldObject,
                                         const QuorSmartPointer<ITarnObject>& newObject) = 0;
    /// The object recorded as the replacement of `object`; empty when none was recorded.
    virtual QuorSmartPointer<ITarnObject> getUpgradedObject(const QuorSmartPointer<ITarnObject>& object) = 0;
    /// Keeps `op` on the node `object` for the model `model`, to be replayed when it is next created or
    /// opened.
    virtual void recordDeferredNodeOperation(const Guid& object, const Guid& model, DeferredNodeOp op) = 0;
    /// Appends the `Name` of every `ObjType` of the type-list file `fileName`, found in the kernel resource
    /// directories. Throws when the file is missing or malformed.
    virtual void readObjTypeList(const UnicodeString& fileName, QuorSequence<UnicodeString>& names) = 0;
    /// Whether every change of the type can be undone: false for a listed type, CreateOnly ones included.
    virtual bool isUndoSupported(const UnicodeString& typeName) = 0;
    /// Sets `path` to `file` in the first environment resource directory that holds it readable. 201: the
    /// list is empty; 109 naming `file`: no listed directory holds it. A failure leaves `path` unchanged.
    virtual QuorResult_24_8 findResourceFile(const UnicodeString& file, UnicodeString& path) = 0;
    /// 1 when the diagnostics code 102 was configured, else 0.
    virtual int64_t getDiagnosticsFlag102() = 0;
    /// The persistence service's undo/redo interface.
    virtual QuorSmartPointer<IPFWUndoRedo> getPFWUndoRedo() = 0;
    /// Whether the creation of an object of the type, and its other changes, can be undone; both true for a
    /// type that is not listed.
    virtual void getUndoSupport(const UnicodeString& typeName, bool& creationUndoable,
                                bool& changesUndoable) = 0;
    /// Whether the dependency manager time-stamps objects of the type.
    virtual bool isTimeStampType(const UnicodeString& typeName) = 0;
    /// Keeps the dependency `upstream` -> `downstream` for `model`, to be added when it is next created or
    /// opened.
    virtual void recordDeferredDependency(const Guid& upstream, const Guid& downstream,
                                          const Guid& model) = 0;
    /// Keeps the replacement of the node `oldGuid` by `newGuid` for `model`, applied by
    /// `applyDeferredGraphChangesToModel`.
    virtual void recordDeferredGuidReplacement(const Guid& oldGuid, const Guid& newGuid,
                                               const Guid& model) = 0;
    /// Keeps the removal of each node of `nodes` for `model`, applied by `applyDeferredGraphChangesToModel`.
    virtual void recordDeferredNodeRemovals(const QuorSequence<Guid>& nodes, const Guid& model) = 0;
    /// Loads the graph stored in `model`, applies the kept replacements and removals (they stay kept) and
    /// stores it back, leaving it in the dependency manager. Throws when `model` cannot be opened.
    virtual void applyDeferredGraphChangesToModel(const Guid& model) = 0;

protected:
    ~ITarnCoreAccessorInterface() = default;
};

} // namespace Quor::Tarn
