/*
 * Holds one process-wide plan that makes a chosen call fail. `failCall` fills the plan and arms
 * it; while it is armed, host operations report their names to `shouldFail`, which counts matching
 * calls down and disarms the plan at the one to fail. Operations with a result get the failure as
 * that result, the others as an exception.
 */
#include "services/Faults.h"

#include "services/Results.h"

#include <Quor/Exception.h>
#include <Quor/Mutex.h>

#include <atomic>

namespace Quor::Host {

std::atomic<bool> detail::faultArmed{false};

namespace {

struct Plan {
    /// Read first without the lock, so that an unarmed call costs one load; set and cleared under it.
    std::atomic<bool>& armed = detail::faultArmed;
    Mutex mutex;
    std::string operation ABSL_GUARDED_BY(mutex); // empty: any operation
    uint64_t remaining ABSL_GUARDED_BY(mutex) = 0;
    uint64_t counted ABSL_GUARDED_BY(mutex) = 0;
    std::string failed ABSL_GUARDED_BY(mutex);
};

Plan& plan() {
    static Plan instance;
    return instance;
}

// True when this call is the armed one; disarms then.
bool shouldFail(std::string_view operation) {
    auto& p = plan();
    if (!p.armed.load(std::memory_order_acquire))
        return false;
    const MutexLock lock(p.mutex);
    // Checked again under the lock, since another thread may have used up or replaced the plan
    // after the first look.
    if (!p.armed.load(std::memory_order_relaxed) || (!p.operation.empty() && p.operation != operation))
        return false;
    ++p.counted;
    // Armed with 3, the count goes to 2, 1 and 0, and the third matching call fails.
    if (--p.remaining != 0)
        return false;
    p.armed.store(false, std::memory_order_release);
    p.failed = operation;
    return true;
}

QuorResult_24_8 injectedFailure(std::string_view operation) {
    auto result = hostResult(injectedFailureCode);
    result.addParam(operation);
    return result;
}

} // namespace

void Faults::failCall(std::string operation, uint64_t n) {
    auto& p = plan();
    const MutexLock lock(p.mutex);
    p.operation = std::move(operation);
    p.remaining = n;
    p.counted = 0;
    p.failed.clear();
    // A count of 0 leaves the plan disarmed, which is how `reset` works; armed with 0, the
    // countdown would wrap around.
    p.armed.store(n > 0, std::memory_order_release);
}

void Faults::reset() {
    failCall(std::string(), 0);
}

std::string Faults::failedOperation() {
    auto& p = plan();
    const MutexLock lock(p.mutex);
    return p.failed;
}

uint64_t Faults::countedCalls() {
    auto& p = plan();
    const MutexLock lock(p.mutex);
    return p.counted;
}

QuorResult_24_8 detail::passArmedFault(std::string_view operation) {
    return shouldFail(operation) ? injectedFailure(operation) : QuorResult_24_8();
}

void detail::passArmedFaultOrThrow(std::string_view operation) {
    if (shouldFail(operation))
        throwSystemException(injectedFailureCode, injectedFailure(operation).toString());
}

} // namespace Quor::Host
