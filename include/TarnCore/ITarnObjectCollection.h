#pragma once

#include "TarnCore/ITarnObjectFactory.h"

#include <cstdint>
#include <string_view>

namespace Quor::Tarn {

class ITarnObjectService;

/// The object factory with the registry behind it: type managers, type ids and the mapping from persistence
/// type names to object-model type names.
class ITarnObjectCollectionInterface : public ITarnObjectFactoryInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.Tarn.ITarnObjectCollection";
    using Parent = ITarnObjectFactoryInterface;

    /// The type registry's id of `typeName`.
    virtual uint32_t getTypeId(const UnicodeString& typeName) = 0;
    /// Objects of the persistence type `persistenceTypeName` wrap as `typeName` from now on; a later mapping
    /// of the same name replaces this one. Does not start the core.
    virtual void addTypeMapping(const UnicodeString& persistenceTypeName, const UnicodeString& typeName) = 0;
    /// The object-model type name of `object`: a dynamic object's dynamic type, else the mapped name or
    /// empty. Throws QuorUserException_24 for a foreign object, TarnException when the object cannot be read.
    virtual UnicodeString getTypeMapping(const QuorSmartPointer<QuorIServiceInterface>& object) = 0;
    /// As `wrapObject`, but an empty handle in place of any failure; never throws.
    virtual QuorSmartPointer<ITarnObject>
    tryWrapObject(const QuorSmartPointer<QuorIServiceInterface>& object) = 0;
    /// Registers the adapter's manager of each of its type names, replacing earlier ones, then hands the
    /// adapter this factory. Does not start the core.
    virtual void addTypeManager(const QuorSmartPointer<ITarnObjectService>& service) = 0;

protected:
    ~ITarnObjectCollectionInterface() = default;
};

} // namespace Quor::Tarn
