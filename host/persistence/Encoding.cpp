#include "persistence/Encoding.h"

#include <uuid/uuid.h>

#include <bit>
#include <cstring>
#include <variant>

namespace Quor::Host::Persistence {

namespace {

// The kinds of a stored value, in the order of QuorAny's alternatives; services are never stored.
enum class ValueKind : uint8_t { empty, boolean, int64, uint64, real, string, text, bytes, sequence };

// Deeper nesting than any caller builds; a damaged value cannot make the reader recurse without end.
constexpr int maxValueDepth = 32;

// A fixed name space for the digests of rows (a random UUID, chosen once).
constexpr unsigned char digestNameSpace[16] = {0x3f, 0x1c, 0x8e, 0x52, 0x6a, 0x0b, 0x4d, 0x19,
                                               0x9c, 0x27, 0xe4, 0x71, 0x05, 0xb8, 0xd3, 0x6e};

void writeValue(Writer& out, const QuorAny& value, int depth) {
    std::visit(
        [&](const auto& held) {
            using T = std::decay_t<decltype(held)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                out.u8(static_cast<uint8_t>(ValueKind::empty));
            } else if constexpr (std::is_same_v<T, bool>) {
                out.u8(static_cast<uint8_t>(ValueKind::boolean));
                out.u8(held ? 1 : 0);
            } else if constexpr (std::is_same_v<T, int64_t>) {
                out.u8(static_cast<uint8_t>(ValueKind::int64));
                out.i64(held);
            } else if constexpr (std::is_same_v<T, uint64_t>) {
                out.u8(static_cast<uint8_t>(ValueKind::uint64));
                out.u64(held);
            } else if constexpr (std::is_same_v<T, double>) {
                out.u8(static_cast<uint8_t>(ValueKind::real));
                out.u64(std::bit_cast<uint64_t>(held));
            } else if constexpr (std::is_same_v<T, std::string>) {
                out.u8(static_cast<uint8_t>(ValueKind::string));
                out.text(std::string_view(held));
            } else if constexpr (std::is_same_v<T, UnicodeString>) {
                out.u8(static_cast<uint8_t>(ValueKind::text));
                out.text(held);
            } else if constexpr (std::is_same_v<T, QuorAny::Bytes>) {
                out.u8(static_cast<uint8_t>(ValueKind::bytes));
                out.text(std::string_view(reinterpret_cast<const char*>(held.data()), held.size()));
            } else if constexpr (std::is_same_v<T, QuorSequence<QuorAny>>) {
                out.u8(static_cast<uint8_t>(ValueKind::sequence));
                out.u32(static_cast<uint32_t>(held.size()));
                for (const auto& element : held)
                    writeValue(out, element, depth + 1);
            }
            // A service handle never reaches here: `holdsService` keeps such values out.
        },
        value.value());
}

bool readValue(Reader& in, QuorAny& value, int depth) {
    if (depth > maxValueDepth)
        return false;
    uint8_t kind = 0;
    if (!in.u8(kind))
        return false;
    switch (static_cast<ValueKind>(kind)) {
    case ValueKind::empty:
        value = QuorAny();
        return true;
    case ValueKind::boolean: {
        uint8_t flag = 0;
        if (!in.u8(flag) || flag > 1)
            return false;
        value = QuorAny(flag == 1);
        return true;
    }
    case ValueKind::int64: {
        int64_t number = 0;
        if (!in.i64(number))
            return false;
        value = QuorAny(number);
        return true;
    }
    case ValueKind::uint64: {
        uint64_t number = 0;
        if (!in.u64(number))
            return false;
        value = QuorAny(number);
        return true;
    }
    case ValueKind::real: {
        uint64_t bits = 0;
        if (!in.u64(bits))
            return false;
        value = QuorAny(std::bit_cast<double>(bits));
        return true;
    }
    case ValueKind::string: {
        std::string text;
        if (!in.text(text))
            return false;
        value = QuorAny(std::move(text));
        return true;
    }
    case ValueKind::text: {
        UnicodeString text;
        if (!in.text(text))
            return false;
        value = QuorAny(std::move(text));
        return true;
    }
    case ValueKind::bytes: {
        std::string bytes;
        if (!in.text(bytes))
            return false;
        value = QuorAny(QuorAny::Bytes(bytes.begin(), bytes.end()));
        return true;
    }
    case ValueKind::sequence: {
        uint32_t count = 0;
        if (!in.u32(count))
            return false;
        QuorSequence<QuorAny> elements;
        for (uint32_t i = 0; i < count; ++i) {
            QuorAny element;
            if (!readValue(in, element, depth + 1))
                return false;
            elements.push_back(std::move(element));
        }
        value = QuorAny(std::move(elements));
        return true;
    }
    }
    return false;
}

} // namespace

void Writer::u32(uint32_t value) {
    char bytes[4];
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>(static_cast<uint8_t>(value >> (8 * i)));
    bytes_.append(bytes, sizeof(bytes));
}

void Writer::u64(uint64_t value) {
    char bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<char>(static_cast<uint8_t>(value >> (8 * i)));
    bytes_.append(bytes, sizeof(bytes));
}

void Writer::text(std::string_view value) {
    u64(value.size());
    bytes_.append(value);
}

void Writer::text(const UnicodeString& value) {
    const auto units = codeUnits(value);
    u64(units.size());
    const std::size_t start = bytes_.size();
    bytes_.resize(start + 2 * units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        bytes_[start + 2 * i] = static_cast<char>(static_cast<uint8_t>(units[i]));
        bytes_[start + 2 * i + 1] = static_cast<char>(static_cast<uint8_t>(units[i] >> 8));
    }
}

bool Reader::take(std::size_t count, std::string_view& taken) {
    if (count > rest_.size())
        return false;
    taken = rest_.substr(0, count);
    rest_.remove_prefix(count);
    return true;
}

bool Reader::u8(uint8_t& value) {
    std::string_view taken;
    if (!take(1, taken))
        return false;
    value = static_cast<uint8_t>(taken[0]);
    return true;
}

bool Reader::u32(uint32_t& value) {
    std::string_view taken;
    if (!take(4, taken))
        return false;
    value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<uint8_t>(taken[i]);
    return true;
}

bool Reader::u64(uint64_t& value) {
    std::string_view taken;
    if (!take(8, taken))
        return false;
    value = 0;
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | static_cast<uint8_t>(taken[i]);
    return true;
}

bool Reader::i64(int64_t& value) {
    uint64_t bits = 0;
    if (!u64(bits))
        return false;
    value = static_cast<int64_t>(bits);
    return true;
}

bool Reader::text(std::string& value) {
    uint64_t length = 0;
    std::string_view taken;
    if (!u64(length) || !take(length, taken))
        return false;
    value.assign(taken);
    return true;
}

bool Reader::text(UnicodeString& value) {
    uint64_t length = 0;
    std::string_view taken;
    if (!u64(length) || length > rest_.size() / 2 || !take(2 * length, taken))
        return false;
    value.remove();
    for (std::size_t i = 0; i < length; ++i)
        value.append(static_cast<char16_t>(static_cast<uint8_t>(taken[2 * i]) |
                                           (static_cast<uint8_t>(taken[2 * i + 1]) << 8)));
    return true;
}

std::string guidBytes(const Guid& guid) {
    std::string bytes(16, '\0');
    for (int i = 0; i < 8; ++i) {
        bytes[i] = static_cast<char>(guid.first >> (56 - 8 * i));
        bytes[8 + i] = static_cast<char>(guid.second >> (56 - 8 * i));
    }
    return bytes;
}

std::optional<Guid> guidFromBytes(std::string_view bytes) {
    if (bytes.size() != 16)
        return std::nullopt;
    Guid guid;
    for (int i = 0; i < 8; ++i) {
        guid.first = (guid.first << 8) | static_cast<uint8_t>(bytes[i]);
        guid.second = (guid.second << 8) | static_cast<uint8_t>(bytes[8 + i]);
    }
    return guid;
}

std::string flagBytes(const std::bitset<flagCount>& flags) {
    std::string bytes(flagCount / 8, '\0');
    // Most objects have no flag set.
    if (flags.none())
        return bytes;
    for (std::size_t i = 0; i < flagCount; ++i)
        if (flags.test(i))
            bytes[i / 8] = static_cast<char>(static_cast<uint8_t>(bytes[i / 8]) | (1u << (i % 8)));
    return bytes;
}

std::optional<std::bitset<flagCount>> flagsFromBytes(std::string_view bytes) {
    if (bytes.size() != flagCount / 8)
        return std::nullopt;
    std::bitset<flagCount> flags;
    for (std::size_t byte = 0; byte < bytes.size(); ++byte) {
        const auto bits = static_cast<uint8_t>(bytes[byte]);
        for (std::size_t bit = 0; bits >> bit != 0; ++bit)
            if ((bits >> bit) & 1u)
                flags.set(byte * 8 + bit);
    }
    return flags;
}

bool holdsService(const QuorAny& value) {
    if (value.holds<QuorSmartPointer<QuorIService>>())
        return true;
    if (value.holds<QuorSequence<QuorAny>>())
        for (const auto& element : value.as<QuorSequence<QuorAny>>())
            if (holdsService(element))
                return true;
    return false;
}

bool sameValue(const QuorAny& a, const QuorAny& b) {
    if (a.value().index() != b.value().index())
        return false;
    return std::visit(
        [&](const auto& left) {
            using T = std::decay_t<decltype(left)>;
            const auto& right = std::get<T>(b.value());
            if constexpr (std::is_same_v<T, std::monostate>) {
                return true;
            } else if constexpr (std::is_same_v<T, QuorSequence<QuorAny>>) {
                if (left.size() != right.size())
                    return false;
                for (std::size_t i = 0; i < left.size(); ++i)
                    if (!sameValue(left[i], right[i]))
                        return false;
                return true;
            } else if constexpr (std::is_same_v<T, QuorSmartPointer<QuorIService>>) {
                const auto leftService = asService(left);
                return left.get() == right.get() || (leftService && leftService == asService(right));
            } else if constexpr (std::is_same_v<T, double>) {
                return std::bit_cast<uint64_t>(left) == std::bit_cast<uint64_t>(right);
            } else {
                return left == right;
            }
        },
        a.value());
}

std::string encodeAttributes(const AttributeMap& attributes) {
    Writer out;
    uint32_t count = 0;
    attributes.forEach(
        [&](const UnicodeString&, const QuorAny& value) { count += holdsService(value) ? 0 : 1; });
    out.u32(count);
    attributes.forEach([&](const UnicodeString& name, const QuorAny& value) {
        if (holdsService(value))
            return;
        out.text(name);
        writeValue(out, value, 0);
    });
    return std::move(out).take();
}

std::optional<AttributeMap> decodeAttributes(std::string_view bytes) {
    Reader in(bytes);
    uint32_t count = 0;
    if (!in.u32(count))
        return std::nullopt;
    AttributeMap attributes;
    for (uint32_t i = 0; i < count; ++i) {
        UnicodeString name;
        QuorAny value;
        if (!in.text(name) || !readValue(in, value, 0) || !attributes.emplace(name, std::move(value)))
            return std::nullopt;
    }
    if (!in.atEnd())
        return std::nullopt;
    return attributes;
}

std::string encodeLinks(const absl::btree_map<std::string, std::vector<Guid>>& links) {
    Writer out;
    out.u32(static_cast<uint32_t>(links.size()));
    for (const auto& [role, targets] : links) {
        out.text(std::string_view(role));
        out.u32(static_cast<uint32_t>(targets.size()));
        for (const auto& target : targets) {
            out.u64(target.first);
            out.u64(target.second);
        }
    }
    return std::move(out).take();
}

std::optional<absl::btree_map<std::string, std::vector<Guid>>> decodeLinks(std::string_view bytes) {
    Reader in(bytes);
    uint32_t roles = 0;
    if (!in.u32(roles))
        return std::nullopt;
    absl::btree_map<std::string, std::vector<Guid>> links;
    for (uint32_t i = 0; i < roles; ++i) {
        std::string role;
        uint32_t count = 0;
        if (!in.text(role) || !in.u32(count) || count == 0)
            return std::nullopt;
        std::vector<Guid> targets;
        for (uint32_t k = 0; k < count; ++k) {
            Guid target;
            if (!in.u64(target.first) || !in.u64(target.second))
                return std::nullopt;
            targets.push_back(target);
        }
        if (!links.emplace(std::move(role), std::move(targets)).second)
            return std::nullopt;
    }
    if (!in.atEnd())
        return std::nullopt;
    return links;
}

std::string digestOf(std::string_view bytes) {
    uuid_t out;
    uuid_generate_md5(out, digestNameSpace, bytes.data(), bytes.size());
    return std::string(reinterpret_cast<const char*>(out), sizeof(out));
}

} // namespace Quor::Host::Persistence
