#pragma once

// A blob as a stored object: besides its content (IBlob) a blob answers IPersistentObject, named by its
// blob name, of the type "Simulation.Blob", with its container as its parent and no children. It has a
// number of its own (`getId`), given when the store first hands out a view of it and not stored, from a
// range that no record's number reaches; no Guid, flags, time stamp, revision or dependencies.

#include "persistence/Record.h"

#include <Quor/PersistenceFW/PersistentObject.h>

#include <absl/functional/function_ref.h>

#include <memory>
#include <string_view>

namespace Quor::Host::Persistence {

inline constexpr std::string_view blobTypeName = "Simulation.Blob";

/// Gives `blob` its number when it has none yet. Called under the store's lock.
void numberBlob(BlobRecord& blob);

/// IPersistentObject of a blob, answered from the blob's record and its container's.
class StoredBlob : public PersistenceFW::CAEData::IPersistentObject {
public:
    using ObjectList = QuorSequence<QuorSmartPointer<PersistenceFW::CAEData::IPersistentObject>>;

    QuorResult_24_8 getName(UnicodeString& name) override;
    /// Fails: a blob has no Guid of its own.
    QuorResult_24_8 getGuid(Guid& guid) override;
    QuorResult_24_8 getTypeName(UnicodeString& typeName) override;
    QuorResult_24_8 getTypeId(uint32_t& typeId) override;
    QuorResult_24_8 getOwner(QuorSmartPointer<PersistenceFW::CAEData::IPersistentObject>& owner) override;
    /// The container.
    QuorResult_24_8 getParent(QuorSmartPointer<PersistenceFW::CAEData::IPersistentObject>& parent) override;
    QuorResult_24_8 getChildren(ObjectList& children) override;
    QuorResult_24_8 getChildrenOfType(uint32_t typeId, ObjectList& children) override;
    QuorResult_24_8 isContainer(bool& container) override;
    QuorResult_24_8 isDynamicPersistentObject(bool& dynamic) override;
    QuorResult_24_8 getDynamicPersistentObject(
        QuorSmartPointer<PersistenceFW::CAEData::IDynamicPersistentObject>& object) override;
    QuorResult_24_8 getAttachedService(QuorSmartPointer<QuorIService>& service) override;
    QuorResult_24_8 isSameObject(const QuorSmartPointer<PersistenceFW::CAEData::IPersistentObject>& other,
                                 bool& same) override;
    QuorResult_24_8
    getObjectByGuid(const Guid& guid,
                    QuorSmartPointer<PersistenceFW::CAEData::IPersistentObject>& object) override;
    QuorResult_24_8 getTaggedData(const UnicodeString& tag, QuorAny& value) override;
    /// Fails: a blob is deleted through its container (`IContainer::deleteBlob`).
    QuorResult_24_8 deleteObject() override;
    QuorResult_24_8 getBitFlags(const QuorSequence<uint8_t>& indices, uint64_t& bits) override;
    QuorResult_24_8 setBitFlags(const QuorSequence<uint8_t>& indices, uint64_t bits) override;
    QuorResult_24_8 getTimeStampFlag(bool& flag) override;
    QuorResult_24_8 setTimeStamp() override;
    QuorResult_24_8 setRevision(uint64_t revision) override;
    QuorResult_24_8 addDependencies(const ObjectList& downstream) override;
    QuorResult_24_8 removeDependencies(const ObjectList& downstream) override;
    QuorResult_24_8 getId(uint64_t& id) override;
    QuorResult_24_8 getIdNumber(uint32_t& idNumber) override;
    QuorResult_24_8 getAppendages(ObjectList& appendages) override;

protected:
    using Body = absl::FunctionRef<QuorResult_24_8(const std::shared_ptr<StoreState>& state,
                                                   Record& container, BlobRecord& blob)>;

    ~StoredBlob() = default;
    /// Runs `body` on the live blob and its container under the store's lock, behind the fault seam.
    virtual QuorResult_24_8 readBlob(std::string_view operation, Body body) = 0;

private:
    /// What every operation that a blob has no data for answers.
    QuorResult_24_8 none(std::string_view operation, std::string_view what);
};

} // namespace Quor::Host::Persistence
