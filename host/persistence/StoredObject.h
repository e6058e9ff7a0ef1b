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

/// The count of a stored object's view. A record names its view while the view lives
/// (`Record::viewRoomNamed`), so that every look-up of the object hands out the same view instead of making
/// one: the store makes a view only when the object has none that still counts. The view is made in the
/// record's own room
/// (`ViewRoom`) unless that room still holds a view on its way out or the view needs more room.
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
    uint32_t capabilities() const noexcept { return record_->capabilities; }

protected:
    ViewCount(RecordHandle record, bool inRoom) noexcept
        : record_(std::move(record))
        , inRoom_(inRoom) {}
    virtual ~ViewCount() = default;

    // A look-up of the object takes a reference, and the caller calls through the object interface into
    // the record: the record's handle and the count, then the object interface and the stored object's,
    // end the view (StoredObject.cpp), so that in the record's room they lie just before the record's fields
    // that a generate reads.
    const RecordHandle record_;

private:
    QuorReferenceCounter count_;

protected:
    /// The view lies in its record's room (`ViewRoom`).
    const bool inRoom_;
};

/// The handle of a stored object: its live view, or a new one. The record is held by the caller's handle, or
/// by the index while the caller holds the store's lock.
QuorSmartPointer<PersistenceFW::CAEData::IPersistentObject> viewOf(const std::shared_ptr<StoreState>& state,
                                                                   Record* record);
inline QuorSmartPointer<PersistenceFW::CAEData::IPersistentObject>
viewOf(const std::shared_ptr<StoreState>& state, const RecordHandle& record) {
    return viewOf(state, record.get());
}

/// The same, for a caller that holds the store's lock already.
QuorSmartPointer<PersistenceFW::CAEData::IPersistentObject>
lockedViewOf(const std::shared_ptr<StoreState>& state, Record* record)
    ABSL_EXCLUSIVE_LOCKS_REQUIRED(state->mutex);

/// The handle of the object `guid` when the project holds it, empty otherwise.
QuorSmartPointer<PersistenceFW::CAEData::IPersistentObject> viewOf(const std::shared_ptr<StoreState>& state,
                                                                   const Guid& guid)
    ABSL_EXCLUSIVE_LOCKS_REQUIRED(state->mutex);

} // namespace Quor::Host::Persistence
