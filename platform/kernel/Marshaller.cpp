#include "Quor/Exception.h"
#include "Quor/Services/Tasks.h"

#include <string>
#include <string_view>
#include <utility>

namespace Quor {

// A marshalled value is a sequence whose first element is the marker text and whose other elements are the
// fields in the order written. Each field is a pair: the name of its kind, then its value. So a reader
// finds every kind mismatch, and a value that no marshaller wrote has no marker and reads as no fields.

namespace {

constexpr std::string_view marker = "Quor.Marshalled";

// The kinds of field, by the names stored with them.
constexpr std::string_view typeCodeField = "typecode";
constexpr std::string_view boolField = "bool";
constexpr std::string_view int16Field = "int16";
constexpr std::string_view int32Field = "int32";
constexpr std::string_view uint32Field = "uint32";
constexpr std::string_view int64Field = "int64";
constexpr std::string_view uint64Field = "uint64";
constexpr std::string_view textField = "text";
constexpr std::string_view sequenceField = "sequence";

QuorAny field(std::string_view kind, QuorAny value) {
    return QuorAny(QuorSequence<QuorAny>{QuorAny(std::string(kind)), std::move(value)});
}

/// The kind of a field; empty for an element that is no field.
std::string_view kindOf(const QuorAny& field) {
    if (!field.holds<QuorSequence<QuorAny>>())
        return {};
    const auto& pair = field.as<QuorSequence<QuorAny>>();
    if (pair.size() != 2 || !pair[0].holds<std::string>())
        return {};
    return pair[0].as<std::string>();
}

} // namespace

QuorMarshaller_24_8::QuorMarshaller_24_8() = default;

QuorMarshaller_24_8::QuorMarshaller_24_8(const QuorAny& data) {
    if (!data.holds<QuorSequence<QuorAny>>())
        return;
    const auto& elements = data.as<QuorSequence<QuorAny>>();
    if (elements.empty() || !elements[0].holds<std::string>() || elements[0].as<std::string>() != marker)
        return;
    fields_.assign(elements.begin() + 1, elements.end());
}

QuorAny QuorMarshaller_24_8::value() const {
    std::vector<QuorAny> elements;
    elements.reserve(fields_.size() + 1);
    elements.emplace_back(std::string(marker));
    elements.insert(elements.end(), fields_.begin(), fields_.end());
    return QuorAny(QuorSequence<QuorAny>(std::move(elements)));
}

namespace {

/// The value of the next field of `fields`, which must be of `kind`; moves past it.
const QuorAny& take(const std::vector<QuorAny>& fields, std::size_t& next, std::string_view kind) {
    if (next >= fields.size())
        throwSystemException(marshalledFieldCode,
                             "No marshalled field is left to read as " + std::string(kind));
    const std::string_view held = kindOf(fields[next]);
    if (held != kind)
        throwSystemException(marshalledFieldCode,
                             "The marshalled field " + std::to_string(next) + " holds " +
                                 (held.empty() ? std::string("no field") : std::string(held)) + ", not " +
                                 std::string(kind));
    return fields[next++].as<QuorSequence<QuorAny>>()[1];
}

} // namespace

void QuorMarshaller_24_8::writeTypeCode(const QuorTypeCode_24_8& typeCode) {
    fields_.push_back(field(typeCodeField, QuorAny(typeCode.name())));
}
void QuorMarshaller_24_8::writeBool(bool value) {
    fields_.push_back(field(boolField, QuorAny(value)));
}
void QuorMarshaller_24_8::writeInt16(int16_t value) {
    fields_.push_back(field(int16Field, QuorAny(static_cast<int64_t>(value))));
}
void QuorMarshaller_24_8::writeInt32(int32_t value) {
    fields_.push_back(field(int32Field, QuorAny(value)));
}
void QuorMarshaller_24_8::writeUInt32(uint32_t value) {
    fields_.push_back(field(uint32Field, QuorAny(value)));
}
void QuorMarshaller_24_8::writeInt64(int64_t value) {
    fields_.push_back(field(int64Field, QuorAny(value)));
}
void QuorMarshaller_24_8::writeUInt64(uint64_t value) {
    fields_.push_back(field(uint64Field, QuorAny(value)));
}
void QuorMarshaller_24_8::writeText(const UnicodeString& value) {
    fields_.push_back(field(textField, QuorAny(value)));
}

QuorTypeCode_24_8 QuorMarshaller_24_8::peekTypeCode() const {
    if (next_ >= fields_.size() || kindOf(fields_[next_]) != typeCodeField)
        return {};
    return getCachedTypeCode_24_8(fields_[next_].as<QuorSequence<QuorAny>>()[1].as<std::string>(), false);
}
QuorTypeCode_24_8 QuorMarshaller_24_8::readTypeCode() {
    return getCachedTypeCode_24_8(take(fields_, next_, typeCodeField).as<std::string>(), false);
}
bool QuorMarshaller_24_8::readBool() {
    return take(fields_, next_, boolField).as<bool>();
}
int16_t QuorMarshaller_24_8::readInt16() {
    return static_cast<int16_t>(take(fields_, next_, int16Field).as<int64_t>());
}
int32_t QuorMarshaller_24_8::readInt32() {
    return static_cast<int32_t>(take(fields_, next_, int32Field).as<int64_t>());
}
uint32_t QuorMarshaller_24_8::readUInt32() {
    return static_cast<uint32_t>(take(fields_, next_, uint32Field).as<uint64_t>());
}
int64_t QuorMarshaller_24_8::readInt64() {
    return take(fields_, next_, int64Field).as<int64_t>();
}
uint64_t QuorMarshaller_24_8::readUInt64() {
    return take(fields_, next_, uint64Field).as<uint64_t>();
}
UnicodeString QuorMarshaller_24_8::readText() {
    return take(fields_, next_, textField).as<UnicodeString>();
}

void QuorMarshaller_insert(QuorMarshaller_24_8& marshaller, const QuorSequence<QuorAny>& values) {
    marshaller.fields_.push_back(field(sequenceField, QuorAny(values)));
}

void QuorMarshaller_extract(QuorMarshaller_24_8& marshaller, QuorSequence<QuorAny>& values) {
    values = take(marshaller.fields_, marshaller.next_, sequenceField).as<QuorSequence<QuorAny>>();
}

} // namespace Quor
