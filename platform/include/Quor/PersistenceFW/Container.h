#pragma once

// Containers: stored objects that hold blobs and dynamic persistent objects. Models are containers, and so
// are generic containers; each is reached by casting the stored object to IContainer.
//
// Every operation returns a QuorResult_24_8, code 0 on success, and hands its values back through out
// parameters. A failure leaves every out parameter as it was before the call; a sequence given as an out
// parameter is replaced, not appended to.

#include "Quor/Any.h"
#include "Quor/Interface.h"
#include "Quor/PersistenceFW/Forward.h"
#include "Quor/Result.h"
#include "Quor/Sequence.h"
#include "Quor/SmartPointer.h"
#include "Quor/StringUtility.h"

#include <cstdint>
#include <string_view>

namespace Quor::PersistenceFW::CAEData {

/// Which dynamic persistent objects of a container a query matches: those that meet every condition given.
/// A query with every field at its default matches all of them.
struct DPOQuery {
    /// The object's name; empty: any name.
    UnicodeString name;
    /// Together with `attributeValue`: only objects whose attribute of this name holds that value; empty: no
    /// attribute condition.
    UnicodeString attributeName;
    QuorAny attributeValue;
    /// Only objects of these dynamic types; empty: every type.
    QuorSequence<UnicodeString> dynamicTypeNames;
};

/// A stored object that holds blobs and dynamic persistent objects.
class IContainer : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.PersistenceFW.CAEData.IContainer";

    /// The blob of that name. OK only when the container holds it.
    virtual QuorResult_24_8 findBlob(const UnicodeString& name, QuorSmartPointer<IBlob>& blob) = 0;
    /// A new empty blob described by `info`; fails when the container holds a blob of that name already.
    virtual QuorResult_24_8 createBlob(const BlobInfo& info, QuorSmartPointer<IBlob>& blob) = 0;
    /// Removes the blob of that name; fails when the container holds none.
    virtual QuorResult_24_8 deleteBlob(const UnicodeString& name) = 0;
    /// The container's blobs, in the store's order.
    virtual QuorResult_24_8 getBlobs(QuorSequence<QuorSmartPointer<IBlob>>& blobs) = 0;
    /// A new generic container of that name inside this one; `hidden` keeps it out of users' views.
    virtual QuorResult_24_8 createGenericContainer(const UnicodeString& name, bool hidden,
                                                   QuorSmartPointer<IContainer>& container) = 0;
    /// The first dynamic persistent object that `query` matches; OK with an empty handle when none does.
    virtual QuorResult_24_8
    findDynamicPersistentObject(const DPOQuery& query,
                                QuorSmartPointer<IDynamicPersistentObject>& object) = 0;
    /// Every dynamic persistent object of the container that `query` matches, in the store's order.
    virtual QuorResult_24_8
    queryDynamicPersistentObjects(const DPOQuery& query,
                                  QuorSequence<QuorSmartPointer<IDynamicPersistentObject>>& objects) = 0;
    /// The material assigned to the container's entities of `dimension` (0 to 3); OK with an empty handle
    /// when none is.
    virtual QuorResult_24_8 getMaterial(int32_t dimension, QuorSmartPointer<IMaterial>& material) = 0;
    /// The section property of that dimension, as `getMaterial`.
    virtual QuorResult_24_8 getSectionProperty(int32_t dimension,
                                               QuorSmartPointer<ISectionProperty>& property) = 0;
    /// The behavior property of that dimension, as `getMaterial`.
    virtual QuorResult_24_8 getBehaviorProperty(int32_t dimension,
                                                QuorSmartPointer<IBehaviorProperty>& property) = 0;

protected:
    ~IContainer() = default;
};

} // namespace Quor::PersistenceFW::CAEData
