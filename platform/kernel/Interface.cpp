#include "Quor/Interface.h"
#include "Quor/Exception.h"
#include "Quor/Object.h"
#include "Quor/SmartPointer.h"

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

namespace Quor {

namespace {

struct RecordRegistry {
    std::mutex mutex;
    std::map<std::string, std::unique_ptr<InterfaceTypeRecord>, std::less<>> records;
};

// Interface records outlive every library that asks for one, so the registry is never destroyed.
RecordRegistry& recordRegistry() {
    static auto* registry = new RecordRegistry;
    return *registry;
}

std::string castFailureTail(int32_t code) {
    switch (code) {
    case 1:
        return " failed. Object does not implement the desired interface.";
    case 2:
        return " failed. The typecode for the interface could not be loaded";
    case 3:
        return " failed. Cannot allocate a version 1 proxy.";
    case 4:
        return " failed. Cannot allocate a version 2 proxy.";
    default:
        break;
    }
    constexpr const char* bridges[] = {"CORBA", "C++", "Java", ".NET", "Python"};
    char text[64];
    if (const int32_t bridge = code / 10000; bridge >= 1 && bridge <= 5)
        std::snprintf(text, sizeof text, " failed. Internal %s bridge error=%d", bridges[bridge - 1], code);
    else
        std::snprintf(text, sizeof text, " failed (error=%d)", code);
    return text;
}

} // namespace

const InterfaceTypeRecord& internInterfaceRecord(std::string_view dottedName) {
    auto& registry = recordRegistry();
    const std::lock_guard lock(registry.mutex);
    auto found = registry.records.find(dottedName);
    if (found == registry.records.end()) {
        auto record = std::make_unique<InterfaceTypeRecord>(
            InterfaceTypeRecord{std::string(dottedName), nameBasedUUID(dottedName), false});
        found = registry.records.emplace(record->name, std::move(record)).first;
    }
    return *found->second;
}

void throwCastFailure(const InterfaceTypeRecord& target, int32_t code) {
    throwSystemException(castFailureBase + code,
                         "Cast from interface Quor.QuorIService to " + target.name + castFailureTail(code));
}

void throwEmptyHandle(const InterfaceTypeRecord& target) {
    throwSystemException(emptyHandleCode, "Use of an empty handle of interface " + target.name);
}

int64_t nextInstanceId() noexcept {
    static std::atomic<int64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

} // namespace Quor
