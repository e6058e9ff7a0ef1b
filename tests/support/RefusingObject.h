#pragma once

// A stored object of the test's own, for shapes that the host's store cannot make: every call of
// IPersistentObject is refused, and a test overrides only the reads its case answers.

#include <Quor/Object.h>
#include <Quor/PersistenceFW/PersistentObject.h>

namespace Quor::Testing {

/// What a test object answers to a call it does not hold.
inline QuorResult_24_8 refused() {
    return kernelResult(KernelCallFailed, "not held by this test object");
}

/// A counted object implementing IPersistentObject and `More`, refusing every call of IPersistentObject.
template <class... More>
class RefusingPersistentObject : public QuorObject<PersistenceFW::CAEData::IPersistentObject, More...> {
protected:
    using IPersistentObject = PersistenceFW::CAEData::IPersistentObject;
    using ObjectList = QuorSequence<QuorSmartPointer<IPersistentObject>>;

public:
    QuorResult_24_8 getName(UnicodeString&) override { return refused(); }
    QuorResult_24_8 getGuid(Guid&) override { return refused(); }
    QuorResult_24_8 getTypeName(UnicodeString&) override { return refused(); }
    QuorResult_24_8 getTypeId(uint32_t&) override { return refused(); }
    QuorResult_24_8 getOwner(QuorSmartPointer<IPersistentObject>&) override { return refused(); }
    QuorResult_24_8 getParent(QuorSmartPointer<IPersistentObject>&) override { return refused(); }
    QuorResult_24_8 getChildren(ObjectList&) override { return refused(); }
    QuorResult_24_8 getChildrenOfType(uint32_t, ObjectList&) override { return refused(); }
    QuorResult_24_8 isContainer(bool&) override { return refused(); }
    QuorResult_24_8 isDynamicPersistentObject(bool&) override { return refused(); }
    QuorResult_24_8
    getDynamicPersistentObject(QuorSmartPointer<PersistenceFW::CAEData::IDynamicPersistentObject>&) override {
        return refused();
    }
    QuorResult_24_8 getAttachedService(QuorSmartPointer<QuorIService>&) override { return refused(); }
    QuorResult_24_8 isSameObject(const QuorSmartPointer<IPersistentObject>&, bool&) override {
        return refused();
    }
    QuorResult_24_8 getObjectByGuid(const Guid&, QuorSmartPointer<IPersistentObject>&) override {
        return refused();
    }
    QuorResult_24_8 getTaggedData(const UnicodeString&, QuorAny&) override { return refused(); }
    QuorResult_24_8 deleteObject() override { return refused(); }
    QuorResult_24_8 getBitFlags(const QuorSequence<uint8_t>&, uint64_t&) override { return refused(); }
    QuorResult_24_8 setBitFlags(const QuorSequence<uint8_t>&, uint64_t) override { return refused(); }
    QuorResult_24_8 getTimeStampFlag(bool&) override { return refused(); }
    QuorResult_24_8 setTimeStamp() override { return refused(); }
    QuorResult_24_8 setRevision(uint64_t) override { return refused(); }
    QuorResult_24_8 addDependencies(const ObjectList&) override { return refused(); }
    QuorResult_24_8 removeDependencies(const ObjectList&) override { return refused(); }
    QuorResult_24_8 getId(uint64_t&) override { return refused(); }
    QuorResult_24_8 getIdNumber(uint32_t&) override { return refused(); }
    QuorResult_24_8 getAppendages(ObjectList&) override { return refused(); }
};

} // namespace Quor::Testing
