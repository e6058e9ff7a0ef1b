#include "generated/Trace.h"

#include <cstdio>
#include <iostream>
#include <mutex>

namespace Quor::Tarn {

void writeOutputLine(std::string_view text) {
    static std::mutex outputMutex;
    const std::lock_guard lock(outputMutex);
    std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
    std::cout << '\n' << std::flush;
}

} // namespace Quor::Tarn
