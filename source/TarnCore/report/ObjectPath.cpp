#include "report/ObjectPath.h"

#include <absl/container/flat_hash_set.h>

#include <vector>

namespace Quor::Tarn {

using PersistenceFW::CAEData::IPersistentObject;

namespace {

/// The token of one object: its type's abbreviation, ":" and its name.
UnicodeString tokenOf(const QuorSmartPointer<IPersistentObject>& object, const UnicodeString& name,
                      absl::FunctionRef<UnicodeString(uint32_t)> abbreviation) {
    uint32_t typeId = 0;
    ignoreResult(object->getTypeId(typeId));
    return abbreviation(typeId).append(u':').append(name);
}

} // namespace

const UnicodeString& rootAssemblyName() {
    static const UnicodeString name = UNICODE_STRING_SIMPLE("Root Assembly");
    return name;
}

UnicodeString buildObjectPath(const QuorSmartPointer<IPersistentObject>& object,
                              absl::FunctionRef<UnicodeString(uint32_t)> abbreviation) {
    UnicodeString path = UNICODE_STRING_SIMPLE("//");
    if (!object)
        return path;
    UnicodeString name;
    ignoreResult(object->getName(name));
    if (name.isEmpty())
        return path;

    std::vector<UnicodeString> tokens{tokenOf(object, name, abbreviation)};
    // The ids met on the way up; an object whose id cannot be read takes no part in the check.
    absl::flat_hash_set<uint64_t> met;
    if (uint64_t id = 0; object->getId(id).isOK())
        met.insert(id);
    for (QuorSmartPointer<IPersistentObject> current = object;;) {
        QuorSmartPointer<IPersistentObject> parent;
        if (current->getParent(parent).failed() || !parent)
            break;
        if (uint64_t id = 0; parent->getId(id).isOK() && !met.insert(id).second)
            break;
        UnicodeString parentName;
        if (parent->getName(parentName).failed())
            break;
        if (parentName != rootAssemblyName())
            tokens.push_back(tokenOf(parent, parentName, abbreviation));
        current = std::move(parent);
    }

    for (auto token = tokens.rbegin(); token != tokens.rend(); ++token) {
        if (token != tokens.rbegin())
            path.append(u'/');
        path.append(*token);
    }
    return path;
}

} // namespace Quor::Tarn
