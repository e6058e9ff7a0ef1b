#include "generated/Exceptions.h"

#include <Quor/Services/Exceptions.h>

#include <array>
#include <string_view>
#include <utility>

namespace Quor::Tarn {

namespace {

template <class E>
[[noreturn]] void throwWithCode(const QuorResult_24_8& result, std::string text) {
    E exception(false);
    exception.errorCode = static_cast<uint32_t>(result.getCode());
    exception.setText(std::move(text));
    exception.throwit(quorExceptionPolicy);
}

// The creators through which the framework makes each exception from its type name: a new exception
// made on the heap, which its `throwit` frees before the throw.
QuorException_24* createTarnException() {
    return TarnException::create();
}
QuorException_24* createDependencyManagerException() {
    return DependencyManagerException::create();
}
QuorException_24* createFileNoAccessException() {
    return Util::SystemUtils::FileNoAccessException::create();
}
QuorException_24* createIncompatiblePathsException() {
    return Util::SystemUtils::IncompatiblePathsException::create();
}
QuorException_24* createTypeCodeException() {
    return Framework::Reflection::TypeCodeException::create();
}
QuorException_24* createTypeRegistryException() {
    return Services::TypeRegistry::TypeRegistryException::create();
}

using CreatorEntry = std::pair<std::string_view, QuorException_24::Creator>;

// Registered while the library is loaded.
constexpr std::array exceptionCreators = {
    CreatorEntry{TarnException::typeName, &createTarnException},
    CreatorEntry{DependencyManagerException::typeName, &createDependencyManagerException},
    CreatorEntry{Util::SystemUtils::FileNoAccessException::typeName, &createFileNoAccessException},
    CreatorEntry{Util::SystemUtils::IncompatiblePathsException::typeName, &createIncompatiblePathsException},
    CreatorEntry{Framework::Reflection::TypeCodeException::typeName, &createTypeCodeException},
    CreatorEntry{Services::TypeRegistry::TypeRegistryException::typeName, &createTypeRegistryException},
};

struct CreatorRegistration {
    CreatorRegistration() {
        for (const auto& [typeName, creator] : exceptionCreators)
            QuorException_24::registerCreator(std::string(typeName), creator);
    }
    ~CreatorRegistration() {
        for (const auto& [typeName, creator] : exceptionCreators)
            QuorException_24::unregisterCreator(std::string(typeName), creator);
    }
};

const CreatorRegistration registration;

} // namespace

void throwTarnException(const QuorResult_24_8& result) {
    throwWithCode<TarnException>(result, result.toString(0, 1));
}

void throwDependencyManagerException(const QuorResult_24_8& result, const std::string& message) {
    throwWithCode<DependencyManagerException>(result, message + result.toString(0, 1));
}

void throwUserExceptionWithText(const UnicodeString& part1, const UnicodeString& part2,
                                const UnicodeString& part3, const UnicodeString& part4,
                                const UnicodeString& part5) {
    UnicodeString text;
    if (part1.length() != 0)
        text += part1;
    for (const UnicodeString* part : {&part2, &part3, &part4, &part5})
        if (part->length() != 0)
            text += UnicodeString(u" ") + *part;
    QuorUserException_24 exception(false);
    exception.setText(stringFromUString(text, true));
    exception.throwit(quorExceptionPolicy);
}

} // namespace Quor::Tarn
