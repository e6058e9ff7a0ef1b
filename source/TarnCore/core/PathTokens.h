#pragma once

// The grammar of object paths: "//", then tokens separated by "/", each a prefix, ":" and a name, such as
// "//m:Wing/i:Root Assembly". Free functions on 8-bit text; they need no service.

#include <string>
#include <string_view>
#include <vector>

namespace Quor::Tarn {

/// Whether `path` begins with "//", as every object path does.
bool hasPathRoot(std::string_view path);

/// The tokens of `path` in order: the pieces between its "/", empty pieces dropped.
std::vector<std::string> splitPath(std::string_view path);

/// Moves the text of `token` before its first ":" to `prefix` and leaves the text after it in `token`;
/// without ":" the prefix is empty and the token stays whole. A name may itself hold ":".
void splitPathToken(std::string& prefix, std::string& token);

} // namespace Quor::Tarn
