/*
 * Creates, finds, marks and frees the records of the open project. `addRecord` and `install` put
 * records into the `RecordIndex`, which owns one count of each, and `close` takes them all out for
 * `releaseRecords` to let go of without the lock. In between, `touch` lists changed records for
 * the next commit, and `markCommitted` empties that list, which holds bare pointers and so depends
 * on the records still being alive. The rest serves lock-free reading: a record is placed to span
 * few cache lines, and an attached service shares one atomic word with the count of its readers.
 */
#include "persistence/Record.h"

#include "services/TypeRegistry.h"

#include <uuid/uuid.h>

#include <algorithm>
#include <bit>
#include <set>
#include <stdexcept>
#include <thread>

namespace Quor::Host::Persistence {

namespace {

struct KindRow {
    std::string_view typeName;
    uint32_t capabilities;
};

// The only place where a type name decides what an object answers.
constexpr KindRow kindTable[] = {
    {modelTypeName, modelKind | containerKind},
    {genericContainerTypeName, containerKind},
    {"Simulation.Part", containerKind},
    {"Simulation.Assembly", containerKind},
    {"Simulation.Instance", instanceKind},
    {"Simulation.DynamicPersistentObject", dynamicKind},
    {"Simulation.Material", materialKind},
    {"Simulation.SectionProperty", sectionPropertyKind},
    {"Simulation.BehaviorProperty", behaviorPropertyKind},
    {"Simulation.Geometry", geometryKind},
    {"Simulation.Face", geometryKind},
    {"Simulation.Edge", geometryKind},
    {"Simulation.Vertex", geometryKind},
    {"Simulation.GeomBody", geomBodyKind | containerKind},
    {"FEM.FEMesh", meshKind | feMeshKind},
    {"FEM.ContinuousMesh", meshKind | continuousMeshKind},
    {"Simulation.MeshBody", meshBodyKind | containerKind},
    {"Simulation.BodyInstance", bodyInstanceKind},
    {"Simulation.FEPartRep", fePartRepKind | representationKind},
    {"Simulation.GenericPartRep", representationKind},
    {"Simulation.AssemblyRep", assemblyRepKind | representationKind},
    {"Simulation.GenericAssemblyRep", representationKind},
    {"Simulation.Blob", blobKind},
};

// Reads exactly eight bytes, the first as the most significant, whatever the processor's own byte
// order: six zero bytes followed by 1 and 2 give 1 * 256 + 2 = 258.
uint64_t wordOf(const unsigned char* bytes) {
    uint64_t word = 0;
    for (int i = 0; i < 8; ++i)
        word = (word << 8) | bytes[i];
    return word;
}

} // namespace

namespace {

// The texts sit in a `std::set` because its elements stay where they are as others are added, and
// nothing here erases one: a `SharedText` keeps a bare pointer to its element and reads it without
// the mutex.
struct SharedTexts {
    Mutex mutex;
    std::set<UnicodeString> texts ABSL_GUARDED_BY(mutex);
};

SharedTexts& sharedTexts() {
    static SharedTexts* texts =
        new SharedTexts; // never destroyed: records of static lifetime may hold its texts
    return *texts;
}

const UnicodeString* sharedTextOf(const UnicodeString& text) {
    auto& shared = sharedTexts();
    const MutexLock lock(shared.mutex);
    return &*shared.texts.insert(text).first;
}

} // namespace

SharedText::SharedText() noexcept
    : text_([] {
        // The empty text lies outside the shared set, so that a default `SharedText` takes no
        // lock. An empty text passed in by a caller gets another address in the set, so equality
        // must compare contents, never pointers.
        static const UnicodeString empty;
        return &empty;
    }()) {}

SharedText::SharedText(const UnicodeString& text)
    : text_(sharedTextOf(text)) {}

const AttributeMap::Entries& AttributeMap::noEntries() noexcept {
    static const Entries none;
    return none;
}

const UnicodeString& AttributeMap::nameOf(FieldAttribute which) {
    static const UnicodeString names[] = {
        UnicodeString(fieldAttributeUnits[0].data(), static_cast<int32_t>(fieldAttributeUnits[0].size())),
        UnicodeString(fieldAttributeUnits[1].data(), static_cast<int32_t>(fieldAttributeUnits[1].size())),
        UnicodeString(fieldAttributeUnits[2].data(), static_cast<int32_t>(fieldAttributeUnits[2].size()))};
    return names[static_cast<std::size_t>(which)];
}

// Compares the whole name exactly, row by row, and ORs nothing in by itself: a row must list each
// capability it wants. "Simulation.GeomBody" gives 4096 | 1 = 4097, and a name without a row gives
// 0.
uint32_t capabilitiesOf(const UnicodeString& typeName) {
    const std::string name = stringFromUString(typeName);
    for (const auto& row : kindTable)
        if (row.typeName == name)
            return row.capabilities;
    return 0;
}

namespace {

/// The interface whose address the bits of an attached service's word hold.
template <class I>
I* heldAs(uint64_t bits) noexcept {
    return reinterpret_cast<I*>(static_cast<uintptr_t>(bits)); // NOLINT(performance-no-int-to-ptr)
}

} // namespace

AttachedService::Handle AttachedService::Handle::of(const QuorSmartPointer<QuorIService>& service) {
    uint64_t bits = 0;
    // Either step may come back empty; the bits then stay 0 and the service is held by a count of
    // its own below. `release` passes the count on to the word, and `reset` later gives it back.
    if (const auto support = service.tryCast<QuorIWeakReferenceSupportInterface>())
        if (auto weakly = support->getWeakReference())
            bits = reinterpret_cast<uintptr_t>(weakly.release()) | weakBit;
    if (!bits && service)
        bits = reinterpret_cast<uintptr_t>(QuorSmartPointer<QuorIService>(service).release());
    // An interface pointer points at a vtable pointer, so its lowest bit is free for `weakBit`.
    Handle handle(bits);
    // Checked only once `handle` owns the count, so that the throw lets go of it through the
    // handle's destructor. An empty service leaves 0, which passes and means that nothing is
    // attached.
    if ((bits & ~handleMask) != 0)
        throw std::runtime_error("the service lies at an address above 48 bits, which the store cannot hold");
    return handle;
}

// The bits are zeroed before the count is dropped, so a second `reset`, or the destructor after
// it, finds nothing to release. `weakBit` must be stripped before the address is used.
void AttachedService::Handle::reset() noexcept {
    const uint64_t bits = std::exchange(bits_, 0);
    if ((bits & weakBit) != 0)
        QuorSmartPointer<QuorIWeakReferenceInterface>::adopt(
            heldAs<QuorIWeakReferenceInterface>(bits & ~weakBit))
            .reset();
    else if (bits != 0)
        QuorSmartPointer<QuorIService>::adopt(heldAs<QuorIService>(bits)).reset();
}

QuorSmartPointer<QuorIService> AttachedService::service() const noexcept {
    // Counted in the same step as the handle is read: a replacement waits for this reader.
    const uint64_t seen = word_.fetch_add(oneReader, std::memory_order_acq_rel) & handleMask;
    QuorSmartPointer<QuorIService> service;
    if ((seen & weakBit) != 0)
        service = heldAs<QuorIWeakReferenceInterface>(seen & ~weakBit)->getService();
    else if (seen != 0)
        service = QuorSmartPointer<QuorIService>(heldAs<QuorIService>(seen));
    // The release order pairs with the acquire load in `replace`: whoever sees the count back at 0
    // also sees that this reader has taken its own reference.
    word_.fetch_sub(oneReader, std::memory_order_release);
    return service;
}

// Swaps the low 48 bits and carries the reader count in the top 16 over unchanged. A reader that
// arrives or leaves in between changes the word, so the exchange fails, reloads `seen` and tries
// again. The wait afterwards also covers readers of the new handle, since both share one count.
AttachedService::Handle AttachedService::replace(Handle next) noexcept {
    uint64_t seen = word_.load(std::memory_order_relaxed);
    while (!word_.compare_exchange_weak(seen, (seen & ~handleMask) | next.bits_, std::memory_order_acq_rel,
                                        std::memory_order_relaxed)) {
    }
    // The word owns this count now; left in `next`, its destructor would release a handle that
    // readers still use.
    next.bits_ = 0;
    // Every reader that read the handle replaced counted itself before the exchange and is done once the
    // count has fallen to 0; a reader holds it for a reference taken, never across a wait.
    while ((word_.load(std::memory_order_acquire) & ~handleMask) != 0)
        std::this_thread::yield();
    return Handle(seen & handleMask);
}

// The block has 16 bytes to spare. A record whose hot bytes would touch a third cache line is
// destroyed at once and built again 16 bytes further on, which is possible only because nobody
// holds its address yet.
Record* Record::allocate() {
    void* block = ::operator new(sizeof(Record) + placementRoom);
    auto* record = ::new (block) Record;
    if (!record->inTwoLines()) {
        record->~Record();
        record = ::new (static_cast<std::byte*>(block) + placementRoom) Record;
        // Set after the second construction, which resets it to false; `release` needs it to find
        // the start of the block.
        record->movedOn_ = true;
    }
    return record;
}

// The start of the block is worked out before the destructor runs, since `movedOn_` is gone after
// it, and `operator delete` must get the very address that `operator new` gave.
void Record::release(Record* record) noexcept {
    std::byte* block = reinterpret_cast<std::byte*>(record) - (record->movedOn_ ? placementRoom : 0);
    record->~Record();
    ::operator delete(block);
}

// The range starts 112 - 32 = 80 bytes into the view's room, and `end` is one past its last byte.
// With 96 bytes, a start 48 bytes into a line puts the last byte at 48 + 95 = 143, in a third
// line; 16 bytes further on the range starts a line and ends at 95, in the second.
bool Record::inTwoLines() const noexcept {
    constexpr uintptr_t line = 64;
    const auto begin = reinterpret_cast<uintptr_t>(viewRoom + viewRoomSize - viewReadBytes);
    const auto end = reinterpret_cast<uintptr_t>(attributes.mirror().nodeStateEnd());
    return (end - 1) / line - begin / line < 2;
}

const RecordExtras& Record::noExtras() noexcept {
    static const RecordExtras none;
    return none;
}

Guid Record::firstLink(std::string_view role) const {
    const auto& links = more().links;
    // Spares the many records without links the building of a string key.
    if (links.empty())
        return {};
    const auto found = links.find(std::string(role));
    return found == links.end() || found->second.empty() ? Guid{} : found->second.front();
}

// Blobs that are no longer alive may still be listed and are passed over, so a dead blob does not
// hide a live one of the same name.
std::shared_ptr<BlobRecord> Record::findBlob(const UnicodeString& blobName) const {
    for (const auto& blob : more().blobs)
        if (blob->alive && blob->info.name == blobName)
            return blob;
    return nullptr;
}

// Whatever can throw comes first: until `release`, the parameter still owns its count and gives it
// back on a failure, and the index is unchanged but perhaps for more room.
void RecordIndex::insert(RecordHandle record) {
    const auto address = reinterpret_cast<uintptr_t>(record.get());
    if ((address & ~addressMask) != 0)
        throw std::runtime_error("a record lies at an address above 48 bits, which the store cannot hold");
    // At most seven places in eight are taken, so that a probe for a Guid the index lacks ends soon.
    reserve(size_ + 1);
    put(address | tagOf(hashOf(record->guid)));
    record.release();
    ++size_;
}

// Needs at least one free place, or the probe would never end; `reserve` sees to that before each
// insertion.
void RecordIndex::put(uint64_t place) noexcept {
    std::size_t at = homeOf(hashOf(recordOf(place)->guid));
    while (places_[at] != 0)
        at = (at + 1) & mask_;
    places_[at] = place;
}

// The count only doubles, so it stays a power of two as `mask_` needs, and it never shrinks here.
// 16 places take 16 - 2 = 14 records; the fifteenth makes it 32, which take 28.
void RecordIndex::reserve(std::size_t records) {
    std::size_t count = std::max(placeCount(), minimumPlaces);
    while (records > count - count / 8)
        count *= 2;
    if (count != placeCount())
        rehash(count);
}

void RecordIndex::rehash(std::size_t count) {
    const std::size_t oldCount = placeCount();
    // The new places are allocated before the old are exchanged, so a failed allocation leaves the
    // index whole. `oldCount` is read earlier because it comes from `mask_`, which changes next.
    auto old = std::exchange(places_, std::make_unique<uint64_t[]>(count));
    mask_ = count - 1;
    // The home place is the top bits of the hash: 16 places need 4 bits, so the shift is 60.
    shift_ = 64 - static_cast<unsigned>(std::countr_zero(count));
    for (std::size_t i = 0; i < oldCount; ++i)
        if (old[i] != 0)
            put(old[i]);
}

// Looks for this very record by address, so another record with an equal Guid is not taken. The
// probe starts from the Guid, which must therefore not change while the index holds the record.
RecordHandle RecordIndex::take(const Record& record) {
    if (size_ == 0)
        return nullptr;
    std::size_t at = homeOf(hashOf(record.guid));
    while (places_[at] != 0 && recordOf(places_[at]) != &record)
        at = (at + 1) & mask_;
    if (places_[at] == 0)
        return nullptr;
    auto taken = RecordHandle::adopt(recordOf(places_[at]));
    // Closes the gap: each record after it up to the next free place moves back into it unless its home
    // lies after the gap (in the probe's cyclic order), so that every probe still meets its record before a
    // free place.
    std::size_t gap = at;
    for (std::size_t next = (gap + 1) & mask_; places_[next] != 0; next = (next + 1) & mask_) {
        const std::size_t home = homeOf(hashOf(recordOf(places_[next])->guid));
        // Compares how far the record lies from its home with how far it lies from the gap, both
        // modulo the table. With the gap at 5 and a record at 7, home 6 gives 1 < 2 and it stays;
        // home 4 gives 3 >= 2 and it moves, leaving the new gap at 7.
        if (((next - home) & mask_) >= ((next - gap) & mask_)) {
            places_[gap] = places_[next];
            gap = next;
        }
    }
    places_[gap] = 0;
    --size_;
    return taken;
}

// Hands over the index's own counts without raising any. Room is reserved first, so that no
// allocation can fail halfway, with some counts already handed over.
std::vector<RecordHandle> RecordIndex::takeAll() {
    std::vector<RecordHandle> taken;
    taken.reserve(size_);
    for (Record* record : *this)
        taken.push_back(RecordHandle::adopt(record));
    places_.reset();
    mask_ = 0;
    shift_ = 64;
    size_ = 0;
    return taken;
}

Record* StoreState::findModel(const UnicodeString& modelName) const {
    for (const auto& guid : models)
        if (Record* model = find(guid); model && model->named(modelName))
            return model;
    return nullptr;
}

// One look-up both finds the name and adds it. The registry is made when the first unknown name
// needs it, and later calls for a name take the id kept here.
uint32_t StoreState::typeIdOf(const UnicodeString& typeName) {
    const auto [entry, added] = typeIds.try_emplace(typeName, 0);
    if (added) {
        if (!typeRegistry)
            typeRegistry = createTypeRegistry().cast<Services::TypeRegistry::ITypeRegistry>();
        entry->second = typeRegistry->getTypeId(typeName);
    }
    return entry->second;
}

// The mark comes last: a writer without the lock that sees it set relies on the record being dirty
// and listed already.
void StoreState::touch(Record& record) {
    record.dirty = true;
    listChanged(record);
    record.rowMarked.store(true, std::memory_order_seq_cst);
}

// Leaves `dirty` and the list alone, so that `remarkRows` can restore the marks from them after a
// failed commit.
void StoreState::unmarkRows() {
    for (Record* record : changed)
        record->rowMarked.store(false, std::memory_order_seq_cst);
}

void StoreState::remarkRows() {
    // A record listed only for a blob has no dirty row and must not get a mark that promises its
    // row will be written.
    for (Record* record : changed)
        if (record->dirty)
            record->rowMarked.store(true, std::memory_order_seq_cst);
}

// The record's own row stays clean; the record is listed only so that the commit finds the blob
// through it.
void StoreState::touch(Record& record, BlobRecord& blob) {
    blob.dirty = true;
    listChanged(record);
}

void StoreState::listChanged(Record& record) {
    if (!record.listedChanged) {
        record.listedChanged = true;
        changed.push_back(&record);
    }
}

// Reads the Guid of each listed record, so it must run while those records are still held by some
// handle.
void StoreState::forgetChanges(const absl::flat_hash_set<Guid, GuidHash>& guids) {
    std::erase_if(changed, [&](const Record* record) { return guids.contains(record->guid); });
}

bool StoreState::hasChanges() const {
    return projectDirty || !changed.empty() || !deletedObjects.empty() || !deletedBlobs.empty();
}

RecordHandle StoreState::addRecord(const UnicodeString& typeName, const UnicodeString& name, Record* parent) {
    auto record = RecordHandle::make();
    // A Guid already in the index is drawn again, since `insert` requires one that the index does
    // not hold.
    do
        record->guid = newGuid();
    while (records.contains(record->guid));
    record->id = nextId++;
    record->typeName = typeName;
    record->capabilities = capabilitiesOf(typeName);
    record->name = stringFromUString(name);
    // Before the record is linked anywhere, so that one the index refuses leaves the project as it was.
    records.insert(record);
    if (parent) {
        record->parent = parent->guid;
        // A model's direct children name the model itself; deeper objects copy their parent's
        // owner, so the model is found without walking up the tree.
        record->owner = parent->has(modelKind) ? parent->guid : parent->owner;
        auto& family = parent->editMore();
        // The position comes from a counter and not from the number of children, so after a
        // deletion a new child still sorts behind the rest: with children 0 and 2 left, the next
        // gets 3.
        record->position = family.nextChildPosition++;
        family.children.push_back(record->guid);
    } else {
        record->position = nextModelPosition++;
        models.push_back(record->guid);
    }
    touch(*record);
    projectDirty = true; // the next id is stored with the project
    return record;
}

// Adds to the index without emptying it, so an earlier project must have been closed first. The
// location in `info` is replaced by the path the file was opened at.
void StoreState::install(const std::filesystem::path& file, LoadedProject project) {
    open = true;
    path = file;
    info = std::move(project.info);
    info.location = uStringFromString(file.string());
    generation = project.generation;
    nextId = project.nextId;
    models = std::move(project.models);
    nextModelPosition = 0;
    records.reserve(records.size() + project.records.size());
    for (auto& record : project.records) {
        // Records and blobs are dirty from construction, and `markCommitted` reaches only listed
        // records, so those just loaded are cleared here.
        record->dirty = false;
        for (const auto& blob : record->more().blobs)
            blob->dirty = false;
        if (record->parent.isNull())
            nextModelPosition = std::max(nextModelPosition, record->position + 1);
        records.insert(std::move(record));
    }
    markCommitted();
}

std::vector<RecordHandle> StoreState::close() {
    auto closed = records.takeAll();
    // Views and callers may hold handles beyond the close; this flag tells them that the object is
    // gone.
    for (const auto& record : closed)
        record->alive = false;
    models.clear();
    open = false;
    path.clear();
    info = {};
    generation = 0;
    nextId = 1;
    nextModelPosition = 0;
    history.clear();
    // Follows the bare pointers in `changed`, which stay valid because `closed` still holds every
    // record taken from the index.
    markCommitted();
    return closed;
}

// Visits only listed records, so a flag set on a record without listing it would survive the
// commit.
void StoreState::markCommitted() {
    for (Record* record : changed) {
        record->dirty = false;
        record->listedChanged = false;
        record->rowMarked.store(false, std::memory_order_seq_cst);
        for (const auto& blob : record->more().blobs)
            blob->dirty = false;
    }
    // The list's storage goes with it: a commit after a large change need not keep room for the next.
    changed = {};
    deletedObjects.clear();
    deletedBlobs.clear();
    projectDirty = false;
}

// Must be called without the lock, which it takes only to move the extras out; the array for them
// is allocated beforehand.
void releaseRecords(StoreState& state, std::vector<RecordHandle> records) {
    // A view made apart from its record's room is named among the record's extras, and the view's end reads
    // them under the lock on whichever thread lets the view go: they leave the records under it.
    std::vector<std::unique_ptr<RecordExtras>> extras(records.size());
    {
        const RecursiveLock_24_8 lock(state.mutex);
        for (std::size_t i = 0; i < records.size(); ++i)
            extras[i] = std::move(records[i]->extras);
    }
    for (std::size_t i = 0; i < records.size(); ++i) {
        auto& record = records[i];
        // The parts taken out are destroyed at the end of each round, after the record's handle is
        // dropped, so a destructor that calls back into the store finds the record already
        // emptied.
        const auto attached = record->attached.replace({});
        const auto attributes = std::move(record->attributes);
        const auto taken = std::move(extras[i]);
        record->attributes.clear();
        record.reset();
    }
}

// Draws again when either half is zero, which keeps every new Guid apart from [0,0], the mark for
// no parent, owner or link.
Guid newGuid() {
    for (;;) {
        uuid_t bytes;
        uuid_generate_random(bytes);
        const Guid guid{wordOf(bytes), wordOf(bytes + 8)};
        if (guid.first != 0 && guid.second != 0)
            return guid;
    }
}

// Converts there and back and compares. An unpaired surrogate, for one, has no valid UTF-8 form,
// so a text with one does not come back equal.
bool storableText(const UnicodeString& text) {
    return uStringFromString(stringFromUString(text)) == text;
}

std::string guidText(const Guid& guid) {
    return "[" + std::to_string(guid.first) + "," + std::to_string(guid.second) + "]";
}

} // namespace Quor::Host::Persistence
