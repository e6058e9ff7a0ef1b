#pragma once

// Diagnostic lines on standard output. A line is built whole and written with one call, ended by a line
// end and a flush, so lines of several threads never mix.
//
//     trace(level, 2, "   Calling preUpdate() on object", DisplayName{object});
//
// writes the line only when `level` is 2 or more. The parts are formatted only when the line is written;
// a part that is costly to compute is passed as a small object whose `operator<<` does the work.
//
// The texts of the lines are frozen, byte for byte, misspellings included ("precess", "potUpdate",
// "Tarn DepenMan"): the tools that read this output match them as they stand. Do not correct them.

#include <Quor/StringUtility.h>

#include <unicode/ustream.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

namespace Quor::Tarn {

/// Writes `text` and a line end to standard output and flushes it.
void writeOutputLine(std::string_view text);
/// Writes `text`, which may hold many lines, to standard output as it stands and flushes it; no other
/// diagnostic line comes in between.
void writeOutput(std::string_view text);

/// Writes the parts as one line. Kept out of line and apart from the hot code: the lines are written only
/// while diagnostics are on, and a stream built inline would cost its callers, the generate loop's steps
/// among them, the setting up of its parts at every call, written or not.
template <class... Parts>
[[gnu::noinline, gnu::cold]] void writeLine(const Parts&... parts) {
    std::ostringstream line;
    (line << ... << parts);
    writeOutputLine(line.view());
}

/// Writes the parts as one line when `level` is at least `atLeast` (a signed comparison).
template <class... Parts>
void trace(int64_t level, int64_t atLeast, const Parts&... parts) {
    if (level >= atLeast)
        writeLine(parts...);
}

} // namespace Quor::Tarn
