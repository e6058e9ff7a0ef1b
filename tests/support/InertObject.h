#pragma once

// An object-model object of the test's own, for what the host's objects do not do: every call of ITarnObject
// does nothing and answers nothing, and a test overrides only the calls its case needs.

#include "support/RefusingObject.h"

#include <TarnCore/ITarnObject.h>

#include <Quor/Object.h>

namespace Quor::Testing {

/// A counted object implementing ITarnObject and `More`; its upgrade is refused.
template <class... More>
class InertObject : public QuorObject<Tarn::ITarnObject, More...> {
protected:
    using IPersistentObject = PersistenceFW::CAEData::IPersistentObject;
    using ITarnObject = Tarn::ITarnObject;

public:
    uint64_t getRevision() override { return 0; }
    void setRevision(uint64_t) override {}
    Tarn::UpdateMode getUpdateMode() override { return {}; }
    Tarn::NodeState getState() override { return {}; }
    void setState(Tarn::NodeState) override {}
    UnicodeString getName() override { return {}; }
    UnicodeString getTypeName() override { return {}; }
    Guid getGuid() override { return {}; }
    UnicodeString getFullName() override { return {}; }
    QuorSmartPointer<IPersistentObject> getPersistentObject() override { return {}; }
    QuorSmartPointer<IPersistentObject> getUnderlyingObject() override { return {}; }
    QuorSmartPointer<ITarnObject> getParent() override { return {}; }
    QuorSmartPointer<Tarn::ITarnModel> getModel() override { return {}; }
    void prepareAsBacklink() override {}
    uint32_t getReferenceCount(Guid&, Guid&) override { return 0; }
    bool getRemovalFlag() override { return false; }
    void onPreRemove() override {}
    void removeBacklinksToMe() override {}
    void removeWithoutFlag() override {}
    void removeWithFlag() override {}
    void clearChanges(uint64_t, uint64_t) override {}
    QuorSequence<QuorSmartPointer<ITarnObject>> getBacklinks(const UnicodeString&) override { return {}; }
    QuorResult_24_8 upgradeObject(const std::string&, uint32_t, const QuorSmartPointer<IPersistentObject>&,
                                  QuorSequence<QuorSmartPointer<ITarnObject>>&) override {
        return refused();
    }
    void onImmutableCopyCreated(const QuorSmartPointer<ITarnObject>&) override {}
    void refresh() override {}
};

} // namespace Quor::Testing
