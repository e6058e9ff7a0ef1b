#pragma once

// The one seam through which a test makes a host operation fail. Every operation of a host service passes
// through it first, under its name "Interface::operation" (such as "QuorIFileUtils::fileExists"), so that
// error paths are tested through the real services and not through a second set of fakes.
//
// A typical loop fails the first host call of a scenario, then the second, and so on, until a run passes
// without reaching the armed call; after each run it checks that nothing was lost.

#include <Quor/Result.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace Quor::Host {

/// Arms and reads the process-wide fault plan. Safe from any thread; costs one atomic load per call while
/// nothing is armed.
class Faults {
public:
    /// From now on the n-th call (1: the next one) of `operation` fails, once; with an empty name the n-th
    /// call of any host operation fails. Replaces whatever was armed before.
    static void failCall(std::string operation, uint64_t n);
    /// Disarms and forgets what failed.
    static void reset();
    /// The name of the operation whose call was failed since the last arming; empty while none was.
    static std::string failedOperation();
    /// The calls of the armed operation (of any, with an empty name) that passed the seam since the last
    /// arming, the failed one included. Arming with a count no run reaches counts the calls of a clean run.
    static uint64_t countedCalls();
};

/// Arms `Faults::failCall` for its scope and resets the plan when it ends.
class [[nodiscard]] ScopedFault {
public:
    ScopedFault(std::string operation, uint64_t n) { Faults::failCall(std::move(operation), n); }
    ~ScopedFault() { Faults::reset(); }
    ScopedFault(const ScopedFault&) = delete;
    ScopedFault& operator=(const ScopedFault&) = delete;
};

namespace detail {
/// Set while a failure is planned, so that an unarmed call costs one load.
extern std::atomic<bool> faultArmed;
QuorResult_24_8 passArmedFault(std::string_view operation);
void passArmedFaultOrThrow(std::string_view operation);
} // namespace detail

/// Counts one call of `operation`: the injected failure (`injectedFailureCode` of Results.h, naming the
/// operation) when it is the armed call, OK otherwise. Always inlined, so that while nothing is armed the
/// caller's check of the result folds away and the call costs the load alone.
[[gnu::always_inline]] inline QuorResult_24_8 passFault(std::string_view operation) {
    if (!detail::faultArmed.load(std::memory_order_acquire))
        return {};
    return detail::passArmedFault(operation);
}

/// For operations without a result: counts one call and throws the injected failure as a framework system
/// exception when it is the armed call.
[[gnu::always_inline]] inline void passFaultOrThrow(std::string_view operation) {
    if (detail::faultArmed.load(std::memory_order_acquire))
        detail::passArmedFaultOrThrow(operation);
}

} // namespace Quor::Host
