#pragma once

#include "Quor/UUID.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace Quor {

/// What the reference count hands back when the last reference is gone. The handle that released the last
/// reference calls `dispose`, which destroys the object.
class QuorIDisposable {
public:
    virtual void dispose() = 0;

protected:
    ~QuorIDisposable() = default;
};

/// The five base operations that begin every interface. Whichever interface of an object a caller holds,
/// they act on the whole object: one count, one `getInterface` table, one name, one instance id.
class QuorIServiceInterface {
public:
    /// One more reference to the object.
    virtual void addReference() = 0;
    /// One reference less. When it was the last one, `objectToDestroy` is set and the caller must dispose
    /// of it; otherwise it is set to null.
    virtual void releaseReference(QuorIDisposable*& objectToDestroy) = 0;
    /// Sets `result` to the subobject that implements the interface `id` and returns 0, or returns a cast
    /// error code (1: the object does not implement it) and leaves `result` alone.
    virtual int32_t getInterface(const QuorUUID& id, void*& result) = 0;
    virtual std::string getImplementationName() = 0;
    virtual int64_t getInstanceID() = 0;

protected:
    ~QuorIServiceInterface() = default;
};

/// The identity of one interface. Records are interned by the kernel and live until the process ends, so a
/// handle may point at one from any library, loaded or not.
struct InterfaceTypeRecord {
    std::string name;
    QuorUUID id;
    bool flag = false;
};

/// The interned record of a dotted interface name; the same record for the same name on every call.
QUOR_KERNEL_API const InterfaceTypeRecord& internInterfaceRecord(std::string_view dottedName);

/// Every interface declares `static constexpr std::string_view interfaceName`; this gives its record.
template <class I>
const InterfaceTypeRecord& interfaceRecord() {
    static const InterfaceTypeRecord& record = internInterfaceRecord(I::interfaceName);
    return record;
}

/// The id of interface I, a constant of the code that asks for it, so that a cast needs no guarded look-up
/// of the interned record first. It equals `interfaceRecord<I>().id`, which follows from the same name.
template <class I>
inline constexpr QuorUUID interfaceIdOf = uuid_detail::md5NameBased(I::interfaceName);

template <class I>
constexpr const QuorUUID& interfaceId() {
    return interfaceIdOf<I>;
}

/// The generic service handle: an object known only by its base operations.
class QuorIService : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.QuorIService";

protected:
    ~QuorIService() = default;
};

} // namespace Quor
