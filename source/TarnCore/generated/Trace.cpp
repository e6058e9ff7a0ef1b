#include "generated/Trace.h"

#include <cstdio>
#include <iostream>
#include <mutex>

namespace Quor::Tarn {

namespace {

/// Writes `text`, then `end` when it is not 0, and flushes, under the one lock of all diagnostic output.
void writeWhole(std::string_view text, char end) {
    static std::mutex outputMutex;
    const std::lock_guard lock(outputMutex);
    std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (end != 0)
        std::cout << end;
    std::cout << std::flush;
}

} // namespace

void writeOutputLine(std::string_view text) {
    writeWhole(text, '\n');
}

void writeOutput(std::string_view text) {
    writeWhole(text, 0);
}

} // namespace Quor::Tarn
