#pragma once

// The handles of stored objects and blobs: thin views over a record. One class serves every kind; the
// interfaces it answers beyond IPersistentObject and IStoredObject follow from the record's capabilities.
// A view of a deleted object, or of a closed project, fails every operation except `getGuid`.

#include "persistence/Persistence.h"
#include "persistence/Record.h"

#include <Quor/Object.h>

#include <memory>
#include <string>

namespace Quor::Host::Persistence {

/// The count of a stored object's view. A record names its view while the view lives (`Record::view`), so
/// that every look-up of the object hands out the same view instead of making one: the store makes a view
/// only when the object has none that still counts.
class ViewCount : public QuorIDisposable {
public:
    ViewCount(const ViewCount&) = delete;
    ViewCount& operator=(const ViewCount&) = delete;

    void addReference() noexcept { count_.add(); }
    void releaseReference(QuorIDisposable*& objectToDestroy) noexcept {
        objectToDestroy = count_.release() ? this : nullptr;
    }
    /// A new reference unless the count has reached 0, when the view is on its way out.
    bool tryAddReference() noexcept { return count_.tryAdd(); }
    int32_t getInterface(const QuorUUID&, void*&) noexcept { return 1; }
    std::string getImplementationName() { return "Quor.Object"; }
    int64_t getInstanceID() const noexcept { return instanceId_; }
    uint32_t capabilities() const noexcept { return record_->capabilities; }

    /// Unlinks the view from its record under the store's lock, so that no look-up hands it out any more,
    /// and deletes it. A look-up under the lock meanwhile finds a count of 0 and makes a new view.
    void dispose() override;

protected:
    ViewCount(std::shared_ptr<StoreState> state, std::shared_ptr<Record> record) noexcept
        : state_(std::move(state))
        , instanceId_(nextInstanceId())
        , record_(std::move(record)) {}
    virtual ~ViewCount() = default;

    // A look-up of the object takes a reference, and the caller calls through the object interface into
    // the record: the record's handle and the count come last, beside the pointer of that interface, which
    // the view (StoredObject.cpp) places just after this part, so that the three share a cache line at
    // three of the four placements of the 16-byte aligned view, where they shared one at one in four.
    const std::shared_ptr<StoreState> state_;

private:
    const int64_t instanceId_;

protected:
    const std::shared_ptr<Record> record_;

private:
    QuorReferenceCounter count_;
};

/// The handle of a stored object: its live view, or a new one.
QuorSmartPointer<PersistenceFW::CAEData::IPersistentObject> viewOf(const std::shared_ptr<StoreState>& state,
                                                                   const std::shared_ptr<Record>& record);

/// The same, for a caller that holds the store's lock already.
QuorSmartPointer<PersistenceFW::CAEData::IPersistentObject>
lockedViewOf(const std::shared_ptr<StoreState>& state, const std::shared_ptr<Record>& record)
    ABSL_EXCLUSIVE_LOCKS_REQUIRED(state->mutex);

/// The handle of the object `guid` when the project holds it, empty otherwise.
QuorSmartPointer<PersistenceFW::CAEData::IPersistentObject> viewOf(const std::shared_ptr<StoreState>& state,
                                                                   const Guid& guid)
    ABSL_EXCLUSIVE_LOCKS_REQUIRED(state->mutex);

} // namespace Quor::Host::Persistence
