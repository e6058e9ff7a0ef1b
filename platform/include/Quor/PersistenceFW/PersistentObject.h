#pragma once

// The operations that every stored object answers, and two kinds reached from it by cast: dynamic persistent
// objects and instances. Each interface of a stored object is a separate cast target; one object answers
// several of them.
//
// Every operation returns a QuorResult_24_8, code 0 on success, and hands its values back through out
// parameters. A failure leaves every out parameter as it was before the call; a sequence given as an out
// parameter is replaced, not appended to. Handles that an operation gives may be empty where it says so.

#include "Quor/Any.h"
#include "Quor/Interface.h"
#include "Quor/PersistenceFW/Forward.h"
#include "Quor/Result.h"
#include "Quor/Sequence.h"
#include "Quor/SmartPointer.h"
#include "Quor/StringUtility.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace Quor::PersistenceFW::CAEData {

/// The result code of a lookup (of an object by its Guid, of a blob or a model by its name) that finds
/// nothing: the project holds no such thing. Any other failure says that the lookup itself failed, and
/// tells nothing about whether the thing exists.
inline constexpr int32_t notFoundCode = 2462;

/// A stored object: a node of the project's object tree with a name, a type, an identity and flags.
class IPersistentObject : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.PersistenceFW.CAEData.IPersistentObject";

    virtual QuorResult_24_8 getName(UnicodeString& name) = 0;
    /// The object's identity; never [0,0] for a stored object.
    virtual QuorResult_24_8 getGuid(Guid& guid) = 0;
    /// The dotted persistence type name, such as "Simulation.Part".
    virtual QuorResult_24_8 getTypeName(UnicodeString& typeName) = 0;
    /// The type registry's id of the persistence type name.
    virtual QuorResult_24_8 getTypeId(uint32_t& typeId) = 0;
    /// The model that holds the object; empty for an object that no model holds.
    virtual QuorResult_24_8 getOwner(QuorSmartPointer<IPersistentObject>& owner) = 0;
    /// The object directly above this one in the tree; empty at the top.
    virtual QuorResult_24_8 getParent(QuorSmartPointer<IPersistentObject>& parent) = 0;
    /// The direct children, in the store's order.
    virtual QuorResult_24_8 getChildren(QuorSequence<QuorSmartPointer<IPersistentObject>>& children) = 0;
    /// The direct children whose persistence type has the id `typeId`, in the store's order.
    virtual QuorResult_24_8
    getChildrenOfType(uint32_t typeId, QuorSequence<QuorSmartPointer<IPersistentObject>>& children) = 0;
    /// Whether the object holds blobs and dynamic persistent objects, that is answers IContainer.
    virtual QuorResult_24_8 isContainer(bool& container) = 0;
    /// Whether the object is itself a dynamic persistent object, that is answers IDynamicPersistentObject.
    virtual QuorResult_24_8 isDynamicPersistentObject(bool& dynamic) = 0;
    /// The dynamic persistent object attached to this one; OK with an empty handle when none is.
    virtual QuorResult_24_8
    getDynamicPersistentObject(QuorSmartPointer<IDynamicPersistentObject>& object) = 0;
    /// The object-model wrapper already attached to this object; OK with an empty handle when none is.
    virtual QuorResult_24_8 getAttachedService(QuorSmartPointer<QuorIService>& service) = 0;
    /// Whether `other` is this very stored object, whichever interface its handle is of.
    virtual QuorResult_24_8 isSameObject(const QuorSmartPointer<IPersistentObject>& other, bool& same) = 0;
    /// Asked of a model: its object of that identity. A failure or an empty handle means there is none.
    virtual QuorResult_24_8 getObjectByGuid(const Guid& guid,
                                            QuorSmartPointer<IPersistentObject>& object) = 0;
    /// The value stored with the object under `tag`; fails when there is none.
    virtual QuorResult_24_8 getTaggedData(const UnicodeString& tag, QuorAny& value) = 0;
    /// Removes the object and what it owns from the store; the registered listeners hear of it first.
    virtual QuorResult_24_8 deleteObject() = 0;
    /// Reads the persistent flags named by `indices`: bit i of `bits` is the flag `indices[i]` (64 at most).
    virtual QuorResult_24_8 getBitFlags(const QuorSequence<uint8_t>& indices, uint64_t& bits) = 0;
    /// Sets the flag `indices[i]` from bit i of `bits`; flags not named keep their values.
    virtual QuorResult_24_8 setBitFlags(const QuorSequence<uint8_t>& indices, uint64_t bits) = 0;
    /// Whether the object keeps a time stamp of its last update.
    virtual QuorResult_24_8 getTimeStampFlag(bool& flag) = 0;
    /// Stamps the object with the current time.
    virtual QuorResult_24_8 setTimeStamp() = 0;
    /// Stores the object-model revision with the object.
    virtual QuorResult_24_8 setRevision(uint64_t revision) = 0;
    /// Records that each object of `downstream` depends on this one; the undo history keeps the change.
    virtual QuorResult_24_8
    addDependencies(const QuorSequence<QuorSmartPointer<IPersistentObject>>& downstream) = 0;
    /// Withdraws those records; the undo history keeps the change.
    virtual QuorResult_24_8
    removeDependencies(const QuorSequence<QuorSmartPointer<IPersistentObject>>& downstream) = 0;
    /// The store's own number of the object, unique within the project.
    virtual QuorResult_24_8 getId(uint64_t& id) = 0;
    /// The number that users see on a numbered object such as a mesh or a mesh body.
    virtual QuorResult_24_8 getIdNumber(uint32_t& idNumber) = 0;
    /// The objects attached to this one as appendages, in the store's order.
    virtual QuorResult_24_8 getAppendages(QuorSequence<QuorSmartPointer<IPersistentObject>>& appendages) = 0;

protected:
    ~IPersistentObject() = default;
};

/// Related objects to copy with an immutable copy: objects of one type.
struct ICObjectGroup {
    /// The object-model type name of the copied object.
    UnicodeString typeName;
    /// The attributes of the related objects to copy; empty copies them whole.
    QuorSequence<UnicodeString> attributeNames;
    /// The related objects, in the caller's order.
    QuorSequence<QuorSmartPointer<IPersistentObject>> objects;
};

/// What an immutable copy takes along besides the object itself.
struct ICCopyRequest {
    QuorSequence<ICObjectGroup> groups;
    /// Gives the copied objects new names instead of the working set's.
    bool rename = false;
};

/// A stored object whose type and attributes a schema defines at run time.
class IDynamicPersistentObject : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.PersistenceFW.CAEData.IDynamicPersistentObject";

    /// The schema's name of the object's type, such as "Regions::ApplicationRegion".
    virtual QuorResult_24_8 getDynamicTypeName(UnicodeString& typeName) = 0;
    /// The stored object that this one extends; OK with an empty handle when there is none.
    virtual QuorResult_24_8 getBaseObject(QuorSmartPointer<IPersistentObject>& base) = 0;
    /// A frozen copy of the object and of the objects `request` names, made in the object's model, with one
    /// (working-set Guid, copy Guid) pair per object copied. Where the model reuses copies, an earlier
    /// copy that still matches may come back.
    virtual QuorResult_24_8 createImmutableCopy(const ICCopyRequest& request,
                                                QuorSmartPointer<IDynamicPersistentObject>& copy,
                                                QuorSequence<GuidPair>& pairs) = 0;

protected:
    ~IDynamicPersistentObject() = default;
};

/// What an instance refers to.
struct InstanceTarget {
    UnicodeString label;
    /// The object the instance refers to directly: a part, an assembly or another instance.
    QuorSmartPointer<IPersistentObject> target;
    /// The coordinate system the instance is placed in; empty for the model's own.
    QuorSmartPointer<IPersistentObject> coordSystem;
    /// The placement in its stored text form.
    std::string transform;
};

/// A placement of a part or an assembly inside an assembly.
class IInstance : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.PersistenceFW.CAEData.IInstance";

    virtual QuorResult_24_8 getInstanceData(InstanceTarget& data) = 0;
    /// The part or assembly that the instance finally places, following instances of instances.
    virtual QuorResult_24_8 getInstancedObject(QuorSmartPointer<IPersistentObject>& object) = 0;

protected:
    ~IInstance() = default;
};

} // namespace Quor::PersistenceFW::CAEData
