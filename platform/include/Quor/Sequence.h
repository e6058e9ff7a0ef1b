#pragma once

#include "Quor/Export.h"

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace Quor {

/// Throws the system exception for an index beyond a sequence, naming the index and the size.
[[noreturn]] QUOR_KERNEL_API void throwIndexOutOfRange(std::size_t index, std::size_t size);

/// A reference-counted, copy-on-write sequence: copies share their data until one of them changes.
/// Reading beyond the end throws a system exception; it never reads past the data.
template <class T>
class QuorSequence {
public:
    using value_type = T;
    using const_iterator = typename std::vector<T>::const_iterator;

    QuorSequence()
        : data_(std::make_shared<std::vector<T>>()) {}
    QuorSequence(std::initializer_list<T> values)
        : data_(std::make_shared<std::vector<T>>(values)) {}
    explicit QuorSequence(std::vector<T> values)
        : data_(std::make_shared<std::vector<T>>(std::move(values))) {}

    std::size_t size() const noexcept { return data_->size(); }
    bool empty() const noexcept { return data_->empty(); }
    const T& at(std::size_t index) const {
        if (index >= data_->size())
            throwIndexOutOfRange(index, data_->size());
        return (*data_)[index];
    }
    const T& operator[](std::size_t index) const { return at(index); }
    const_iterator begin() const noexcept { return data_->cbegin(); }
    const_iterator end() const noexcept { return data_->cend(); }
    const std::vector<T>& values() const noexcept { return *data_; }

    /// Write access to one element; detaches shared data first.
    T& mutableAt(std::size_t index) {
        detach();
        if (index >= data_->size())
            throwIndexOutOfRange(index, data_->size());
        return (*data_)[index];
    }
    void set(std::size_t index, T value) { mutableAt(index) = std::move(value); }
    void push_back(T value) {
        detach();
        data_->push_back(std::move(value));
    }
    void resize(std::size_t size) {
        detach();
        data_->resize(size);
    }
    void reserve(std::size_t size) {
        detach();
        data_->reserve(size);
    }
    /// Empties the sequence: shared data is left to the other copies and a fresh block taken; data of its
    /// own has its elements destroyed and its storage freed.
    void clear() {
        if (isShared()) {
            data_ = std::make_shared<std::vector<T>>();
        } else {
            data_->clear();
            data_->shrink_to_fit();
        }
    }
    /// Makes the data this sequence's own.
    /// Empties the sequence for new values and gives its vector to fill: storage that no other sequence
    /// shares is kept, so a caller that asks again and again with the same sequence allocates nothing.
    std::vector<T>& refill() {
        if (isShared())
            data_ = std::make_shared<std::vector<T>>();
        else
            data_->clear();
        return *data_;
    }
    void detach() {
        if (isShared())
            data_ = std::make_shared<std::vector<T>>(*data_);
    }
    bool isShared() const noexcept { return data_.use_count() > 1; }
    long shareCount() const noexcept { return data_.use_count(); }

    friend bool operator==(const QuorSequence& a, const QuorSequence& b) { return *a.data_ == *b.data_; }

private:
    std::shared_ptr<std::vector<T>> data_;
};

} // namespace Quor
