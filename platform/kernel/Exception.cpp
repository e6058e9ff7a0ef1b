#include "Quor/Exception.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <vector>

namespace Quor {

namespace {

struct CreatorRegistry {
    std::mutex mutex;
    std::map<std::string, std::vector<QuorException_24::Creator>, std::less<>> creators;
};

CreatorRegistry& creatorRegistry() {
    static auto* registry = new CreatorRegistry;
    return *registry;
}

// Throws a copy of `exception` as its own class, freeing the heap original first.
template <class E>
[[noreturn]] void throwAsOwnClass(E& exception, const std::string& policy) {
    ignoreResult(exception.applyErrorPolicy(policy));
    if (!exception.isOnHeap()) {
        exception.setThrow();
        throw exception;
    }
    E local(exception);
    local.setOnHeap(false);
    delete &exception;
    local.setThrow();
    throw local;
}

} // namespace

QuorException_24::QuorException_24(bool createdOnHeap)
    : onHeap_(createdOnHeap) {}
QuorException_24::QuorException_24(const QuorException_24&) = default;
QuorException_24& QuorException_24::operator=(const QuorException_24&) = default;
QuorException_24::~QuorException_24() = default;

std::string QuorException_24::what() const {
    return std::string(getTypeCode().name()) + ": " + text_;
}

QuorTypeCode_24_8 QuorException_24::getTypeCode() const {
    return getCachedTypeCode_24_8(typeName, false);
}

void QuorException_24::throwit(const std::string& policy) {
    throwAsOwnClass(*this, policy);
}

QuorResult_24_8 QuorException_24::log(bool toStandardError, int32_t level) const {
    if (toStandardError && level >= 0)
        std::fprintf(stderr, "%s\n", what().c_str());
    return {};
}

QuorException_24* QuorException_24::clone() const {
    auto* copy = new QuorException_24(*this);
    copy->setOnHeap(true);
    copy->copyData(*this);
    return copy;
}

void QuorException_24::copyData(const QuorException_24& other) {
    text_ = other.text_;
    policy_ = other.policy_;
}

QuorResult_24_8 QuorException_24::applyErrorPolicy(const std::string& policy) {
    if (policy != quorExceptionPolicy)
        return kernelResult(KernelInvalidArgument, policy);
    policy_ = policy;
    return {};
}

void QuorException_24::registerCreator(const std::string& typeName, Creator creator) {
    auto& registry = creatorRegistry();
    const std::lock_guard lock(registry.mutex);
    registry.creators[typeName].push_back(creator);
}

void QuorException_24::unregisterCreator(const std::string& typeName, Creator creator) {
    auto& registry = creatorRegistry();
    const std::lock_guard lock(registry.mutex);
    const auto found = registry.creators.find(typeName);
    if (found == registry.creators.end())
        return;
    auto& list = found->second;
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        if (*it == creator) {
            list.erase(std::next(it).base());
            break;
        }
    }
    if (list.empty())
        registry.creators.erase(found);
}

QuorException_24* QuorException_24::create(const std::string& typeName) {
    Creator creator = nullptr;
    {
        auto& registry = creatorRegistry();
        const std::lock_guard lock(registry.mutex);
        if (const auto found = registry.creators.find(typeName); found != registry.creators.end())
            creator = found->second.back();
    }
    return creator ? creator() : nullptr;
}

std::size_t QuorException_24::creatorCount(const std::string& typeName) {
    auto& registry = creatorRegistry();
    const std::lock_guard lock(registry.mutex);
    const auto found = registry.creators.find(typeName);
    return found == registry.creators.end() ? 0 : found->second.size();
}

QuorUserException_24::QuorUserException_24(bool createdOnHeap)
    : QuorException_24(createdOnHeap) {}
QuorUserException_24::QuorUserException_24(const QuorUserException_24&) = default;
QuorUserException_24::~QuorUserException_24() = default;

QuorTypeCode_24_8 QuorUserException_24::getTypeCode() const {
    return getCachedTypeCode_24_8(typeName, false);
}

void QuorUserException_24::throwit(const std::string& policy) {
    throwAsOwnClass(*this, policy);
}

QuorException_24* QuorUserException_24::clone() const {
    auto* copy = new QuorUserException_24(*this);
    copy->setOnHeap(true);
    copy->copyData(*this);
    return copy;
}

QuorSystemException_24::QuorSystemException_24(int64_t code, std::string text, bool createdOnHeap)
    : QuorException_24(createdOnHeap)
    , code_(code) {
    setText(std::move(text));
}
QuorSystemException_24::QuorSystemException_24(const QuorSystemException_24&) = default;
QuorSystemException_24::~QuorSystemException_24() = default;

QuorTypeCode_24_8 QuorSystemException_24::getTypeCode() const {
    return getCachedTypeCode_24_8(typeName, false);
}

void QuorSystemException_24::throwit(const std::string& policy) {
    throwAsOwnClass(*this, policy);
}

QuorException_24* QuorSystemException_24::clone() const {
    auto* copy = new QuorSystemException_24(*this);
    copy->setOnHeap(true);
    copy->copyData(*this);
    return copy;
}

void QuorSystemException_24::copyData(const QuorException_24& other) {
    QuorException_24::copyData(other);
    if (const auto* system = dynamic_cast<const QuorSystemException_24*>(&other))
        code_ = system->code_;
}

void throwSystemException(int64_t code, std::string text) {
    QuorSystemException_24 exception(code, std::move(text), false);
    exception.throwit(quorExceptionPolicy);
}

} // namespace Quor
