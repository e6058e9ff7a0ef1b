#pragma once

// The lines that depend on an object's kind: the headline and sub-lines chosen by the persistence type
// name or the dynamic type name, and the representation lines that follow an object's properties, DPOs and
// blobs. Each kind is a row of a table with a small writer function.

#include "report/Report.h"

#include <string_view>

namespace Quor::Tarn {

/// What a line writer knows of the object whose lines it writes.
struct ObjectLines {
    const CoreAccess& core;
    const QuorSmartPointer<IPersistentObject>& object;
    uint32_t indent;
    /// The persistence type name without "Simulation.".
    const UnicodeString& typeName;
    const UnicodeString& name;
    /// Empty unless the object carries a dynamic type.
    const UnicodeString& dynamicTypeName;
    /// The type name, followed by the dynamic type name in round brackets when there is one.
    const UnicodeString& displayType;
};

/// Writes some lines of one object; returns a failed read that ends the run, throws what ends the object.
using LineWriter = QuorResult_24_8 (*)(const ObjectLines& lines);

/// The object's headline and the sub-lines of its kind.
QuorResult_24_8 writeKindLines(const ObjectLines& lines);

/// The representation lines of the object's kind.
struct RepresentationKind {
    /// Whether the lines, and everything after them, stand for an object expanded before.
    bool guarded;
    LineWriter write;
};
/// The representation lines of the object's kind; null when its kind has none.
const RepresentationKind* representationKind(const ObjectLines& lines);

/// A line at the object's indent + 2: `heading` and the object's name; nothing for an empty handle.
void writeNamed(const ObjectLines& lines, std::string_view heading,
                const QuorSmartPointer<ITarnObject>& object);

// The writers of the persistence kinds.
QuorResult_24_8 writeGenericLines(const ObjectLines& lines);
QuorResult_24_8 writeInstanceLine(const ObjectLines& lines);
QuorResult_24_8 writeMeshLines(const ObjectLines& lines);
QuorResult_24_8 writeMeshBodyLine(const ObjectLines& lines);
QuorResult_24_8 writeSectionLines(const ObjectLines& lines);
QuorResult_24_8 writeBodyInstanceLines(const ObjectLines& lines);
QuorResult_24_8 writeEntryLines(const ObjectLines& lines);

// The writers of the object-model kinds.
QuorResult_24_8 writeRegionLines(const ObjectLines& lines);
QuorResult_24_8 writePointLines(const ObjectLines& lines);
QuorResult_24_8 writeConnectionLines(const ObjectLines& lines);
QuorResult_24_8 writePointMassLines(const ObjectLines& lines);
QuorResult_24_8 writeInterfacePointLines(const ObjectLines& lines);
QuorResult_24_8 writeSensorLines(const ObjectLines& lines);
QuorResult_24_8 writeBeamShapeLine(const ObjectLines& lines);
QuorResult_24_8 writePartRepLine(const ObjectLines& lines);
QuorResult_24_8 writeConcentratedPartRepLine(const ObjectLines& lines);
QuorResult_24_8 writeAssemblyRepLine(const ObjectLines& lines);
QuorResult_24_8 writeAssociationLine(const ObjectLines& lines);

} // namespace Quor::Tarn
