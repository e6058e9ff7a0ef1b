#pragma once

// Immutable copies in the store (Persistence.h says what a copy holds and when one is reused). Both
// functions run under the store's lock, which the caller holds.

#include "persistence/Record.h"

#include <memory>

namespace Quor::Host::Persistence {

/// Copies `source`, a live dynamic persistent object, with what `request` names; `pairs` receives one
/// (working-set Guid, copy Guid) pair per object copied, the source first.
QuorResult_24_8 makeImmutableCopy(const std::shared_ptr<StoreState>& state, const RecordHandle& source,
                                  const PersistenceFW::CAEData::ICCopyRequest& request,
                                  QuorSmartPointer<PersistenceFW::CAEData::IDynamicPersistentObject>& copy,
                                  QuorSequence<GuidPair>& pairs) ABSL_EXCLUSIVE_LOCKS_REQUIRED(state->mutex);

/// The latest copy of `source` that `model` holds in its copy model; empty when there is none.
QuorResult_24_8 findImmutableCopy(const std::shared_ptr<StoreState>& state, const Record& model,
                                  const QuorSmartPointer<PersistenceFW::CAEData::IPersistentObject>& source,
                                  QuorSmartPointer<PersistenceFW::CAEData::IPersistentObject>& copy)
    ABSL_EXCLUSIVE_LOCKS_REQUIRED(state->mutex);

} // namespace Quor::Host::Persistence
