#pragma once

// Value types that the core accessor hands to other components or takes from them: undo support and
// orphaning rules per object type, and graph operations kept for a model that is not loaded.

#include "TarnCore/Types.h"

#include <Quor/Sequence.h>
#include <Quor/StringUtility.h>

#include <cstdint>

namespace Quor::Tarn {

/// How far the changes of a listed object type can be undone. A type that is not listed can be undone
/// fully and has no value.
enum class UndoSupportMode : uint8_t {
    CreateOnly = 1,  ///< undoing the creation of an object is supported, undoing other changes is not
    Unsupported = 2, ///< nothing about an object of the type can be undone
};

/// What an orphaning rule does to the related object.
enum class OrphanMode : int32_t {
    Orphan = 0,
    Indirect = 1,
    Update = 2,
};

/// How the related object of an orphaning rule stands to the owner.
enum class OrphanRelationship : int32_t {
    Contained = 0,
    Master = 1,
    Child = 2,
    Reference = 3,
    ReferencedBy = 4,
};

/// One orphaning rule of an owner type: the related type it concerns, how that type stands to the owner,
/// and the attribute that links them.
struct OrphaningRule {
    OrphanMode mode = OrphanMode::Orphan;
    UnicodeString type;
    OrphanRelationship relationship = OrphanRelationship::Contained;
    UnicodeString attribute;

    friend bool operator==(const OrphaningRule&, const OrphaningRule&) = default;
};

/// The orphaning rules of one owner type, in the order they are written, and the base type whose rules
/// follow them (empty when none).
struct OrphaningRuleSet {
    UnicodeString inheritedType;
    QuorSequence<OrphaningRule> rules;

    friend bool operator==(const OrphaningRuleSet&, const OrphaningRuleSet&) = default;
};

/// A graph operation kept for a model that is not loaded, replayed when the model is next created or opened.
/// Any other value is kept and skipped at the replay.
enum class DeferredNodeOp : uint32_t {
    RemoveNode = 0,                   ///< remove the object's node from the graph
    RemoveUpstreamDependencies = 1,   ///< remove every dependency that leads into the object
    RemoveDownstreamDependencies = 2, ///< remove every dependency that leads out of the object
    RemoveRepresentationDependencies =
        3, ///< remove the dependency to the object's first downstream representation
};

/// One kept graph operation: the node it concerns and what to do with it.
struct DeferredNodeOperation {
    Guid object;
    DeferredNodeOp op = DeferredNodeOp::RemoveNode;

    friend constexpr bool operator==(const DeferredNodeOperation&, const DeferredNodeOperation&) = default;
};

} // namespace Quor::Tarn
