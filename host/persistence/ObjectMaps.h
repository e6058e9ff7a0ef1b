#pragma once

// Object maps in the store (Persistence.h says what a map holds and when its index is stale).

#include "persistence/Record.h"

#include <memory>

namespace Quor::Host::Persistence {

/// The object map `name` of `model`, called under the store's lock; fails when the model holds none.
QuorResult_24_8 openObjectMap(const std::shared_ptr<StoreState>& state, const Record& model,
                              const UnicodeString& name,
                              QuorSmartPointer<PersistenceFW::CAEData::IObjectMap>& map)
    ABSL_EXCLUSIVE_LOCKS_REQUIRED(state->mutex);

} // namespace Quor::Host::Persistence
