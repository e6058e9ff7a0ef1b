#pragma once

// How the fields of a record are laid out in the project file: Guids as 16 bytes, flags as 32 bytes,
// attributes and links as length-prefixed byte strings, and the digest that lets a load tell a damaged row.
// Readers check every length against what is left, so a damaged value is refused, never read past.

#include "persistence/Record.h"

#include <Quor/Any.h>
#include <Quor/Guid.h>

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Quor::Host::Persistence {

/// Appends fixed-width little-endian numbers and length-prefixed byte strings.
class Writer {
public:
    void u8(uint8_t value) { bytes_.push_back(static_cast<char>(value)); }
    void u32(uint32_t value);
    void u64(uint64_t value);
    void i64(int64_t value) { u64(static_cast<uint64_t>(value)); }
    void text(std::string_view value);
    /// UTF-16 code units, exactly.
    void text(const UnicodeString& value);
    const std::string& bytes() const noexcept { return bytes_; }
    /// The bytes written, taken out of the writer.
    std::string take() && noexcept { return std::move(bytes_); }
    void reserve(std::size_t size) { bytes_.reserve(size); }

private:
    std::string bytes_;
};

/// Reads what a Writer wrote; every read fails (false) rather than read beyond the end.
class Reader {
public:
    explicit Reader(std::string_view bytes)
        : rest_(bytes) {}
    bool u8(uint8_t& value);
    bool u32(uint32_t& value);
    bool u64(uint64_t& value);
    bool i64(int64_t& value);
    bool text(std::string& value);
    bool text(UnicodeString& value);
    bool atEnd() const noexcept { return rest_.empty(); }

private:
    bool take(std::size_t count, std::string_view& taken);
    std::string_view rest_;
};

std::string guidBytes(const Guid& guid);
std::optional<Guid> guidFromBytes(std::string_view bytes);

std::string flagBytes(const std::bitset<flagCount>& flags);
std::optional<std::bitset<flagCount>> flagsFromBytes(std::string_view bytes);

/// Whether the value, or a value inside it, is a service handle, which no file can hold.
bool holdsService(const QuorAny& value);
/// Two values of the same kind and content; services are the same when they are the same object.
bool sameValue(const QuorAny& a, const QuorAny& b);

/// The attributes that can be stored, that is all but those that hold a service.
std::string encodeAttributes(const AttributeMap& attributes);
std::optional<AttributeMap> decodeAttributes(std::string_view bytes);

std::string encodeLinks(const absl::btree_map<std::string, std::vector<Guid>>& links);
std::optional<absl::btree_map<std::string, std::vector<Guid>>> decodeLinks(std::string_view bytes);

/// The 16-byte digest of a row's canonical bytes.
std::string digestOf(std::string_view bytes);

} // namespace Quor::Host::Persistence
