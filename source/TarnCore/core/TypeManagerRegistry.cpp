#include "core/TypeManagerRegistry.h"

#include <utility>

namespace Quor::Tarn {

void TypeManagerRegistry::setManager(const UnicodeString& typeName,
                                     QuorSmartPointer<ITarnObjectManager> manager) {
    const RecursiveLock_24_8 lock(mutex_);
    managers_.insert_or_assign(typeName, std::move(manager));
}

// By value: the replaced handles come back in `managers` and go with it, once the lock is given back.
void TypeManagerRegistry::setManagers(Managers managers) { // NOLINT(performance-unnecessary-value-param)
    {
        const RecursiveLock_24_8 lock(mutex_);
        for (auto& [typeName, manager] : managers)
            if (auto [entry, added] = managers_.try_emplace(typeName, manager); !added)
                std::swap(entry->second, manager);
    }
    // `managers` now holds the replaced handles, released here without the lock.
}

bool TypeManagerRegistry::findManager(const UnicodeString& typeName,
                                      QuorSmartPointer<ITarnObjectManager>& manager) const {
    const RecursiveLock_24_8 lock(mutex_);
    const auto found = managers_.find(typeName);
    if (found == managers_.end())
        return false;
    manager = found->second;
    return true;
}

QuorSequence<UnicodeString> TypeManagerRegistry::typeNames() const {
    const RecursiveLock_24_8 lock(mutex_);
    QuorSequence<UnicodeString> names;
    for (const auto& [name, manager] : managers_)
        names.push_back(name);
    return names;
}

void TypeManagerRegistry::setMapping(const UnicodeString& persistenceTypeName,
                                     const UnicodeString& typeName) {
    const RecursiveLock_24_8 lock(mutex_);
    typeNames_.insert_or_assign(persistenceTypeName, typeName);
}

bool TypeManagerRegistry::findMapping(const UnicodeString& persistenceTypeName,
                                      UnicodeString& typeName) const {
    const RecursiveLock_24_8 lock(mutex_);
    const auto found = typeNames_.find(persistenceTypeName);
    if (found == typeNames_.end())
        return false;
    typeName = found->second;
    return true;
}

void TypeManagerRegistry::clear() {
    // The managers are released outside the lock: a manager that goes away may call back into the core.
    decltype(managers_) managers;
    {
        const RecursiveLock_24_8 lock(mutex_);
        managers.swap(managers_);
        typeNames_.clear();
    }
}

} // namespace Quor::Tarn
