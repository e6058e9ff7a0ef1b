#pragma once

#include <mutex>

namespace Quor {

/// A mutex that its owner may take again.
class RecursiveMutex_24_8 {
public:
    void lock() { mutex_.lock(); }
    void unlock() { mutex_.unlock(); }
    bool try_lock() { return mutex_.try_lock(); }

private:
    std::recursive_mutex mutex_;
};

/// Holds a `RecursiveMutex_24_8` for its scope.
class [[nodiscard]] RecursiveLock_24_8 {
public:
    explicit RecursiveLock_24_8(RecursiveMutex_24_8& mutex)
        : mutex_(mutex) {
        mutex_.lock();
    }
    ~RecursiveLock_24_8() { mutex_.unlock(); }
    RecursiveLock_24_8(const RecursiveLock_24_8&) = delete;
    RecursiveLock_24_8& operator=(const RecursiveLock_24_8&) = delete;

private:
    RecursiveMutex_24_8& mutex_;
};

} // namespace Quor
