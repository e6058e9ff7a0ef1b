#pragma once

// The store's data: one record per stored object, the blobs it holds, and the state of the open project with
// what changed since the last commit. Everything here is guarded by `StoreState::mutex`: the state's fields
// name it, and so do the steps that need it. A record or blob cannot name the lock of the state that holds
// it, so the analysis does not check their fields; they are reached only through the state's steps, or by a
// body that declares it runs under the lock.

#include "persistence/Persistence.h"
#include "persistence/UndoHistory.h"

#include <Quor/Guid.h>
#include <Quor/Mutex.h>
#include <Quor/ServiceAccess.h>

#include <absl/container/btree_map.h>
#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include <algorithm>
#include <atomic>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Quor::Host::Persistence {

using PersistenceFW::CAEData::BlobInfo;

/// What a kind answers beyond IPersistentObject.
enum Capability : uint32_t {
    containerKind = 1,
    modelKind = 2,
    instanceKind = 4,
    dynamicKind = 8,
    // The kinds that describe a project (DescriptiveKinds.h).
    materialKind = 1u << 8,
    sectionPropertyKind = 1u << 9,
    behaviorPropertyKind = 1u << 10,
    geometryKind = 1u << 11,
    geomBodyKind = 1u << 12,
    meshKind = 1u << 13,
    feMeshKind = 1u << 14,
    continuousMeshKind = 1u << 15,
    meshBodyKind = 1u << 16,
    bodyInstanceKind = 1u << 17,
    fePartRepKind = 1u << 18,
    representationKind = 1u << 19,
    assemblyRepKind = 1u << 20,
    /// Made by `IContainer::createBlob` only, never as a child.
    blobKind = 1u << 21,
};

/// The capabilities of the kinds that describe a project.
inline constexpr uint32_t descriptiveKinds = materialKind | sectionPropertyKind | behaviorPropertyKind |
                                             geometryKind | geomBodyKind | meshKind | feMeshKind |
                                             continuousMeshKind | meshBodyKind | bodyInstanceKind |
                                             fePartRepKind | representationKind | assemblyRepKind;

inline constexpr std::string_view modelTypeName = "Simulation.Model";
inline constexpr std::string_view genericContainerTypeName = "Simulation.GenericContainer";
inline constexpr std::string_view coordSystemTypeName = "Simulation.CoordSystem";

/// The capabilities of a persistence type name; kinds that the table does not name have none.
uint32_t capabilitiesOf(const UnicodeString& typeName);

/// The number of persistent bit flags of an object (indices are 8-bit).
inline constexpr std::size_t flagCount = 256;

struct BlobRecord {
    /// Name, description, content type, file name and version; the length is `data.size()`.
    BlobInfo info;
    std::string data;
    /// Orders the blobs of a container.
    int64_t position = 0;
    /// The blob's number as a stored object (StoredBlob.h); 0 until it is given. Not stored.
    uint64_t id = 0;
    bool alive = true;
    /// Written at the next commit.
    bool dirty = true;
};

/// The names of the field attributes as code units, in the order of `FieldAttribute`.
inline constexpr std::u16string_view fieldAttributeUnits[] = {u"tarn.state", u"tarn.updateMode",
                                                              u"tarn.changes"};

constexpr bool sameNames(std::u16string_view units, std::string_view text) {
    if (units.size() != text.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (units[i] != static_cast<char16_t>(text[i]))
            return false;
    return true;
}
static_assert(std::size(fieldAttributeUnits) == std::size(fieldAttributeNames) &&
              sameNames(fieldAttributeUnits[0], fieldAttributeNames[0]) &&
              sameNames(fieldAttributeUnits[1], fieldAttributeNames[1]) &&
              sameNames(fieldAttributeUnits[2], fieldAttributeNames[2]));

/// The field attributes in the order of their names' code units.
inline constexpr FieldAttribute fieldsInNameOrder[] = {FieldAttribute::changes, FieldAttribute::nodeState,
                                                       FieldAttribute::updateMode};
static_assert(fieldAttributeUnits[static_cast<std::size_t>(fieldsInNameOrder[0])] <
                  fieldAttributeUnits[static_cast<std::size_t>(fieldsInNameOrder[1])] &&
              fieldAttributeUnits[static_cast<std::size_t>(fieldsInNameOrder[1])] <
                  fieldAttributeUnits[static_cast<std::size_t>(fieldsInNameOrder[2])]);

/// A record's attributes by name, in the order of the names' UTF-16 code units (UnicodeString's own
/// order). A record has few attributes and the dependency manager reads some of them for every node it
/// walks, so they sit in one sorted vector and a look-up compares code units without a call into ICU.
///
/// The field attributes (`FieldAttribute`) are held in atomic fields (`FieldMirror`), so that the attributes
/// a generate reads for every node are read without the store's lock, without a search by name and without a
/// copy of the value. A field attribute that holds an integer, as the node state does, is held there alone,
/// without an entry in the vector: most records have no other attribute, and then no vector at all. The
/// map's readers by name see it as any other attribute, at its place in the order, with the same value. A
/// field attribute of another kind keeps its entry, and its field says only that it is there. Every change
/// goes through the map under the store's lock; only the fields are read without it.
class AttributeMap {
public:
    /// A value found by name: one of the map's entries, or the integer of a field attribute.
    class Found {
    public:
        Found() = default;
        explicit operator bool() const noexcept { return entry_ || held_; }
        const QuorAny& operator*() const noexcept { return entry_ ? *entry_ : *held_; }
        const QuorAny* operator->() const noexcept { return &**this; }

    private:
        friend class AttributeMap;
        explicit Found(const QuorAny& entry) noexcept
            : entry_(&entry) {}
        explicit Found(int64_t integer)
            : held_(std::in_place, integer) {}

        const QuorAny* entry_ = nullptr;
        std::optional<QuorAny> held_;
    };

    AttributeMap() = default;
    AttributeMap(const AttributeMap& other)
        : entries_(copyOf(other.entries_)) {
        fields_.assign(other.fields_);
    }
    AttributeMap(AttributeMap&& other) noexcept
        : entries_(std::move(other.entries_)) {
        fields_.assign(other.fields_);
        other.clear();
    }
    AttributeMap& operator=(const AttributeMap& other) {
        if (this != &other) {
            entries_ = copyOf(other.entries_);
            fields_.assign(other.fields_);
        }
        return *this;
    }
    AttributeMap& operator=(AttributeMap&& other) noexcept {
        if (this != &other) {
            entries_ = std::move(other.entries_);
            fields_.assign(other.fields_);
            other.clear();
        }
        return *this;
    }
    ~AttributeMap() = default;

    Found find(const UnicodeString& name) const { return find(codeUnits(name)); }
    Found find(std::u16string_view key) const {
        if (const auto field = fieldOf(key))
            if (const auto held = fields_.read(*field); held.integer)
                return Found(held.value);
        const auto found = entryOf(key);
        return found != entries().end() ? Found(found->second) : Found();
    }

    /// Calls `visit(name, value)` for each attribute, in the order of the names.
    template <class Visit>
    void forEach(Visit&& visit) const {
        std::size_t nextField = 0;
        // The integer field attributes whose names come before `bound` (all that are left, without one).
        const auto visitFieldsBefore = [&](const std::u16string_view* bound) {
            for (; nextField < std::size(fieldsInNameOrder); ++nextField) {
                const FieldAttribute which = fieldsInNameOrder[nextField];
                if (bound && !(unitsOf(which) < *bound))
                    return;
                if (const auto held = fields_.read(which); held.integer)
                    visit(nameOf(which), QuorAny(held.value));
            }
        };
        for (const auto& [name, value] : entries()) {
            const auto units = codeUnits(name);
            visitFieldsBefore(&units);
            visit(name, value);
        }
        visitFieldsBefore(nullptr);
    }

    /// Adds the value unless the name has one; gives whether it was added.
    bool emplace(const UnicodeString& name, QuorAny value) {
        const auto key = codeUnits(name);
        const auto field = fieldOf(key);
        if (field && fields_.read(*field).integer)
            return false;
        const std::size_t at = lowerBound(key);
        if (at < entries().size() && codeUnits(entries()[at].first) == key)
            return false;
        if (field && value.holds<int64_t>()) {
            fields_.setInteger(*field, value.as<int64_t>());
            return true;
        }
        if (field)
            markEntry(*field, value);
        auto& entries = editEntries();
        entries.emplace(entries.begin() + static_cast<std::ptrdiff_t>(at), name, std::move(value));
        return true;
    }
    /// Stores `value` under `name`, or removes the name's value when `value` is empty; gives the value
    /// replaced, to be let go once the map is whole again (it may hold a handle).
    QuorAny assign(const UnicodeString& name, QuorAny value) {
        const auto key = codeUnits(name);
        const auto field = fieldOf(key);
        if (field && value.holds<int64_t>())
            return setInteger(*field, value.as<int64_t>());
        QuorAny replaced;
        if (field)
            if (const auto held = fields_.read(*field); held.integer)
                replaced = QuorAny(held.value);
        const bool removing = value.empty();
        const std::size_t at = lowerBound(key);
        const bool present = at < entries().size() && codeUnits(entries()[at].first) == key;
        if (field)
            markEntry(*field, value);
        if (present && removing) {
            replaced = std::move(entries_->at(at).second);
            erase(at);
        } else if (present) {
            replaced = std::exchange(entries_->at(at).second, std::move(value));
        } else if (!removing) {
            auto& entries = editEntries();
            entries.emplace(entries.begin() + static_cast<std::ptrdiff_t>(at), name, std::move(value));
        }
        return replaced;
    }
    /// Stores the integer `value` under a field attribute, without a search by name; gives the value
    /// replaced when it was of another kind, to be let go once the map is whole again (it may hold a handle).
    QuorAny setInteger(FieldAttribute which, int64_t value) {
        QuorAny replaced;
        if (const auto held = fields_.read(which); held.present && !held.integer) {
            if (const auto found = entryOf(unitsOf(which)); found != entries().end()) {
                const auto at = static_cast<std::size_t>(found - entries().begin());
                replaced = std::move(entries_->at(at).second);
                erase(at);
            }
        }
        fields_.setInteger(which, value);
        return replaced;
    }
    void clear() noexcept {
        entries_.reset();
        fields_.clearAll();
    }

    /// Stores the integer `value` under a field attribute that holds an integer already, without the store's
    /// lock (`FieldMirror::overwriteInteger`); false, storing nothing, when it holds none.
    bool overwriteInteger(FieldAttribute which, int64_t value) noexcept {
        return fields_.overwriteInteger(which, value);
    }
    /// A field attribute as its field holds it; safe without the store's lock.
    FieldValue field(FieldAttribute which) const noexcept { return fields_.read(which); }
    /// The fields themselves, which stay where they are as long as the map does.
    const FieldMirror& mirror() const noexcept { return fields_; }

private:
    using Entry = std::pair<UnicodeString, QuorAny>;

    static constexpr std::size_t linearSearchLimit = 16;

    static constexpr std::u16string_view unitsOf(FieldAttribute which) noexcept {
        return fieldAttributeUnits[static_cast<std::size_t>(which)];
    }
    static const UnicodeString& nameOf(FieldAttribute which);
    static std::optional<FieldAttribute> fieldOf(std::u16string_view units) noexcept {
        for (std::size_t i = 0; i < std::size(fieldAttributeUnits); ++i)
            if (units == fieldAttributeUnits[i])
                return static_cast<FieldAttribute>(i);
        return std::nullopt;
    }
    /// Records in the field of `which` that its value is the entry `value`.
    void markEntry(FieldAttribute which, const QuorAny& value) noexcept {
        if (value.empty())
            fields_.clear(which);
        else
            fields_.set(which, value);
    }
    using Entries = std::vector<Entry>;

    static std::unique_ptr<Entries> copyOf(const std::unique_ptr<Entries>& entries) {
        return entries ? std::make_unique<Entries>(*entries) : nullptr;
    }
    static const Entries& noEntries() noexcept;
    const Entries& entries() const noexcept { return entries_ ? *entries_ : noEntries(); }
    Entries& editEntries() {
        if (!entries_)
            entries_ = std::make_unique<Entries>();
        return *entries_;
    }
    /// Removes the entry at `at`, and the vector with the last one.
    void erase(std::size_t at) {
        entries_->erase(entries_->begin() + static_cast<std::ptrdiff_t>(at));
        if (entries_->empty())
            entries_.reset();
    }
    Entries::const_iterator entryOf(std::u16string_view key) const {
        const auto& held = entries();
        // Most records have a handful of attributes: comparing lengths first settles nearly every one.
        if (held.size() <= linearSearchLimit)
            return std::find_if(held.begin(), held.end(),
                                [&](const Entry& entry) { return codeUnits(entry.first) == key; });
        const auto found = held.begin() + static_cast<std::ptrdiff_t>(lowerBound(key));
        return found != held.end() && codeUnits(found->first) == key ? found : held.end();
    }
    /// The place of the first entry whose name is not before `key`.
    std::size_t lowerBound(std::u16string_view key) const {
        const auto& held = entries();
        return static_cast<std::size_t>(std::lower_bound(held.begin(), held.end(), key,
                                                         [](const Entry& entry, std::u16string_view wanted) {
                                                             return codeUnits(entry.first) < wanted;
                                                         }) -
                                        held.begin());
    }

    // The fields first: they are what a generate reads of every node. The entries, which most records of a
    // generated model do not have, are made with the first.
    FieldMirror fields_;
    std::unique_ptr<Entries> entries_;
};

/// A text kept once for all the records that hold it, as the type names of a project's objects are: few
/// texts, each held by many records. Kept for the life of the process.
class SharedText {
public:
    SharedText() noexcept;
    explicit SharedText(const UnicodeString& text);
    SharedText& operator=(const UnicodeString& text) { return *this = SharedText(text); }

    const UnicodeString& text() const noexcept { return *text_; }
    operator const UnicodeString&() const noexcept { return *text_; }
    friend bool operator==(const SharedText& left, const UnicodeString& right) {
        return *left.text_ == right;
    }

private:
    const UnicodeString* text_;
};

/// The 256 persistent flags of an object, held apart while any is set: most objects have none.
class FlagSet {
public:
    FlagSet() = default;
    FlagSet(const FlagSet& other)
        : bits_(other.bits_ ? std::make_unique<std::bitset<flagCount>>(*other.bits_) : nullptr) {}
    FlagSet& operator=(const FlagSet& other) {
        if (this != &other)
            assign(other.bits());
        return *this;
    }
    FlagSet(FlagSet&&) noexcept = default;
    FlagSet& operator=(FlagSet&&) noexcept = default;
    ~FlagSet() = default;

    const std::bitset<flagCount>& bits() const noexcept { return bits_ ? *bits_ : none(); }
    bool test(std::size_t index) const { return bits_ && bits_->test(index); }
    void assign(const std::bitset<flagCount>& bits) {
        if (bits.none())
            bits_.reset();
        else if (bits_)
            *bits_ = bits;
        else
            bits_ = std::make_unique<std::bitset<flagCount>>(bits);
    }

private:
    static const std::bitset<flagCount>& none() noexcept {
        static const std::bitset<flagCount> empty;
        return empty;
    }
    std::unique_ptr<std::bitset<flagCount>> bits_;
};

class ViewCount;

/// What few records hold: children, links, blobs, flags and a time stamp. Nearly every object of a model has
/// none of them, so a record keeps them apart, made with the first one it is given.
struct RecordExtras {
    std::vector<Guid> children;
    int64_t nextChildPosition = 0;
    absl::btree_map<std::string, std::vector<Guid>> links;
    std::vector<std::shared_ptr<BlobRecord>> blobs;
    int64_t nextBlobPosition = 0;
    FlagSet flags;
    /// Microseconds since 1970 of the last `setTimeStamp`.
    std::optional<int64_t> timeStamp;
    /// The object's live view when it lies apart from the record's room (StoredObject.cpp): a view of a
    /// descriptive kind, or one made while the room held a view on its way out. Not stored.
    ViewCount* view = nullptr;
};

/// The service attached to a stored object (`IStoredObject::attachService`), held weakly through its weak
/// reference when it has one and counted otherwise, and read without the store's lock. One word holds the
/// handle, a bit that says which of the two it is, and the count of the readers taking a reference through
/// it: a reader counts itself in the same step in which it reads the handle, and a handle that is replaced
/// is let go only once the count, which every reader of it raised before the replacement, is back to 0. User
/// space addresses take 48 bits, which leaves the word's top 16 for the count; a handle at a higher address
/// is refused.
class AttachedService {
public:
    /// A counted handle of a service or of its weak reference, in the form the word holds it.
    class Handle {
    public:
        Handle() = default;
        /// A weak reference of `service` when it gives one, otherwise a counted handle of it; throws for an
        /// address the word cannot hold.
        static Handle of(const QuorSmartPointer<QuorIService>& service);
        Handle(Handle&& other) noexcept
            : bits_(std::exchange(other.bits_, 0)) {}
        Handle& operator=(Handle&& other) noexcept {
            std::swap(bits_, other.bits_);
            return *this;
        }
        Handle(const Handle&) = delete;
        Handle& operator=(const Handle&) = delete;
        ~Handle() { reset(); }
        void reset() noexcept;

    private:
        friend class AttachedService;
        explicit Handle(uint64_t bits) noexcept
            : bits_(bits) {}
        uint64_t bits_ = 0;
    };

    AttachedService() = default;
    AttachedService(const AttachedService&) = delete;
    AttachedService& operator=(const AttachedService&) = delete;
    /// No reader is left once the record that holds it goes.
    ~AttachedService() { Handle(word_.load(std::memory_order_relaxed) & handleMask).reset(); }

    /// The attached service, or empty; safe on any thread.
    QuorSmartPointer<QuorIService> service() const noexcept;
    /// Holds `next` in place of the handle held; gives back the one replaced once no reader may still use
    /// it, to be let go when the record is whole again.
    Handle replace(Handle next) noexcept;

private:
    static constexpr uint64_t weakBit = 1;
    static constexpr unsigned readerShift = 48;
    static constexpr uint64_t oneReader = uint64_t{1} << readerShift;
    static constexpr uint64_t handleMask = oneReader - 1;

    mutable std::atomic<uint64_t> word_{0};
};

/// The room of a view made in its record's own block (StoredObject.cpp), so that finding the record finds the
/// view without another load and both lie in one block: the record's handle and its view were two
/// allocations a node, each reached through the other. It comes first in the record, since the view ends
/// with what a look-up reads of it (its count and the interfaces a generate calls through), and the record's
/// own fields that a generate reads follow it.
struct ViewRoom {
    static constexpr std::size_t viewRoomSize = 112;
    /// What a look-up and a generate read of the view at its end: its record handle and count and the
    /// interface pointers of the object and of the stored object.
    static constexpr std::size_t viewReadBytes = 32;

    /// Where the object's view is made while no earlier view made there is left.
    alignas(8) std::byte viewRoom[viewRoomSize];
};

// What a generate reads or writes of every node follows the room of the view, so that with the end of the
// view it lies in 96 bytes of the record's block, placed in two cache lines (`inTwoLines`): the live fields
// (the Guid, the place of the field attributes' mirror, the revision and the live flag, which an object's
// wrapper reads without a call), the flags, the attached wrapper and the field attributes. The flags and the
// capabilities fill the room the live fields leave at their end.
struct Record : ViewRoom, LiveFields {
    Record() noexcept { fields = &attributes.mirror(); }
    // A view may live in the record's room, and the view holds the record: a record never moves.
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;
    ~Record() = default;

    // Not stored: the live fields but the Guid, the flags below, the wrapper and the view.
    /// `extras` is made; written under the store's lock, read also without it by the reads that need to
    /// know only that the record has no links.
    std::atomic<bool> hasExtras = false;
    // Written and read under the store's lock only, so they may share a byte.
    /// Its removal has begun and the listeners are being told.
    bool removing : 1 = false;
    /// The row is written at the next commit.
    bool dirty : 1 = true;
    /// The record is in its store's list of changed records (`StoreState::changed`).
    bool listedChanged : 1 = false;
    /// `viewRoom` holds a view, live or on its way out (StoredObject.cpp).
    bool viewRoomTaken : 1 = false;
    /// The view in `viewRoom` is the object's live view, which every look-up hands out again; otherwise
    /// the record names it among its extras, if it has one.
    bool viewRoomNamed : 1 = false;
    /// The row is marked for the next commit and the record listed for it, so that a write of the revision
    /// or of an integer field attribute needs no lock. Set under the store's lock (`StoreState::touch`),
    /// taken away by a commit before it reads the rows (`StoreState::unmarkRows`). A write without the lock
    /// stores its value and then reads the mark, and the commit takes the mark away and then reads the
    /// values, each step sequentially consistent: either the commit reads the new value, or the writer finds
    /// the mark gone and marks the row again under the lock, for the next commit.
    std::atomic<bool> rowMarked = false;
    uint32_t capabilities = 0;
    AttachedService attached;

    AttributeMap attributes;
    /// The store's own number (`getId`).
    uint64_t id = 0;
    SharedText typeName;
    /// In UTF-8, as the file holds it, in half the room of a UnicodeString: the store takes only names that
    /// survive the round trip (`checkText`), so a name reads back as it was given (`nameText`).
    std::string name;
    /// [0,0] for a model, the only kind at the top.
    Guid parent;
    /// The model that holds the object; [0,0] for a model.
    Guid owner;
    /// Orders the children of a parent, and the models of the project.
    int64_t position = 0;
    /// Children, links, blobs, flags and the time stamp; null while the record has none. Made under the
    /// store's lock and kept while the record is live.
    std::unique_ptr<RecordExtras> extras;

    bool has(uint32_t capability) const noexcept { return (capabilities & capability) != 0; }
    UnicodeString nameText() const { return uStringFromString(name); }
    /// Whether the record's name is `text`, which need not be storable.
    bool named(const UnicodeString& text) const { return nameText() == text; }
    /// The record's children, links, blobs, flags and time stamp, read; none while it has none.
    const RecordExtras& more() const noexcept { return extras ? *extras : noExtras(); }
    /// The same, to be changed: made with the first change.
    RecordExtras& editMore() {
        if (!extras) {
            extras = std::make_unique<RecordExtras>();
            hasExtras.store(true, std::memory_order_release);
        }
        return *extras;
    }
    /// The first object linked under `role`, or [0,0].
    Guid firstLink(std::string_view role) const;
    std::shared_ptr<BlobRecord> findBlob(const UnicodeString& blobName) const;

private:
    friend class RecordHandle;
    static const RecordExtras& noExtras() noexcept;

    /// The room a record's block has beyond the record: the heap's alignment, so that the record may lie at
    /// either of two places 16 bytes apart.
    static constexpr std::size_t placementRoom = 16;
    /// A new record in a block of its own, at the place in it where what a generate reads of every node
    /// takes two cache lines, where one of the two exists (`inTwoLines`).
    static Record* allocate();
    /// Destroys a record that `allocate` made and gives its block back.
    static void release(Record* record) noexcept;
    /// Whether what a generate reads of the record and of the view in its room lies in two cache lines:
    /// from the view's record handle, `ViewRoom::viewReadBytes` before the view's end, to the end of the node
    /// state in the field attributes' mirror, 96 bytes that at one of the four placements of a 16-byte
    /// aligned block took a third line.
    bool inTwoLines() const noexcept;

    /// The record's handles (`RecordHandle`): the project's index holds one while the record is live, each
    /// view of it one, and so does each caller that keeps the record beyond the store's lock.
    mutable std::atomic<uint32_t> handles_ = 0;
    /// The record lies `placementRoom` bytes into its block.
    bool movedOn_ = false;
};

/// A counted handle of a record. The record counts its handles itself, so that a handle takes 8 bytes and
/// one can be made again from the record's address alone, which is all the project's index keeps of a live
/// record (`RecordIndex`). The record goes with its last handle.
class RecordHandle {
public:
    RecordHandle() = default;
    RecordHandle(std::nullptr_t) noexcept {}
    /// Another handle of `record` (or none for null), which some handle or the index holds.
    explicit RecordHandle(Record* record) noexcept
        : record_(record) {
        if (record_)
            record_->handles_.fetch_add(1, std::memory_order_relaxed);
    }
    /// A new record with no other handle.
    static RecordHandle make() { return RecordHandle(Record::allocate()); }

    RecordHandle(const RecordHandle& other) noexcept
        : RecordHandle(other.record_) {}
    RecordHandle(RecordHandle&& other) noexcept
        : record_(std::exchange(other.record_, nullptr)) {}
    RecordHandle& operator=(const RecordHandle& other) noexcept {
        RecordHandle(other).swap(*this);
        return *this;
    }
    RecordHandle& operator=(RecordHandle&& other) noexcept {
        RecordHandle(std::move(other)).swap(*this);
        return *this;
    }
    ~RecordHandle() { reset(); }

    void reset() noexcept {
        // The count's last release orders every use of the record through other handles before its end.
        if (Record* record = std::exchange(record_, nullptr);
            record && record->handles_.fetch_sub(1, std::memory_order_acq_rel) == 1)
            Record::release(record);
    }
    void swap(RecordHandle& other) noexcept { std::swap(record_, other.record_); }

    /// The record, which stays while this handle does.
    Record* get() const noexcept { return record_; }
    Record* operator->() const noexcept { return record_; }
    Record& operator*() const noexcept { return *record_; }
    explicit operator bool() const noexcept { return record_ != nullptr; }
    friend bool operator==(const RecordHandle& a, const RecordHandle& b) noexcept {
        return a.record_ == b.record_;
    }

private:
    friend class RecordIndex;
    /// The handle whose count `record` holds already (the index's own).
    static RecordHandle adopt(Record* record) noexcept {
        RecordHandle handle;
        handle.record_ = record;
        return handle;
    }
    /// Gives up the record without letting go of its count.
    Record* release() noexcept { return std::exchange(record_, nullptr); }

    Record* record_ = nullptr;
};

/// A project as the file holds it, read by `loadProjectFile`: every record linked into its tree.
struct LoadedProject {
    PersistenceFW::CAEData::ProjectInfo info;
    int64_t generation = 0;
    uint64_t nextId = 1;
    std::vector<RecordHandle> records;
    /// The models in project order.
    std::vector<Guid> models;
};

/// The project's live records by Guid: an open-addressing table of 8-byte places, each a record's address in
/// its low 48 bits and 16 bits of its Guid's hash above them, found by linear probing. A look-up by Guid,
/// which a generate makes for every node it fetches, reads one place (where the Guid's bits tell all but
/// about one record in 65,536 apart without a load) and then the record, whose Guid it compares and whose
/// fields and view its caller reads next; the places of 100,000 records take 1 MB, half of what 16-byte
/// handles took, so that the processor's caches keep more of them across a run. The index holds one handle
/// of each record it keeps (`RecordHandle`); taking a record out hands that handle back, to be let go where
/// its caller says.
class RecordIndex {
public:
    class Iterator;

    RecordIndex() = default;
    RecordIndex(const RecordIndex&) = delete;
    RecordIndex& operator=(const RecordIndex&) = delete;
    ~RecordIndex() { takeAll(); }

    /// The record of `guid`, or null; valid as long as the index holds it, or another handle does.
    Record* find(const Guid& guid) const noexcept {
        if (size_ == 0)
            return nullptr;
        const uint64_t hash = hashOf(guid);
        const uint64_t tag = tagOf(hash);
        for (std::size_t at = homeOf(hash);; at = (at + 1) & mask_) {
            const uint64_t place = places_[at];
            if (place == 0)
                return nullptr;
            if ((place & ~addressMask) == tag && recordOf(place)->guid == guid)
                return recordOf(place);
        }
    }
    bool contains(const Guid& guid) const noexcept { return find(guid) != nullptr; }
    std::size_t size() const noexcept { return size_; }

    /// Keeps `record`, whose Guid the index holds no record of; throws for a record at an address beyond 48
    /// bits, which a place cannot hold.
    void insert(RecordHandle record);
    /// Makes room for `records` records in all, so that as many are kept without moving the places again.
    void reserve(std::size_t records);
    /// Takes `record` out, giving back the index's handle of it; an empty one when it holds no such record.
    RecordHandle take(const Record& record);
    /// Takes every record out, giving back the index's handles, and lets go of the places.
    std::vector<RecordHandle> takeAll();

    Iterator begin() const noexcept;
    Iterator end() const noexcept;

private:
    static constexpr uint64_t addressMask = (uint64_t{1} << 48) - 1;
    static constexpr std::size_t minimumPlaces = 16;

    static uint64_t hashOf(const Guid& guid) noexcept {
        // The store's Guids are random, but the places need not rest on that: the multiply spreads every
        // bit of the two halves into the high bits, which choose the home place, and the middle ones, the
        // tag.
        return (guid.first ^ (guid.second * 0xc2b2ae3d27d4eb4fu)) * 0x9e3779b97f4a7c15u;
    }
    static uint64_t tagOf(uint64_t hash) noexcept { return (hash << 32) & ~addressMask; }
    static Record* recordOf(uint64_t place) noexcept {
        const auto address = static_cast<uintptr_t>(place & addressMask);
        return reinterpret_cast<Record*>(address); // NOLINT(performance-no-int-to-ptr)
    }
    std::size_t placeCount() const noexcept { return places_ ? mask_ + 1 : 0; }
    std::size_t homeOf(uint64_t hash) const noexcept { return static_cast<std::size_t>(hash >> shift_); }
    /// Places `place`, of a record the index does not hold, in the free place nearest its home.
    void put(uint64_t place) noexcept;
    /// Moves the records into `count` places, a power of two.
    void rehash(std::size_t count);

    std::unique_ptr<uint64_t[]> places_;
    std::size_t mask_ = 0;
    /// 64 less the bits of a place's number.
    unsigned shift_ = 64;
    std::size_t size_ = 0;
};

/// Walks the records of the index, in the order of their places.
class RecordIndex::Iterator {
public:
    Record* operator*() const noexcept { return recordOf(*at_); }
    Iterator& operator++() noexcept {
        ++at_;
        skipFree();
        return *this;
    }
    friend bool operator==(const Iterator& a, const Iterator& b) noexcept { return a.at_ == b.at_; }

private:
    friend class RecordIndex;
    Iterator(const uint64_t* at, const uint64_t* end) noexcept
        : at_(at)
        , end_(end) {
        skipFree();
    }
    void skipFree() noexcept {
        while (at_ != end_ && *at_ == 0)
            ++at_;
    }

    const uint64_t* at_;
    const uint64_t* end_;
};

inline RecordIndex::Iterator RecordIndex::begin() const noexcept {
    return {places_.get(), places_.get() + placeCount()};
}
inline RecordIndex::Iterator RecordIndex::end() const noexcept {
    const uint64_t* last = places_.get() + placeCount();
    return {last, last};
}

/// The open project and the changes since its last commit.
struct StoreState {
    RecursiveMutex_24_8 mutex;
    QuorSmartPointer<Services::TypeRegistry::ITypeRegistry> typeRegistry ABSL_GUARDED_BY(mutex);

    bool open ABSL_GUARDED_BY(mutex) = false;
    std::filesystem::path path ABSL_GUARDED_BY(mutex);
    PersistenceFW::CAEData::ProjectInfo info ABSL_GUARDED_BY(mutex);
    /// The file's commit count as this store last read or wrote it.
    int64_t generation ABSL_GUARDED_BY(mutex) = 0;
    uint64_t nextId ABSL_GUARDED_BY(mutex) = 1;
    /// The project's live records, found by Guid.
    RecordIndex records ABSL_GUARDED_BY(mutex);
    std::vector<Guid> models ABSL_GUARDED_BY(mutex);
    int64_t nextModelPosition ABSL_GUARDED_BY(mutex) = 0;

    // Changes since the last commit.
    /// The live records whose row or blobs changed, each once, in the order of their first change. A mark on
    /// the record says it is listed, so that marking a record again writes only the record itself, and the
    /// list grows at its end instead of taking a random place in a table. A deletion takes its records out
    /// of the list (`forgetChanges`) as it takes them out of `records`, so that none is left to dangle.
    std::vector<Record*> changed ABSL_GUARDED_BY(mutex);
    std::vector<Guid> deletedObjects ABSL_GUARDED_BY(mutex);
    std::vector<std::pair<Guid, UnicodeString>> deletedBlobs ABSL_GUARDED_BY(mutex);
    bool projectDirty ABSL_GUARDED_BY(mutex) = false;

    /// The undo history of the open project; not stored.
    UndoHistory history ABSL_GUARDED_BY(mutex);

    // Registrations of the running process; not stored.
    std::vector<QuorSmartPointer<PersistenceFW::CAEData::IPFWListenerInterface>>
        listeners ABSL_GUARDED_BY(mutex);
    struct BaseName {
        UnicodeString base;
        uint32_t nextNumber = 1;
    };
    absl::btree_map<UnicodeString, BaseName> baseNames ABSL_GUARDED_BY(mutex);
    absl::btree_map<UnicodeString, uint32_t> typeIds ABSL_GUARDED_BY(mutex);

    /// The live record of `guid`, or null: valid while the lock is held and nothing lets go of the record,
    /// so that a look-up takes no count; a caller that keeps it beyond that makes a handle of it.
    Record* find(const Guid& guid) const ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex) { return records.find(guid); }
    /// The live model of that name, or null, valid as `find`'s answer is.
    Record* findModel(const UnicodeString& modelName) const ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex);
    /// Asks the type registry for an id it has not given yet.
    uint32_t typeIdOf(const UnicodeString& typeName) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex);
    /// Marks the record's row, or only one of its blobs, for the next commit.
    void touch(Record& record) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex);
    /// Takes the marks of the listed rows away before a commit reads them (`Record::rowMarked`), and gives
    /// them back when the commit fails.
    void unmarkRows() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex);
    void remarkRows() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex);
    void touch(Record& record, BlobRecord& blob) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex);
    /// Lists the record among the changed ones, unless it is already.
    void listChanged(Record& record) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex);
    /// Takes the records of `guids`, which the project no longer holds, out of the changed ones.
    void forgetChanges(const absl::flat_hash_set<Guid, GuidHash>& guids) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex);
    bool hasChanges() const ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex);
    /// A new record with a fresh Guid, placed after the other children of `parent` (null: a model).
    RecordHandle addRecord(const UnicodeString& typeName, const UnicodeString& name, Record* parent)
        ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex);
    /// Installs a project that was just read or created.
    void install(const std::filesystem::path& file, LoadedProject project)
        ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex);
    /// Forgets the project. Its records are handed back, to be let go once the lock is released: their
    /// handles may call back into the store.
    std::vector<RecordHandle> close() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex);
    /// Forgets what changed, once a commit has written it.
    void markCommitted() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex);
};

/// Adds `guids` to the objects that depend on `record` (`StoreNames::dependentsLink`), or takes them away;
/// gives those that were added or taken away, in the order of `guids`. Defined with the undo history, which
/// replays such changes.
std::vector<Guid> changeDependents(StoreState& state, Record& record, const std::vector<Guid>& guids,
                                   bool add) ABSL_EXCLUSIVE_LOCKS_REQUIRED(state.mutex);

/// Lets go of what closed or deleted records hold (attached wrappers, values with handles); called without
/// the lock, since a wrapper's destructor may call back into the store. Nobody reads a dead record's fields
/// but a view's end, which reads its extras under the lock: they are taken out of the records under it.
void releaseRecords(StoreState& state, std::vector<RecordHandle> records);

/// A new random Guid; neither half is zero.
Guid newGuid();

/// Whether a text survives its round trip through UTF-8, as the file's text columns hold it.
bool storableText(const UnicodeString& text);

/// The text of a Guid in results: the two halves in decimal, "[first,second]".
std::string guidText(const Guid& guid);

} // namespace Quor::Host::Persistence
