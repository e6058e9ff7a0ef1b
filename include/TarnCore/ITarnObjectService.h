#pragma once

#include <Quor/Interface.h>
#include <Quor/Sequence.h>
#include <Quor/SmartPointer.h>
#include <Quor/StringUtility.h>

#include <string_view>

namespace Quor::Tarn {

class ITarnObjectFactoryInterface;
class ITarnObjectManager;

/// An adapter service: it serves a set of object-model type names with one type manager each. The core
/// registers every adapter once at its start; none of the operations reports a result code.
class ITarnObjectService : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.Tarn.ITarnObjectService";

    /// Hands the adapter the core's object factory, once its managers are registered.
    virtual void setObjectFactory(const QuorSmartPointer<ITarnObjectFactoryInterface>& factory) = 0;
    /// The object-model type names the adapter serves.
    virtual QuorSequence<UnicodeString> getTypeNames() = 0;
    /// The manager of one of those types; an empty handle registers the type without a manager.
    virtual QuorSmartPointer<ITarnObjectManager> getObjectManager(const UnicodeString& typeName) = 0;

protected:
    ~ITarnObjectService() = default;
};

} // namespace Quor::Tarn
