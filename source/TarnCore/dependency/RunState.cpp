#include "dependency/RunState.h"

namespace Quor::Tarn {

namespace {

/// A sequence with storage of its own: a copy given to another thread must share nothing with the lists
/// the run goes on filling, whose sharing is counted without ordering the threads.
QuorSequence<Guid> own(const QuorSequence<Guid>& list) {
    return QuorSequence<Guid>(list.values());
}

QuorSequence<Guid> joined(const QuorSequence<Guid>& first, const QuorSequence<Guid>& second) {
    std::vector<Guid> all;
    all.reserve(first.size() + second.size());
    all.insert(all.end(), first.begin(), first.end());
    all.insert(all.end(), second.begin(), second.end());
    return QuorSequence<Guid>(std::move(all));
}

} // namespace

RunObjects::Entry& RunObjects::add(const Guid& guid, QuorSmartPointer<ITarnObject> object) {
    if (size_ == chunks_.size() * chunkSize)
        chunks_.push_back(std::make_unique<Entry[]>(chunkSize));
    // `object` is let go of when it is not kept, after the set is whole again.
    const auto found = index_.lazy_emplace(guid, [&](const auto& construct) {
        Entry& made = entry(size_);
        made.guid = guid;
        made.object = std::move(object);
        construct(size_++);
    });
    return entry(*found);
}

void RunChangeLists::clear() {
    ChangeLists emptied;
    const MutexLock lock(mutex_);
    std::swap(lists_, emptied);
}

void RunChangeLists::append(List list, const Guid& guid) {
    const MutexLock lock(mutex_);
    switch (list) {
    case List::stale:
        lists_.stale.push_back(guid);
        break;
    case List::updated:
        lists_.updated.push_back(guid);
        break;
    case List::broken:
        lists_.broken.push_back(guid);
        break;
    }
}

ChangeLists RunChangeLists::copy() const {
    const MutexLock lock(mutex_);
    return {own(lists_.stale), own(lists_.updated), own(lists_.broken)};
}

QuorSequence<Guid> RunChangeLists::updated() const {
    const MutexLock lock(mutex_);
    return own(lists_.updated);
}

ChangeLists RunChangeLists::take() {
    ChangeLists taken;
    const MutexLock lock(mutex_);
    std::swap(lists_, taken);
    return taken;
}

void RunChangeLists::prepend(const ChangeLists& earlier) {
    const MutexLock lock(mutex_);
    lists_ = {joined(earlier.stale, lists_.stale), joined(earlier.updated, lists_.updated),
              joined(earlier.broken, lists_.broken)};
}

} // namespace Quor::Tarn
