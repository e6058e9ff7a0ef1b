#pragma once

// Readers of the core's XML resource files. Each one takes a document that is already parsed, so that it
// needs no service and can be tested on its own; finding and parsing the file is the caller's business.
// The tables they fill live in `TypeTables`, which the core publishes whole once a file has been read.

#include "TarnCore/CoreTypes.h"
#include "TarnCore/TarnExceptions.h"

#include <Quor/Mutex.h>
#include <Quor/Result.h>
#include <Quor/Sequence.h>
#include <Quor/Services/XmlDom.h>
#include <Quor/SmartPointer.h>
#include <Quor/StringUtility.h>

#include <absl/container/btree_map.h>
#include <absl/container/btree_set.h>
#include <absl/container/flat_hash_map.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Quor::Tarn {

/// Hash of a text for the hash maps keyed by type name; equality stays exact.
struct UnicodeStringHash {
    size_t operator()(const UnicodeString& text) const { return static_cast<size_t>(text.hashCode()); }
};

/// Type names ordered by UTF-16 code units.
using TypeNameSet = absl::btree_set<UnicodeString>;
/// Object types with limited undo, by type name.
using UndoSupportTable = absl::flat_hash_map<UnicodeString, UndoSupportMode, UnicodeStringHash>;
/// Orphaning rules by owner type.
using OrphaningRuleTable = absl::btree_map<UnicodeString, OrphaningRuleSet>;
/// Dynamic types by base type, in the order the schema lists them.
using DerivedTypesTable = absl::btree_map<UnicodeString, QuorSequence<UnicodeString>>;

/// A result of the component: the code as its message id, under the component's module id.
QuorResult_24_8 componentResult(uint32_t moduleId, TarnResultCode code);
QuorResult_24_8 componentResult(uint32_t moduleId, TarnResultCode code, const UnicodeString& parameter);

// Type-list files: a `Tarn` root holding one element named after the file (its name up to the first
// ".xml"), whose `ObjType` children carry `Name` and, in the undo list, `CreateOnly`.

/// Appends the `ObjType` elements of a parsed type-list file. `fileName` is the bare name: it gives the list
/// element's name and starts every error text. Throws QuorUserException_24 for a document without root, a
/// root other than `Tarn` and a missing list element; TarnException when a read of the tree fails.
void parseObjTypeList(const UnicodeString& fileName, const QuorSmartPointer<Plix::QuorIDOMDocument>& document,
                      QuorSequence<QuorSmartPointer<Plix::QuorIDOMElement>>& elements);

/// Appends the `Name` of each element; an element without one adds an empty name. Throws TarnException
/// when a read fails.
void appendObjTypeNames(const QuorSequence<QuorSmartPointer<Plix::QuorIDOMElement>>& elements,
                        QuorSequence<UnicodeString>& names);

/// The undo table of the `ObjType` elements of the undo list: `CreateOnly` exactly "true" gives CreateOnly,
/// anything else Unsupported; a repeated name keeps its first entry. Throws TarnException when `Name` or
/// `CreateOnly` cannot be read.
UndoSupportTable readUndoSupportTable(const QuorSequence<QuorSmartPointer<Plix::QuorIDOMElement>>& elements);

/// Reads the orphaning rules of a parsed `TarnOrphaningRules.xml` into `rules`, which it replaces. Gives 110
/// for a document without root or a relationship that is not one of the five names, 111 for a root other
/// than `Tarn`; a failed read of the tree passes through. After a failure `rules` holds the owner types
/// read before it.
QuorResult_24_8 readOrphaningRules(const QuorSmartPointer<Plix::QuorIDOMDocument>& document,
                                   uint32_t moduleId, OrphaningRuleTable& rules);

/// One dynamic type of the schema that derives from a base.
struct DynamicTypeDerivation {
    UnicodeString name;
    UnicodeString base;

    friend bool operator==(const DynamicTypeDerivation&, const DynamicTypeDerivation&) = default;
};

/// Appends, in document order, each `DynamicPersistentObject` of a parsed `TarnSchema.xml` whose
/// `derived_from` is not empty. Gives 110 for a document without root and 111 for a root other than
/// `DynamicSchema`; a failed read of the tree passes through.
QuorResult_24_8 readDynamicSchema(const QuorSmartPointer<Plix::QuorIDOMDocument>& document, uint32_t moduleId,
                                  std::vector<DynamicTypeDerivation>& derivations);

/// The derived types of each base, in document order; a name listed twice under one base occurs twice.
DerivedTypesTable makeDerivedTypesTable(const std::vector<DynamicTypeDerivation>& derivations);

/// Lets every owner type with rules of its own that the schema derives from a base inherit that base's
/// rules; when the schema lists the type more than once, the last base wins.
void applyInheritance(const std::vector<DynamicTypeDerivation>& derivations, OrphaningRuleTable& rules);

/// The rules of `typeName`, then those of the type it inherits from, and so on; the walk stops at a type
/// without an entry or an inherited type, and at a type it has met already.
QuorSequence<OrphaningRule> collectOrphaningRules(const OrphaningRuleTable& rules,
                                                  const UnicodeString& typeName);

/// Appends the types derived from `baseTypeName`; with `recursive`, each level's list is followed by the
/// derived types of each of its members in turn. A type already on the current path is not entered again.
void appendDerivedTypes(const DerivedTypesTable& derivedTypes, const UnicodeString& baseTypeName,
                        bool recursive, QuorSequence<UnicodeString>& types);

/// One entry for every "module" element below the root of a parsed localization file, in document order:
/// its `id`, or none when it has no `id`. Throws TarnException on a failed read.
std::vector<std::optional<std::string>>
readLocalizationModuleIds(const QuorSmartPointer<Plix::QuorIDOMDocument>& document);

/// The tables the core fills from its resource files. Each loader builds its table aside and publishes it
/// whole under the lock, so a reader on another thread sees either the old table or the new one, and a
/// repeated start replaces what an earlier one left.
struct TypeTables {
    mutable SharedMutex mutex;
    TypeNameSet timeStampTypes ABSL_GUARDED_BY(mutex);
    UndoSupportTable undoRedoUnsupportedTypes ABSL_GUARDED_BY(mutex);
    OrphaningRuleTable orphaningRules ABSL_GUARDED_BY(mutex);
    DerivedTypesTable derivedTypesMap ABSL_GUARDED_BY(mutex);
};

} // namespace Quor::Tarn
