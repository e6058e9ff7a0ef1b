#pragma once

// What every operation of the store does around its own steps: it passes the fault seam under its name,
// turns whatever is thrown into a failed result, and builds its failures from the store's codes.

#include "persistence/Persistence.h"
#include "persistence/Record.h"
#include "services/Faults.h"
#include "services/Results.h"

#include <Quor/Exception.h>

#include <exception>
#include <string>
#include <string_view>

namespace Quor::Host::Persistence {

inline QuorResult_24_8 storeResult(PersistenceResultCode code, std::string_view first) {
    auto result = hostResult(code);
    result.addParam(first);
    return result;
}

inline QuorResult_24_8 storeResult(PersistenceResultCode code, std::string_view first,
                                   std::string_view second) {
    auto result = storeResult(code, first);
    result.addParam(second);
    return result;
}

inline QuorResult_24_8 storeResult(PersistenceResultCode code, std::string_view first, const char* second) {
    return storeResult(code, first, std::string_view(second));
}

inline QuorResult_24_8 storeResult(PersistenceResultCode code, std::string_view first,
                                   const UnicodeString& second) {
    return storeResult(code, first, stringFromUString(second));
}

inline QuorResult_24_8 invalidArgument(std::string_view operation, std::string_view what) {
    return storeResult(storeInvalidArgumentCode, operation, what);
}

/// A text the file can hold, for an operation that stores it; empty texts are refused where `nonEmpty`.
inline QuorResult_24_8 checkText(std::string_view operation, std::string_view what, const UnicodeString& text,
                                 bool nonEmpty) {
    if (nonEmpty && text.isEmpty())
        return invalidArgument(operation, std::string("the ") + std::string(what) + " is empty");
    if (!storableText(text))
        return invalidArgument(operation, std::string("the ") + std::string(what) +
                                              " holds a lone surrogate, which the file cannot hold");
    return {};
}

/// Runs `body` (returning a result) behind the fault seam; nothing it throws leaves the operation.
template <class Body>
QuorResult_24_8 guarded(std::string_view operation, Body&& body) noexcept {
    try {
        if (auto fault = passFault(operation); fault.failed())
            return fault;
        return body();
    } catch (const QuorException_24& error) {
        return storeResult(storeInternalErrorCode, operation, error.getText());
    } catch (const std::exception& error) {
        return storeResult(storeInternalErrorCode, operation, error.what());
    } catch (...) {
        return storeResult(storeInternalErrorCode, operation, "an unknown exception");
    }
}

/// The step of `onLiveRecord` inside `guarded`, for an operation that tries a way without the lock first.
template <class Body>
QuorResult_24_8 lockedOnLiveRecord(StoreState& state, Record& record, std::string_view operation,
                                   Body&& body) ABSL_NO_THREAD_SAFETY_ANALYSIS {
    const RecursiveLock_24_8 lock(state.mutex);
    if (!record.alive)
        return storeResult(storeObjectGoneCode, operation, guidText(record.guid));
    return body(record);
}

/// Runs `body` on `record` under the store's lock, behind `guarded`; a deleted or closed object fails. A body
/// that touches the store's state says that it runs under the lock (`ABSL_EXCLUSIVE_LOCKS_REQUIRED`); the
/// analysis cannot follow a lock into a body that a template calls, so it is told not to look at this call.
template <class Body>
QuorResult_24_8 onLiveRecord(StoreState& state, Record& record, std::string_view operation, Body&& body) {
    return guarded(operation, [&] { return lockedOnLiveRecord(state, record, operation, body); });
}

} // namespace Quor::Host::Persistence
