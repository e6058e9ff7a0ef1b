#include "Quor/TypeCode.h"
#include "Quor/Exception.h"

#include <map>
#include <mutex>

namespace Quor {

namespace {

struct TypeCodeRegistry {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<const QuorTypeCodeData>, std::less<>> codes;
};

TypeCodeRegistry& typeCodeRegistry() {
    static auto* registry = new TypeCodeRegistry;
    return *registry;
}

} // namespace

const std::string& QuorTypeCode_24_8::name() const noexcept {
    static const std::string none;
    return data_ ? data_->name : none;
}

QuorTypeCode_24_8 getCachedTypeCode_24_8(std::string_view typeName, bool /*flag*/) {
    auto& registry = typeCodeRegistry();
    const std::lock_guard lock(registry.mutex);
    auto found = registry.codes.find(typeName);
    if (found == registry.codes.end()) {
        auto data = std::make_shared<const QuorTypeCodeData>(
            QuorTypeCodeData{std::string(typeName), nameBasedUUID(typeName)});
        found = registry.codes.emplace(data->name, std::move(data)).first;
    }
    return QuorTypeCode_24_8(found->second);
}

void getCachedTypeCodeInit_24_8(std::string_view typeName, uint64_t first, uint64_t second,
                                QuorTypeCode_24_8& cache) {
    if (!cache.empty())
        return;
    QuorTypeCode_24_8 code = getCachedTypeCode_24_8(typeName, false);
    if (code.id() != QuorUUID{first, second})
        throwSystemException(KernelInvalidArgument,
                             "Type id does not belong to type " + std::string(typeName));
    cache = std::move(code);
}

QuorTypeCode_24_8 quorIServiceTypeCode() {
    return typeCode<"Quor.QuorIService">();
}
QuorTypeCode_24_8 anySequenceTypeCode() {
    return typeCode<"Quor.Sequence.Any">();
}
QuorTypeCode_24_8 unicodeStringSequenceTypeCode() {
    return typeCode<"Quor.Sequence.UnicodeString">();
}

} // namespace Quor
