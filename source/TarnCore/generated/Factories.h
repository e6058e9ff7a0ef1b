#pragma once

#include <Quor/Factory.h>

#include <string>

namespace Quor::Tarn::generated {

/// The factory property of both factories: "MajorVersion" gives "10", "MinorVersion" "0", others "".
std::string getFactoryProperty(const std::string& key);

/// Makes a new `TarnCore` for each request of "Quor.Tarn.TarnCore".
class TarnCoreFactory final : public QuorFactory_24_8 {
public:
    explicit TarnCoreFactory(QuorSmartPointer<QuorIServicePublisherInterface>& publisher);
    ~TarnCoreFactory() override;

    std::string getImplementationName() override { return "Quor.Tarn.TarnCore:TarnCoreFactory"; }
    QuorIServiceAccess* createServiceObject(QuorIFactoryAccess* access) override;
    std::string getFactoryProperty(const std::string& key) override {
        return generated::getFactoryProperty(key);
    }
};

/// Makes a new `TarnUpgrade` for each request of "Quor.Tarn.TarnUpgrade".
class TarnUpgradeFactory final : public QuorFactory_24_8 {
public:
    explicit TarnUpgradeFactory(QuorSmartPointer<QuorIServicePublisherInterface>& publisher);
    ~TarnUpgradeFactory() override;

    std::string getImplementationName() override { return "Quor.Tarn.TarnUpgrade:TarnUpgradeFactory"; }
    QuorIServiceAccess* createServiceObject(QuorIFactoryAccess* access) override;
    std::string getFactoryProperty(const std::string& key) override {
        return generated::getFactoryProperty(key);
    }
};

} // namespace Quor::Tarn::generated
