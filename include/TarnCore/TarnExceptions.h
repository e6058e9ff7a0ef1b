#pragma once

// The component's exceptions and result codes. A host catches `TarnException` and
// `DependencyManagerException` by type; both are user exceptions that carry the code of the failed result
// and its text.

#include <Quor/Exception.h>

#include <cstdint>
#include <string_view>

namespace Quor::Tarn {

/// A failed result of the core, thrown for the caller.
class TarnException : public QuorExceptionImpl<TarnException, QuorUserException_24> {
public:
    static constexpr std::string_view typeName = "Quor.Tarn.TarnException";

    explicit TarnException(bool createdOnHeap)
        : QuorExceptionImpl(createdOnHeap) {}

    /// The code of the failed result; 0 until a throw helper sets it.
    uint32_t errorCode = 0;

    void copyOwnField(const TarnException& other) { errorCode = other.errorCode; }
};

/// A failed result of the dependency manager, thrown for the caller.
class DependencyManagerException
    : public QuorExceptionImpl<DependencyManagerException, QuorUserException_24> {
public:
    static constexpr std::string_view typeName = "Quor.Tarn.DependencyManagerException";

    explicit DependencyManagerException(bool createdOnHeap)
        : QuorExceptionImpl(createdOnHeap) {}

    /// The code of the failed result; 0 until a throw helper sets it.
    uint32_t errorCode = 0;

    void copyOwnField(const DependencyManagerException& other) { errorCode = other.errorCode; }
};

/// The component's result codes. A result carries the module id of the message table "TarnMsgTable" and
/// its code as the message id; `WrongObjectInterface` alone carries the module id
/// `wrongObjectInterfaceModuleId`.
enum TarnResultCode : int32_t {
    CallbackFailed = 108,             ///< an upgrade callback caught an exception: method, exception text
    ResourceFileNotFound = 109,       ///< no resource directory holds the file: file name
    ResourceFileInvalid = 110,        ///< the file has no document element or holds an invalid value
    ResourceFileParseError = 111,     ///< the file's root element is not the expected one: file name
    NoResourceDirectories = 201,      ///< the "Resource" directory list is empty
    NoTypeManager = 202,              ///< no type manager is registered for the type: type name
    DependencyChangeUndoFailed = 210, ///< undoing a dependency change threw: exception text
    DependencyChangeRedoFailed = 211, ///< redoing a dependency change threw: exception text
    InteractionMoveUndoFailed = 212,  ///< undoing an interaction move threw: exception text
    InteractionMoveRedoFailed = 213,  ///< redoing an interaction move threw: exception text
    WrongObjectInterface = 3000,      ///< the object is neither an object-model nor a persistent object
};

inline constexpr uint32_t wrongObjectInterfaceModuleId = 0x0FFFFFFF;

} // namespace Quor::Tarn
