/*
 * Turns numbers, enumerated values, mesh flags and id lists into the text pieces that the report's
 * writers pass to `reportLine`. Enumerated values are looked up by position in fixed tables or by
 * search in a given member list, and unknown values become question marks instead of errors. The
 * functions keep no state between calls, so they can be called in any order.
 */
#include "report/LineText.h"

#include <Quor/StringUtility.h>

#include <algorithm>

namespace Quor::Tarn {

namespace {

// A name's position is its value, so 5 gives "2D_Shell"; inserting or reordering entries would
// rename every value after the change.
constexpr std::string_view regionTypes[] = {
    "Undefined", "Geometry", "0D",       "1D_Linear", "1D_Edge",          "2D_Shell",   "2D_Solid",
    "3D",        "Elements", "BodyOnly", "MeshOnly",  "Grouped_Elements", "Grouped_0D",
};
// `writeAssociationLine` compares against the text "Element" to decide whether to list ids, so
// that spelling matters beyond the output.
constexpr std::string_view associationEntityTypes[] = {
    "Undefined", "Part", "MeshBody", "Element", "GeomBody", "Geometry", "FEM.FEMesh", "FEM.ContinuousMesh",
};
constexpr std::string_view associationPropertyTypes[] = {"Undefined", "Material", "Section", "Behavior"};

std::string_view nameIn(std::span<const std::string_view> names, uint32_t value) {
    // The bound check keeps stored values from reading past a table: with 13 region types, 12
    // gives "Grouped_0D" and 13 gives "?".
    return value < names.size() ? names[value] : std::string_view("?");
}

} // namespace

std::ostream& operator<<(std::ostream& stream, Indent indent) {
    for (uint32_t i = 0; i < indent.width; ++i)
        stream.put(' ');
    return stream;
}

std::string numberText(int64_t value) {
    return StringUtilityInstance_24_8().toString(value);
}

std::string numberText(uint64_t value) {
    return StringUtilityInstance_24_8().toString(value);
}

std::string_view regionTypeName(uint32_t type) {
    return nameIn(regionTypes, type);
}

std::string_view associationEntityTypeName(uint32_t type) {
    return nameIn(associationEntityTypes, type);
}

std::string_view associationPropertyTypeName(uint32_t type) {
    return nameIn(associationPropertyTypes, type);
}

std::string_view enumerationMemberName(std::span<const EnumerationMember> members, uint32_t value) {
    // If several members share a value, the first one decides, even when its name is empty.
    const auto found = std::find_if(members.begin(), members.end(),
                                    [&](const EnumerationMember& member) { return member.value == value; });
    return found == members.end() || found->name.empty() ? std::string_view("???") : found->name;
}

std::string meshAttributeText(const MeshFlags& flags) {
    const std::pair<bool, std::string_view> named[] = {
        {flags.curve, ",Curve"},         {flags.surface, ",Surface"}, {flags.solid, ",Solid"},
        {flags.isExplicit, ",Explicit"}, {flags.seed, ",Seed"},       {flags.continuous, ",Continuous"},
    };
    std::string text;
    for (const auto& [set, name] : named)
        if (set)
            text += name;
    // Every name brings its own leading comma and the first is cut off here: ",Surface,Explicit"
    // becomes "Surface,Explicit". An empty text is returned as it is, since `substr(1)` would
    // throw on it.
    return text.empty() ? text : text.substr(1);
}

std::string dimensionText(const QuorSequence<int32_t>& dimensions) {
    std::string text = "[";
    // Dimensions 2 and 3 give "[2,3]"; an empty list gives "[]".
    for (std::size_t i = 0; i < dimensions.size(); ++i)
        text += (i == 0 ? "" : ",") + numberText(dimensions[i]);
    return text + "]";
}

std::string elementIdText(const QuorSequence<int64_t>& elementIds) {
    // With 501 ids, 500 are listed and ",..." follows; with exactly 500 there is no such ending.
    const std::size_t listed = std::min(elementIds.size(), elementIdLimit);
    std::string text = "(";
    for (std::size_t i = 0; i < listed; ++i)
        text += (i == 0 ? "" : ",") + numberText(elementIds[i]);
    if (elementIds.size() > elementIdLimit)
        text += ",...";
    return text + ")";
}

} // namespace Quor::Tarn
