// The listeners through which the persistence framework's undo history replays its steps into the object
// model: a dependency change into the dependency graph, an interaction move into the interaction. A replay
// that fails answers a result instead of throwing, so that the framework can go on with the rest of its undo
// or redo.

#include "core/TarnCore.h"

#include "generated/Exceptions.h"

#include <TarnCore/ITarnObject.h>

#include <Quor/Exception.h>
#include <Quor/PersistenceFW/PersistentObject.h>
#include <Quor/Services/DependencyGraph.h>

namespace Quor::Tarn {

namespace {

/// Runs `replay`; a user exception (the component's own among them) becomes a result of `code` with the
/// exception's text. Other exceptions pass.
template <class Replay>
QuorResult_24_8 replayed(ITarnCoreAccessorInterface& core, TarnResultCode code, Replay&& replay) {
    try {
        replay();
        return {};
    } catch (const QuorUserException_24& error) {
        return tarnResult(core.getResultModuleId(), code, error.getText());
    }
}

Guid guidOf(const QuorSmartPointer<IPersistentObject>& upstream) {
    Guid guid;
    check(upstream->getGuid(guid));
    return guid;
}

/// Adds the dependencies again. The persistence framework is replaying its own history, so the change is
/// not mirrored back into it.
void addAgain(ITarnDependencyManagerInterface& manager, const QuorSmartPointer<IPersistentObject>& upstream,
              const QuorSequence<Guid>& downstream) {
    manager.addDependenciesGUIDs(guidOf(upstream), downstream, false);
}

/// Removes the dependencies again; a node or an edge that is gone already is what was asked for.
void removeAgain(ITarnDependencyManagerInterface& manager,
                 const QuorSmartPointer<IPersistentObject>& upstream, const QuorSequence<Guid>& downstream) {
    const auto result = manager.removeDependenciesGUIDsWithResult(guidOf(upstream), downstream, false);
    if (result.isOK() || result.getCode() == graphUnknownNodeCode || result.getCode() == graphUnknownEdgeCode)
        return;
    throwDependencyManagerException(result, "Error encountered while removing dependency: ");
}

} // namespace

QuorResult_24_8 TarnCore::onUndoAddDependency(const QuorSmartPointer<IPersistentObject>& upstream,
                                              const QuorSequence<Guid>& downstream) {
    if (cleanedUp.load(std::memory_order_acquire))
        return {};
    return replayed(*this, DependencyChangeUndoFailed, [&] { removeAgain(*this, upstream, downstream); });
}

QuorResult_24_8 TarnCore::onRedoAddDependency(const QuorSmartPointer<IPersistentObject>& upstream,
                                              const QuorSequence<Guid>& downstream) {
    if (cleanedUp.load(std::memory_order_acquire))
        return {};
    return replayed(*this, DependencyChangeRedoFailed, [&] { addAgain(*this, upstream, downstream); });
}

QuorResult_24_8 TarnCore::onUndoRemoveDependency(const QuorSmartPointer<IPersistentObject>& upstream,
                                                 const QuorSequence<Guid>& downstream) {
    if (cleanedUp.load(std::memory_order_acquire))
        return {};
    return replayed(*this, DependencyChangeUndoFailed, [&] { addAgain(*this, upstream, downstream); });
}

QuorResult_24_8 TarnCore::onRedoRemoveDependency(const QuorSmartPointer<IPersistentObject>& upstream,
                                                 const QuorSequence<Guid>& downstream) {
    if (cleanedUp.load(std::memory_order_acquire))
        return {};
    return replayed(*this, DependencyChangeRedoFailed, [&] { removeAgain(*this, upstream, downstream); });
}

void TarnCore::moveInteraction(const QuorSmartPointer<QuorIServiceInterface>& interaction,
                               const QuorSmartPointer<QuorIServiceInterface>& first,
                               const QuorSmartPointer<QuorIServiceInterface>& second, bool back) {
    const auto wrapper = wrapObject(interaction);
    if (!wrapper)
        return;
    const auto moving = wrapper.cast<ITarnInteraction>();
    const auto firstInstance = wrapObject(first).cast<ITarnInstance>();
    const auto secondInstance = wrapObject(second).cast<ITarnInstance>();
    // The objects that the move changed are the interaction's concern.
    if (back)
        static_cast<void>(moving->moveBetweenInstances(secondInstance, firstInstance));
    else
        static_cast<void>(moving->moveBetweenInstances(firstInstance, secondInstance));
}

QuorResult_24_8 TarnCore::onUndoInteractionMove(const QuorSmartPointer<QuorIServiceInterface>& interaction,
                                                const QuorSmartPointer<QuorIServiceInterface>& first,
                                                const QuorSmartPointer<QuorIServiceInterface>& second) {
    if (cleanedUp.load(std::memory_order_acquire))
        return {};
    return replayed(*this, InteractionMoveUndoFailed,
                    [&] { moveInteraction(interaction, first, second, true); });
}

QuorResult_24_8 TarnCore::onRedoInteractionMove(const QuorSmartPointer<QuorIServiceInterface>& interaction,
                                                const QuorSmartPointer<QuorIServiceInterface>& first,
                                                const QuorSmartPointer<QuorIServiceInterface>& second) {
    if (cleanedUp.load(std::memory_order_acquire))
        return {};
    return replayed(*this, InteractionMoveRedoFailed,
                    [&] { moveInteraction(interaction, first, second, false); });
}

} // namespace Quor::Tarn
