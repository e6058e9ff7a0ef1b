#pragma once

// An adapter service of the test's own, registered with the core by hand.

#include <objects/TypeManager.h>

#include <TarnCore/ITarnObjectFactory.h>
#include <TarnCore/ITarnObjectService.h>

#include <Quor/Object.h>
#include <Quor/ServiceAccess.h>
#include <Quor/StringUtility.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Quor::Testing {

// An adapter written by a test: fixed type names, one manager (or none) per name, and a record of the
// factory it was handed. It can stand in for a host adapter, and can call back when it gets the factory.
class TestProvider final : public QuorObject<QuorIService, Tarn::ITarnObjectService> {
public:
    TestProvider(std::vector<std::string> typeNames, bool emptyManagers)
        : typeNames_(std::move(typeNames))
        , emptyManagers_(emptyManagers) {}

    void setObjectFactory(const QuorSmartPointer<Tarn::ITarnObjectFactoryInterface>& factory) override {
        factory_ = factory;
        if (onFactory)
            onFactory(factory);
    }
    QuorSequence<UnicodeString> getTypeNames() override {
        if (onTypeNames)
            onTypeNames();
        QuorSequence<UnicodeString> names;
        for (const auto& name : typeNames_)
            names.push_back(uStringFromString(name));
        return names;
    }
    QuorSmartPointer<Tarn::ITarnObjectManager> getObjectManager(const UnicodeString& typeName) override {
        if (emptyManagers_)
            return {};
        auto& manager = managers_[stringFromUString(typeName)];
        if (!manager)
            manager = makeObject<Host::TypeManager, Host::TypeManager>(typeName);
        return manager;
    }

    QuorSmartPointer<Host::TypeManager> manager(const std::string& typeName) { return managers_[typeName]; }
    QuorSmartPointer<Tarn::ITarnObjectFactoryInterface> takeFactory() {
        return std::exchange(factory_, nullptr);
    }

    /// Runs when the provider is handed the factory, after it has kept it.
    std::function<void(const QuorSmartPointer<Tarn::ITarnObjectFactoryInterface>&)> onFactory;
    /// Runs when the provider is asked for its type names, before it answers.
    std::function<void()> onTypeNames;

private:
    std::vector<std::string> typeNames_;
    bool emptyManagers_;
    std::map<std::string, QuorSmartPointer<Host::TypeManager>> managers_;
    QuorSmartPointer<Tarn::ITarnObjectFactoryInterface> factory_;
};

inline QuorSmartPointer<TestProvider> makeProvider(std::vector<std::string> typeNames,
                                                   bool emptyManagers = false) {
    return makeObject<TestProvider, TestProvider>(std::move(typeNames), emptyManagers);
}

} // namespace Quor::Testing
