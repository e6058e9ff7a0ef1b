// Object maps: a named index from keys to stored objects inside a model. The index is written by a rebuild
// and read back as it was; while the objects the map holds differ from it, it is stale.

#include "persistence/ObjectMaps.h"

#include "persistence/Operations.h"
#include "persistence/StoredObject.h"

#include <Quor/Object.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace Quor::Host::Persistence {

using namespace PersistenceFW::CAEData;

namespace {

/// One entry of an index: the key and the object's Guid.
struct IndexEntry {
    UnicodeString key;
    Guid object;

    friend bool operator==(const IndexEntry&, const IndexEntry&) = default;
};

class ObjectMapView final : public QuorObject<QuorIService, IObjectMap> {
public:
    ObjectMapView(std::shared_ptr<StoreState> state, RecordHandle record)
        : state_(std::move(state))
        , record_(std::move(record)) {}

    QuorResult_24_8 getEntries(QuorSequence<ObjectMapEntry>& entries) override {
        return run("IObjectMap::getEntries",
                   [&](Record& record) ABSL_EXCLUSIVE_LOCKS_REQUIRED(state_->mutex) -> QuorResult_24_8 {
                       const auto stored = storedIndex(record);
                       if (!stored || *stored != currentIndex(record)) {
                           QuorResult_24_8 stale(objectMapNeedsRebuildCode, hostModuleId,
                                                 static_cast<uint32_t>(objectMapNeedsRebuildCode));
                           stale.addParam(record.nameText());
                           return stale;
                       }
                       QuorSequence<ObjectMapEntry> found;
                       for (const auto& [key, guid] : *stored)
                           found.push_back({key, viewOf(state_, guid)});
                       entries = std::move(found);
                       return {};
                   });
    }

    QuorResult_24_8 rebuild() override {
        return run("IObjectMap::rebuild",
                   [&](Record& record) ABSL_EXCLUSIVE_LOCKS_REQUIRED(state_->mutex) -> QuorResult_24_8 {
                       QuorSequence<QuorAny> keys;
                       std::vector<Guid> objects;
                       for (const auto& [key, guid] : currentIndex(record)) {
                           keys.push_back(QuorAny(key));
                           objects.push_back(guid);
                       }
                       // The keys are written also when there are none: an empty index is an index.
                       const QuorAny replaced = record.attributes.assign(
                           uStringFromString(StoreNames::mapIndexKeysAttribute), QuorAny(std::move(keys)));
                       if (!objects.empty())
                           record.editMore().links.insert_or_assign(std::string(StoreNames::mapIndexLink),
                                                                    std::move(objects));
                       else if (record.extras)
                           record.extras->links.erase(std::string(StoreNames::mapIndexLink));
                       state_->touch(record);
                       return {};
                   });
    }

private:
    template <class Body>
    QuorResult_24_8 run(std::string_view operation, Body&& body) {
        return onLiveRecord(*state_, *record_, operation, std::forward<Body>(body));
    }

    /// What a rebuild makes of the objects the map holds now: each live object under its name, in key order
    /// (objects of the same name in the order the map holds them).
    std::vector<IndexEntry> currentIndex(const Record& record) const
        ABSL_EXCLUSIVE_LOCKS_REQUIRED(state_->mutex) {
        std::vector<IndexEntry> index;
        const auto& links = record.more().links;
        if (const auto found = links.find(std::string(StoreNames::mapObjectsLink)); found != links.end())
            for (const auto& guid : found->second)
                if (const auto object = state_->find(guid))
                    index.push_back({object->nameText(), guid});
        std::stable_sort(index.begin(), index.end(),
                         [](const IndexEntry& a, const IndexEntry& b) { return a.key < b.key; });
        return index;
    }

    /// The index as the last rebuild wrote it; nothing before the first rebuild, or when its keys and
    /// objects no longer pair up (a deleted object leaves every link to it).
    std::optional<std::vector<IndexEntry>> storedIndex(const Record& record) const {
        const auto keys = record.attributes.find(uStringFromString(StoreNames::mapIndexKeysAttribute));
        if (!keys || !keys->holds<QuorSequence<QuorAny>>())
            return std::nullopt;
        const auto& keyValues = keys->as<QuorSequence<QuorAny>>();
        const auto& links = record.more().links;
        const auto objects = links.find(std::string(StoreNames::mapIndexLink));
        const std::vector<Guid> none;
        const auto& guids = objects == links.end() ? none : objects->second;
        if (keyValues.size() != guids.size())
            return std::nullopt;
        std::vector<IndexEntry> index;
        for (std::size_t i = 0; i < guids.size(); ++i) {
            if (!keyValues[i].holds<UnicodeString>())
                return std::nullopt;
            index.push_back({keyValues[i].as<UnicodeString>(), guids[i]});
        }
        return index;
    }

    const std::shared_ptr<StoreState> state_;
    const RecordHandle record_;
};

} // namespace

QuorResult_24_8 openObjectMap(const std::shared_ptr<StoreState>& state, const Record& model,
                              const UnicodeString& name, QuorSmartPointer<IObjectMap>& map)
    ABSL_EXCLUSIVE_LOCKS_REQUIRED(state->mutex) {
    const auto typeName = uStringFromString(StoreNames::objectMapTypeName);
    for (const auto& guid : model.more().children)
        if (const auto record = state->find(guid);
            record && record->typeName == typeName && record->named(name)) {
            map = makeObject<IObjectMap, ObjectMapView>(state, RecordHandle(record));
            return {};
        }
    return storeResult(storeNotFoundCode, "object map", name);
}

} // namespace Quor::Host::Persistence
