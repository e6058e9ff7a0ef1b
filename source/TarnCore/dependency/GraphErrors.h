#pragma once

// The graph's cycle error (2308) names the edges of the cycle by their Guids, "<a1,a2|b1,b2>" for each
// edge; a person wants the objects. These functions read such a text and build the message that names them.

#include <Quor/Guid.h>
#include <Quor/Result.h>
#include <Quor/Services/DependencyGraph.h>
#include <Quor/StringUtility.h>

#include <absl/functional/function_ref.h>

#include <optional>
#include <string_view>
#include <vector>

namespace Quor::Tarn {

/// The graph's answers about what it holds: an unknown node or edge, a taken Guid, a refused argument or
/// text. Any other failure, the cycle error aside, is the graph service's own.
inline bool isGraphAnswer(const QuorResult_24_8& result) {
    return result.getModuleId() == 0 && result.getCode() >= graphUnknownNodeCode &&
           result.getCode() <= graphTextRefusedCode;
}

/// The (upstream, downstream) pairs of a graph error text, in order: each "<" opens a pair of two Guids,
/// each written as its two halves in unsigned decimal, "a1,a2|b1,b2>". Nothing when a pair is malformed
/// (a missing separator, a half that is no number or does not fit 64 bits).
std::optional<std::vector<GuidPair>> readGraphErrorPairs(std::string_view text);

/// The message of a graph error text: the text up to its first "<", then "<" name "|" name "> " for each
/// pair, with `nameOf` giving the name of a Guid. A text with a malformed pair is given as it stands.
UnicodeString graphErrorMessage(std::string_view text, absl::FunctionRef<UnicodeString(const Guid&)> nameOf);

} // namespace Quor::Tarn
