#pragma once

// The handles of stored objects and blobs: thin views over a record. One class serves every kind; the
// interfaces it answers beyond IPersistentObject and IStoredObject follow from the record's capabilities.
// A view of a deleted object, or of a closed project, fails every operation except `getGuid`.

#include "persistence/Persistence.h"
#include "persistence/Record.h"

#include <Quor/Object.h>

#include <memory>

namespace Quor::Host::Persistence {

/// The handle of a stored object.
QuorSmartPointer<PersistenceFW::CAEData::IPersistentObject> viewOf(const std::shared_ptr<StoreState>& state,
                                                                   const std::shared_ptr<Record>& record);

/// The handle of the object `guid` when the project holds it, empty otherwise.
QuorSmartPointer<PersistenceFW::CAEData::IPersistentObject> viewOf(const std::shared_ptr<StoreState>& state,
                                                                   const Guid& guid)
    ABSL_EXCLUSIVE_LOCKS_REQUIRED(state->mutex);

} // namespace Quor::Host::Persistence
