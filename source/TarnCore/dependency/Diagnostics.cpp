#include "dependency/Diagnostics.h"

#include "TarnCore/ITarnObject.h"

#include <ostream>

namespace Quor::Tarn {

UnicodeString objectDisplayName(const QuorSmartPointer<ITarnObject>& object) {
    const UnicodeString fullName = object->getFullName();
    const int32_t lastSlash = fullName.lastIndexOf(u'/');
    UnicodeString name(u"<");
    name += fullName.tempSubString(lastSlash + 1);
    name += u'>';
    return name;
}

std::ostream& operator<<(std::ostream& stream, const DisplayName& part) {
    return stream << stringFromUString(objectDisplayName(part.object));
}

std::ostream& operator<<(std::ostream& stream, const Utf8& part) {
    return stream << stringFromUString(part.text);
}

} // namespace Quor::Tarn
