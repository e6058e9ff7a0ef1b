#pragma once

// Immutable copies of dynamic objects, and the environment around the one the core works with: which
// working-set object corresponds to which object of the copy, and a dependency graph of the copy's objects.
// Closing the current model resets the environment.

#include "TarnCore/Types.h"

#include <Quor/Interface.h>
#include <Quor/Sequence.h>
#include <Quor/SmartPointer.h>

#include <string_view>

namespace Quor::Tarn {

class ITarnObject;

/// Calls take no lock of their own; use the environment from one thread at a time.
class ITarnICEnvironmentInterface : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.Tarn.ITarnICEnvironment";

    /// `createImmutableCopyV2` without related objects.
    virtual QuorSmartPointer<ITarnObject> createImmutableCopy(const QuorSmartPointer<ITarnObject>& object,
                                                              bool environment, bool& reused) = 0;
    /// Empties both directions of the Guid mapping.
    virtual void clearWorkingSetToICMapping() = 0;
    /// Replaces the mapping with the one saved in the model that holds `object`; a model without a saved
    /// mapping, or with an empty one, leaves it unchanged. Throws, leaving it unchanged, for an empty
    /// `object`, an owner that is no model, and a saved mapping that cannot be read or is no whole number of
    /// 32-byte records.
    virtual void loadWorkingSetToICMapping(const QuorSmartPointer<ITarnObject>& object) = 0;
    /// Empties the mapping and forgets the environment's copy.
    virtual void resetICEnvironment() = 0;
    /// Adds each (working set, copy) pair in both directions; a Guid mapped already keeps its first partner.
    virtual void setWorkingSetToICMapping(const QuorSequence<GuidPair>& pairs) = 0;
    /// Stores the graph and the mapping in the model of the environment's copy, the mapping as one 32-byte
    /// record per working-set object in the order of its Guid: the working-set Guid's halves, then the
    /// copy's, each a little-endian u64. Throws when there is no copy.
    virtual void saveICEnvironment() = 0;
    /// `resetICEnvironment`, then reloads the current model's graph. Throws without a current model.
    virtual void resetICEnvironmentAndReloadGraph() = 0;
    /// The copy's Guid of a working-set Guid; `guid` itself when it is not mapped.
    virtual Guid toICGuid(const Guid& guid) = 0;
    /// The working-set Guid of a copy's Guid; `guid` itself when it is not mapped.
    virtual Guid fromICGuid(const Guid& guid) = 0;
    /// The copy's object of a working-set object; `object` itself when it is not mapped.
    virtual QuorSmartPointer<ITarnObject> toICObject(const QuorSmartPointer<ITarnObject>& object) = 0;
    /// The working-set object of a copy's object; `object` itself when it is not mapped.
    virtual QuorSmartPointer<ITarnObject> fromICObject(const QuorSmartPointer<ITarnObject>& object) = 0;
    /// Copies the dynamic `object` with `related` and maps the copied Guids; throws on failure. With
    /// `environment` the copy becomes the environment's, reusing an earlier one where allowed (`reused`).
    virtual QuorSmartPointer<ITarnObject>
    createImmutableCopyV2(const QuorSmartPointer<ITarnObject>& object, bool environment,
                          const QuorSequence<QuorSmartPointer<ITarnObject>>& related, bool& reused) = 0;
    /// `createImmutableCopyV2` with the copied objects renamed.
    virtual QuorSmartPointer<ITarnObject>
    createImmutableCopyWithRename(const QuorSmartPointer<ITarnObject>& object, bool environment,
                                  const QuorSequence<QuorSmartPointer<ITarnObject>>& related,
                                  bool& reused) = 0;

protected:
    ~ITarnICEnvironmentInterface() = default;
};

} // namespace Quor::Tarn
