#pragma once

// Exceptions that framework services declare. The component never throws them; it registers their creators
// so that the framework can make them from their type names.

#include "Quor/Exception.h"
#include "Quor/Result.h"
#include "Quor/StringUtility.h"

#include <string>
#include <string_view>

namespace Quor::Util::SystemUtils {

/// A file could not be reached.
class FileNoAccessException : public QuorExceptionImpl<FileNoAccessException, QuorUserException_24> {
public:
    static constexpr std::string_view typeName = "Quor.Util.SystemUtils.FileNoAccessException";

    explicit FileNoAccessException(bool createdOnHeap)
        : QuorExceptionImpl(createdOnHeap) {}

    /// The path of the file.
    UnicodeString path;

    void copyOwnField(const FileNoAccessException& other) { path = other.path; }
};

/// Two paths that cannot be combined.
class IncompatiblePathsException
    : public QuorExceptionImpl<IncompatiblePathsException, QuorUserException_24> {
public:
    static constexpr std::string_view typeName = "Quor.Util.SystemUtils.IncompatiblePathsException";

    explicit IncompatiblePathsException(bool createdOnHeap)
        : QuorExceptionImpl(createdOnHeap) {}

    /// The paths concerned.
    UnicodeString paths;

    void copyOwnField(const IncompatiblePathsException& other) { paths = other.paths; }
};

} // namespace Quor::Util::SystemUtils

namespace Quor::Framework::Reflection {

/// A type code that reflection could not supply.
class TypeCodeException : public QuorExceptionImpl<TypeCodeException, QuorUserException_24> {
public:
    static constexpr std::string_view typeName = "Quor.Framework.Reflection.TypeCodeException";

    explicit TypeCodeException(bool createdOnHeap)
        : QuorExceptionImpl(createdOnHeap) {}

    /// The name of the type concerned.
    std::string name;

    void copyOwnField(const TypeCodeException& other) { name = other.name; }
};

} // namespace Quor::Framework::Reflection

namespace Quor::Services::TypeRegistry {

/// A failed call of the type registry.
class TypeRegistryException : public QuorExceptionImpl<TypeRegistryException, QuorUserException_24> {
public:
    static constexpr std::string_view typeName = "Quor.Services.TypeRegistry.TypeRegistryException";

    explicit TypeRegistryException(bool createdOnHeap)
        : QuorExceptionImpl(createdOnHeap) {}

    /// The registry's failed result; copies share its data.
    QuorResult_24_8 result;

    void copyOwnField(const TypeRegistryException& other) { result = other.result; }
};

} // namespace Quor::Services::TypeRegistry
