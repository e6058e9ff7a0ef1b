#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace Quor::Testing {

/// The lines of a captured output, without their line ends.
inline std::vector<std::string> linesOf(const std::string& output) {
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace Quor::Testing
