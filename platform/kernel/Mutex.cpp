#include "Quor/Mutex.h"

namespace Quor {

void Mutex::lockContended() noexcept {
    // The swap marks the mutex as waited for before the sleep, so that the holder's give wakes a sleeper;
    // the wait returns at once when the state is no longer `contended` when it starts.
    while (state_.exchange(contended, std::memory_order_acquire) != unlocked)
        state_.wait(contended, std::memory_order_relaxed);
}

void Mutex::wakeOne() noexcept {
    state_.notify_one();
}

} // namespace Quor
