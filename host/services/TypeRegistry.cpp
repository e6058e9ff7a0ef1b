/*
 * Keeps a map from type name to number behind a mutex; no entry is taken out, so a number stays
 * the same for the service's life.
 */
#include "services/TypeRegistry.h"

#include "services/Faults.h"

#include <Quor/Mutex.h>
#include <Quor/Object.h>
#include <Quor/Services/TypeRegistry.h>

#include <map>

namespace Quor::Host {

namespace {

class TypeRegistry final : public QuorObject<QuorIService, Services::TypeRegistry::ITypeRegistry> {
public:
    uint32_t getTypeId(const UnicodeString& typeName) override {
        passFaultOrThrow("ITypeRegistry::getTypeId");
        const MutexLock lock(mutex_);
        // The size is read before the insert: the first name gets 0 + 1 = 1.
        return ids_.try_emplace(typeName, static_cast<uint32_t>(ids_.size() + 1)).first->second;
    }

private:
    Mutex mutex_;
    std::map<UnicodeString, uint32_t> ids_ ABSL_GUARDED_BY(mutex_);
};

} // namespace

QuorSmartPointer<QuorIService> createTypeRegistry() {
    return makeObject<QuorIService, TypeRegistry>();
}

} // namespace Quor::Host
