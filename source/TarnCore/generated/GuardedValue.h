#pragma once

// A value that one thread sets while other threads read it, too wide to be an atomic of its own (a Guid):
// each read and each write is one step under a small lock of the value's own, held only for the copy, so a
// reader never sees half of one value and half of another and never waits for more than a copy.

#include <Quor/Mutex.h>

namespace Quor::Tarn {

template <class T>
class GuardedValue {
public:
    T load() const {
        const MutexLock lock(mutex_);
        return value_;
    }
    void store(const T& value) {
        const MutexLock lock(mutex_);
        value_ = value;
    }

private:
    mutable Mutex mutex_;
    T value_ ABSL_GUARDED_BY(mutex_){};
};

} // namespace Quor::Tarn
