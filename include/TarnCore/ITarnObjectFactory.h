#pragma once

// How clients get object-model objects: created by type name, wrapped from persistent objects, found by Guid
// or by path. The core finds the type manager of each type name; it never constructs objects itself.
// Arguments typed `QuorSmartPointer<QuorIServiceInterface>` take a handle of any interface; the object must
// be a persistent object or an object-model object.

#include "TarnCore/Types.h"

#include <Quor/Interface.h>
#include <Quor/Sequence.h>
#include <Quor/SmartPointer.h>
#include <Quor/StringUtility.h>

#include <cstdint>
#include <string_view>

namespace Quor::PersistenceFW::CAEData {
class IPersistentObject;
} // namespace Quor::PersistenceFW::CAEData

namespace Quor::Tarn {

using PersistenceFW::CAEData::IPersistentObject;

class ITarnObject;
class ITarnObjectManager;

/// Every operation may be called from any thread, also while another thread starts the core or generates.
/// A type manager is called on the caller's thread: its `createObject` and `createObjectV2` may run on
/// several threads at once, while wrapping a persistent object runs with the registry of type managers
/// locked, so one object never gets two wrappers (the manager may call back into the core on that thread).
/// The diagnostics level and codes are read and written without a lock.
class ITarnObjectFactoryInterface : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.Tarn.ITarnObjectFactory";

    /// A new object of `typeName` from its type manager, which receives `name` and `parent` unchanged; empty
    /// when the type's manager is empty. Throws TarnException 202 when no manager is registered.
    virtual QuorSmartPointer<ITarnObject> createObject(const UnicodeString& typeName,
                                                       const UnicodeString& name,
                                                       const QuorSmartPointer<IPersistentObject>& parent) = 0;
    /// The object-model object of `object`: its attached wrapper, a cached one or a new one from its type's
    /// manager; empty for an empty handle. Throws TarnException 3000 for a foreign object, 202 if no manager.
    virtual QuorSmartPointer<ITarnObject>
    wrapObject(const QuorSmartPointer<QuorIServiceInterface>& object) = 0;
    /// As `createObject`, through the type manager's `createObjectV2`.
    virtual QuorSmartPointer<ITarnObject>
    createObjectV2(const UnicodeString& typeName, const UnicodeString& name,
                   const QuorSmartPointer<IPersistentObject>& parent) = 0;
    /// The object of `guid`, from the proxy cache or wrapped from the persistence service; throws
    /// TarnException when the persistence service cannot give it or it cannot be wrapped.
    virtual QuorSmartPointer<ITarnObject> getObject(const Guid& guid) = 0;
    /// The object that `path` ("//m:<model>/<prefix>:<name>/...") names; throws QuorUserException_24 for
    /// a malformed path or one that names no object. Opening another model leaves the current one current.
    virtual QuorSmartPointer<ITarnObject> findObjectByPath(const UnicodeString& path) = 0;
    /// Every type name registered with a manager, empty managers included, in UTF-16 code-unit order.
    virtual QuorSequence<UnicodeString> getRegisteredTypeNames() = 0;
    /// The manager registered for `typeName`, which may be empty; throws TarnException 202 when none is.
    virtual QuorSmartPointer<ITarnObjectManager> getTypeManager(const UnicodeString& typeName) = 0;
    /// Sets the core's diagnostics level (0 writes no trace lines), at once and also before the start.
    virtual void setDiagnosticsLevel(int64_t level) = 0;
    /// Code 0 gives the diagnostics level itself; any other code gives 1 when the configured diagnostics
    /// codes set bit ((code - 101) mod 64), the remainder taken non-negative, else 0.
    virtual int64_t isDiagnosticEnabled(int64_t code) = 0;

protected:
    ~ITarnObjectFactoryInterface() = default;
};

} // namespace Quor::Tarn
