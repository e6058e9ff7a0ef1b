// The core's type managers, type names and extensions, as a client of the loaded library meets them: the
// registry that the host's adapters fill at the start, providers registered by hand, the mapping from
// persistence types to object-model types, and extensions kept by the owner types' managers.

#include "support/HostFixture.h"
#include "support/InertObject.h"
#include "support/RefusingObject.h"
#include "support/TestProvider.h"
#include "support/Thrown.h"

#include <objects/Adapters.h>
#include <objects/TypeManager.h>
#include <services/Faults.h>
#include <services/ServiceRegistry.h>

#include <TarnCore/ITarnExtensionFactory.h>
#include <TarnCore/ITarnExtensionManager.h>
#include <TarnCore/ITarnObject.h>
#include <TarnCore/ITarnObjectCollection.h>
#include <TarnCore/ITarnObjectService.h>
#include <TarnCore/TarnExceptions.h>

#include <Quor/PersistenceFW/PersistentObject.h>
#include <Quor/PersistenceFW/Report.h>
#include <Quor/Services/TypeRegistry.h>
#include <Quor/UUID.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <latch>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace Quor::Testing {
namespace {

using PersistenceFW::CAEData::ICCopyRequest;
using PersistenceFW::CAEData::IDynamicPersistentObject;
using PersistenceFW::CAEData::IGeometry;
using PersistenceFW::CAEData::IPersistentObject;
using Tarn::ITarnExtensionFactory;
using Tarn::ITarnExtensionManagerInterface;
using Tarn::ITarnObject;
using Tarn::ITarnObjectCollectionInterface;
using Tarn::ITarnObjectFactoryInterface;
using Tarn::ITarnObjectManager;
using Tarn::ITarnObjectService;

UnicodeString u(std::string_view text) {
    return uStringFromString(text);
}

std::vector<std::string> texts(const QuorSequence<UnicodeString>& sequence) {
    std::vector<std::string> out;
    for (const auto& text : sequence)
        out.push_back(stringFromUString(text));
    return out;
}

// A stored object as the persistence framework would hand it over, reduced to what finding a type name
// reads: its persistence type name, optionally a dynamic type name (as a dynamic persistent object itself or
// through an attached one) and optionally the geometry interface. Everything else is refused.
struct StoredObjectShape {
    std::string typeName;
    bool typeNameFails = false;
    bool dynamic = false; // answers IDynamicPersistentObject itself
    std::string dynamicTypeName;
    bool dynamicTypeNameFails = false;
    std::optional<std::string> attachedDynamicTypeName; // an attached dynamic persistent object
    bool attachedLookupFails = false;
    bool geometry = false;
};

StoredObjectShape ofType(std::string typeName) {
    StoredObjectShape shape;
    shape.typeName = std::move(typeName);
    return shape;
}

class StoredObject final : public RefusingPersistentObject<IDynamicPersistentObject, IGeometry> {
    using Base = RefusingPersistentObject<IDynamicPersistentObject, IGeometry>;

public:
    explicit StoredObject(StoredObjectShape shape)
        : shape_(std::move(shape)) {}

    int32_t getInterface(const QuorUUID& id, void*& result) override {
        if ((id == interfaceId<IDynamicPersistentObject>() && !shape_.dynamic) ||
            (id == interfaceId<IGeometry>() && !shape_.geometry))
            return 1;
        return Base::getInterface(id, result);
    }

    QuorResult_24_8 getTypeName(UnicodeString& typeName) override {
        if (shape_.typeNameFails)
            return refused();
        typeName = u(shape_.typeName);
        return {};
    }
    QuorResult_24_8 getDynamicTypeName(UnicodeString& typeName) override {
        if (shape_.dynamicTypeNameFails)
            return refused();
        typeName = u(shape_.dynamicTypeName);
        return {};
    }
    QuorResult_24_8 getDynamicPersistentObject(QuorSmartPointer<IDynamicPersistentObject>& object) override {
        if (shape_.attachedLookupFails)
            return refused();
        if (shape_.attachedDynamicTypeName) {
            auto attached = ofType("Simulation.DynamicPersistentObject");
            attached.dynamic = true;
            attached.dynamicTypeName = *shape_.attachedDynamicTypeName;
            attached.dynamicTypeNameFails = shape_.dynamicTypeNameFails;
            object = makeObject<IDynamicPersistentObject, StoredObject>(attached);
        }
        return {};
    }

    QuorResult_24_8 getBaseObject(QuorSmartPointer<IPersistentObject>&) override { return refused(); }
    QuorResult_24_8 createImmutableCopy(const ICCopyRequest&, QuorSmartPointer<IDynamicPersistentObject>&,
                                        QuorSequence<GuidPair>&) override {
        return refused();
    }

    QuorResult_24_8 getMaterial(QuorSmartPointer<PersistenceFW::CAEData::IMaterial>&) override {
        return refused();
    }
    QuorResult_24_8 getSectionProperty(QuorSmartPointer<PersistenceFW::CAEData::ISectionProperty>&) override {
        return refused();
    }
    QuorResult_24_8
    getBehaviorProperty(QuorSmartPointer<PersistenceFW::CAEData::IBehaviorProperty>&) override {
        return refused();
    }
    QuorResult_24_8
    getAssociatedMeshes(QuorSequence<QuorSmartPointer<PersistenceFW::CAEData::IMesh>>&) override {
        return refused();
    }

private:
    const StoredObjectShape shape_;
};

// An object-model object, reduced to its underlying persistent object.
class ModelObject final : public InertObject<> {
public:
    explicit ModelObject(QuorSmartPointer<IPersistentObject> underlying)
        : underlying_(std::move(underlying)) {}

    QuorSmartPointer<IPersistentObject> getUnderlyingObject() override { return underlying_; }
    QuorSmartPointer<IPersistentObject> getPersistentObject() override { return underlying_; }

private:
    QuorSmartPointer<IPersistentObject> underlying_;
};

class TypeManagersTest : public HostTest {
protected:
    void SetUp() override {
        Host::Host::Options options;
        options.library = componentLibraryPath();
        options.resourceDirectories = {TARN_RESOURCE_DIR};
        host = std::make_unique<Host::Host>(std::move(options));
        core = host->service<ITarnObjectCollectionInterface>("Quor.Tarn.TarnCore");
    }
    void TearDown() override {
        core.reset();
        HostTest::TearDown();
    }

    /// The host's adapter of that name.
    Host::ObjectAdapter& adapter(const std::string& name) {
        auto service = host->findService(name);
        auto* adapter = dynamic_cast<Host::ObjectAdapter*>(service.get());
        if (!adapter)
            throw std::runtime_error("no adapter " + name);
        return *adapter;
    }
    /// Whether the core has run its start: the start hands every adapter the core's factory.
    bool started() { return static_cast<bool>(adapter("Quor.Tarn.PartsAdapter").objectFactory()); }

    /// The host's manager behind the core's entry for `typeName`.
    Host::TypeManager* hostManager(const std::string& typeName) {
        return dynamic_cast<Host::TypeManager*>(core->getTypeManager(u(typeName)).get());
    }

    UnicodeString typeMapping(const QuorSmartPointer<QuorIServiceInterface>& object) {
        return core->getTypeMapping(object);
    }

    QuorSmartPointer<ITarnObjectCollectionInterface> core;
};

TEST_F(TypeManagersTest, StartRegistersEveryAdapterTypeInCodeUnitOrder) {
    std::vector<std::string> expected;
    for (const auto& definition : Host::adapterDefinitions())
        for (const auto& type : definition.types)
            expected.emplace_back(type.typeName);
    // Code-unit order of these ASCII names is byte order.
    std::sort(expected.begin(), expected.end());

    EXPECT_EQ(texts(core->getRegisteredTypeNames()), expected);
    for (const auto& definition : Host::adapterDefinitions()) {
        EXPECT_TRUE(adapter(std::string(definition.serviceName)).objectFactory()) << definition.serviceName;
        for (const auto& type : definition.types) {
            const auto* manager = hostManager(std::string(type.typeName));
            ASSERT_NE(manager, nullptr) << type.typeName;
            EXPECT_EQ(stringFromUString(manager->typeName()), type.typeName);
        }
    }
}

TEST_F(TypeManagersTest, StartRegistersTheFourBuiltInExtensionsWithTheirIds) {
    const QuorUUID extension = nameBasedUUID("Quor.Tarn.ITarnExtension");
    const struct {
        const char* owner;
        std::vector<std::pair<std::string, std::string>> extensions; // extension type, interface name
    } cases[] = {
        {"Part::Geometry", {{"Part::VirtualConnector", "Quor.Tarn.ITarnVirtualConnector"}}},
        {"Part::FEMesh",
         {{"Part::DiscretizedCurve", "Quor.Tarn.ITarnDiscretizedCurve"},
          {"Part::MatAngleDistributions", "Quor.Tarn.ITarnMatAngleDistributions"},
          {"Part::MatCoordSystemDistributions2", "Quor.Tarn.ITarnMatCoordSystemDistributions"}}},
    };
    for (const auto& c : cases) {
        auto* manager = hostManager(c.owner);
        ASSERT_NE(manager, nullptr) << c.owner;
        const auto registered = manager->extensions();
        ASSERT_EQ(registered.size(), c.extensions.size()) << c.owner;
        for (std::size_t i = 0; i < registered.size(); ++i) {
            EXPECT_EQ(stringFromUString(registered[i]->extensionType()), c.extensions[i].first);
            const QuorSequence<QuorUUID> ids{extension, nameBasedUUID(c.extensions[i].second)};
            EXPECT_EQ(registered[i]->ids(), ids) << c.extensions[i].first;
        }
    }
}

TEST_F(TypeManagersTest, UnregisteredTypeNameThrows202WithTheName) {
    for (const std::string name : {"No::SuchType", "", "part::geometry", "Part::Geometry "}) {
        const auto caught = thrown([&] { core->getTypeManager(u(name)); });
        EXPECT_EQ(caught.kind, Thrown::tarn) << '"' << name << '"';
        EXPECT_EQ(caught.code, 202u) << '"' << name << '"';
        EXPECT_NE(caught.text.find("type " + name + "."), std::string::npos) << caught.text;
    }
}

TEST_F(TypeManagersTest, ProviderRegisteredLastWinsAndEmptyManagersStillCount) {
    auto first = makeProvider({"Test::Shared", "Test::First"});
    auto second = makeProvider({"Test::Shared"});
    auto empty = makeProvider({"Test::Empty"}, true);
    core->addTypeManager(first);
    core->addTypeManager(second);
    core->addTypeManager(empty);

    EXPECT_EQ(core->getTypeManager(u("Test::Shared")).get(), second->manager("Test::Shared").get());
    EXPECT_EQ(core->getTypeManager(u("Test::First")).get(), first->manager("Test::First").get());
    QuorSmartPointer<ITarnObjectManager> none;
    EXPECT_NO_THROW(none = core->getTypeManager(u("Test::Empty")));
    EXPECT_FALSE(none);

    const auto names = texts(core->getRegisteredTypeNames());
    for (const char* name : {"Test::Shared", "Test::First", "Test::Empty"})
        EXPECT_EQ(std::count(names.begin(), names.end(), name), 1) << name;

    // Each provider was handed the core's object factory.
    for (auto* provider : {&first, &second, &empty}) {
        const auto factory = (*provider)->takeFactory();
        ASSERT_TRUE(factory);
        EXPECT_EQ(asService(factory), asService(core));
    }
}

TEST_F(TypeManagersTest, NamesSortByCodeUnitsWhateverTheirRegistrationOrder) {
    // U+FF21 (a fullwidth A) is one code unit; U+10000 is two, the first 0xD800, so it sorts first although
    // its code point is the greater.
    const std::string fullwidthA = "Test::\xEF\xBC\xA1";
    const std::string linearB = "Test::\xF0\x90\x80\x80";
    core->addTypeManager(
        makeProvider({"Test::b", fullwidthA, "Test::a", "Test::B", linearB, "Test::\xC3\xA4", "Test::A"}));
    const auto names = texts(core->getRegisteredTypeNames());
    std::vector<std::string> test;
    std::copy_if(names.begin(), names.end(), std::back_inserter(test),
                 [](const std::string& name) { return name.starts_with("Test::"); });
    EXPECT_EQ(test, (std::vector<std::string>{"Test::A", "Test::B", "Test::a", "Test::b", "Test::\xC3\xA4",
                                              linearB, fullwidthA}));
}

TEST_F(TypeManagersTest, AddingManagersAndMappingsDoesNotStartTheCore) {
    core->addTypeMapping(u("Test.Thing"), u("Test::Thing"));
    auto provider = makeProvider({"Test::Thing"});
    core->addTypeManager(provider);
    EXPECT_FALSE(started());

    auto object = makeObject<IPersistentObject, StoredObject>(ofType("Test.Thing"));
    EXPECT_EQ(stringFromUString(typeMapping(object)), "Test::Thing");
    EXPECT_TRUE(started());
    // The start registered the adapters after the provider, but none of them serves its type.
    EXPECT_EQ(core->getTypeManager(u("Test::Thing")).get(), provider->manager("Test::Thing").get());
}

TEST_F(TypeManagersTest, AddingAManagerWritesATraceLinePerNameFromLevelTwo) {
    const struct {
        int64_t level;
        std::string expected;
    } cases[] = {
        {0, ""},
        {1, ""},
        {-5, ""},
        {2, "Tarn: Adding type manager for Test::One\nTarn: Adding type manager for Test::Two\n"},
        {7, "Tarn: Adding type manager for Test::One\nTarn: Adding type manager for Test::Two\n"},
    };
    for (const auto& c : cases) {
        core->setDiagnosticsLevel(c.level);
        ::testing::internal::CaptureStdout();
        core->addTypeManager(makeProvider({"Test::One", "Test::Two"}));
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.expected) << c.level;
    }
    core->setDiagnosticsLevel(0);
}

TEST_F(TypeManagersTest, TypeIdsComeFromTheTypeRegistry) {
    const auto registry = host->service<Services::TypeRegistry::ITypeRegistry>("Quor.Services.TypeRegistry");
    for (const char* name : {"Simulation.Model", "Simulation.Part", "", "Test.Unknown"})
        EXPECT_EQ(core->getTypeId(u(name)), registry->getTypeId(u(name))) << name;
}

TEST_F(TypeManagersTest, TypeNameOfAnObjectFollowsTheResolutionRules) {
    // The start first, so that the adapters' own mappings do not replace those of the test.
    core->getRegisteredTypeNames();
    core->addTypeMapping(u("Test.Mapped"), u("Test::Mapped"));
    core->addTypeMapping(u("Simulation.DynamicPersistentObject"), u("Test::NeverUsed"));
    core->addTypeMapping(u("Simulation.Geometry"), u("Test::AnyGeometry"));

    auto stored = [](StoredObjectShape shape) { return makeObject<IPersistentObject, StoredObject>(shape); };
    const auto dynamicObject = [] {
        auto shape = ofType("Simulation.DynamicPersistentObject");
        shape.dynamic = true;
        shape.dynamicTypeName = "Regions::ApplicationRegion";
        return shape;
    }();
    const auto withAttached = [] {
        auto shape = ofType("Test.Mapped");
        shape.attachedDynamicTypeName = "Test::Attached";
        return shape;
    }();
    const auto geometry = [](std::string type) {
        auto shape = ofType(std::move(type));
        shape.geometry = true;
        return shape;
    };
    const auto attachedLookupFails = [] {
        auto shape = ofType("Test.Mapped");
        shape.attachedLookupFails = true;
        return shape;
    }();
    // A type name "Simulation.DynamicPersistentObject" on an object that is no dynamic object is mapped.
    const auto notReallyDynamic = ofType("Simulation.DynamicPersistentObject");

    const struct {
        const char* what;
        QuorSmartPointer<QuorIServiceInterface> object;
        std::string expected;
    } cases[] = {
        {"empty handle", {}, ""},
        {"mapped type", stored(ofType("Test.Mapped")), "Test::Mapped"},
        {"unmapped type", stored(ofType("Test.Unmapped")), ""},
        {"dynamic object", stored(dynamicObject), "Regions::ApplicationRegion"},
        {"attached dynamic object", stored(withAttached), "Test::Attached"},
        {"failed attached lookup counts as none", stored(attachedLookupFails), "Test::Mapped"},
        {"type name alone is not dynamic", stored(notReallyDynamic), "Test::NeverUsed"},
        {"mapped geometry", stored(geometry("Test.Mapped")), "Test::Mapped"},
        {"unmapped geometry", stored(geometry("Test.Face")), "Test::AnyGeometry"},
        {"object-model object", makeObject<ITarnObject, ModelObject>(stored(ofType("Test.Mapped"))),
         "Test::Mapped"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stringFromUString(typeMapping(c.object)), c.expected) << c.what;
}

TEST_F(TypeManagersTest, TypeNameFailures) {
    const std::string foreign =
        "getTypeMapping: Interface provided must inherit from either ITarnObject of IPersistentObject.";
    auto stored = [](StoredObjectShape shape) { return makeObject<IPersistentObject, StoredObject>(shape); };
    const auto dynamicNameFails = [] {
        auto shape = ofType("Simulation.DynamicPersistentObject");
        shape.dynamic = true;
        shape.dynamicTypeNameFails = true;
        return shape;
    }();
    const auto attachedNameFails = [] {
        auto shape = ofType("Test.Mapped");
        shape.attachedDynamicTypeName = "Test::Attached";
        shape.dynamicTypeNameFails = true;
        return shape;
    }();
    auto typeNameFails = ofType("Test.Mapped");
    typeNameFails.typeNameFails = true;
    const auto failure = refused();

    const struct {
        const char* what;
        QuorSmartPointer<QuorIServiceInterface> object;
        Thrown::Kind kind;
        uint32_t code;
        std::string text;
    } cases[] = {
        {"foreign object",
         makeObject<ITarnExtensionFactory, Host::ExtensionFactory>(u("a"), u("b"), QuorSequence<QuorUUID>{}),
         Thrown::user, 0, foreign},
        {"object-model object without underlying object",
         makeObject<ITarnObject, ModelObject>(QuorSmartPointer<IPersistentObject>()), Thrown::user, 0,
         foreign},
        {"type name unreadable", stored(typeNameFails), Thrown::tarn,
         static_cast<uint32_t>(failure.getCode()), failure.toString(0, 1)},
        {"dynamic type name unreadable", stored(dynamicNameFails), Thrown::tarn,
         static_cast<uint32_t>(failure.getCode()), failure.toString(0, 1)},
        {"attached dynamic type name unreadable", stored(attachedNameFails), Thrown::tarn,
         static_cast<uint32_t>(failure.getCode()), failure.toString(0, 1)},
    };
    for (const auto& c : cases) {
        const auto caught = thrown([&] { typeMapping(c.object); });
        EXPECT_EQ(caught.kind, c.kind) << c.what;
        EXPECT_EQ(caught.code, c.code) << c.what;
        EXPECT_EQ(caught.text, c.text) << c.what;
    }
}

TEST_F(TypeManagersTest, LookingUpAMappedTypeWritesATraceLineAtAnyLevelButZero) {
    core->addTypeMapping(u("Test.Mapped"), u("Test::Mapped"));
    auto object = makeObject<IPersistentObject, StoredObject>(ofType("Test.Mapped"));
    typeMapping(object); // the start, with its own lines, before the captures
    for (const int64_t level : {0, 1, -1, 3}) {
        core->setDiagnosticsLevel(level);
        ::testing::internal::CaptureStdout();
        typeMapping(object);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(),
                  level == 0 ? "" : "_getTypeName typeName:Test.Mapped\n")
            << level;
    }
    core->setDiagnosticsLevel(0);
}

TEST_F(TypeManagersTest, ExtensionsReachTheOwnerTypesManager) {
    const auto extensions = core.cast<ITarnExtensionManagerInterface>();
    const QuorUUID a = nameBasedUUID("Test.IA");
    const QuorUUID b = nameBasedUUID("Test.IB");

    extensions->registerExtension(u("Part::Part"), u("Test::Extension"), QuorSequence<QuorUUID>{a, b});
    auto* manager = hostManager("Part::Part");
    ASSERT_NE(manager, nullptr);
    ASSERT_EQ(manager->extensions().size(), 1u);
    EXPECT_EQ(stringFromUString(manager->extensions()[0]->extensionType()), "Test::Extension");

    QuorSmartPointer<ITarnExtensionFactory> factory;
    extensions->getExtension(u("Part::Part"), factory, QuorSequence<QuorUUID>{b});
    EXPECT_EQ(factory.get(), static_cast<ITarnExtensionFactory*>(manager->extensions()[0].get()));

    extensions->setExtensionUUIDs(u("Part::Part"), QuorSequence<QuorUUID>{a});
    EXPECT_EQ(manager->extensionIds(), QuorSequence<QuorUUID>{a});
}

TEST_F(TypeManagersTest, ExtensionFailures) {
    const auto extensions = core.cast<ITarnExtensionManagerInterface>();
    const QuorSequence<QuorUUID> ids{nameBasedUUID("Test.IA")};
    const QuorSequence<QuorUUID> none;
    core->addTypeManager(makeProvider({"Test::Empty"}, true));
    QuorSmartPointer<ITarnExtensionFactory> factory;

    const struct {
        const char* what;
        std::function<void()> call;
        Thrown::Kind kind;
        uint32_t code;
    } cases[] = {
        {"no ids, known type", [&] { extensions->setExtensionUUIDs(u("Part::Part"), none); }, Thrown::user,
         0},
        {"no ids, unknown type", [&] { extensions->setExtensionUUIDs(u("No::Such"), none); }, Thrown::user,
         0},
        {"ids, unknown type", [&] { extensions->setExtensionUUIDs(u("No::Such"), ids); }, Thrown::tarn, 202},
        {"register, unknown owner", [&] { extensions->registerExtension(u("No::Such"), u("Test::X"), ids); },
         Thrown::tarn, 202},
        {"fetch, unknown type", [&] { extensions->getExtension(u("No::Such"), factory, ids); }, Thrown::tarn,
         202},
        {"register, empty manager",
         [&] { extensions->registerExtension(u("Test::Empty"), u("Test::X"), ids); }, Thrown::nothing, 0},
        {"ids, empty manager", [&] { extensions->setExtensionUUIDs(u("Test::Empty"), ids); }, Thrown::nothing,
         0},
        {"fetch, empty manager", [&] { extensions->getExtension(u("Test::Empty"), factory, ids); },
         Thrown::nothing, 0},
    };
    for (const auto& c : cases) {
        const auto caught = thrown(c.call);
        EXPECT_EQ(caught.kind, c.kind) << c.what;
        EXPECT_EQ(caught.code, c.code) << c.what;
        if (c.kind == Thrown::user) {
            EXPECT_EQ(caught.text, "QuorUUID sequence size is 0.") << c.what;
        }
    }
    EXPECT_FALSE(factory);
}

TEST_F(TypeManagersTest, AnAdapterThatCallsBackDuringTheStartFindsWhatIsRegisteredSoFar) {
    // The last adapter of the start asks the core for its managers while the start runs: the start, entered
    // again on its own thread, returns at once instead of starting over.
    auto provider = makeProvider({"Test::CallsBack"});
    std::vector<std::string> seen;
    bool ownManagerFound = false;
    provider->onFactory = [&](const QuorSmartPointer<ITarnObjectFactoryInterface>& factory) {
        seen = texts(factory->getRegisteredTypeNames());
        ownManagerFound = static_cast<bool>(factory->getTypeManager(u("Test::CallsBack")));
    };
    host->registry().registerService("Quor.Tarn.PostProcessAdapter", provider);

    const auto names = texts(core->getRegisteredTypeNames());
    const auto holds = [](const std::vector<std::string>& list, const char* name) {
        return std::find(list.begin(), list.end(), name) != list.end();
    };
    EXPECT_TRUE(holds(names, "Test::CallsBack"));
    EXPECT_TRUE(holds(seen, "Part::Part")); // from an adapter registered before
    EXPECT_TRUE(holds(seen, "Test::CallsBack"));
    EXPECT_TRUE(ownManagerFound);
    // The start went on to its end, the built-in extensions included.
    EXPECT_EQ(hostManager("Part::FEMesh")->extensions().size(), 3u);
    provider->onFactory = nullptr;
    provider->takeFactory();
}

TEST_F(TypeManagersTest, AProviderThatStartsTheCoreWhileAnotherThreadRunsTheStartLetsBothFinish) {
    // One thread runs the start; its last adapter, asked for its type names, holds it there until this
    // thread is handing a provider of its own the factory. That provider asks for a type id, which waits for
    // the start; the start must then still get into the registry, so no lock of the core may be held across
    // a provider's calls.
    std::latch startRuns(1);
    std::latch providerCalled(1);
    auto last = makeProvider({"Test::Last"});
    last->onTypeNames = [&] {
        startRuns.count_down();
        providerCalled.wait();
    };
    host->registry().registerService("Quor.Tarn.PostProcessAdapter", last);
    auto own = makeProvider({"Test::Own"});
    uint32_t partTypeId = 0;
    own->onFactory = [&](const QuorSmartPointer<ITarnObjectFactoryInterface>& factory) {
        providerCalled.count_down();
        partTypeId = factory.cast<ITarnObjectCollectionInterface>()->getTypeId(u("Simulation.Part"));
    };

    std::thread starter([&] { EXPECT_EQ(thrown([&] { core->getRegisteredTypeNames(); }), Thrown{}); });
    startRuns.wait();
    core->addTypeManager(own);
    starter.join();

    EXPECT_EQ(partTypeId, host->service<Services::TypeRegistry::ITypeRegistry>("Quor.Services.TypeRegistry")
                              ->getTypeId(u("Simulation.Part")));
    EXPECT_EQ(core->getTypeManager(u("Test::Own")).get(), own->manager("Test::Own").get());
    EXPECT_EQ(core->getTypeManager(u("Test::Last")).get(), last->manager("Test::Last").get());
    own->onFactory = nullptr;
    last->onTypeNames = nullptr;
    own->takeFactory();
    last->takeFactory();
}

TEST_F(TypeManagersTest, AFailingBuiltInExtensionLeavesTheStartCompleteAndTheLaterOnesUnregistered) {
    // A Parts adapter without the geometry type: the first built-in extension finds no owner manager.
    static constexpr Host::AdaptedType partsWithoutGeometry[] = {{"Part::Part", "Simulation.Part"},
                                                                 {"Part::FEMesh", "FEM.FEMesh"}};
    static constexpr Host::AdapterDefinition partsAdapterWithoutGeometry{"Quor.Tarn.PartsAdapter",
                                                                         partsWithoutGeometry};
    const struct {
        const char* what;
        bool withoutGeometry;
        uint64_t failedRegistration; // the n-th registration fails; 0: none
        Thrown::Kind kind;
        uint32_t code;
        std::string named;
    } cases[] = {
        {"no manager for the first owner type", true, 0, Thrown::tarn, 202, "Part::Geometry"},
        {"the second registration fails", false, 2, Thrown::other, 0, "ITarnObjectManager::addExtension"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        core.reset();
        host->shutdown();
        SetUp();
        if (c.withoutGeometry)
            host->registry().registerService(
                "Quor.Tarn.PartsAdapter",
                makeObject<QuorIService, Host::ObjectAdapter>(partsAdapterWithoutGeometry));
        Thrown caught;
        {
            std::optional<Host::ScopedFault> fault;
            if (c.failedRegistration != 0)
                fault.emplace("ITarnObjectManager::addExtension", c.failedRegistration);
            caught = thrown([&] { core->getRegisteredTypeNames(); });
        }
        EXPECT_EQ(caught.kind, c.kind);
        EXPECT_EQ(caught.code, c.code);
        EXPECT_NE(caught.text.find(c.named), std::string::npos) << caught.text;

        // The start counts as complete: later calls do not run it again, so nothing more is registered.
        for (int call = 0; call < 2; ++call) {
            EXPECT_EQ(thrown([&] { core->getRegisteredTypeNames(); }).kind, Thrown::nothing);
            EXPECT_TRUE(hostManager("Part::FEMesh")->extensions().empty());
            if (!c.withoutGeometry) { // the first registration stands
                EXPECT_EQ(hostManager("Part::Geometry")->extensions().size(), 1u);
            }
        }
    }
}

TEST_F(TypeManagersTest, HostManagersRefuseWhatIsNoStoredObject) {
    const auto manager = core->getTypeManager(u("Part::Part"));
    ASSERT_TRUE(manager);
    const std::function<void()> calls[] = {
        [&] { manager->createObject(u("p"), {}); },
        [&] { manager->createObjectV2(u("p"), {}); },
        [&] { manager->wrapPersistentObject({}); },
    };
    for (const auto& call : calls) {
        const auto caught = thrown(call);
        EXPECT_EQ(caught.kind, Thrown::other);
        EXPECT_NE(caught.text.find("no stored object of this host"), std::string::npos) << caught.text;
    }
}

} // namespace
} // namespace Quor::Testing
