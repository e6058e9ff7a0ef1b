#include "core/PathTokens.h"

namespace Quor::Tarn {

bool hasPathRoot(std::string_view path) {
    return path.starts_with("//");
}

std::vector<std::string> splitPath(std::string_view path) {
    std::vector<std::string> tokens;
    while (!path.empty()) {
        const auto end = path.find('/');
        if (const auto piece = path.substr(0, end); !piece.empty())
            tokens.emplace_back(piece);
        if (end == std::string_view::npos)
            break;
        path.remove_prefix(end + 1);
    }
    return tokens;
}

void splitPathToken(std::string& prefix, std::string& token) {
    const auto colon = token.find(':');
    if (colon == std::string::npos) {
        prefix.clear();
        return;
    }
    prefix = token.substr(0, colon);
    token.erase(0, colon + 1);
}

} // namespace Quor::Tarn
