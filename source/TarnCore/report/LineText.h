#pragma once

// The texts of the contents report that need no service: the indentation and ending of a line, numbers,
// the names of enumerated values, the attributes of a mesh and the lists of an association.

#include "generated/Trace.h"

#include <TarnCore/ITarnObjectKinds.h>

#include <Quor/Sequence.h>

#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

namespace Quor::Tarn {

/// The leading blanks of a report line.
struct Indent {
    uint32_t width;
};
std::ostream& operator<<(std::ostream& stream, Indent indent);

/// Writes one report line: `indent` blanks, then the parts, then a line end and a flush. Texts are written
/// as UTF-8; numbers are passed as `numberText`, so that no stream locale changes them.
template <class... Parts>
void reportLine(uint32_t indent, const Parts&... parts) {
    writeLine(Indent{indent}, parts...);
}

/// Decimal digits, with a leading "-" for a negative value.
std::string numberText(int64_t value);
std::string numberText(uint64_t value);
inline std::string numberText(int32_t value) {
    return numberText(static_cast<int64_t>(value));
}
inline std::string numberText(uint32_t value) {
    return numberText(static_cast<uint64_t>(value));
}

/// The name of an application region's type (0 to 12); "?" for any other value.
std::string_view regionTypeName(uint32_t type);
/// The name of an association's entity type (0 to 7); "?" for any other value.
std::string_view associationEntityTypeName(uint32_t type);
/// The name of an association's property type (0 to 3); "?" for any other value.
std::string_view associationPropertyTypeName(uint32_t type);
/// The name of `value` among `members`; "???" for a value that has none or an empty name.
std::string_view enumerationMemberName(std::span<const EnumerationMember> members, uint32_t value);

/// The flags of a mesh, in the order the report names them.
struct MeshFlags {
    bool curve = false;
    bool surface = false;
    bool solid = false;
    bool isExplicit = false;
    bool seed = false;
    bool continuous = false;
};
/// The names of the flags that are set, separated by ","; empty when none is ("Surface,Explicit").
std::string meshAttributeText(const MeshFlags& flags);

/// "[" + the dimensions separated by "," + "]".
std::string dimensionText(const QuorSequence<int32_t>& dimensions);
/// The most element ids an association line lists.
inline constexpr std::size_t elementIdLimit = 500;
/// "(" + the first `elementIdLimit` ids separated by "," + ",..." when there are more + ")".
std::string elementIdText(const QuorSequence<int64_t>& elementIds);

} // namespace Quor::Tarn
