#pragma once

// The core's registry of type managers and of the mapping from persistence type names to object-model type
// names, with the one lock that guards both.

#include "TarnCore/ITarnObjectManager.h"

#include <Quor/Mutex.h>
#include <Quor/Sequence.h>
#include <Quor/SmartPointer.h>
#include <Quor/StringUtility.h>

#include <absl/container/btree_map.h>

#include <utility>
#include <vector>

namespace Quor::Tarn {

/// Type managers by object-model type name, and object-model type names by persistence type name. Keys
/// compare by UTF-16 code units, with no folding or trimming. Every operation takes the lock itself; the
/// lock is recursive, so a caller that must keep the registry still across several calls (and across a
/// call into a type manager, which may call back on the same thread) holds `mutex()` around them.
class TypeManagerRegistry {
public:
    /// The registry's lock, for a caller that keeps the registry still across several calls.
    RecursiveMutex_24_8& mutex() const ABSL_LOCK_RETURNED(mutex_) { return mutex_; }

    using Managers = std::vector<std::pair<UnicodeString, QuorSmartPointer<ITarnObjectManager>>>;

    /// Makes `manager` the manager of `typeName`, releasing the one it replaces. An empty handle still
    /// registers the name.
    void setManager(const UnicodeString& typeName, QuorSmartPointer<ITarnObjectManager> manager);
    /// The same for each pair, in order, in one step: no other thread sees some of them stored and not the
    /// rest. The replaced managers are released once the lock is given back.
    void setManagers(Managers managers);
    /// Whether `typeName` is registered; when it is, `manager` receives its handle, which may be empty.
    bool findManager(const UnicodeString& typeName, QuorSmartPointer<ITarnObjectManager>& manager) const;
    /// Every registered type name in key order, those with an empty manager included.
    QuorSequence<UnicodeString> typeNames() const;

    /// Objects of `persistenceTypeName` have the object-model type `typeName` from now on.
    void setMapping(const UnicodeString& persistenceTypeName, const UnicodeString& typeName);
    /// Whether `persistenceTypeName` is mapped; when it is, `typeName` receives the mapped name.
    bool findMapping(const UnicodeString& persistenceTypeName, UnicodeString& typeName) const;

    /// Empties the managers and the mapping; the managers are released once the lock is given back.
    void clear();

private:
    mutable RecursiveMutex_24_8 mutex_;
    absl::btree_map<UnicodeString, QuorSmartPointer<ITarnObjectManager>, CodeUnitLess>
        managers_ ABSL_GUARDED_BY(mutex_);
    absl::btree_map<UnicodeString, UnicodeString, CodeUnitLess> typeNames_ ABSL_GUARDED_BY(mutex_);
};

} // namespace Quor::Tarn
