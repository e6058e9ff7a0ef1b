// Immutable copies: frozen copies of a dynamic persistent object and of what it takes along, made in the
// copy model of the object's model. Each copied object records the object it was copied from, and the
// copy records every object copied with it, so that a later request finds the copy again and can tell
// whether it still matches.

#include "persistence/ImmutableCopies.h"

#include "persistence/Operations.h"
#include "persistence/StoredObject.h"

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include <algorithm>
#include <string>
#include <vector>

namespace Quor::Host::Persistence {

using namespace PersistenceFW::CAEData;

namespace {

constexpr std::string_view operation = "IDynamicPersistentObject::createImmutableCopy";
/// Appended to the name of the copy model's model, and to the name of each copied object of a request
/// that renames.
constexpr std::string_view copyModelSuffix = "_ImmutableCopies";
constexpr std::string_view renameSuffix = "_Copy";

/// One object to copy: its record, whether its parent is copied before it, and the attributes to take
/// (none named: all of them).
struct PlannedCopy {
    RecordHandle source;
    bool top = false;
    const QuorSequence<UnicodeString>* attributeNames = nullptr;
};

/// The objects that a request copies, in the order of its pairs: each tree's top before what is below it,
/// children in their order, every object once.
class CopyPlan {
public:
    /// Plans `top` and what lies below it in `state`.
    void addTree(const StoreState& state, const RecordHandle& top,
                 const QuorSequence<UnicodeString>* attributeNames)
        ABSL_EXCLUSIVE_LOCKS_REQUIRED(state.mutex) {
        std::vector<RecordHandle> stack{top};
        while (!stack.empty()) {
            auto record = std::move(stack.back());
            stack.pop_back();
            if (!planned_.insert(record->guid).second)
                continue;
            const auto& children = record->more().children;
            for (auto child = children.rbegin(); child != children.rend(); ++child)
                if (Record* next = state.find(*child))
                    stack.emplace_back(next);
            // A parent is planned before its children, so one that is not planned yet is not copied.
            const bool top = !planned_.contains(record->parent);
            entries_.push_back({std::move(record), top, attributeNames});
        }
    }

    const std::vector<PlannedCopy>& entries() const noexcept { return entries_; }

private:
    absl::flat_hash_set<Guid, GuidHash> planned_;
    std::vector<PlannedCopy> entries_;
};

bool boolAttribute(const Record& record, std::string_view name) {
    const auto found = record.attributes.find(uStringFromString(name));
    return found && found->holds<bool>() && found->as<bool>();
}

RecordHandle existingCopyModel(const StoreState& state, const Record& model)
    ABSL_EXCLUSIVE_LOCKS_REQUIRED(state.mutex) {
    return RecordHandle(state.find(model.firstLink(StoreNames::copyModelLink)));
}

/// The copy model of `model`, made with a name no other model has when there is none yet.
RecordHandle copyModelOf(StoreState& state, Record& model) ABSL_EXCLUSIVE_LOCKS_REQUIRED(state.mutex) {
    if (auto found = existingCopyModel(state, model))
        return found;
    const UnicodeString base = model.nameText().append(uStringFromString(copyModelSuffix));
    UnicodeString name = base;
    for (int number = 2; state.findModel(name); ++number)
        name = UnicodeString(base).append(uStringFromString(" " + std::to_string(number)));
    auto made = state.addRecord(uStringFromString(modelTypeName), name, nullptr);
    model.editMore().links.insert_or_assign(std::string(StoreNames::copyModelLink),
                                            std::vector<Guid>{made->guid});
    state.touch(model);
    return made;
}

/// The latest copy of the object `source` in the copy model: the last of its children that was copied from
/// it and records the objects copied with it.
RecordHandle latestCopyOf(const StoreState& state, const Record& copyModel, const Guid& source)
    ABSL_EXCLUSIVE_LOCKS_REQUIRED(state.mutex) {
    const auto& children = copyModel.more().children;
    for (auto child = children.rbegin(); child != children.rend(); ++child) {
        Record* record = state.find(*child);
        if (record && record->firstLink(StoreNames::copyOfLink) == source &&
            record->more().links.contains(std::string(StoreNames::copyMembersLink)))
            return RecordHandle(record);
    }
    return nullptr;
}

/// The copy still stands for the plan: it copied the same objects, in the same order, each at the revision
/// it still has.
bool stillMatches(const StoreState& state, const Record& copy, const CopyPlan& plan)
    ABSL_EXCLUSIVE_LOCKS_REQUIRED(state.mutex) {
    const auto& members = copy.more().links.at(std::string(StoreNames::copyMembersLink));
    const auto& entries = plan.entries();
    if (members.size() != entries.size())
        return false;
    for (std::size_t i = 0; i < members.size(); ++i) {
        const auto& member = state.find(members[i]);
        if (!member || member->firstLink(StoreNames::copyOfLink) != entries[i].source->guid ||
            member->revision.load() != entries[i].source->revision.load())
            return false;
    }
    return true;
}

QuorSequence<GuidPair> pairsOf(const StoreState& state, const Record& copy)
    ABSL_EXCLUSIVE_LOCKS_REQUIRED(state.mutex) {
    QuorSequence<GuidPair> pairs;
    for (const auto& member : copy.more().links.at(std::string(StoreNames::copyMembersLink)))
        if (const auto& record = state.find(member))
            pairs.push_back({record->firstLink(StoreNames::copyOfLink), member});
    return pairs;
}

bool isBookkeeping(const std::string& role) {
    return role == StoreNames::copyOfLink || role == StoreNames::copyMembersLink ||
           role == StoreNames::copyModelLink;
}

/// A new record under `parent` with the source's data: attributes (those named, or all), flags, revision,
/// time stamp and blobs. Links come once every object is copied.
RecordHandle copyRecord(StoreState& state, const PlannedCopy& planned, Record* parent, bool rename)
    ABSL_EXCLUSIVE_LOCKS_REQUIRED(state.mutex) {
    const Record& source = *planned.source;
    const UnicodeString name =
        rename ? source.nameText().append(uStringFromString(renameSuffix)) : source.nameText();
    auto copy = state.addRecord(source.typeName, name, parent);
    if (!planned.attributeNames || planned.attributeNames->empty()) {
        copy->attributes = source.attributes;
    } else {
        for (const auto& attribute : *planned.attributeNames)
            if (const auto found = source.attributes.find(attribute))
                copy->attributes.assign(attribute, *found);
    }
    copy->revision = source.revision.load();
    if (source.extras) {
        auto& extras = copy->editMore();
        extras.flags = source.extras->flags;
        extras.timeStamp = source.extras->timeStamp;
        for (const auto& blob : source.extras->blobs) {
            if (!blob->alive)
                continue;
            auto made = std::make_shared<BlobRecord>(*blob);
            made->position = extras.nextBlobPosition++;
            made->dirty = true;
            extras.blobs.push_back(std::move(made));
        }
    }
    return copy;
}

} // namespace

QuorResult_24_8 makeImmutableCopy(const std::shared_ptr<StoreState>& state, const RecordHandle& source,
                                  const ICCopyRequest& request,
                                  QuorSmartPointer<IDynamicPersistentObject>& copy,
                                  QuorSequence<GuidPair>& pairs) ABSL_EXCLUSIVE_LOCKS_REQUIRED(state->mutex) {
    // Held: a related object answers its Guid on the caller's side, where objects may go meanwhile.
    const RecordHandle model(state->find(source->owner));
    if (!model)
        return invalidArgument(operation, "the object is held by no model");

    CopyPlan plan;
    plan.addTree(*state, source, nullptr);
    for (const auto& group : request.groups) {
        for (const auto& object : group.objects) {
            Guid guid;
            if (!object)
                return invalidArgument(operation, "a related object's handle is empty");
            if (auto result = object->getGuid(guid); result.failed())
                return result;
            const auto related = state->find(guid);
            if (!related)
                return invalidArgument(operation,
                                       "the related object " + guidText(guid) + " is not in this project");
            plan.addTree(*state, RecordHandle(related), &group.attributeNames);
        }
    }
    // An object deleted while a related object answered is not copied: the request fails as any call on it.
    for (const auto& planned : plan.entries())
        if (!planned.source->alive)
            return storeResult(storeObjectGoneCode, operation, guidText(planned.source->guid));

    if (boolAttribute(*model, StoreNames::reuseImmutableCopiesAttribute))
        if (const auto copyModel = existingCopyModel(*state, *model))
            if (const auto latest = latestCopyOf(*state, *copyModel, source->guid);
                latest && stillMatches(*state, *latest, plan)) {
                pairs = pairsOf(*state, *latest);
                copy = viewOf(state, latest).cast<IDynamicPersistentObject>();
                return {};
            }

    const auto copyModel = copyModelOf(*state, *model);
    absl::flat_hash_map<Guid, RecordHandle, GuidHash> copies;
    std::vector<RecordHandle> made;
    for (const auto& planned : plan.entries()) {
        Record* parent = planned.top ? copyModel.get() : copies.at(planned.source->parent).get();
        auto record = copyRecord(*state, planned, parent, request.rename);
        copies.emplace(planned.source->guid, record);
        made.push_back(std::move(record));
    }
    // A link to a copied object leads to its copy; one to anything else stays where it was.
    QuorSequence<GuidPair> madePairs;
    std::vector<Guid> members;
    for (std::size_t i = 0; i < made.size(); ++i) {
        const Record& original = *plan.entries()[i].source;
        Record& record = *made[i];
        for (const auto& [role, targets] : original.more().links) {
            if (isBookkeeping(role))
                continue;
            std::vector<Guid> mapped;
            for (const auto& target : targets) {
                const auto found = copies.find(target);
                mapped.push_back(found == copies.end() ? target : found->second->guid);
            }
            record.editMore().links.insert_or_assign(role, std::move(mapped));
        }
        record.editMore().links.insert_or_assign(std::string(StoreNames::copyOfLink),
                                                 std::vector<Guid>{original.guid});
        state->touch(record);
        madePairs.push_back({original.guid, record.guid});
        members.push_back(record.guid);
    }
    made.front()->editMore().links.insert_or_assign(std::string(StoreNames::copyMembersLink),
                                                    std::move(members));

    pairs = std::move(madePairs);
    copy = viewOf(state, made.front()).cast<IDynamicPersistentObject>();
    return {};
}

QuorResult_24_8 findImmutableCopy(const std::shared_ptr<StoreState>& state, const Record& model,
                                  const QuorSmartPointer<IPersistentObject>& source,
                                  QuorSmartPointer<IPersistentObject>& copy)
    ABSL_EXCLUSIVE_LOCKS_REQUIRED(state->mutex) {
    if (!source)
        return invalidArgument("IModel::findImmutableCopy", "the object's handle is empty");
    Guid guid;
    if (auto result = source->getGuid(guid); result.failed())
        return result;
    RecordHandle found;
    if (const auto copyModel = existingCopyModel(*state, model))
        found = latestCopyOf(*state, *copyModel, guid);
    copy = found ? viewOf(state, found) : nullptr;
    return {};
}

} // namespace Quor::Host::Persistence
