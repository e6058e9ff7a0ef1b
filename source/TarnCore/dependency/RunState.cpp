#include "dependency/RunState.h"

#include <new>

namespace Quor::Tarn {

namespace {

std::vector<Guid> joined(const QuorSequence<Guid>& first, const QuorSequence<Guid>& second) {
    std::vector<Guid> all;
    all.reserve(first.size() + second.size());
    all.insert(all.end(), first.begin(), first.end());
    all.insert(all.end(), second.begin(), second.end());
    return all;
}

} // namespace

uint32_t RunObjects::add(const Guid& guid, QuorSmartPointer<ITarnObject> object) {
    if (size_ == chunks_.size() * chunkSize)
        chunks_.push_back(std::make_unique<Entry[]>(chunkSize));
    // `object` is let go of when it is not kept, after the set is whole again.
    const auto found = index_.lazy_emplace(guid, [&](const auto& construct) {
        Entry& made = entry(size_);
        made.guid = guid;
        made.object = std::move(object);
        construct(size_++);
    });
    return *found;
}

void RunObjects::setActive(bool active) {
    index_.clear();
    auto released = std::exchange(chunks_, {});
    size_ = 0;
    forgottenEntries_.clear();
    droppedMarks_.clear();
    lastMark_ = 0;
    owner_.store(active ? std::this_thread::get_id() : std::thread::id());
    // In the reverse order of their fetch, as each chunk's entries go: the run's end touched the entries and
    // the objects fetched last, whose lines the processor's caches still hold, while those of the first are
    // long gone from them by then.
    while (!released.empty())
        released.pop_back();
}

void RunObjects::releaseForgotten() {
    std::vector<QuorSmartPointer<ITarnObject>> released;
    for (const uint32_t number : std::exchange(forgottenEntries_, {}))
        released.push_back(std::move(entry(number).object));
}

void RunTrail::reset(uint64_t forgotten) noexcept {
    if (!steps_.empty()) {
        lastSteps_ = steps_.size();
        lastEntries_ = numbers_.size();
    }
    // Assigning `{}` would empty the lists and keep their room: swapped with empty ones, it goes.
    std::vector<Step>().swap(steps_);
    std::vector<uint32_t>().swap(numbers_);
    forgotten_ = forgotten;
}

void RunTrail::reserve(std::size_t more) {
    const auto makeRoom = [](auto& list, std::size_t room) {
        // A later pass of the same run makes room at least half again as large, so that the passes of a
        // bulk run copy the lists a few times, not once a pass.
        if (room > list.capacity())
            list.reserve(list.empty() ? room : std::max(room, list.capacity() + list.capacity() / 2));
    };
    makeRoom(steps_, steps_.size() + more);
    // Room for the last run's density a step and a sixteenth more, for an order somewhat denser than the
    // last, but never for more steps than the last run took: a run of another part of the graph may be far
    // sparser than the last, and one larger than the last grows its list past that room as it fills it.
    // Then no pass takes more room ahead than the last run's entries filled. For a shorter run the product
    // `more * lastEntries_` fits: both counts lie within the trail's 32-bit indices.
    if (lastSteps_ != 0) {
        const std::size_t expected = more >= lastSteps_ ? lastEntries_ : more * lastEntries_ / lastSteps_;
        makeRoom(numbers_, numbers_.size() + expected + expected / 16);
    }
}

void RunChangeLists::Appended::grow(Mutex& mutex, std::size_t expected) {
    std::size_t room = std::max<std::size_t>(16, slots_.size() * 2);
    // A list that has come to an eighth of the expected appends will likely take them all (what it holds
    // counts among them: the lists start a pass empty); one that stays short, as the stale and broken lists
    // mostly do, keeps doubling from a little room.
    if (room >= expected / 8)
        room = std::max(room, expected);
    const MutexLock lock(mutex);
    slots_.resize(room);
}

QuorSequence<Guid> RunChangeLists::Appended::copy() const {
    const auto listed = static_cast<std::ptrdiff_t>(size_.load(std::memory_order_acquire));
    return QuorSequence<Guid>(std::vector<Guid>(slots_.begin(), slots_.begin() + listed));
}

QuorSequence<Guid> RunChangeLists::Appended::take() {
    std::vector<Guid> taken = std::exchange(slots_, {});
    taken.resize(size_.exchange(0, std::memory_order_relaxed));
    return QuorSequence<Guid>(std::move(taken));
}

void RunChangeLists::Appended::assign(std::vector<Guid> guids) {
    size_.store(guids.size(), std::memory_order_release);
    slots_ = std::move(guids);
}

void RunChangeLists::Appended::fit() {
    const std::size_t listed = size_.load(std::memory_order_relaxed);
    if (slots_.size() > listed)
        std::vector<Guid>(slots_.begin(), slots_.begin() + static_cast<std::ptrdiff_t>(listed)).swap(slots_);
}

void RunChangeLists::clear() {
    // What the lists held is let go of after the lock.
    static_cast<void>(take());
}

ChangeLists RunChangeLists::copy() const {
    const MutexLock lock(mutex_);
    return {of(List::stale).copy(), of(List::updated).copy(), of(List::broken).copy()};
}

ChangeLists RunChangeLists::take() {
    const MutexLock lock(mutex_);
    return {of(List::stale).take(), of(List::updated).take(), of(List::broken).take()};
}

void RunChangeLists::prepend(const ChangeLists& earlier) {
    const MutexLock lock(mutex_);
    for (const auto& [list, before] :
         {std::pair{List::stale, &earlier.stale}, std::pair{List::updated, &earlier.updated},
          std::pair{List::broken, &earlier.broken}})
        of(list).assign(joined(*before, of(list).copy()));
}

void RunChangeLists::fit() noexcept {
    const MutexLock lock(mutex_);
    try {
        for (Appended& list : lists_)
            list.fit();
    } catch (const std::bad_alloc&) { // a list that could not be copied keeps its room; nothing is lost
    }
}

void RunState::releaseFinished() noexcept {
    try {
        // Storage no other sequence shares is freed without allocating.
        currentSort.clear();
    } catch (const std::bad_alloc&) { // a shared order is replaced by an empty one; without memory it stays
    }
    changeLists.fit();
}

} // namespace Quor::Tarn
