/*
 * Both factories pass their base the same version texts and differ in service name and identity
 * text, while one free function answers their property queries from those same version texts.
 */
#include "generated/Factories.h"

#include "generated/ComponentInfo.h"

namespace Quor::Tarn::generated {

std::string getFactoryProperty(const std::string& key) {
    if (key == "MajorVersion")
        return std::string(majorVersion);
    if (key == "MinorVersion")
        return std::string(minorVersion);
    // The match is exact and case-sensitive; another key, such as "majorVersion", gives an empty
    // string and no error.
    return {};
}

TarnCoreFactory::TarnCoreFactory(QuorSmartPointer<QuorIServicePublisherInterface>& publisher)
    : QuorFactory_24_8(publisher, std::string(coreServiceName), true, std::string(majorVersion),
                       std::string(minorVersion), serviceIdentityText(coreServiceName)) {}

TarnCoreFactory::~TarnCoreFactory() = default;

TarnUpgradeFactory::TarnUpgradeFactory(QuorSmartPointer<QuorIServicePublisherInterface>& publisher)
    : QuorFactory_24_8(publisher, std::string(upgradeServiceName), true, std::string(majorVersion),
                       std::string(minorVersion), serviceIdentityText(upgradeServiceName)) {}

TarnUpgradeFactory::~TarnUpgradeFactory() = default;

} // namespace Quor::Tarn::generated
