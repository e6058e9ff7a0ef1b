// Part names: the core's part-name interface over the codec. Valid names are handed back in upper case;
// any other name is replaced by a generated one of the letters A to J.

#include "core/PartNameCodec.h"
#include "core/TarnCore.h"

#include "generated/Exceptions.h"

#include "TarnCore/ITarnObject.h"

#include <Quor/PersistenceFW/PersistentObject.h>

#include <unicode/locid.h>
#include <uuid/uuid.h>

#include <algorithm>
#include <cstring>

namespace Quor::Tarn {

namespace {

/// A new random UUID as two halves, each its eight bytes in memory order.
Guid newUuidHalves() {
    uuid_t bytes;
    uuid_generate_random(bytes);
    Guid halves;
    std::memcpy(&halves.first, bytes, sizeof halves.first);
    std::memcpy(&halves.second, bytes + sizeof halves.first, sizeof halves.second);
    return halves;
}

} // namespace

UnicodeString TarnCore::makeValidPartName(const UnicodeString& name) {
    ensureInitialized();
    std::string text = stringFromUString(name);
    if (text.size() <= maxPartNameLength) {
        if (replaceDotsInPartNames.load(std::memory_order_relaxed))
            std::replace(text.begin(), text.end(), '.', '_');
        // Upper case of the root locale: a user's locale must not turn "i" into a letter outside the
        // alphabet.
        if (isValidPartName(text))
            return uStringFromString(text).toUpper(icu::Locale::getRoot());
    }
    const Guid halves = newUuidHalves();
    return uStringFromString(numberToLetterDigits(halves.first) + numberToLetterDigits(halves.second));
}

UnicodeString TarnCore::getPartName(const QuorSmartPointer<ITarnObject>& object) {
    if (!object)
        return {};
    Guid guid;
    check(object->getPersistentObject()->getGuid(guid));
    return uStringFromString(encodePartName(guid));
}

QuorSmartPointer<ITarnObject> TarnCore::getObjectByPartName(const UnicodeString& partName) {
    Guid guid;
    switch (decodePartName(stringFromUString(partName), guid)) {
    case PartNameDecoding::decoded:
        return getObject(guid);
    case PartNameDecoding::notEncoded:
        return {};
    case PartNameDecoding::noSecondHalf:
        throwUserExceptionWithText(UNICODE_STRING_SIMPLE("The part name"), partName,
                                   UNICODE_STRING_SIMPLE("encodes no object: it holds no \"_\" between the "
                                                         "two halves of a Guid."));
    case PartNameDecoding::halfTooLong:
        throwUserExceptionWithText(UNICODE_STRING_SIMPLE("The part name"), partName,
                                   UNICODE_STRING_SIMPLE("encodes no object: a half of its Guid has more "
                                                         "than 16 hexadecimal digits."));
    }
    return {};
}

void TarnCore::setReplaceDotsInPartNames(bool replace) {
    replaceDotsInPartNames.store(replace, std::memory_order_relaxed);
}

} // namespace Quor::Tarn
