#pragma once

// The reference host's persistence service "Quor.PersistenceFW.CAEData.PFW": the stored objects of one
// project as a tree in memory, committed to the project's SQLite file.
//
// Every kind of stored object is the same record (type name, name, parent, children, attributes, links,
// blobs, flags, time stamp, revision); what a kind answers follows from its type name alone: models and
// generic containers are containers, instances answer IInstance, dynamic persistent objects answer
// IDynamicPersistentObject. Besides the framework's interfaces the service answers IObjectStore, which makes
// and opens projects and models, and every stored object answers IStoredObject, through which the host's
// objects, examples and tests build what the framework's interfaces only read.
//
// `IPersistenceSession::commit` writes every change since the last commit in one SQLite transaction, with a
// rollback journal synchronised in full, so that a process killed at any moment leaves the last commit
// whole. A file is checked before anything is written to it; a file that is no project of this store, of
// another schema version or damaged is refused with a message and left as it was. A commit is refused
// while another store has committed to the same file since this one read it.
//
// Every operation returns a result (never throws), passes through the host's fault seam under its name
// ("IBlob::writeData"), leaves its out parameters alone when it fails and may be called from any thread.
// The undo history of dependency changes and interaction moves is UndoHistory.h; the upgrade of a stored
// project, which calls the upgrade callbacks, is StoreUpgrade.h.
//
// Immutable copies: a copy of a dynamic persistent object is made in the copy model of the object's model
// (a model of the project beside it, made with the first copy), with its subtree and the related objects
// of the request, each with their subtrees; links between copied objects lead to their copies. Where the
// object's model reuses copies, the object's latest copy comes back when the same objects would be copied
// and each still has the revision it was copied at.
//
// Object maps: an object map is a child of its model of the type `StoreNames::objectMapTypeName`, holding the
// objects linked under `StoreNames::mapObjectsLink`, keyed by their names. Its index is what the last
// `IObjectMap::rebuild` made of them; while the objects differ from it, `getEntries` answers
// `objectMapNeedsRebuildCode`.

#include <Quor/Any.h>
#include <Quor/Interface.h>
#include <Quor/PersistenceFW/PersistenceFW.h>
#include <Quor/Result.h>
#include <Quor/Sequence.h>
#include <Quor/Services/Events.h>
#include <Quor/Services/TypeRegistry.h>
#include <Quor/SmartPointer.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Quor::Host {

struct PersistenceOptions {
    /// Numbers the persistence type names for `IPersistentObject::getTypeId`; it must be the registry the
    /// component uses, so that both agree. Empty: a registry of the store's own.
    QuorSmartPointer<Services::TypeRegistry::ITypeRegistry> typeRegistry;
    /// Announces the completion of a project upgrade on the domain "PFW". Empty: the upgrade announces
    /// nothing.
    QuorSmartPointer<QuorIEventManager> eventManager;
};

/// A new persistence service with no project open.
QuorSmartPointer<QuorIService> createPersistenceService(PersistenceOptions options = {});

/// Result codes of the store, all with the module `hostModuleId`; the parameters each takes, in order.
enum PersistenceResultCode : int32_t {
    storeNoProjectCode = 2460,        ///< operation
    storeObjectGoneCode = 2461,       ///< operation, the object's Guid
    storeNotFoundCode = 2462,         ///< what was looked for, its name or Guid
    storeExistsCode = 2463,           ///< what exists, its name
    storeInvalidArgumentCode = 2464,  ///< operation, what is wrong
    storeFileRefusedCode = 2466,      ///< path, why
    storeFileErrorCode = 2467,        ///< path, what failed
    storeChangedElsewhereCode = 2468, ///< path
    storeInternalErrorCode = 2469,    ///< operation, what was thrown
};

// A lookup that finds nothing answers the framework's code for it.
static_assert(storeNotFoundCode == PersistenceFW::CAEData::notFoundCode);

/// The sentence of each code, for the host's message table.
struct PersistenceMessage {
    int32_t code;
    std::string_view sentence;
};
inline constexpr PersistenceMessage persistenceMessages[] = {
    {storeNoProjectCode, "%1 needs an open project, and none is open."},
    {storeObjectGoneCode, "%1 was called on the stored object %2, which has been deleted or closed."},
    {storeNotFoundCode, "The project holds no %1 %2."},
    {storeExistsCode, "A %1 %2 exists already."},
    {storeInvalidArgumentCode, "%1 was given an invalid argument: %2."},
    {storeFileRefusedCode, "The file %1 is refused: %2. It was left as it was."},
    {storeFileErrorCode, "The project file %1 could not be written: %2. It holds the last commit."},
    {storeChangedElsewhereCode,
     "The project file %1 was committed to by another store since this one read it; nothing was written."},
    {storeInternalErrorCode, "%1 failed: %2."},
    {PersistenceFW::CAEData::objectMapNeedsRebuildCode,
     "The index of the object map %1 is stale; the map must be rebuilt before its entries are read."},
};

/// The attributes a generate reads for every node it walks. A record keeps them as attributes like any other
/// (stored, listed and read by name), in fields that `IStoredObject::readField` reads without the store's
/// lock and without a search by name.
enum class FieldAttribute : uint8_t {
    nodeState,  ///< Integer: the object's node state.
    updateMode, ///< Integer: the object's update mode.
    changes,    ///< Sequence of unsigned integers: the revisions of the object's change records.
};
/// Their names, in the order of `FieldAttribute`.
inline constexpr std::string_view fieldAttributeNames[] = {"tarn.state", "tarn.updateMode", "tarn.changes"};

/// What `IStoredObject::readField` reads of a field attribute.
struct FieldValue {
    /// The object has a value under the name.
    bool present = false;
    /// That value is a signed integer, `value`.
    bool integer = false;
    int64_t value = 0;
};

/// The field attributes of a stored record in atomics: written under the store's lock, read also without it.
/// A field attribute that holds an integer is held here alone; one of another kind is only said to be there.
/// The kinds of all three sit in one word, so that a reader sees a kind that a writer set; the integer of a
/// field attribute is its value once its kind says integer.
class FieldMirror {
public:
    FieldValue read(FieldAttribute which) const noexcept {
        const auto shift = shiftOf(which);
        const auto kind = (kinds_.load(std::memory_order_acquire) >> shift) & kindMask;
        FieldValue value;
        value.present = kind != absent;
        value.integer = kind == integer;
        // Sequentially consistent, as a commit's read of a value must be (`Record::rowMarked`).
        if (value.integer)
            value.value = values_[static_cast<std::size_t>(which)].load(std::memory_order_seq_cst);
        return value;
    }
    void set(FieldAttribute which, const QuorAny& value) noexcept {
        if (value.holds<int64_t>())
            setInteger(which, value.as<int64_t>());
        else
            setKind(which, other);
    }
    void setInteger(FieldAttribute which, int64_t value) noexcept {
        values_[static_cast<std::size_t>(which)].store(value, std::memory_order_relaxed);
        setKind(which, integer);
    }
    /// Stores `value` in place of the integer that the field attribute holds, without the store's lock; gives
    /// false, storing nothing, when it holds none. A change of its kind under the lock meanwhile is as if it
    /// came after this write.
    bool overwriteInteger(FieldAttribute which, int64_t value) noexcept {
        if (((kinds_.load(std::memory_order_acquire) >> shiftOf(which)) & kindMask) != integer)
            return false;
        values_[static_cast<std::size_t>(which)].store(value, std::memory_order_seq_cst);
        return true;
    }
    void clear(FieldAttribute which) noexcept { setKind(which, absent); }
    /// Just past the node state's value: what a generate reads of the mirror for every node, the kinds and
    /// that value, ends there.
    const void* nodeStateEnd() const noexcept {
        return &values_[static_cast<std::size_t>(FieldAttribute::nodeState) + 1];
    }
    void clearAll() noexcept { kinds_.store(0, std::memory_order_release); }
    /// Takes the kinds and integers of `other`, which no one writes meanwhile.
    void assign(const FieldMirror& other) noexcept {
        for (std::size_t i = 0; i < std::size(values_); ++i)
            values_[i].store(other.values_[i].load(std::memory_order_relaxed), std::memory_order_relaxed);
        kinds_.store(other.kinds_.load(std::memory_order_acquire), std::memory_order_release);
    }

private:
    static constexpr uint32_t absent = 0, integer = 1, other = 2, kindMask = 3;
    static constexpr uint32_t shiftOf(FieldAttribute which) noexcept {
        return 2 * static_cast<uint32_t>(which);
    }
    // Written under the store's lock only, so a load and a store do not lose another writer's kind.
    void setKind(FieldAttribute which, uint32_t kind) noexcept {
        const auto shift = shiftOf(which);
        const auto kinds = kinds_.load(std::memory_order_relaxed);
        kinds_.store((kinds & ~(kindMask << shift)) | (kind << shift), std::memory_order_release);
    }

    std::atomic<uint32_t> kinds_{0};
    std::atomic<int64_t> values_[std::size(fieldAttributeNames)] = {};
};

/// What a holder of a stored object reads of it without a call into the store and without its lock, in one
/// block at the head of the store's record, so that a holder keeps one pointer: its Guid, where the mirror of
/// its field attributes lies, its revision and whether it is still live. `IStoredObject::liveFields` hands it
/// out; it stays valid while the stored object's handle lives.
///
/// The Guid comes first, since a look-up by Guid reads it first. What the clearing of a generate's change
/// lists reads again of every node (the mirror's place, the revision and the flag, then the mirror's kinds a
/// few bytes after this block in the record) follows it within 44 bytes, where with the revision first it
/// spread over 60, so that it crosses a cache line at fewer placements of the 16-byte aligned record.
struct LiveFields {
    /// Set before the record is shared and never changed after; readable after a deletion as well.
    Guid guid;
    /// Set when the record is made and never changed after.
    const FieldMirror* fields = nullptr;
    /// Written under the store's lock, read also without it.
    std::atomic<uint64_t> revision = 0;
    /// Written under the store's lock, read also without it.
    std::atomic<bool> alive = true;
};

/// Fixed names of the links and attributes through which the typed interfaces read a record.
namespace StoreNames {
/// Link: the object an instance refers to directly (`InstanceTarget::target`), first entry.
inline constexpr std::string_view targetLink = "target";
/// Link: the coordinate system an instance is placed in, first entry.
inline constexpr std::string_view coordSystemLink = "coordSystem";
/// Link: the stored object a dynamic persistent object extends, first entry.
inline constexpr std::string_view baseObjectLink = "baseObject";
/// Link: the dynamic persistent object attached to an object, first entry.
inline constexpr std::string_view dynamicObjectLink = "dynamicObject";
/// Link: the objects that depend on this one (`addDependencies`).
inline constexpr std::string_view dependentsLink = "dependents";
/// Link: the object's appendages.
inline constexpr std::string_view appendagesLink = "appendages";

/// Text attribute: an instance's label.
inline constexpr std::string_view labelAttribute = "label";
/// 8-bit string attribute: an instance's placement.
inline constexpr std::string_view transformAttribute = "transform";
/// Text attribute: a dynamic persistent object's type name.
inline constexpr std::string_view dynamicTypeNameAttribute = "dynamicTypeName";
/// Text attribute: a model's description.
inline constexpr std::string_view descriptionAttribute = "description";
/// Bool attribute: a generic container kept out of users' views.
inline constexpr std::string_view hiddenAttribute = "hidden";
/// Integer attribute: the number users see (`getIdNumber`).
inline constexpr std::string_view idNumberAttribute = "idNumber";
/// Sequence of texts: the schema files loaded into a model, in loading order.
inline constexpr std::string_view schemaFilesAttribute = "schemaFiles";

/// Bool attribute of a model: an immutable copy of its objects may be an earlier copy that still matches.
inline constexpr std::string_view reuseImmutableCopiesAttribute = "reuseImmutableCopies";
/// Link of a model: the model that holds the immutable copies of its objects, first entry.
inline constexpr std::string_view copyModelLink = "copyModel";
/// Link of a copied object: the object it was copied from, first entry.
inline constexpr std::string_view copyOfLink = "copyOf";
/// Link of a copy: every object copied with it, itself first, in the order of the copy's Guid pairs.
inline constexpr std::string_view copyMembersLink = "copyMembers";

/// The persistence type of object maps.
inline constexpr std::string_view objectMapTypeName = "Simulation.ObjectMap";
/// Link of an object map: the objects it holds.
inline constexpr std::string_view mapObjectsLink = "mapObjects";
/// Link of an object map: its index, the objects in key order, as the last rebuild made it.
inline constexpr std::string_view mapIndexLink = "mapIndex";
/// Sequence of texts of an object map: the keys of its index, in order.
inline constexpr std::string_view mapIndexKeysAttribute = "mapIndexKeys";
} // namespace StoreNames

/// The numbers of an integer-list attribute, a sequence of signed or unsigned integers; entries of another
/// kind are passed over, and a value that is no sequence gives none.
inline std::vector<int64_t> integerEntries(const QuorAny& value) {
    std::vector<int64_t> numbers;
    if (!value.holds<QuorSequence<QuorAny>>())
        return numbers;
    for (const auto& entry : value.as<QuorSequence<QuorAny>>()) {
        if (entry.holds<int64_t>())
            numbers.push_back(entry.as<int64_t>());
        else if (entry.holds<uint64_t>())
            numbers.push_back(static_cast<int64_t>(entry.as<uint64_t>()));
    }
    return numbers;
}

/// The service's own interface: the project it holds and its models.
class IObjectStore : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.Host.IObjectStore";

    /// Makes the project file `path` and opens it; fails, touching nothing, when the file exists or a
    /// project is open.
    virtual QuorResult_24_8 createProject(const UnicodeString& path, const UnicodeString& name) = 0;
    /// Opens the project stored at `path`; a file that is no project, of another schema version or damaged
    /// is refused (`storeFileRefusedCode`) and left byte for byte as it was.
    virtual QuorResult_24_8 openProject(const UnicodeString& path) = 0;
    /// Forgets the open project with its changes since the last commit; its objects' handles then fail.
    virtual QuorResult_24_8 closeProject() = 0;
    /// A new model of that name after the project's other models; fails when a model has the name.
    virtual QuorResult_24_8 createModel(const UnicodeString& name,
                                        QuorSmartPointer<PersistenceFW::CAEData::IModel>& model) = 0;
    /// Whether anything changed since the last commit.
    virtual QuorResult_24_8 hasChanges(bool& changed) = 0;

protected:
    ~IObjectStore() = default;
};

/// What every stored object answers besides the framework's interfaces: the means to build it.
class IStoredObject : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.Host.IStoredObject";

    /// A new object of `typeName` after this object's other children, in the same model; an empty `name`
    /// takes the base name registered for the type (`IPFW::registerBaseName`) and the next free number.
    virtual QuorResult_24_8
    createChild(const UnicodeString& typeName, const UnicodeString& name,
                QuorSmartPointer<PersistenceFW::CAEData::IPersistentObject>& child) = 0;
    /// Renames the object; a model's name stays unique within the project.
    virtual QuorResult_24_8 setName(const UnicodeString& name) = 0;
    /// Stores `value` under `name` (also read by `getTaggedData`); an empty value removes it. A value that
    /// holds a service handle is kept in memory only and never committed.
    virtual QuorResult_24_8 setAttribute(const UnicodeString& name, const QuorAny& value) = 0;
    /// The value stored under `name`; fails when there is none.
    virtual QuorResult_24_8 getAttribute(const UnicodeString& name, QuorAny& value) = 0;
    /// The value stored under `name`, or an empty value when there is none (no stored value is empty).
    virtual QuorResult_24_8 findAttribute(const UnicodeString& name, QuorAny& value) = 0;
    /// The value of a field attribute, read without the store's lock: a read that meets a change sees the
    /// value before or after it.
    virtual QuorResult_24_8 readField(FieldAttribute field, FieldValue& value) = 0;
    /// What a holder of the object reads of it without a call (`LiveFields`), valid while it holds the
    /// object.
    virtual QuorResult_24_8 liveFields(const LiveFields*& fields) = 0;
    /// Stores the integer `value` under a field attribute, as `setAttribute` with its name would.
    virtual QuorResult_24_8 setIntegerField(FieldAttribute field, int64_t value) = 0;
    /// The names of the attributes, in code-unit order.
    virtual QuorResult_24_8 getAttributeNames(QuorSequence<UnicodeString>& names) = 0;
    /// Replaces the objects linked under `role`, in order; an empty sequence removes the role. Each must be
    /// a live object of this project; a deleted object leaves every link to it.
    virtual QuorResult_24_8
    setLinks(const std::string& role,
             const QuorSequence<QuorSmartPointer<PersistenceFW::CAEData::IPersistentObject>>& objects) = 0;
    /// The objects linked under `role`, in order; empty for a role without links.
    virtual QuorResult_24_8
    getLinks(const std::string& role,
             QuorSequence<QuorSmartPointer<PersistenceFW::CAEData::IPersistentObject>>& objects) = 0;
    /// Makes `service` what `getAttachedService` gives; empty detaches. A service with weak references is
    /// held weakly, any other until it is detached, the object deleted or the project closed.
    virtual QuorResult_24_8 attachService(const QuorSmartPointer<QuorIService>& service) = 0;
    /// The revision stored with `IPersistentObject::setRevision`, 0 before any; read without the store's
    /// lock.
    virtual QuorResult_24_8 getRevision(uint64_t& revision) = 0;

protected:
    ~IStoredObject() = default;
};

} // namespace Quor::Host
