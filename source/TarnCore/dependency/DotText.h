#pragma once

// The graph's DOT text names each node by the two halves of its Guid, as the tokens "part1:<hex>" and
// "part2:<hex>". For a person the manager rewrites it into a text whose node lines show the objects.

#include "TarnCore/Types.h"

#include <Quor/Guid.h>
#include <Quor/StringUtility.h>

#include <absl/functional/function_ref.h>
#include <unicode/regex.h>

#include <cstdint>

namespace Quor::Tarn {

/// What the node line of a DOT dump shows, each field as it stands (not yet escaped).
struct DotNodeFields {
    UnicodeString label;
    UnicodeString state;
    UnicodeString mode;
    UnicodeString revision;
};

/// The fields of a node whose Guid has a first half of 0.
DotNodeFields deletedNodeFields();
/// The fields of a node without an object.
DotNodeFields invalidNodeFields();
/// The fields of a node with an object: its display name, its state and mode as the trace lines write them
/// (`stateToString`, `modeToString`), its revision.
DotNodeFields objectNodeFields(const UnicodeString& displayName, NodeState state, UpdateMode mode,
                               uint64_t revision);

/// `text` between double quotes as DOT reads it: a double quote or a backslash is preceded by a backslash,
/// and a line end is written as "\n".
UnicodeString quotedDotText(const UnicodeString& text);

/// Reads the node tokens of `input` with `matcher` (reset on the input), in pairs: the first of a pair gives
/// the first half of a Guid, the next the second, each read as hexadecimal after its first 6 characters.
/// Without any pair the input is given unchanged. Otherwise: "digraph G {", "graph [CurrentRevision=R]",
/// one line per node "n[label=...,state=...,mode=...,revision=...]" numbered from 0 in input order with
/// the fields of `fieldsOf`, then the input from 4 characters after the last pair onward. A token left
/// without a partner ends the node part and is not a node.
UnicodeString rewriteDotText(const UnicodeString& input, icu::RegexMatcher& matcher, uint64_t currentRevision,
                             absl::FunctionRef<DotNodeFields(const Guid&)> fieldsOf);

} // namespace Quor::Tarn
