/*
 * Answers the general object operations for a blob, which has a record inside its container but no
 * object record of its own. Every operation passes its work as a lambda to the virtual `readBlob`;
 * the view class in StoredObject.cpp implements that by taking the store's lock and refusing when
 * the container or the blob is no longer alive. Output parameters are written only inside the
 * lambda, so a refused call leaves them as the caller had them. The answers come from the blob's
 * record, from its container's record, or from fixed values, and `none` supplies the failure for
 * data a blob does not have.
 */
#include "persistence/StoredBlob.h"

#include "persistence/Operations.h"
#include "persistence/StoredObject.h"

#include <atomic>

namespace Quor::Host::Persistence {

using namespace PersistenceFW::CAEData;

// The caller must hold the store's lock, because testing the number and setting it are two
// separate steps. The counter is atomic all the same: it is shared by all stores in the process,
// and each store locks only its own mutex.
void numberBlob(BlobRecord& blob) {
    // Above every record's number, which counts up from 1 in the file.
    static std::atomic<uint64_t> next{uint64_t{1} << 63};
    // Zero means not yet numbered, so a second view of the same blob keeps the first number. The
    // first blob gets 9223372036854775808 (2^63), the next 9223372036854775809. Relaxed order is
    // enough, since only the uniqueness of the value matters here.
    if (blob.id == 0)
        blob.id = next.fetch_add(1, std::memory_order_relaxed);
}

// Goes through `readBlob` rather than failing at once, so a deleted blob is reported as gone and
// only a live one as an invalid argument. `what` completes the message, as in "a blob has no
// revision".
QuorResult_24_8 StoredBlob::none(std::string_view operation, std::string_view what) {
    return readBlob(operation, [&](const std::shared_ptr<StoreState>&, Record&, BlobRecord&) {
        return invalidArgument(operation, std::string("a blob has no ") + std::string(what));
    });
}

QuorResult_24_8 StoredBlob::getName(UnicodeString& name) {
    return readBlob("IPersistentObject::getName",
                    [&](const std::shared_ptr<StoreState>&, Record&, BlobRecord& blob) {
                        name = blob.info.name;
                        return QuorResult_24_8();
                    });
}

QuorResult_24_8 StoredBlob::getGuid(Guid&) {
    return none("IPersistentObject::getGuid", "Guid of its own");
}

QuorResult_24_8 StoredBlob::getTypeName(UnicodeString& typeName) {
    return readBlob("IPersistentObject::getTypeName",
                    [&](const std::shared_ptr<StoreState>&, Record&, BlobRecord&) {
                        typeName = uStringFromString(blobTypeName);
                        return QuorResult_24_8();
                    });
}

QuorResult_24_8 StoredBlob::getTypeId(uint32_t& typeId) {
    return readBlob("IPersistentObject::getTypeId",
                    [&](const std::shared_ptr<StoreState>& state, Record&, BlobRecord&)
                        ABSL_EXCLUSIVE_LOCKS_REQUIRED(state->mutex) {
                            // `typeIdOf` needs the store's lock, which `readBlob` holds while the
                            // lambda runs.
                            typeId = state->typeIdOf(uStringFromString(blobTypeName));
                            return QuorResult_24_8();
                        });
}

QuorResult_24_8 StoredBlob::getOwner(QuorSmartPointer<IPersistentObject>& owner) {
    return readBlob("IPersistentObject::getOwner",
                    [&](const std::shared_ptr<StoreState>& state, Record& container,
                        BlobRecord&) ABSL_EXCLUSIVE_LOCKS_REQUIRED(state->mutex) {
                        // The owner is the container's owner, not the container. A container with
                        // a null owner stands in itself, since `viewOf` would turn the null Guid
                        // into an empty handle.
                        owner = viewOf(state, container.owner.isNull() ? container.guid : container.owner);
                        return QuorResult_24_8();
                    });
}

QuorResult_24_8 StoredBlob::getParent(QuorSmartPointer<IPersistentObject>& parent) {
    return readBlob("IPersistentObject::getParent",
                    [&](const std::shared_ptr<StoreState>& state, Record& container, BlobRecord&)
                        ABSL_EXCLUSIVE_LOCKS_REQUIRED(state->mutex) {
                            // One level up, unlike `getOwner`: this is the container itself,
                            // whatever owns it.
                            parent = viewOf(state, container.guid);
                            return QuorResult_24_8();
                        });
}

QuorResult_24_8 StoredBlob::getChildren(ObjectList& children) {
    return readBlob("IPersistentObject::getChildren",
                    [&](const std::shared_ptr<StoreState>&, Record&, BlobRecord&) {
                        // Succeeds with a new empty list, which also drops whatever the caller's
                        // list held, so a walk down the tree ends at a blob without an error.
                        children = ObjectList();
                        return QuorResult_24_8();
                    });
}

// The type id is ignored: even an id that names no type gives an empty list and success.
QuorResult_24_8 StoredBlob::getChildrenOfType(uint32_t, ObjectList& children) {
    return readBlob("IPersistentObject::getChildrenOfType",
                    [&](const std::shared_ptr<StoreState>&, Record&, BlobRecord&) {
                        children = ObjectList();
                        return QuorResult_24_8();
                    });
}

QuorResult_24_8 StoredBlob::isContainer(bool& container) {
    return readBlob("IPersistentObject::isContainer",
                    [&](const std::shared_ptr<StoreState>&, Record&, BlobRecord&) {
                        container = false;
                        return QuorResult_24_8();
                    });
}

QuorResult_24_8 StoredBlob::isDynamicPersistentObject(bool& dynamic) {
    return readBlob("IPersistentObject::isDynamicPersistentObject",
                    [&](const std::shared_ptr<StoreState>&, Record&, BlobRecord&) {
                        dynamic = false;
                        return QuorResult_24_8();
                    });
}

QuorResult_24_8 StoredBlob::getDynamicPersistentObject(QuorSmartPointer<IDynamicPersistentObject>& object) {
    return readBlob("IPersistentObject::getDynamicPersistentObject",
                    [&](const std::shared_ptr<StoreState>&, Record&, BlobRecord&) {
                        // Having no such object is a success with an empty handle, so callers must
                        // test the handle and not only the result.
                        object.reset();
                        return QuorResult_24_8();
                    });
}

QuorResult_24_8 StoredBlob::getAttachedService(QuorSmartPointer<QuorIService>& service) {
    return readBlob("IPersistentObject::getAttachedService",
                    [&](const std::shared_ptr<StoreState>&, Record&, BlobRecord&) {
                        service.reset();
                        return QuorResult_24_8();
                    });
}

QuorResult_24_8 StoredBlob::isSameObject(const QuorSmartPointer<IPersistentObject>& other, bool& same) {
    constexpr std::string_view operation = "IPersistentObject::isSameObject";
    // The outer `guarded` covers the call on `other`, which is made before `readBlob` takes this
    // store's lock. That object may belong to another store, and calling it under this lock would
    // nest the two locks.
    return guarded(operation, [&]() -> QuorResult_24_8 {
        // Blob numbers are unique among all stored objects' numbers.
        uint64_t otherId = 0;
        // A null `other`, or one whose `getId` fails, makes the answer false instead of failing
        // the call. Numbers are compared because a blob has no Guid; they live in the blob's
        // record, so two views of one blob are the same object.
        const bool otherNumbered = other && other->getId(otherId).isOK();
        return readBlob(operation, [&](const std::shared_ptr<StoreState>&, Record&, BlobRecord& blob) {
            same = otherNumbered && otherId == blob.id;
            return QuorResult_24_8();
        });
    });
}

QuorResult_24_8 StoredBlob::getObjectByGuid(const Guid& guid, QuorSmartPointer<IPersistentObject>&) {
    return readBlob("IPersistentObject::getObjectByGuid", [&](const std::shared_ptr<StoreState>&, Record&,
                                                              BlobRecord& blob) {
        // A blob holds no objects, so every Guid is reported as not found and the output handle
        // stays untouched.
        return storeResult(storeNotFoundCode, "object",
                           guidText(guid) + " in the blob " + stringFromUString(blob.info.name));
    });
}

QuorResult_24_8 StoredBlob::getTaggedData(const UnicodeString& tag, QuorAny&) {
    return readBlob("IPersistentObject::getTaggedData",
                    [&](const std::shared_ptr<StoreState>&, Record&, BlobRecord&) {
                        // The same code that a stored object gives for a missing tag, so callers
                        // can treat both alike.
                        return storeResult(storeNotFoundCode, "tagged value", tag);
                    });
}

QuorResult_24_8 StoredBlob::deleteObject() {
    return readBlob(
        "IPersistentObject::deleteObject", [&](const std::shared_ptr<StoreState>&, Record&, BlobRecord&) {
            // `deleteBlob` also takes the blob out of its container's list and notes the deletion
            // in the store; nothing is changed here.
            return invalidArgument("IPersistentObject::deleteObject",
                                   "a blob is deleted through its container's IContainer::deleteBlob");
        });
}

// Fails even for an empty index list, for which a stored object answers 0.
QuorResult_24_8 StoredBlob::getBitFlags(const QuorSequence<uint8_t>&, uint64_t&) {
    return none("IPersistentObject::getBitFlags", "flags");
}

QuorResult_24_8 StoredBlob::setBitFlags(const QuorSequence<uint8_t>&, uint64_t) {
    return none("IPersistentObject::setBitFlags", "flags");
}

QuorResult_24_8 StoredBlob::getTimeStampFlag(bool&) {
    return none("IPersistentObject::getTimeStampFlag", "time stamp");
}

QuorResult_24_8 StoredBlob::setTimeStamp() {
    return none("IPersistentObject::setTimeStamp", "time stamp");
}

QuorResult_24_8 StoredBlob::setRevision(uint64_t) {
    return none("IPersistentObject::setRevision", "revision");
}

// The list is not examined, so an empty one fails too.
QuorResult_24_8 StoredBlob::addDependencies(const ObjectList&) {
    return none("IPersistentObject::addDependencies", "dependencies");
}

QuorResult_24_8 StoredBlob::removeDependencies(const ObjectList&) {
    return none("IPersistentObject::removeDependencies", "dependencies");
}

QuorResult_24_8 StoredBlob::getId(uint64_t& id) {
    return readBlob("IPersistentObject::getId",
                    [&](const std::shared_ptr<StoreState>&, Record&, BlobRecord& blob) {
                        // Never 0, because making the view numbers the blob first. The number is
                        // not stored, so it must not be kept as a lasting reference to the blob.
                        id = blob.id;
                        return QuorResult_24_8();
                    });
}

QuorResult_24_8 StoredBlob::getIdNumber(uint32_t& idNumber) {
    return readBlob("IPersistentObject::getIdNumber",
                    [&](const std::shared_ptr<StoreState>&, Record&, BlobRecord&) {
                        // Zero is also what a stored object answers when it has no id number
                        // attribute.
                        idNumber = 0;
                        return QuorResult_24_8();
                    });
}

QuorResult_24_8 StoredBlob::getAppendages(ObjectList& appendages) {
    return readBlob("IPersistentObject::getAppendages",
                    [&](const std::shared_ptr<StoreState>&, Record&, BlobRecord&) {
                        appendages = ObjectList();
                        return QuorResult_24_8();
                    });
}

} // namespace Quor::Host::Persistence
