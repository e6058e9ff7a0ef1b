#pragma once

// The core's settings: the switches of `TarnResources.xml` and the diagnostics levels and flags. Callers on
// any thread read and set them without a lock, so each is atomic; relaxed order is enough, as no other
// state is published through them.

#include "TarnCore/Types.h"

#include <Quor/StringUtility.h>

#include <atomic>
#include <cstdint>
#include <string>

namespace Quor::Tarn {

/// The configuration and diagnostics settings of one core, with their start values.
struct Settings {
    // Configuration keys, read by the start from `TarnResources.xml`.

    /// `CheckCirDependenciesMode`: 0, 1 or 2.
    std::atomic<uint32_t> checkCircularDependenciesMode{0};
    /// `TarnNameManagement`: models name their new objects from the base-name table.
    std::atomic<bool> nameManagement{true};
    /// `TarnProxyCache`: object wrappers are cached.
    std::atomic<bool> proxyCacheEnabled{false};
    /// `UseICM`.
    std::atomic<bool> useICM{true};
    /// `UseOrphaningRules`.
    std::atomic<bool> useOrphaningRules{true};
    /// `AddUndoSupportForObjectCreation`.
    std::atomic<bool> addUndoSupportForObjectCreation{true};
    /// `DMDevCheckUpdateMethodDependencies`.
    std::atomic<bool> checkUpdateMethodDependencies{false};
    /// `UseExternalBlobsForRawResult`.
    std::atomic<bool> useExternalBlobsForRawResult{false};
    /// `UseExternalBlobsForSupporting`.
    std::atomic<bool> useExternalBlobsForSupporting{false};
    /// `UseGUIDReferences`.
    std::atomic<bool> useGUIDReferences{false};

    // Diagnostics, from the keys `Tarn_DIAGNOSTICS`, `Tarn_DM_METRICS` and `Tarn_DM_DIAGNOSTICS`.

    /// The core's trace level; 0 writes no trace lines.
    std::atomic<int64_t> coreDiagnosticsLevel{0};
    /// Diagnostics codes from 100 up (other than 101 to 103), one bit each.
    std::atomic<uint64_t> diagnosticsBits{0};
    /// The dependency manager's word: metrics in the upper 32 bits, diagnostics in the lower.
    std::atomic<int64_t> dmDiagnosticsSettings{0};
    /// Code 101: the configuration values are echoed as they are read (0 or 1).
    std::atomic<int64_t> echoConfiguration{0};
    /// Code 102 was given (0 or 1).
    std::atomic<int64_t> diagnosticsCode102{0};
    /// Code 103: the proxy cache writes trace lines (0 or 1).
    std::atomic<int64_t> proxyCacheTrace{0};

    /// The check options that the dependency manager receives at the start.
    DependencyCheckOptions dependencyCheckOptions() const {
        return {checkUpdateMethodDependencies.load(std::memory_order_relaxed),
                checkCircularDependenciesMode.load(std::memory_order_relaxed)};
    }
};

/// The bit of `Settings::diagnosticsBits` that a diagnostics code stands for: (code - 101) mod 64, never
/// negative (100 is bit 63, 165 bit 0), for any code. Unsigned arithmetic wraps modulo 2^64, a multiple of
/// 64, so it gives the remainder of the exact difference without overflowing at the ends of the range.
inline uint64_t diagnosticsBit(int64_t code) {
    return uint64_t{1} << ((static_cast<uint64_t>(code) - 101u) % 64);
}

/// Applies one diagnostics code: below 100 (negative ones too) it is the trace level; 101 echoes the
/// configuration, 102 sets its flag, 103 turns on the proxy-cache trace; any other code sets its bit.
inline void applyDiagnosticsCode(Settings& settings, int32_t code) {
    constexpr auto relaxed = std::memory_order_relaxed;
    if (code < 100)
        settings.coreDiagnosticsLevel.store(code, relaxed);
    else if (code == 101)
        settings.echoConfiguration.store(1, relaxed);
    else if (code == 102)
        settings.diagnosticsCode102.store(1, relaxed);
    else if (code == 103)
        settings.proxyCacheTrace.store(1, relaxed);
    else
        settings.diagnosticsBits.fetch_or(diagnosticsBit(code), relaxed);
}

/// Applies the codes of a `Tarn_DIAGNOSTICS` value in list order, so that the last level wins. The value
/// is a list separated by ","; one leading double quote, one leading single quote, one trailing double
/// quote and one trailing single quote are removed first, in this order, each only while at least two
/// characters are left. Items that are not numbers are skipped.
inline void applyDiagnosticsCodes(Settings& settings, std::string codes) {
    if (codes.size() >= 2 && codes.front() == '"')
        codes.erase(0, 1);
    if (codes.size() >= 2 && codes.front() == '\'')
        codes.erase(0, 1);
    if (codes.size() >= 2 && codes.back() == '"')
        codes.pop_back();
    if (codes.size() >= 2 && codes.back() == '\'')
        codes.pop_back();
    for (const int32_t code : StringUtilityInstance_24_8().splitToInt32(codes, ",", -1, false))
        applyDiagnosticsCode(settings, code);
}

/// The dependency manager's diagnostics word: `metrics` in the upper 32 bits plus `diagnostics`, wrapping
/// as unsigned arithmetic does.
inline int64_t dependencyManagerWord(int64_t metrics, int64_t diagnostics) {
    return static_cast<int64_t>((static_cast<uint64_t>(metrics) << 32) + static_cast<uint64_t>(diagnostics));
}

} // namespace Quor::Tarn
