// The component as a host meets it: entry points, factories, service objects, unloading.

#include "support/HostFixture.h"

#include <TarnCore/ITarnObjectFactory.h>
#include <TarnCore/ITarnUtility.h>
#include <TarnCore/TarnExceptions.h>
#include <TarnCore/TarnServiceAccess.h>

#include <Quor/Services/ServiceInfo.h>

#include <cctype>
#include <vector>

namespace Quor::Testing {
namespace {

using Tarn::QuorITarnUpgradeServiceAccess;

class ComponentTest : public HostTest {};

TEST_F(ComponentTest, AnswersComponentInformationByExactKey) {
    const struct {
        const char* key;
        const char* value;
    } cases[] = {
        {"VersionNumbers", "10,0,24,8"},
        {"BuildDate", "04/14/2020"},
        {"BuildTime", "11:47:03"},
        {"KernelMajorVersion", "24"},
        {"KernelMinorVersion", "8"},
        {"Platform", "win32"},
        {"Name", "Quor.Tarn.TarnCore"},
        {"MajorVersion", "10"},
        {"MinorVersion", "0"},
        {"BuildNumber", "0"},
        {"?",
         "BuildDate,BuildTime,KernelMajorVersion,KernelMinorVersion,Platform,Name,MajorVersion,MinorVersion,"
         "BuildNumber"},
        {"name", ""},
        {"Name ", ""},
        {"??", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(host->library().info(c.key), c.value) << '"' << c.key << '"';
}

TEST_F(ComponentTest, ServiceVersionTableIsAlwaysLeftEmpty) {
    QuorSequence<std::string> own{"a", "b"};
    host->library().serviceVersionTable(own);
    EXPECT_TRUE(own.empty());

    QuorSequence<std::string> shared{"a", "b"};
    const QuorSequence<std::string> other = shared;
    host->library().serviceVersionTable(shared);
    EXPECT_TRUE(shared.empty());
    EXPECT_EQ(other.size(), 2u);
}

// The identity text: 32 hex digits of the component identity, "02020322030", the name's ASCII codes in
// hex, the identity digits' ASCII codes in hex, "2" and ";".
void expectIdentityText(const std::string& identity, const std::string& serviceName) {
    ASSERT_EQ(identity.size(), 108 + 2 * serviceName.size() + 1);
    const std::string component = identity.substr(0, 32);
    for (const char c : component)
        EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(c)) &&
                    !std::isupper(static_cast<unsigned char>(c)));
    auto hexOf = [](const std::string& text) {
        std::string out;
        char pair[3];
        for (const unsigned char c : text) {
            std::snprintf(pair, sizeof pair, "%02x", c);
            out += pair;
        }
        return out;
    };
    EXPECT_EQ(identity, component + "02020322030" + hexOf(serviceName) + hexOf(component) + "2;");
}

TEST_F(ComponentTest, PublishesBothServicesWithTheirIdentities) {
    const std::string core = host->registry().publishedIdentity("Quor.Tarn.TarnCore");
    const std::string upgrade = host->registry().publishedIdentity("Quor.Tarn.TarnUpgrade");
    expectIdentityText(core, "Quor.Tarn.TarnCore");
    expectIdentityText(upgrade, "Quor.Tarn.TarnUpgrade");
    EXPECT_EQ(core.substr(0, 32), upgrade.substr(0, 32));
}

TEST_F(ComponentTest, EveryRequestMakesANewServiceObject) {
    const auto first = host->service<QuorIServiceAccess>("Quor.Tarn.TarnUpgrade");
    const auto second = host->service<QuorIServiceAccess>("Quor.Tarn.TarnUpgrade");
    EXPECT_NE(first.get(), second.get());
    EXPECT_NE(first->getInstanceID(), second->getInstanceID());
    EXPECT_EQ(first->getImplementationName(), "Quor.Tarn.TarnUpgrade:TarnUpgrade");
    EXPECT_EQ(first->compareReferenceCount(1), 0) << "the handle holds the only reference";
}

TEST_F(ComponentTest, FactoriesNameThemselvesAndAnswerTheirProperties) {
    const struct {
        const char* service;
        const char* factoryName;
    } services[] = {
        {"Quor.Tarn.TarnCore", "Quor.Tarn.TarnCore:TarnCoreFactory"},
        {"Quor.Tarn.TarnUpgrade", "Quor.Tarn.TarnUpgrade:TarnUpgradeFactory"},
    };
    for (const auto& s : services) {
        auto factory = host->service<QuorIServiceAccess>(s.service)->getQuorIServiceFactory();
        ASSERT_TRUE(factory);
        EXPECT_EQ(factory->getImplementationName(), s.factoryName);
        EXPECT_EQ(factory->getFactoryProperty("MajorVersion"), "10");
        EXPECT_EQ(factory->getFactoryProperty("MinorVersion"), "0");
        EXPECT_EQ(factory->getFactoryProperty("majorversion"), "");
        EXPECT_EQ(factory->getFactoryProperty("Name"), "");
    }
}

TEST_F(ComponentTest, EveryServiceAnswersTheComponentsServiceInformation) {
    for (const char* name : {"Quor.Tarn.TarnCore", "Quor.Tarn.TarnUpgrade"}) {
        const auto info = host->service<QuorIServiceInfoInterface>(name);
        std::string value = "stale";
        ASSERT_TRUE(info->getServiceInfo("Unknown", value).isOK());
        EXPECT_EQ(value, "");
        ASSERT_TRUE(info->getServiceInfo("?", value).isOK());
        EXPECT_EQ(value,
                  "BuildDate,BuildTime,KernelMajorVersion,KernelMinorVersion,Platform,Name,MajorVersion,"
                  "MinorVersion,BuildNumber");
        using Getter = QuorResult_24_8 (QuorIServiceInfoInterface::*)(std::string&);
        const std::pair<Getter, const char*> getters[] = {
            {&QuorIServiceInfoInterface::getMajorVersion, "10"},
            {&QuorIServiceInfoInterface::getMinorVersion, "0"},
            {&QuorIServiceInfoInterface::getBuildNumber, "0"},
            {&QuorIServiceInfoInterface::getKernelMajorVersion, "24"},
            {&QuorIServiceInfoInterface::getKernelMinorVersion, "8"},
            {&QuorIServiceInfoInterface::getBuildDate, "04/14/2020"},
            {&QuorIServiceInfoInterface::getBuildTime, "11:47:03"},
            {&QuorIServiceInfoInterface::getPlatform, "win32"},
            {&QuorIServiceInfoInterface::getName, "Quor.Tarn.TarnCore"},
        };
        for (const auto& [getter, expected] : getters) {
            ASSERT_TRUE(((*info).*getter)(value).isOK());
            EXPECT_EQ(value, expected) << name;
        }
    }
}

TEST_F(ComponentTest, TypeProviderFillsExactlyItsListAndLeavesSharedCopiesAlone) {
    const struct {
        const char* service;
        std::size_t entries;
        const char* first;
    } cases[] = {
        {"Quor.Tarn.TarnCore", 252, "Quor.Framework.QuorIEventListener"},
        {"Quor.Tarn.TarnUpgrade", 6, "Quor.Framework.Scripting.QuorITypeProvider"},
    };
    for (const auto& c : cases) {
        const auto provider = host->service<QuorITypeProviderInterface>(c.service);
        QuorSequence<QuorTypeCode_24_8> codes;
        codes.resize(300);
        const QuorSequence<QuorTypeCode_24_8> shared = codes;
        provider->getTypeCodes(codes);
        ASSERT_EQ(codes.size(), c.entries);
        EXPECT_EQ(shared.size(), 300u);
        EXPECT_TRUE(shared[0].empty()) << "the shared copy keeps its own entries";
        EXPECT_EQ(codes[0].name(), c.first);
        for (const auto& code : codes)
            EXPECT_FALSE(code.empty());
    }
}

std::size_t entriesOf(const QuorSequence<QuorTypeCode_24_8>& codes, std::size_t from, std::string_view name) {
    std::size_t count = 0;
    for (std::size_t i = from; i < codes.size(); ++i)
        count += codes[i].name() == name;
    return count;
}

TEST_F(ComponentTest, CoreTypeListFollowsItsOrder) {
    QuorSequence<QuorTypeCode_24_8> codes;
    host->service<QuorITypeProviderInterface>("Quor.Tarn.TarnCore")->getTypeCodes(codes);
    ASSERT_EQ(codes.size(), 252u);
    // 21 interfaces by dotted name, the generic service, then one entry per use of a named type, by name.
    for (std::size_t i = 1; i < 21; ++i)
        EXPECT_LT(codes[i - 1].name(), codes[i].name()) << i;
    EXPECT_EQ(codes[20].name(), "Quor.Tarn.IZelPartName");
    EXPECT_EQ(codes[21].name(), "Quor.QuorIService");
    for (std::size_t i = 23; i < codes.size(); ++i)
        EXPECT_LE(codes[i - 1].name(), codes[i].name()) << i;
    const std::pair<std::string_view, std::size_t> counts[] = {
        {"Quor.Framework.QuorIConfiguration", 3},
        {"Quor.Framework.QuorIEventManager", 1},
        {"Quor.PersistenceFW.CAEData.IInstance", 4},
        {"Quor.PersistenceFW.CAEData.IModel", 7},
        {"Quor.PersistenceFW.CAEData.IPFW", 1},
        {"Quor.PersistenceFW.CAEData.IPFWURListener", 1},
        {"Quor.PersistenceFW.CAEData.IPFWUndoRedo", 1},
        {"Quor.PersistenceFW.CAEData.IPersistentObject", 12},
        {"Quor.Services.TypeRegistry.ITypeRegistry", 1},
        {"Quor.Tarn.ITarnExtensionFactory", 1},
        {"Quor.Tarn.ITarnModel", 1},
        {"Quor.Tarn.ITarnObject", 42},
        {"Quor.Tarn.ITarnObjectService", 1},
        {"Quor.Util.SystemUtils.QuorIFileUtils", 1},
        {"Quor.Util.Units.QuorIUnits", 1},
    };
    for (const auto& [name, expected] : counts)
        EXPECT_EQ(entriesOf(codes, 22, name), expected) << name;
    // The framework's two sequences stand between the persistence types and the type registry.
    std::size_t first = 22;
    while (first < codes.size() && !(codes[first] == anySequenceTypeCode()))
        ++first;
    ASSERT_LT(first + 7, codes.size());
    EXPECT_EQ(codes[first - 1].name(), "Quor.PersistenceFW.CAEData.IPersistentObject");
    EXPECT_EQ(codes[first + 1], anySequenceTypeCode());
    for (std::size_t i = first + 2; i < first + 7; ++i)
        EXPECT_EQ(codes[i], unicodeStringSequenceTypeCode()) << i;
    EXPECT_EQ(codes[first + 7].name(), "Quor.Services.TypeRegistry.ITypeRegistry");
}

TEST_F(ComponentTest, UpgradeTypeListIsItsSixEntries) {
    QuorSequence<QuorTypeCode_24_8> codes;
    host->service<QuorITypeProviderInterface>("Quor.Tarn.TarnUpgrade")->getTypeCodes(codes);
    const std::vector<std::string> expected = {
        "Quor.Framework.Scripting.QuorITypeProvider",
        "Quor.PersistenceFW.CAEData.IDatabaseUpgradeCallbackV2",
        "Quor.QuorIService",
        "Quor.PersistenceFW.CAEData.IModel",
        "Quor.PersistenceFW.CAEData.IPersistentObject",
        "Quor.PersistenceFW.CAEData.IPersistentObject",
    };
    std::vector<std::string> names;
    for (const auto& code : codes)
        names.push_back(code.name());
    EXPECT_EQ(names, expected);
}

// Records the options of every lookup that reaches it.
class RecordingProvider final : public QuorObject<QuorIServiceProviderInterface> {
public:
    QuorSmartPointer<QuorIService> getService(const std::string&, const std::string& options,
                                              QuorResult_24_8& result) override {
        seen.push_back(options);
        result = kernelResult(KernelServiceNotFound, "recorded");
        return {};
    }
    std::vector<std::string> seen;
};

TEST_F(ComponentTest, LookupsWithOptionsNameTheServiceTable) {
    for (const char* name : {"Quor.Tarn.TarnCore", "Quor.Tarn.TarnUpgrade"}) {
        const auto access = host->service<QuorIServiceAccess>(name);
        auto recorder = makeObject<RecordingProvider, RecordingProvider>();
        auto provider = QuorSmartPointer<QuorIServiceProviderInterface>(recorder);
        access->addNewProvider(provider);
        QuorResult_24_8 result;
        (void)access->getService("Probe", "", result);
        (void)access->getService("Probe", "a=b", result);
        (void)access->getService("Probe", "serviceTable=x");
        (void)access->getService("Probe", result);
        const std::vector<std::string> expected = {
            "#=Quor_Tarn_TarnCore_10_0_ServiceTable",
            "a=b,serviceTable=Quor_Tarn_TarnCore_10_0_ServiceTable",
            "serviceTable=x,serviceTable=Quor_Tarn_TarnCore_10_0_ServiceTable",
            "",
        };
        EXPECT_EQ(recorder->seen, expected) << name;
        EXPECT_TRUE(result.failed());
    }
}

TEST_F(ComponentTest, HostCatchesTheComponentsExceptionByType) {
    // Made by the library's own creator and thrown by the library's own code.
    QuorException_24* made = QuorException_24::create("Quor.Tarn.TarnException");
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isOnHeap());
    made->setText("from the component");
    auto* tarn = dynamic_cast<Tarn::TarnException*>(made);
    ASSERT_NE(tarn, nullptr);
    tarn->errorCode = 109;
    try {
        made->throwit("QuorException"); // frees `made`
    } catch (const Tarn::TarnException& e) {
        EXPECT_EQ(e.getText(), "from the component");
        EXPECT_EQ(e.errorCode, 109u);
        EXPECT_FALSE(e.isOnHeap());
        return;
    } catch (...) {
        FAIL() << "not caught as TarnException";
    }
}

// The id of an interface's dotted name, asked of the object directly.
void* answerFor(QuorIServiceInterface& object, std::string_view dottedName) {
    void* answer = nullptr;
    return object.getInterface(nameBasedUUID(dottedName), answer) == 0 ? answer : nullptr;
}

TEST_F(ComponentTest, CoreAnswersItsInterfaceTable) {
    const auto core = host->service<QuorIServiceAccess>("Quor.Tarn.TarnCore");
    const char* answered[] = {
        "Quor.Framework.Scripting.QuorITypeProvider",
        "Quor.Framework.QuorIServiceInfo",
        "Quor.Tarn.ITarnUtility",
        "Quor.Tarn.ITarnObjectFactory",
        "Quor.Tarn.ITarnObjectCollection",
        "Quor.Tarn.IZelPartName",
        "Quor.Tarn.ITarnLocalize",
        "Quor.Tarn.ITarnExtensionManager",
        "Quor.Tarn.ITarnProject",
        "Quor.Tarn.ITarnProxyCache",
        "Quor.Tarn.ITarnLocalizeBaseNames",
        "Quor.Tarn.ITarnDependencyManager",
        "Quor.Tarn.ITarnCoreAccessor",
        "Quor.PersistenceFW.CAEData.IPFWListener",
        "Quor.PersistenceFW.CAEData.IPFWRemoveListener",
        "Quor.PersistenceFW.CAEData.IDatabaseUpgradeCallbackV2",
        "Quor.Tarn.ITarnICEnvironment",
        "Quor.Tarn.ITarnStatus",
        "Quor.Framework.QuorIEventListener",
        "Quor.Tarn.ITarnUndoRedo",
        "Quor.Tarn.ITarnResultResources",
        "Quor.PersistenceFW.CAEData.IPFWDependencyChangeURListener",
        "Quor.PersistenceFW.CAEData.IPFWInteractionMoveURListener",
        "Quor.Framework.QuorIObjectCleanup",
    };
    for (const char* name : answered)
        EXPECT_NE(answerFor(*core, name), nullptr) << name;
    EXPECT_EQ(answerFor(*core, "Quor.Tarn.ITarnObjectFactory"),
              answerFor(*core, "Quor.Tarn.ITarnObjectCollection"));
    EXPECT_EQ(answerFor(*core, "Quor.PersistenceFW.CAEData.IPFWListener"),
              answerFor(*core, "Quor.PersistenceFW.CAEData.IPFWRemoveListener"));
    EXPECT_EQ(answerFor(*core, "Quor.Framework.QuorIServiceAccess"), static_cast<void*>(core.get()));
    // What the table does not hold is the framework base's to answer.
    EXPECT_EQ(answerFor(*core, "Quor.QuorIService"),
              static_cast<void*>(static_cast<QuorIService*>(core.get())));
    EXPECT_EQ(answerFor(*core, "Quor.Tarn.ITarnObject"), nullptr);
    EXPECT_EQ(core->getImplementationName(), "Quor.Tarn.TarnCore:TarnCore");
}

TEST_F(ComponentTest, EveryInterfaceActsOnTheWholeObject) {
    const auto core = host->service<QuorIServiceAccess>("Quor.Tarn.TarnCore");
    const int32_t held = core->compareReferenceCount(0);
    const auto utility = core.cast<Tarn::ITarnUtilityInterface>();
    const auto info = core.cast<QuorIServiceInfoInterface>();
    EXPECT_EQ(utility->getInstanceID(), core->getInstanceID());
    EXPECT_EQ(info->getImplementationName(), "Quor.Tarn.TarnCore:TarnCore");
    EXPECT_EQ(core->compareReferenceCount(held), 2) << "two more handles, one count";
}

TEST_F(ComponentTest, DependencyManagerSubServiceHasItsOwnTable) {
    EXPECT_FALSE(Tarn::asCoreServiceAccess(host->service<QuorIServiceAccess>("Quor.Tarn.TarnUpgrade")));
    const auto core = Tarn::asCoreServiceAccess(host->service<QuorIServiceAccess>("Quor.Tarn.TarnCore"));
    ASSERT_TRUE(core);
    auto factory = core.cast<Tarn::ITarnObjectFactoryInterface>();
    const auto manager = core->createDependencyManagerSS(factory);
    ASSERT_TRUE(manager);
    EXPECT_EQ(manager->getImplementationName(), "Quor.Tarn.TarnCore:DependencyManagerSS");
    for (const char* name : {"Quor.Framework.Scripting.QuorITypeProvider", "Quor.Framework.QuorIServiceInfo",
                             "Quor.Tarn.ITarnDependencyManager", "Quor.Framework.QuorIEventListener"})
        EXPECT_NE(answerFor(*manager, name), nullptr) << name;
    EXPECT_EQ(answerFor(*manager, "Quor.Tarn.ITarnCoreAccessor"), nullptr);
    EXPECT_NE(manager.get(), asService(core).get());
    std::string name;
    ASSERT_TRUE(manager.cast<QuorIServiceInfoInterface>()->getName(name).isOK());
    EXPECT_EQ(name, "Quor.Tarn.TarnCore");
    QuorSequence<QuorTypeCode_24_8> managerCodes;
    QuorSequence<QuorTypeCode_24_8> coreCodes;
    manager.cast<QuorITypeProviderInterface>()->getTypeCodes(managerCodes);
    core.cast<QuorITypeProviderInterface>()->getTypeCodes(coreCodes);
    EXPECT_EQ(managerCodes, coreCodes);
    // The sub-service answers the creation of a dependency manager with the same body.
    auto managerAccess = Tarn::asCoreServiceAccess(manager.cast<QuorIServiceAccess>());
    ASSERT_TRUE(managerAccess);
    EXPECT_TRUE(managerAccess->createDependencyManagerSS(factory));
}

// A publisher that refuses every factory, keeping or dropping the handle it was given.
class RefusingPublisher final : public QuorObject<QuorIServicePublisherInterface> {
public:
    explicit RefusingPublisher(bool keeps)
        : keeps(keeps) {}
    QuorResult_24_8 publishFactory(const std::string& serviceName, const std::string&, const std::string&,
                                   const std::string&, bool,
                                   QuorSmartPointer<QuorIServiceFactoryInterface> factory) override {
        if (keeps)
            kept.push_back(std::move(factory));
        return kernelResult(KernelCallFailed, serviceName);
    }
    QuorSmartPointer<QuorIServiceProviderInterface> getServiceProvider() override { return {}; }

    const bool keeps;
    std::vector<QuorSmartPointer<QuorIServiceFactoryInterface>> kept;
};

// A factory lives as long as someone holds it: one the publisher drops is gone with the init (under the
// address sanitizer, a factory nobody holds is reported as a leak), one it keeps stays whole.
TEST(ComponentLifetime, AFactoryLivesWhileThePublisherHoldsItAlsoWhenItRefuses) {
    Host::ComponentLibrary library(componentLibraryPath());
    {
        QuorSmartPointer<QuorIServicePublisherInterface> none;
        EXPECT_EQ(library.init(none), 0);
    }
    {
        auto refusing = makeObject<QuorIServicePublisherInterface, RefusingPublisher>(false);
        EXPECT_EQ(library.init(refusing), 0);
    }
    auto keeping = makeObject<RefusingPublisher, RefusingPublisher>(true);
    auto publisher = QuorSmartPointer<QuorIServicePublisherInterface>(keeping);
    EXPECT_EQ(library.init(publisher), 0);
    ASSERT_EQ(keeping->kept.size(), 2u);
    for (const auto& factory : keeping->kept)
        EXPECT_EQ(factory->getFactoryProperty("MajorVersion"), "10");
    keeping->kept.clear();
}

TEST(ComponentLifetime, UnloadsCompletelyAndLoadsAgain) {
    const char* path = componentLibraryPath();
    const char* registered[] = {
        "Quor.Tarn.TarnException",
        "Quor.Tarn.DependencyManagerException",
        "Quor.Util.SystemUtils.FileNoAccessException",
        "Quor.Util.SystemUtils.IncompatiblePathsException",
        "Quor.Framework.Reflection.TypeCodeException",
        "Quor.Services.TypeRegistry.TypeRegistryException",
    };
    for (int round = 0; round < 2; ++round) {
        {
            Host::Host host({path});
            EXPECT_TRUE(Host::ComponentLibrary::isLoaded(path));
            for (const char* type : registered)
                EXPECT_EQ(QuorException_24::creatorCount(type), 1u) << type;
            auto core = host.service<QuorIServiceAccess>("Quor.Tarn.TarnCore");
            auto upgrade = host.service<QuorIServiceAccess>("Quor.Tarn.TarnUpgrade");
            EXPECT_GT(QuorServiceAccess_24_8::liveTrackedObjects(), 0);
        }
        EXPECT_FALSE(Host::ComponentLibrary::isLoaded(path)) << "round " << round;
        EXPECT_EQ(QuorServiceAccess_24_8::liveTrackedObjects(), 0);
        for (const char* type : registered)
            EXPECT_EQ(QuorException_24::creatorCount(type), 0u) << type;
    }
}

} // namespace
} // namespace Quor::Testing
