#pragma once

#include "Quor/Interface.h"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace Quor {

/// Throws the cast failure of an interface: the system exception with code 2010000000 + `code` and the
/// text "Cast from interface Quor.QuorIService to <name> failed..." with the tail that belongs to the code.
[[noreturn]] QUOR_KERNEL_API void throwCastFailure(const InterfaceTypeRecord& target, int32_t code);

/// Throws the system exception for the use of an empty handle of the named interface.
[[noreturn]] QUOR_KERNEL_API void throwEmptyHandle(const InterfaceTypeRecord& target);

template <class I>
class QuorSmartPointer;

/// The record of what a handle holds: the interface's own, or a generic one for a handle of a concrete
/// class (one that implements several interfaces and so names none).
template <class I>
const InterfaceTypeRecord& handleRecord() {
    if constexpr (requires { I::interfaceName; })
        return interfaceRecord<I>();
    else
        return internInterfaceRecord("Quor.QuorIService");
}

/// Casts `object` to the interface T by asking its `getInterface`. A null object gives an empty handle and
/// throws nothing; a refused cast gives an empty handle, or throws the cast failure when `throwOnFailure`.
template <class T>
QuorSmartPointer<T> interfaceCast(QuorIServiceInterface* object, bool throwOnFailure);

/// A counted handle of interface I. A handle that holds an object owns one reference to it; `->` on an
/// empty handle throws a system exception that names I.
template <class I>
class QuorSmartPointer {
public:
    using Interface = I;

    QuorSmartPointer() noexcept = default;
    QuorSmartPointer(std::nullptr_t) noexcept {}
    /// Takes a new reference to `object`.
    explicit QuorSmartPointer(I* object) noexcept
        : object_(object) {
        if (object_)
            object_->addReference();
    }
    /// Takes over a reference that the caller already owns, such as the one a new object holds for its
    /// creator.
    static QuorSmartPointer adopt(I* object) noexcept {
        QuorSmartPointer handle;
        handle.object_ = object;
        return handle;
    }

    QuorSmartPointer(const QuorSmartPointer& other) noexcept
        : QuorSmartPointer(other.object_) {}
    QuorSmartPointer(QuorSmartPointer&& other) noexcept
        : object_(std::exchange(other.object_, nullptr)) {}
    /// A handle of a derived interface converts without a cast.
    template <class J>
    requires std::convertible_to<J*, I*> QuorSmartPointer(const QuorSmartPointer<J>& other)
    noexcept
        : QuorSmartPointer(other.get()) {}
    template <class J>
    requires std::convertible_to<J*, I*> QuorSmartPointer(QuorSmartPointer<J>&& other)
    noexcept
        : object_(other.release()) {}

    QuorSmartPointer& operator=(QuorSmartPointer other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    ~QuorSmartPointer() { reset(); }

    /// Gives back the reference; when it was the last, the object is disposed of.
    void reset() noexcept {
        if (I* object = std::exchange(object_, nullptr)) {
            QuorIDisposable* toDestroy = nullptr;
            object->releaseReference(toDestroy);
            if (toDestroy)
                toDestroy->dispose();
        }
    }
    /// Hands the reference to the caller and leaves the handle empty.
    [[nodiscard]] I* release() noexcept { return std::exchange(object_, nullptr); }

    I* get() const noexcept { return object_; }
    I* operator->() const {
        if (!object_)
            throwEmptyHandle(handleRecord<I>());
        return object_;
    }
    I& operator*() const { return *operator->(); }
    explicit operator bool() const noexcept { return object_ != nullptr; }

    /// The same object as interface T; throws the cast failure when it lacks T. Empty stays empty.
    template <class T>
    QuorSmartPointer<T> cast() const {
        return interfaceCast<T>(object_, true);
    }
    /// The same object as interface T, or an empty handle when it lacks T.
    template <class T>
    QuorSmartPointer<T> tryCast() const {
        return interfaceCast<T>(object_, false);
    }

    friend bool operator==(const QuorSmartPointer& a, const QuorSmartPointer& b) noexcept {
        return a.object_ == b.object_;
    }
    friend bool operator==(const QuorSmartPointer& a, std::nullptr_t) noexcept {
        return a.object_ == nullptr;
    }

private:
    I* object_ = nullptr;
};

/// The cast failure of T, apart from `interfaceCast`, so that a cast keeps only what its answer needs.
template <class T>
[[noreturn, gnu::cold, gnu::noinline]] void throwCastFailureOf(int32_t code) {
    throwCastFailure(interfaceRecord<T>(), code == 0 ? 1 : code);
}

/// The interface T of a non-null `object` as its `getInterface` answers it, without a reference; null when
/// refused, or the cast failure thrown when `throwOnFailure`.
template <class T>
T* interfaceOf(QuorIServiceInterface* object, bool throwOnFailure) {
    void* answer = nullptr;
    const int32_t code = object->getInterface(interfaceId<T>(), answer);
    if (code == 0 && answer) [[likely]]
        return static_cast<T*>(answer);
    if (throwOnFailure)
        throwCastFailureOf<T>(code);
    return nullptr;
}

template <class T>
QuorSmartPointer<T> interfaceCast(QuorIServiceInterface* object, bool throwOnFailure) {
    return object ? QuorSmartPointer<T>(interfaceOf<T>(object, throwOnFailure)) : QuorSmartPointer<T>();
}

/// The same object, as its generic service handle; the identity of an object across interfaces.
template <class I>
QuorSmartPointer<QuorIService> asService(const QuorSmartPointer<I>& handle) {
    return handle.template tryCast<QuorIService>();
}

} // namespace Quor
