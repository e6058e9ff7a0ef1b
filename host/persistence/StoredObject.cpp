#include "persistence/StoredObject.h"

#include "persistence/DescriptiveKinds.h"
#include "persistence/Encoding.h"
#include "persistence/ImmutableCopies.h"
#include "persistence/ObjectMaps.h"
#include "persistence/Operations.h"
#include "persistence/StoredBlob.h"

#include <absl/functional/function_ref.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <utility>

namespace Quor::Host::Persistence {

using namespace PersistenceFW::CAEData;

namespace {

using ObjectList = QuorSequence<QuorSmartPointer<IPersistentObject>>;

/// Answers I only for a record that has `Need`.
template <class I, uint32_t Need>
struct AnswerFor {
    static bool answer(auto* self, const QuorUUID& id, void*& result) {
        return (static_cast<const ViewCount*>(self)->capabilities() & Need) != 0 &&
               Answer<I>::answer(self, id, result);
    }
};

std::string textOf(const UnicodeString& text) {
    return stringFromUString(text);
}

UnicodeString textAttribute(const Record& record, std::string_view name) {
    const auto found = record.attributes.find(uStringFromString(name));
    return found && found->holds<UnicodeString>() ? found->as<UnicodeString>() : UnicodeString();
}

// Every object below `top` and `top` itself, each parent before its children, in the children's order.
std::vector<RecordHandle> subtree(const StoreState& state, const RecordHandle& top)
    ABSL_EXCLUSIVE_LOCKS_REQUIRED(state.mutex) {
    std::vector<RecordHandle> found;
    std::vector<RecordHandle> stack{top};
    while (!stack.empty()) {
        auto record = std::move(stack.back());
        stack.pop_back();
        const auto& children = record->more().children;
        for (auto child = children.rbegin(); child != children.rend(); ++child)
            if (Record* next = state.find(*child))
                stack.emplace_back(next);
        found.push_back(std::move(record));
    }
    return found;
}

using RemoveListeners = std::vector<QuorSmartPointer<IPFWRemoveListenerInterface>>;

RemoveListeners removeListenersOf(const StoreState& state) ABSL_EXCLUSIVE_LOCKS_REQUIRED(state.mutex) {
    RemoveListeners listeners;
    for (const auto& listener : state.listeners)
        if (auto remove = listener.tryCast<IPFWRemoveListenerInterface>())
            listeners.push_back(std::move(remove));
    return listeners;
}

// Tells the listeners of each record that is still `live` (or no longer), with no lock held, so that they may
// call back; each object that a listener deleted meanwhile is passed over.
template <class Notice>
void tellRemoval(const std::shared_ptr<StoreState>& state, const std::vector<RecordHandle>& records,
                 bool live, const RemoveListeners& listeners, Notice&& notice) {
    for (const auto& record : records) {
        {
            const RecursiveLock_24_8 lock(state->mutex);
            if (record->alive != live)
                continue;
        }
        const auto object = viewOf(state, record);
        for (const auto& listener : listeners) {
            // A listener reports by its result; one that throws does not stop the removal.
            try {
                ignoreResult(notice(*listener, object));
            } catch (...) {
            }
        }
    }
}

// Takes `top` and everything below it out of the project, and every link to them with it; gives the records
// taken out.
std::vector<RecordHandle> takeOut(StoreState& state, const RecordHandle& top)
    ABSL_EXCLUSIVE_LOCKS_REQUIRED(state.mutex) {
    std::vector<RecordHandle> removed;
    absl::flat_hash_set<Guid, GuidHash> gone;
    bool listed = false;
    for (auto& record : subtree(state, top)) {
        record->alive = false;
        gone.insert(record->guid);
        listed |= record->listedChanged;
        // The index's handle goes here, under the lock: `removed` holds the record until it is released.
        const RecordHandle taken = state.records.take(*record);
        state.deletedObjects.push_back(record->guid);
        removed.push_back(std::move(record));
    }
    if (listed)
        state.forgetChanges(gone);
    if (top->parent.isNull())
        std::erase(state.models, top->guid);
    else if (const auto parent = state.find(top->parent))
        std::erase(parent->editMore().children, top->guid);
    // No link outlives the object it leads to.
    for (const auto& record : state.records) {
        if (!record->extras)
            continue;
        auto& links = record->extras->links;
        bool changed = false;
        for (auto link = links.begin(); link != links.end();) {
            changed |=
                std::erase_if(link->second, [&](const Guid& target) { return gone.contains(target); }) > 0;
            link = link->second.empty() ? links.erase(link) : std::next(link);
        }
        if (changed)
            state.touch(*record);
    }
    return removed;
}

bool matches(const Record& record, const DPOQuery& query) {
    if (!record.has(dynamicKind))
        return false;
    if (!query.name.isEmpty() && !record.named(query.name))
        return false;
    if (!query.attributeName.isEmpty()) {
        const auto found = record.attributes.find(query.attributeName);
        if (!found || !sameValue(*found, query.attributeValue))
            return false;
    }
    if (!query.dynamicTypeNames.empty()) {
        const auto typeName = textAttribute(record, StoreNames::dynamicTypeNameAttribute);
        if (std::find(query.dynamicTypeNames.begin(), query.dynamicTypeNames.end(), typeName) ==
            query.dynamicTypeNames.end())
            return false;
    }
    return true;
}

int64_t nowMicroseconds() {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

/// A blob's content, and the blob as a stored object. Made under the store's lock.
class BlobView final
    : public QuorImplementation<
          QuorRefCount, InterfaceTable<Answer<QuorIService>, Answer<IBlob>, Answer<IPersistentObject>>,
          QuorIService, IBlob, StoredBlob> {
public:
    BlobView(std::shared_ptr<StoreState> state, RecordHandle owner, std::shared_ptr<BlobRecord> blob)
        : state_(std::move(state))
        , owner_(std::move(owner))
        , blob_(std::move(blob)) {
        numberBlob(*blob_);
    }

    QuorResult_24_8 getSize(uint64_t& size) override {
        return run("IBlob::getSize", [&](BlobRecord& blob) {
            size = blob.data.size();
            return QuorResult_24_8();
        });
    }

    QuorResult_24_8 readData(QuorSequence<uint8_t>& data) override {
        return run("IBlob::readData", [&](BlobRecord& blob) {
            data = QuorSequence<uint8_t>(std::vector<uint8_t>(blob.data.begin(), blob.data.end()));
            return QuorResult_24_8();
        });
    }

    QuorResult_24_8 writeData(const QuorSequence<uint8_t>& data) override {
        return run("IBlob::writeData", [&](BlobRecord& blob) ABSL_EXCLUSIVE_LOCKS_REQUIRED(state_->mutex) {
            const auto& bytes = data.values();
            std::string content(bytes.begin(), bytes.end());
            blob.data.swap(content);
            state_->touch(*owner_, blob);
            return QuorResult_24_8();
        });
    }

    QuorResult_24_8 getInfo(BlobInfo& info) override {
        return run("IBlob::getInfo", [&](BlobRecord& blob) {
            info = blob.info;
            info.length = blob.data.size();
            return QuorResult_24_8();
        });
    }

private:
    template <class Body>
    QuorResult_24_8 run(std::string_view operation, Body&& body) {
        return guarded(operation, [&]() -> QuorResult_24_8 {
            const RecursiveLock_24_8 lock(state_->mutex);
            if (!owner_->alive || !blob_->alive)
                return storeResult(storeObjectGoneCode, operation,
                                   "blob " + textOf(blob_->info.name) + " of " + guidText(owner_->guid));
            return body(*blob_);
        });
    }

    QuorResult_24_8 readBlob(std::string_view operation, Body body) override {
        return run(operation, [&](BlobRecord& blob) { return body(state_, *owner_, blob); });
    }

    const std::shared_ptr<StoreState> state_;
    const RecordHandle owner_;
    const std::shared_ptr<BlobRecord> blob_;
};

/// The store a view belongs to and the view's instance id, which only locked calls and the base operations
/// read: the first part of a view.
struct ViewContext {
    explicit ViewContext(std::shared_ptr<StoreState> state) noexcept
        : state_(std::move(state))
        , instanceId_(nextInstanceId()) {}

    const std::shared_ptr<StoreState> state_;
    const int64_t instanceId_;
};

class StoredObject;

/// A view's access to its record, for the functions the two views share (DescriptiveKinds.h), made for the
/// call: a view keeps no interface pointer for it, which every view would carry.
class ViewAccess final : public RecordAccess {
public:
    explicit ViewAccess(StoredObject& view) noexcept
        : view_(view) {}
    QuorResult_24_8 readRecord(std::string_view operation, Body body) override;

private:
    StoredObject& view_;
};

/// What the view of every stored object does: the interfaces that any kind may answer. The two views below
/// add the base operations, and one of them the descriptive kinds' interfaces. What a look-up and a generate
/// read of a view ends it: the count (`ViewCount`), then the object interface and the stored object's,
/// through which a generate calls; in a record's room (`ViewRoom`) the record's own fields follow them.
class StoredObject : protected ViewContext,
                     public IContainer,
                     public IModel,
                     public IInstance,
                     public IDynamicPersistentObject,
                     public IUndoRecorder,
                     public QuorIService,
                     public ViewCount,
                     public IPersistentObject,
                     public IStoredObject {
public:
    // The count of the view, for the base operations that the views below supply.
    using ViewCount::addReference;
    using ViewCount::getImplementationName;
    using ViewCount::getInterface;
    using ViewCount::releaseReference;

    /// A view of `record`; `inRoom` says it is made in the record's room (`ViewRoom`).
    StoredObject(std::shared_ptr<StoreState> state, RecordHandle record, bool inRoom) noexcept
        : ViewContext(std::move(state))
        , ViewCount(std::move(record), inRoom) {}

    int64_t getInstanceID() override { return instanceId_; }

    /// Unlinks the view from its record under the store's lock, so that no look-up hands it out any more,
    /// and destroys it. A look-up under the lock meanwhile finds a count of 0 and makes a new view.
    void dispose() override;

    // IPersistentObject

    QuorResult_24_8 getName(UnicodeString& name) override {
        return run("IPersistentObject::getName", [&](Record& record) {
            name = record.nameText();
            return ok();
        });
    }

    QuorResult_24_8 getGuid(Guid& guid) override {
        // The identity stays readable after a deletion, for the listeners told of it.
        return guarded("IPersistentObject::getGuid", [&] {
            guid = record_->guid;
            return ok();
        });
    }

    QuorResult_24_8 getTypeName(UnicodeString& typeName) override {
        return run("IPersistentObject::getTypeName", [&](Record& record) {
            typeName = record.typeName;
            return ok();
        });
    }

    QuorResult_24_8 getTypeId(uint32_t& typeId) override {
        return run("IPersistentObject::getTypeId",
                   [&](Record& record) ABSL_EXCLUSIVE_LOCKS_REQUIRED(state_->mutex) {
                       typeId = state_->typeIdOf(record.typeName);
                       return ok();
                   });
    }

    QuorResult_24_8 getOwner(QuorSmartPointer<IPersistentObject>& owner) override {
        return run("IPersistentObject::getOwner",
                   [&](Record& record) ABSL_EXCLUSIVE_LOCKS_REQUIRED(state_->mutex) {
                       owner = viewOf(state_, record.owner);
                       return ok();
                   });
    }

    QuorResult_24_8 getParent(QuorSmartPointer<IPersistentObject>& parent) override {
        return run("IPersistentObject::getParent",
                   [&](Record& record) ABSL_EXCLUSIVE_LOCKS_REQUIRED(state_->mutex) {
                       parent = viewOf(state_, record.parent);
                       return ok();
                   });
    }

    QuorResult_24_8 getChildren(ObjectList& children) override {
        return run("IPersistentObject::getChildren",
                   [&](Record& record) ABSL_EXCLUSIVE_LOCKS_REQUIRED(state_->mutex) {
                       children = viewsOf(record.more().children, [](const Record&) { return true; });
                       return ok();
                   });
    }

    QuorResult_24_8 getChildrenOfType(uint32_t typeId, ObjectList& children) override {
        return run("IPersistentObject::getChildrenOfType",
                   [&](Record& record) ABSL_EXCLUSIVE_LOCKS_REQUIRED(state_->mutex) {
                       children =
                           viewsOf(record.more().children,
                                   [&](const Record& child) ABSL_EXCLUSIVE_LOCKS_REQUIRED(state_->mutex) {
                                       return state_->typeIdOf(child.typeName) == typeId;
                                   });
                       return ok();
                   });
    }

    QuorResult_24_8 isContainer(bool& container) override {
        return run("IPersistentObject::isContainer", [&](Record& record) {
            container = record.has(containerKind);
            return ok();
        });
    }

    QuorResult_24_8 isDynamicPersistentObject(bool& dynamic) override {
        return run("IPersistentObject::isDynamicPersistentObject", [&](Record& record) {
            dynamic = record.has(dynamicKind);
            return ok();
        });
    }

    QuorResult_24_8 getDynamicPersistentObject(QuorSmartPointer<IDynamicPersistentObject>& object) override {
        constexpr std::string_view operation = "IPersistentObject::getDynamicPersistentObject";
        // Nearly every object has no links at all, which is known without the store's lock; an object that
        // is given its first link meanwhile answers as before it.
        if (!record_->hasExtras.load(std::memory_order_acquire))
            return runUnlocked(operation, [&](const Record&) {
                object = nullptr;
                return ok();
            });
        return linkedDynamicObject(operation, object);
    }

    QuorResult_24_8 getAttachedService(QuorSmartPointer<QuorIService>& service) override {
        // The attached service is read without the store's lock (`AttachedService`).
        return runUnlocked("IPersistentObject::getAttachedService", [&](const Record& record) {
            service = record.attached.service();
            return ok();
        });
    }

    QuorResult_24_8 isSameObject(const QuorSmartPointer<IPersistentObject>& other, bool& same) override {
        return guarded("IPersistentObject::isSameObject", [&]() -> QuorResult_24_8 {
            Guid otherGuid;
            if (other)
                if (auto result = other->getGuid(otherGuid); result.failed())
                    return result;
            return run("IPersistentObject::isSameObject", [&](Record& record) {
                same = other && otherGuid == record.guid;
                return ok();
            });
        });
    }

    QuorResult_24_8 getObjectByGuid(const Guid& guid, QuorSmartPointer<IPersistentObject>& object) override {
        return run("IPersistentObject::getObjectByGuid", [&](Record& record) ABSL_EXCLUSIVE_LOCKS_REQUIRED(
                                                             state_->mutex) {
            const auto& found = state_->find(guid);
            if (!found || (found != &record && found->owner != record.guid))
                return storeResult(storeNotFoundCode, "object", guidText(guid) + " in " + record.name);
            object = viewOf(state_, found);
            return ok();
        });
    }

    QuorResult_24_8 getTaggedData(const UnicodeString& tag, QuorAny& value) override {
        return run("IPersistentObject::getTaggedData", [&](Record& record) {
            const auto found = record.attributes.find(tag);
            if (!found)
                return storeResult(storeNotFoundCode, "tagged value", tag);
            value = *found;
            return ok();
        });
    }

    QuorResult_24_8 deleteObject() override;

    QuorResult_24_8 getBitFlags(const QuorSequence<uint8_t>& indices, uint64_t& bits) override {
        return run("IPersistentObject::getBitFlags", [&](Record& record) {
            if (indices.size() > 64)
                return invalidArgument("IPersistentObject::getBitFlags", "more than 64 flag indices");
            uint64_t answer = 0;
            for (std::size_t i = 0; i < indices.size(); ++i)
                answer |= uint64_t{record.more().flags.test(indices[i])} << i;
            bits = answer;
            return ok();
        });
    }

    QuorResult_24_8 setBitFlags(const QuorSequence<uint8_t>& indices, uint64_t bits) override {
        return run("IPersistentObject::setBitFlags", [&](Record& record) ABSL_EXCLUSIVE_LOCKS_REQUIRED(
                                                         state_->mutex) {
            if (indices.size() > 64)
                return invalidArgument("IPersistentObject::setBitFlags", "more than 64 flag indices");
            auto flags = record.more().flags.bits();
            for (std::size_t i = 0; i < indices.size(); ++i)
                flags.set(indices[i], ((bits >> i) & 1u) != 0);
            if (flags != record.more().flags.bits()) {
                record.editMore().flags.assign(flags);
                state_->touch(record);
            }
            return ok();
        });
    }

    QuorResult_24_8 getTimeStampFlag(bool& flag) override {
        return run("IPersistentObject::getTimeStampFlag", [&](Record& record) {
            flag = record.more().timeStamp.has_value();
            return ok();
        });
    }

    QuorResult_24_8 setTimeStamp() override {
        return run("IPersistentObject::setTimeStamp",
                   [&](Record& record) ABSL_EXCLUSIVE_LOCKS_REQUIRED(state_->mutex) {
                       record.editMore().timeStamp = nowMicroseconds();
                       state_->touch(record);
                       return ok();
                   });
    }

    QuorResult_24_8 setRevision(uint64_t revision) override {
        return runMarked(
            "IPersistentObject::setRevision",
            [&](Record& record) {
                if (record.revision.load(std::memory_order_seq_cst) == revision)
                    return true;
                record.revision.store(revision, std::memory_order_seq_cst);
                return record.rowMarked.load(std::memory_order_seq_cst);
            },
            [&](Record& record) ABSL_EXCLUSIVE_LOCKS_REQUIRED(state_->mutex) {
                // Stored before, or by the try without the lock, which found the row unmarked.
                record.revision.store(revision, std::memory_order_seq_cst);
                state_->touch(record);
                return ok();
            });
    }

    QuorResult_24_8 addDependencies(const ObjectList& downstream) override {
        return changeDependents("IPersistentObject::addDependencies", downstream, true);
    }

    QuorResult_24_8 removeDependencies(const ObjectList& downstream) override {
        return changeDependents("IPersistentObject::removeDependencies", downstream, false);
    }

    QuorResult_24_8 getId(uint64_t& id) override {
        return run("IPersistentObject::getId", [&](Record& record) {
            id = record.id;
            return ok();
        });
    }

    QuorResult_24_8 getIdNumber(uint32_t& idNumber) override {
        return run("IPersistentObject::getIdNumber", [&](Record& record) {
            const auto found = record.attributes.find(uStringFromString(StoreNames::idNumberAttribute));
            uint64_t number = 0;
            if (found && found->holds<uint64_t>())
                number = found->as<uint64_t>();
            else if (found && found->holds<int64_t>())
                number = static_cast<uint64_t>(std::max<int64_t>(found->as<int64_t>(), 0));
            idNumber = static_cast<uint32_t>(std::min<uint64_t>(number, UINT32_MAX));
            return ok();
        });
    }

    QuorResult_24_8 getAppendages(ObjectList& appendages) override {
        return run("IPersistentObject::getAppendages",
                   [&](Record& record) ABSL_EXCLUSIVE_LOCKS_REQUIRED(state_->mutex) {
                       appendages = linked(record, StoreNames::appendagesLink);
                       return ok();
                   });
    }

    // IContainer

    QuorResult_24_8 findBlob(const UnicodeString& name, QuorSmartPointer<IBlob>& blob) override {
        return run("IContainer::findBlob", [&](Record& record) {
            const auto found = record.findBlob(name);
            if (!found)
                return storeResult(storeNotFoundCode, "blob", name);
            blob = blobView(found);
            return ok();
        });
    }

    QuorResult_24_8 createBlob(const BlobInfo& info, QuorSmartPointer<IBlob>& blob) override {
        constexpr std::string_view operation = "IContainer::createBlob";
        return run(operation, [&](Record& record) ABSL_EXCLUSIVE_LOCKS_REQUIRED(state_->mutex) {
            for (const auto& [text, what] : {std::pair{&info.name, "blob name"},
                                             {&info.description, "description"},
                                             {&info.contentType, "content type"},
                                             {&info.fileName, "file name"}})
                if (auto refused = checkText(operation, what, *text, text == &info.name); refused.failed())
                    return refused;
            if (info.external)
                return invalidArgument(operation, "blobs kept in files of their own are not in this store");
            if (record.findBlob(info.name))
                return storeResult(storeExistsCode, "blob", info.name);
            auto made = std::make_shared<BlobRecord>();
            made->info = info;
            made->info.length = 0;
            auto& extras = record.editMore();
            made->position = extras.nextBlobPosition++;
            extras.blobs.push_back(made);
            state_->touch(record, *made);
            blob = blobView(made);
            return ok();
        });
    }

    QuorResult_24_8 deleteBlob(const UnicodeString& name) override {
        return run("IContainer::deleteBlob",
                   [&](Record& record) ABSL_EXCLUSIVE_LOCKS_REQUIRED(state_->mutex) {
                       const auto found = record.findBlob(name);
                       if (!found)
                           return storeResult(storeNotFoundCode, "blob", name);
                       found->alive = false;
                       std::erase(record.editMore().blobs, found);
                       state_->deletedBlobs.emplace_back(record.guid, name);
                       return ok();
                   });
    }

    QuorResult_24_8 getBlobs(QuorSequence<QuorSmartPointer<IBlob>>& blobs) override {
        return run("IContainer::getBlobs", [&](Record& record) {
            QuorSequence<QuorSmartPointer<IBlob>> views;
            for (const auto& blob : record.more().blobs)
                views.push_back(blobView(blob));
            blobs = std::move(views);
            return ok();
        });
    }

    QuorResult_24_8 createGenericContainer(const UnicodeString& name, bool hidden,
                                           QuorSmartPointer<IContainer>& container) override {
        constexpr std::string_view operation = "IContainer::createGenericContainer";
        return run(operation, [&](Record& record) ABSL_EXCLUSIVE_LOCKS_REQUIRED(state_->mutex) {
            if (auto refused = checkText(operation, "name", name, false); refused.failed())
                return refused;
            auto made = state_->addRecord(uStringFromString(genericContainerTypeName), name, &record);
            made->attributes.emplace(uStringFromString(StoreNames::hiddenAttribute), QuorAny(hidden));
            container = viewOf(state_, made).cast<IContainer>();
            return ok();
        });
    }

    QuorResult_24_8 findDynamicPersistentObject(const DPOQuery& query,
                                                QuorSmartPointer<IDynamicPersistentObject>& object) override {
        return run("IContainer::findDynamicPersistentObject",
                   [&](Record& record) ABSL_EXCLUSIVE_LOCKS_REQUIRED(state_->mutex) {
                       QuorSmartPointer<IDynamicPersistentObject> first;
                       for (const auto& guid : record.more().children)
                           if (const auto child = state_->find(guid); child && matches(*child, query)) {
                               first = viewOf(state_, child).cast<IDynamicPersistentObject>();
                               break;
                           }
                       object = std::move(first);
                       return ok();
                   });
    }

    QuorResult_24_8 queryDynamicPersistentObjects(
        const DPOQuery& query, QuorSequence<QuorSmartPointer<IDynamicPersistentObject>>& objects) override {
        return run("IContainer::queryDynamicPersistentObjects",
                   [&](Record& record) ABSL_EXCLUSIVE_LOCKS_REQUIRED(state_->mutex) {
                       QuorSequence<QuorSmartPointer<IDynamicPersistentObject>> found;
                       for (const auto& guid : record.more().children)
                           if (const auto child = state_->find(guid); child && matches(*child, query))
                               found.push_back(viewOf(state_, child).cast<IDynamicPersistentObject>());
                       objects = std::move(found);
                       return ok();
                   });
    }

    QuorResult_24_8 getMaterial(int32_t dimension, QuorSmartPointer<IMaterial>& material) override {
        ViewAccess access(*this);
        return containerMaterial(access, dimension, material);
    }

    QuorResult_24_8 getSectionProperty(int32_t dimension,
                                       QuorSmartPointer<ISectionProperty>& property) override {
        ViewAccess access(*this);
        return containerSectionProperty(access, dimension, property);
    }

    QuorResult_24_8 getBehaviorProperty(int32_t dimension,
                                        QuorSmartPointer<IBehaviorProperty>& property) override {
        ViewAccess access(*this);
        return containerBehaviorProperty(access, dimension, property);
    }

    // IModel

    QuorResult_24_8 getModelInfo(ModelInfo& info) override {
        return run("IModel::getModelInfo", [&](Record& record) ABSL_EXCLUSIVE_LOCKS_REQUIRED(state_->mutex) {
            info = {record.nameText(), textAttribute(record, StoreNames::descriptionAttribute),
                    uStringFromString(state_->path.string())};
            return ok();
        });
    }

    QuorResult_24_8 findImmutableCopy(const QuorSmartPointer<IPersistentObject>& source,
                                      QuorSmartPointer<IPersistentObject>& copy) override {
        return run("IModel::findImmutableCopy",
                   [&](Record& record) ABSL_EXCLUSIVE_LOCKS_REQUIRED(state_->mutex) {
                       return Persistence::findImmutableCopy(state_, record, source, copy);
                   });
    }

    QuorResult_24_8 openObjectMap(const UnicodeString& name, QuorSmartPointer<IObjectMap>& map) override {
        return run("IModel::openObjectMap", [&](Record& record) ABSL_EXCLUSIVE_LOCKS_REQUIRED(state_->mutex) {
            return Persistence::openObjectMap(state_, record, name, map);
        });
    }

    QuorResult_24_8 getCoordSystems(ObjectList& coordSystems) override {
        return run("IModel::getCoordSystems", [&](Record&) ABSL_EXCLUSIVE_LOCKS_REQUIRED(state_->mutex) {
            ObjectList found;
            const auto typeName = uStringFromString(coordSystemTypeName);
            for (const auto& record : subtree(*state_, record_))
                if (record->typeName == typeName)
                    found.push_back(viewOf(state_, record));
            coordSystems = std::move(found);
            return ok();
        });
    }

    QuorResult_24_8 loadSchemaFile(const UnicodeString& path) override {
        return run("IModel::loadSchemaFile",
                   [&](Record& record) ABSL_EXCLUSIVE_LOCKS_REQUIRED(state_->mutex) {
                       if (!std::ifstream(textOf(path), std::ios::binary))
                           return storeResult(storeNotFoundCode, "readable schema file", path);
                       const auto key = uStringFromString(StoreNames::schemaFilesAttribute);
                       QuorSequence<QuorAny> loaded;
                       if (const auto found = record.attributes.find(key);
                           found && found->holds<QuorSequence<QuorAny>>())
                           loaded = found->as<QuorSequence<QuorAny>>();
                       for (const auto& entry : loaded)
                           if (entry.holds<UnicodeString>() && entry.as<UnicodeString>() == path)
                               return ok();
                       loaded.push_back(QuorAny(path));
                       const QuorAny replaced = record.attributes.assign(key, QuorAny(std::move(loaded)));
                       state_->touch(record);
                       return ok();
                   });
    }

    // IInstance

    QuorResult_24_8 getInstanceData(InstanceTarget& data) override {
        return run("IInstance::getInstanceData",
                   [&](Record& record) ABSL_EXCLUSIVE_LOCKS_REQUIRED(state_->mutex) {
                       InstanceTarget target;
                       target.label = textAttribute(record, StoreNames::labelAttribute);
                       target.target = viewOf(state_, record.firstLink(StoreNames::targetLink));
                       target.coordSystem = viewOf(state_, record.firstLink(StoreNames::coordSystemLink));
                       const auto transform =
                           record.attributes.find(uStringFromString(StoreNames::transformAttribute));
                       if (transform && transform->holds<std::string>())
                           target.transform = transform->as<std::string>();
                       data = std::move(target);
                       return ok();
                   });
    }

    QuorResult_24_8 getInstancedObject(QuorSmartPointer<IPersistentObject>& object) override {
        return run("IInstance::getInstancedObject",
                   [&](Record& record) ABSL_EXCLUSIVE_LOCKS_REQUIRED(state_->mutex) {
                       // Instances of instances are followed to the part or assembly at the end of the chain.
                       absl::flat_hash_set<Guid, GuidHash> seen{record.guid};
                       auto current = state_->find(record.firstLink(StoreNames::targetLink));
                       while (current && current->has(instanceKind)) {
                           if (!seen.insert(current->guid).second)
                               return invalidArgument("IInstance::getInstancedObject",
                                                      "its instances refer to each other");
                           current = state_->find(current->firstLink(StoreNames::targetLink));
                       }
                       object = current ? viewOf(state_, current) : nullptr;
                       return ok();
                   });
    }

    // IDynamicPersistentObject

    QuorResult_24_8 getDynamicTypeName(UnicodeString& typeName) override {
        return run("IDynamicPersistentObject::getDynamicTypeName", [&](Record& record) {
            typeName = textAttribute(record, StoreNames::dynamicTypeNameAttribute);
            return ok();
        });
    }

    QuorResult_24_8 getBaseObject(QuorSmartPointer<IPersistentObject>& base) override {
        return run("IDynamicPersistentObject::getBaseObject",
                   [&](Record& record) ABSL_EXCLUSIVE_LOCKS_REQUIRED(state_->mutex) {
                       base = viewOf(state_, record.firstLink(StoreNames::baseObjectLink));
                       return ok();
                   });
    }

    QuorResult_24_8 createImmutableCopy(const ICCopyRequest& request,
                                        QuorSmartPointer<IDynamicPersistentObject>& copy,
                                        QuorSequence<GuidPair>& pairs) override {
        return run("IDynamicPersistentObject::createImmutableCopy",
                   [&](Record&) ABSL_EXCLUSIVE_LOCKS_REQUIRED(state_->mutex) {
                       return makeImmutableCopy(state_, record_, request, copy, pairs);
                   });
    }

    // IStoredObject

    QuorResult_24_8 createChild(const UnicodeString& typeName, const UnicodeString& name,
                                QuorSmartPointer<IPersistentObject>& child) override {
        constexpr std::string_view operation = "IStoredObject::createChild";
        return run(operation, [&](Record& record) ABSL_EXCLUSIVE_LOCKS_REQUIRED(state_->mutex) {
            if (auto refused = checkText(operation, "type name", typeName, true); refused.failed())
                return refused;
            if (auto refused = checkText(operation, "name", name, false); refused.failed())
                return refused;
            if (capabilitiesOf(typeName) & modelKind)
                return invalidArgument(operation, "a model is made by the store, not inside another object");
            if (capabilitiesOf(typeName) & blobKind)
                return invalidArgument(operation, "a blob is made by its container's IContainer::createBlob");
            auto made =
                state_->addRecord(typeName, name.isEmpty() ? generatedName(record, typeName) : name, &record);
            child = viewOf(state_, made);
            return ok();
        });
    }

    QuorResult_24_8 setName(const UnicodeString& name) override {
        constexpr std::string_view operation = "IStoredObject::setName";
        return run(operation, [&](Record& record) ABSL_EXCLUSIVE_LOCKS_REQUIRED(state_->mutex) {
            if (auto refused = checkText(operation, "name", name, record.has(modelKind)); refused.failed())
                return refused;
            // A storable name: its UTF-8 text is the same name.
            std::string text = stringFromUString(name);
            if (record.has(modelKind) && text != record.name && state_->findModel(name))
                return storeResult(storeExistsCode, "model", name);
            if (text != record.name) {
                record.name = std::move(text);
                state_->touch(record);
            }
            return ok();
        });
    }

    QuorResult_24_8 setAttribute(const UnicodeString& name, const QuorAny& value) override {
        return run(
            "IStoredObject::setAttribute", [&](Record& record) ABSL_EXCLUSIVE_LOCKS_REQUIRED(state_->mutex) {
                if (name.isEmpty())
                    return invalidArgument("IStoredObject::setAttribute", "the attribute name is empty");
                storeAttribute(record, name, value);
                return ok();
            });
    }

    QuorResult_24_8 setIntegerField(FieldAttribute field, int64_t value) override {
        return runMarked(
            "IStoredObject::setIntegerField",
            [&](Record& record) {
                return record.attributes.overwriteInteger(field, value) &&
                       record.rowMarked.load(std::memory_order_seq_cst);
            },
            [&](Record& record) ABSL_EXCLUSIVE_LOCKS_REQUIRED(state_->mutex) {
                // The replaced value goes once the map is whole again: its handle may call back.
                const QuorAny replaced = record.attributes.setInteger(field, value);
                state_->touch(record);
                return ok();
            });
    }

    QuorResult_24_8 liveFields(const LiveFields*& fields) override {
        // The fields are where they are for the record's life, live or not, and the view holds the record.
        return guarded("IStoredObject::liveFields", [&] {
            fields = record_.get();
            return ok();
        });
    }

    QuorResult_24_8 readField(FieldAttribute field, FieldValue& value) override {
        return runUnlocked("IStoredObject::readField", [&](const Record& record) {
            value = record.attributes.field(field);
            return ok();
        });
    }

    QuorResult_24_8 getAttribute(const UnicodeString& name, QuorAny& value) override {
        return run("IStoredObject::getAttribute", [&](Record& record) {
            const auto found = record.attributes.find(name);
            if (!found)
                return storeResult(storeNotFoundCode, "attribute", name);
            value = *found;
            return ok();
        });
    }

    QuorResult_24_8 findAttribute(const UnicodeString& name, QuorAny& value) override {
        return run("IStoredObject::findAttribute", [&](Record& record) {
            const auto found = record.attributes.find(name);
            value = found ? *found : QuorAny();
            return ok();
        });
    }

    QuorResult_24_8 getAttributeNames(QuorSequence<UnicodeString>& names) override {
        return run("IStoredObject::getAttributeNames", [&](Record& record) {
            QuorSequence<UnicodeString> found;
            record.attributes.forEach(
                [&](const UnicodeString& name, const QuorAny&) { found.push_back(name); });
            names = std::move(found);
            return ok();
        });
    }

    QuorResult_24_8 setLinks(const std::string& role, const ObjectList& objects) override {
        constexpr std::string_view operation = "IStoredObject::setLinks";
        return run(operation, [&](Record& record) ABSL_EXCLUSIVE_LOCKS_REQUIRED(state_->mutex) {
            if (role.empty())
                return invalidArgument(operation, "the role is empty");
            std::vector<Guid> targets;
            if (auto result = resolve(operation, objects, targets); result.failed())
                return result;
            if (!targets.empty())
                record.editMore().links.insert_or_assign(role, std::move(targets));
            else if (record.extras)
                record.extras->links.erase(role);
            state_->touch(record);
            return ok();
        });
    }

    QuorResult_24_8 getLinks(const std::string& role, ObjectList& objects) override {
        return run("IStoredObject::getLinks",
                   [&](Record& record) ABSL_EXCLUSIVE_LOCKS_REQUIRED(state_->mutex) {
                       objects = linked(record, role);
                       return ok();
                   });
    }

    QuorResult_24_8 attachService(const QuorSmartPointer<QuorIService>& service) override {
        // The handle replaced is let go once the lock is released: the wrapper may call back as it goes.
        AttachedService::Handle replaced;
        return run("IStoredObject::attachService", [&](Record& record) {
            replaced = record.attached.replace(AttachedService::Handle::of(service));
            return ok();
        });
    }

    QuorResult_24_8 getRevision(uint64_t& revision) override {
        return runUnlocked("IStoredObject::getRevision", [&](const Record& record) {
            revision = record.revision.load(std::memory_order_acquire);
            return ok();
        });
    }

    // IUndoRecorder

    QuorResult_24_8 recordInteractionMove(const QuorSmartPointer<IPersistentObject>& first,
                                          const QuorSmartPointer<IPersistentObject>& second) override {
        constexpr std::string_view operation = "IUndoRecorder::recordInteractionMove";
        return run(operation, [&](Record& record) ABSL_EXCLUSIVE_LOCKS_REQUIRED(state_->mutex) {
            std::vector<Guid> instances;
            if (auto result = resolve(operation, {first, second}, instances); result.failed())
                return result;
            state_->history.record({UndoStep::Kind::moveInteraction, record.guid, std::move(instances)});
            return ok();
        });
    }

    /// Runs `body` on the live record under the lock, for the functions the two views share
    /// (DescriptiveKinds.h).
    QuorResult_24_8 readRecord(std::string_view operation, RecordAccess::Body body) {
        return run(operation, [&](Record& record) { return body(state_, record); });
    }

private:
    static QuorResult_24_8 ok() { return {}; }

    /// Runs `body` on the live record, under the lock.
    template <class Body>
    QuorResult_24_8 run(std::string_view operation, Body&& body) {
        return onLiveRecord(*state_, *record_, operation, std::forward<Body>(body));
    }

    // The steps below are kept out of the calls that a generate makes on every node and that nearly always
    // end without the lock, so that those calls stay short and save few registers.

    /// The dynamic persistent object linked to a record that has links.
    [[gnu::noinline]] QuorResult_24_8
    linkedDynamicObject(std::string_view operation, QuorSmartPointer<IDynamicPersistentObject>& object) {
        return run(operation, [&](Record& record) ABSL_EXCLUSIVE_LOCKS_REQUIRED(state_->mutex) {
            object = viewOf(state_, record.firstLink(StoreNames::dynamicObjectLink))
                         .tryCast<IDynamicPersistentObject>();
            return ok();
        });
    }
    /// `body` on the live record under the lock, for a write that could not be made without it.
    template <class Body>
    [[gnu::noinline]] QuorResult_24_8 lockedWrite(std::string_view operation, Body& body) {
        return lockedOnLiveRecord(*state_, *record_, operation, body);
    }
    /// The failure of an operation on an object that has been deleted or closed.
    [[gnu::cold]] [[gnu::noinline]] QuorResult_24_8 goneResult(std::string_view operation) const {
        return storeResult(storeObjectGoneCode, operation, guidText(record_->guid));
    }

    /// Runs `write` on the live record without the lock, and `body` under it unless `write` says it made the
    /// whole change: a write that stores an atomic field of a record whose row the next commit writes, and
    /// finds the row still marked after the store (`Record::rowMarked`). Nearly every write of a generate is
    /// such a write, since the first change of a record marks its row.
    template <class Write, class Body>
    QuorResult_24_8 runMarked(std::string_view operation, Write&& write, Body&& body) {
        return guarded(operation, [&]() -> QuorResult_24_8 {
            if (record_->alive.load(std::memory_order_acquire) && write(*record_))
                return ok();
            return lockedWrite(operation, body);
        });
    }

    /// Runs `body` on the live record without the lock, for a body that reads only what the record keeps
    /// for such reads (its atomic fields and its attached service) and its Guid, which never changes: the
    /// view holds the record, so it outlives the call.
    template <class Body>
    QuorResult_24_8 runUnlocked(std::string_view operation, Body&& body) const {
        return guarded(operation, [&]() -> QuorResult_24_8 {
            if (!record_->alive.load(std::memory_order_acquire))
                return goneResult(operation);
            return body(std::as_const(*record_));
        });
    }

    /// Stores `value` under `name`, or removes the name's value when it is empty, and marks the row.
    void storeAttribute(Record& record, const UnicodeString& name, const QuorAny& value)
        ABSL_EXCLUSIVE_LOCKS_REQUIRED(state_->mutex) {
        // The replaced value goes once the map is whole again: its handle may call back.
        const QuorAny replaced = record.attributes.assign(name, value);
        state_->touch(record);
    }

    /// The views of the live objects of `guids` that `keep` keeps; `keep` is called under the lock.
    ObjectList viewsOf(const std::vector<Guid>& guids, absl::FunctionRef<bool(const Record&)> keep) const
        ABSL_EXCLUSIVE_LOCKS_REQUIRED(state_->mutex) {
        ObjectList views;
        for (const auto& guid : guids)
            if (const auto record = state_->find(guid); record && keep(*record))
                views.push_back(lockedViewOf(state_, record));
        return views;
    }

    ObjectList linked(const Record& record, std::string_view role) const
        ABSL_EXCLUSIVE_LOCKS_REQUIRED(state_->mutex) {
        const auto& links = record.more().links;
        const auto found = links.find(std::string(role));
        return found == links.end() ? ObjectList()
                                    : viewsOf(found->second, [](const Record&) { return true; });
    }

    QuorSmartPointer<IBlob> blobView(const std::shared_ptr<BlobRecord>& blob) const {
        return makeObject<IBlob, BlobView>(state_, record_, blob);
    }

    /// The Guids of `objects`, each a live object of this project.
    QuorResult_24_8 resolve(std::string_view operation, const ObjectList& objects, std::vector<Guid>& guids)
        ABSL_EXCLUSIVE_LOCKS_REQUIRED(state_->mutex) {
        std::vector<Guid> found;
        for (const auto& object : objects) {
            Guid guid;
            if (!object)
                return invalidArgument(operation, "an object handle is empty");
            if (auto result = object->getGuid(guid); result.failed())
                return result;
            if (const auto record = state_->find(guid); !record || !record->alive)
                return invalidArgument(operation, "the object " + guidText(guid) + " is not in this project");
            found.push_back(guid);
        }
        guids = std::move(found);
        return ok();
    }

    QuorResult_24_8 changeDependents(std::string_view operation, const ObjectList& downstream, bool add) {
        return run(operation, [&](Record& record) ABSL_EXCLUSIVE_LOCKS_REQUIRED(state_->mutex) {
            std::vector<Guid> guids;
            if (auto result = resolve(operation, downstream, guids); result.failed())
                return result;
            auto changed = Persistence::changeDependents(*state_, record, guids, add);
            if (!changed.empty())
                state_->history.record(
                    {add ? UndoStep::Kind::addDependencies : UndoStep::Kind::removeDependencies, record.guid,
                     std::move(changed)});
            return ok();
        });
    }

    /// The registered base name of the type and the first number that no sibling of that type carries.
    UnicodeString generatedName(const Record& parent, const UnicodeString& typeName)
        ABSL_EXCLUSIVE_LOCKS_REQUIRED(state_->mutex) {
        auto [entry, added] = state_->baseNames.try_emplace(typeName);
        if (added) {
            const int32_t dot = typeName.lastIndexOf(u'.');
            entry->second.base = typeName.tempSubString(dot + 1);
        }
        auto& baseName = entry->second;
        for (uint32_t number = baseName.nextNumber;; ++number) {
            UnicodeString candidate =
                UnicodeString(baseName.base).append(uStringFromString(std::to_string(number)));
            // The base comes from a storable type name, so the candidate's UTF-8 is the same name.
            const std::string candidateText = stringFromUString(candidate);
            bool taken = false;
            for (const Guid& guid : parent.more().children)
                if (const auto sibling = state_->find(guid);
                    sibling && sibling->typeName == typeName && sibling->name == candidateText) {
                    taken = true;
                    break;
                }
            if (!taken) {
                baseName.nextNumber = number + 1;
                return candidate;
            }
        }
    }
};

QuorResult_24_8 ViewAccess::readRecord(std::string_view operation, Body body) {
    return view_.readRecord(operation, body);
}

QuorResult_24_8 StoredObject::deleteObject() {
    constexpr std::string_view operation = "IPersistentObject::deleteObject";
    return guarded(operation, [&]() -> QuorResult_24_8 {
        std::vector<RecordHandle> doomed;
        RemoveListeners listeners;
        {
            const RecursiveLock_24_8 lock(state_->mutex);
            if (!record_->alive)
                return storeResult(storeObjectGoneCode, operation, guidText(record_->guid));
            // A listener that deletes an object already on its way out changes nothing.
            if (record_->removing)
                return ok();
            doomed = subtree(*state_, record_);
            for (auto& record : doomed)
                record->removing = true;
            listeners = removeListenersOf(*state_);
        }
        tellRemoval(
            state_, doomed, true, listeners,
            [](IPFWRemoveListenerInterface& listener, const QuorSmartPointer<IPersistentObject>& object) {
                return listener.onPreRemove(object, QuorResult_24_8());
            });
        std::vector<RecordHandle> removed;
        {
            const RecursiveLock_24_8 lock(state_->mutex);
            for (auto& record : doomed)
                record->removing = false;
            if (!record_->alive)
                return ok();
            // Taken again: a listener may have given the object new children, which go with it.
            removed = takeOut(*state_, record_);
        }
        tellRemoval(
            state_, removed, false, listeners,
            [](IPFWRemoveListenerInterface& listener, const QuorSmartPointer<IPersistentObject>& object) {
                return listener.onRemoveNotice(object, QuorResult_24_8());
            });
        releaseRecords(*state_, std::move(removed));
        return ok();
    });
}

/// What every view answers, each interface only for the records that have the capability it needs.
using CommonAnswers = InterfaceTable<Answer<QuorIService>, Answer<IPersistentObject>, Answer<IStoredObject>,
                                     AnswerFor<IContainer, containerKind>, AnswerFor<IModel, modelKind>,
                                     AnswerFor<IInstance, instanceKind>,
                                     AnswerFor<IDynamicPersistentObject, dynamicKind>, Answer<IUndoRecorder>>;

/// The view of an object of no descriptive kind, as nearly all are: without the descriptive kinds'
/// interfaces, whose pointers would take more room than the rest of the view.
class PlainView final : public QuorImplementation<StoredObject, CommonAnswers> {
public:
    using QuorImplementation::QuorImplementation;
};

/// The view of an object of a descriptive kind.
class DescriptiveView final
    : public QuorImplementation<
          StoredObject,
          InterfaceTable<
              CommonAnswers, AnswerFor<IMaterial, materialKind>,
              AnswerFor<ISectionProperty, sectionPropertyKind>,
              AnswerFor<IBehaviorProperty, behaviorPropertyKind>, AnswerFor<IGeometry, geometryKind>,
              AnswerFor<IGeomBody, geomBodyKind>, AnswerFor<IMesh, meshKind>, AnswerFor<IFEMesh, feMeshKind>,
              AnswerFor<IContinuousMesh, continuousMeshKind>, AnswerFor<IMeshBody, meshBodyKind>,
              AnswerFor<IBodyInstance, bodyInstanceKind>, AnswerFor<IFEPartRep, fePartRepKind>,
              AnswerFor<IRepresentation, representationKind>, AnswerFor<IAssemblyRep, assemblyRepKind>>,
          DescriptiveKinds> {
public:
    using QuorImplementation::QuorImplementation;

protected:
    QuorResult_24_8 readRecord(std::string_view operation, RecordAccess::Body body) override {
        return StoredObject::readRecord(operation, body);
    }
};

static_assert(sizeof(PlainView) == ViewRoom::viewRoomSize && alignof(PlainView) <= alignof(ViewRoom),
              "a plain view fills its record's room, so that its end meets the record's fields");

/// The view made in the record's room.
PlainView* roomViewOf(Record& record) noexcept {
    return std::launder(reinterpret_cast<PlainView*>(record.viewRoom));
}

/// The record's live view as the record names it, or null.
StoredObject* namedViewOf(Record& record) noexcept {
    if (record.viewRoomNamed)
        return roomViewOf(record);
    return record.extras ? static_cast<StoredObject*>(record.extras->view) : nullptr;
}

/// Names `view`, made apart from the room, as the record's live view.
void nameApart(Record& record, StoredObject* view) {
    record.editMore().view = view;
    record.viewRoomNamed = false;
}

} // namespace

QuorSmartPointer<IPersistentObject> lockedViewOf(const std::shared_ptr<StoreState>& state, Record* record) {
    if (!record)
        return nullptr;
    if (StoredObject* named = namedViewOf(*record); named && named->tryAddReference())
        return QuorSmartPointer<IPersistentObject>::adopt(named);
    StoredObject* made = nullptr;
    if (record->has(descriptiveKinds)) {
        made = new DescriptiveView(state, RecordHandle(record), false);
        nameApart(*record, made);
    } else if (!record->viewRoomTaken) {
        made = ::new (static_cast<void*>(record->viewRoom)) PlainView(state, RecordHandle(record), true);
        record->viewRoomTaken = true;
        record->viewRoomNamed = true;
        if (record->extras)
            record->extras->view = nullptr;
    } else {
        // The view made in the room is on its way out and waits for the lock to leave it.
        made = new PlainView(state, RecordHandle(record), false);
        nameApart(*record, made);
    }
    return QuorSmartPointer<IPersistentObject>::adopt(made);
}

void StoredObject::dispose() {
    if (!inRoom_) {
        {
            const RecursiveLock_24_8 lock(state_->mutex);
            if (record_->extras && record_->extras->view == this)
                record_->extras->view = nullptr;
        }
        delete this;
        return;
    }
    // A view in its record's room is destroyed under the lock, which frees the room for the next view made
    // there. The store and the record it holds are held here until the lock is released, so that neither
    // goes while the view is destroyed, nor the store's mutex while it is held: what they hold may call back.
    const std::shared_ptr<StoreState> state = state_;
    const RecordHandle record = record_;
    const RecursiveLock_24_8 lock(state->mutex);
    // The room's view is the one the record names unless a view was made apart while this one went.
    record->viewRoomNamed = false;
    this->~StoredObject();
    record->viewRoomTaken = false;
}

QuorSmartPointer<IPersistentObject> viewOf(const std::shared_ptr<StoreState>& state, Record* record) {
    if (!record)
        return nullptr;
    const RecursiveLock_24_8 lock(state->mutex);
    return lockedViewOf(state, record);
}

QuorSmartPointer<IPersistentObject> viewOf(const std::shared_ptr<StoreState>& state, const Guid& guid)
    ABSL_EXCLUSIVE_LOCKS_REQUIRED(state->mutex) {
    return guid.isNull() ? nullptr : lockedViewOf(state, state->find(guid));
}

} // namespace Quor::Host::Persistence
