#pragma once

#include "Quor/Export.h"
#include "Quor/UUID.h"

#include <memory>
#include <string>
#include <string_view>

namespace Quor {

/// A type's identity as the framework's reflection knows it.
struct QuorTypeCodeData {
    std::string name;
    QuorUUID id;
};

/// A counted handle to an interned type code; empty until filled.
class QUOR_KERNEL_API QuorTypeCode_24_8 {
public:
    QuorTypeCode_24_8() = default;
    explicit QuorTypeCode_24_8(std::shared_ptr<const QuorTypeCodeData> data)
        : data_(std::move(data)) {}

    bool empty() const noexcept { return !data_; }
    /// The dotted type name; empty for an empty handle.
    const std::string& name() const noexcept;
    QuorUUID id() const noexcept { return data_ ? data_->id : QuorUUID{}; }
    /// How many handles share this type code, the kernel's own included.
    long referenceCount() const noexcept { return data_.use_count(); }

    friend bool operator==(const QuorTypeCode_24_8& a, const QuorTypeCode_24_8& b) noexcept {
        return a.data_ == b.data_;
    }

private:
    std::shared_ptr<const QuorTypeCodeData> data_;
};

/// The interned type code of a dotted type name. `flag` is accepted for compatibility and changes nothing.
QUOR_KERNEL_API QuorTypeCode_24_8 getCachedTypeCode_24_8(std::string_view typeName, bool flag);

/// Fills an empty cache with the type code of `typeName`, whose id must be (first, second); a filled cache
/// is left as it is. Throws `QuorSystemException_24` when the id does not belong to the name.
QUOR_KERNEL_API void getCachedTypeCodeInit_24_8(std::string_view typeName, uint64_t first, uint64_t second,
                                                QuorTypeCode_24_8& cache);

/// A compile-time text, so that a type name can select its own accessor.
template <std::size_t N>
struct TypeName {
    char text[N]{};
    constexpr TypeName(const char (&s)[N]) {
        for (std::size_t i = 0; i < N; ++i)
            text[i] = s[i];
    }
    constexpr std::string_view view() const { return {text, N - 1}; }
};

/// The accessor of one type: its cache is filled once, safely from any number of threads, and every call
/// gives a new counted handle.
template <TypeName Name>
QuorTypeCode_24_8 typeCode() {
    static const QuorTypeCode_24_8 cache = [] {
        QuorTypeCode_24_8 filled;
        const QuorUUID id = nameBasedUUID(Name.view());
        getCachedTypeCodeInit_24_8(Name.view(), id.first, id.second, filled);
        return filled;
    }();
    return cache;
}

/// The framework's own accessors.
QUOR_KERNEL_API QuorTypeCode_24_8 quorIServiceTypeCode();
QUOR_KERNEL_API QuorTypeCode_24_8 anySequenceTypeCode();
QUOR_KERNEL_API QuorTypeCode_24_8 unicodeStringSequenceTypeCode();

} // namespace Quor
