#pragma once

#include "Quor/Export.h"
#include "Quor/Interface.h"
#include "Quor/Sequence.h"
#include "Quor/SmartPointer.h"
#include "Quor/StringUtility.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace Quor {

/// Throws the system exception for reading an any value as a kind it does not hold.
[[noreturn]] QUOR_KERNEL_API void throwWrongValueKind(std::string_view wanted, std::string_view held);

/// A self-describing value: one of a fixed set of kinds, so that it can be marshalled field by field and
/// outlive the library that made it.
class QuorAny {
public:
    using Bytes = std::vector<uint8_t>;
    using Value = std::variant<std::monostate, bool, int64_t, uint64_t, double, std::string, UnicodeString,
                               Bytes, QuorSequence<QuorAny>, QuorSmartPointer<QuorIService>>;

    QuorAny() = default;
    QuorAny(bool value)
        : value_(value) {}
    QuorAny(int32_t value)
        : value_(static_cast<int64_t>(value)) {}
    QuorAny(int64_t value)
        : value_(value) {}
    QuorAny(uint32_t value)
        : value_(static_cast<uint64_t>(value)) {}
    QuorAny(uint64_t value)
        : value_(value) {}
    QuorAny(double value)
        : value_(value) {}
    QuorAny(std::string value)
        : value_(std::move(value)) {}
    QuorAny(const char* value)
        : value_(std::string(value)) {}
    QuorAny(UnicodeString value)
        : value_(std::move(value)) {}
    QuorAny(Bytes value)
        : value_(std::move(value)) {}
    QuorAny(QuorSequence<QuorAny> value)
        : value_(std::move(value)) {}
    QuorAny(QuorSmartPointer<QuorIService> value)
        : value_(std::move(value)) {}

    bool empty() const noexcept { return std::holds_alternative<std::monostate>(value_); }
    template <class T>
    bool holds() const noexcept {
        return std::holds_alternative<T>(value_);
    }
    /// The value as kind T; throws a system exception naming both kinds when it holds another.
    template <class T>
    const T& as() const {
        if (const T* value = std::get_if<T>(&value_))
            return *value;
        throwWrongValueKind(kindName(Value(std::in_place_type<T>)), kindName(value_));
    }
    const Value& value() const noexcept { return value_; }

    /// "empty", "bool", "int64", "uint64", "double", "string", "text", "bytes", "sequence" or "service".
    static std::string_view kindName(const Value& value) noexcept {
        constexpr std::string_view names[] = {"empty",  "bool", "int64", "uint64",   "double",
                                              "string", "text", "bytes", "sequence", "service"};
        return names[value.index()];
    }

private:
    Value value_;
};

} // namespace Quor
