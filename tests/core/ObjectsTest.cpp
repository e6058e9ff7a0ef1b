// Object creation, wrapping and lookup, object paths, part names and the proxy cache, through the host: a
// project in the host's store, objects made by the host's type managers.

#include "support/InertObject.h"
#include "support/StartedCore.h"
#include "support/TempDirectory.h"
#include "support/Thrown.h"

#include <objects/Adapters.h>
#include <objects/EngineeringObject.h>
#include <persistence/Persistence.h>
#include <services/Faults.h>

#include <TarnCore/ITarnCoreAccessor.h>
#include <TarnCore/ITarnObject.h>
#include <TarnCore/ITarnObjectCollection.h>
#include <TarnCore/ITarnObjectFactory.h>
#include <TarnCore/ITarnProject.h>
#include <TarnCore/ITarnProxyCache.h>
#include <TarnCore/IZelPartName.h>
#include <TarnCore/TarnExceptions.h>

#include <Quor/Object.h>
#include <Quor/PersistenceFW/PersistenceFW.h>

#include <gtest/gtest.h>

#include <unicode/locid.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace Quor::Testing {
namespace {

using namespace PersistenceFW::CAEData;
using namespace Tarn;
using Host::IStoredObject;

// u and text are the two directions of one conversion: test literals are narrow strings, the
// host's calls take and return UnicodeString. Comparing through text also makes a failed
// expectation print readable characters.
UnicodeString u(std::string_view text) {
    return uStringFromString(text);
}
std::string text(const UnicodeString& value) {
    return stringFromUString(value);
}

// The call is evaluated once, into result_, so a call with side effects may be passed. ASSERT_TRUE
// leaves the enclosing function with a plain return, so the macro fits functions that return void,
// such as SetUp or a test body; child returns a value and therefore uses EXPECT_TRUE. The do/while
// makes the macro a single statement that takes a semicolon.
#define ASSERT_OK(call)                                                                                      \
    do {                                                                                                     \
        const ::Quor::QuorResult_24_8 result_ = (call);                                                      \
        ASSERT_TRUE(result_.isOK()) << #call << ": " << result_.toString();                                  \
    } while (false)

/// The lines that `call` writes to standard output.
std::vector<std::string> outputOf(const std::function<void()>& call) {
    ::testing::internal::CaptureStdout();
    // The test framework allows one standard output capture at a time, so what is passed here must
    // not use outputOf or start a capture itself.
    call();
    std::vector<std::string> lines;
    std::string output = ::testing::internal::GetCapturedStdout();
    // Splits at line feeds and drops them. A final line feed adds no empty line, but one in the
    // middle does: "a\n\nb\n" gives "a", "" and "b". Without a line feed at the end, find returns
    // npos, and substr cuts the oversized length down to what is left.
    for (std::size_t start = 0; start < output.size();) {
        const auto end = output.find('\n', start);
        lines.push_back(output.substr(start, end - start));
        start = end == std::string::npos ? output.size() : end + 1;
    }
    return lines;
}

/// A started core over a new project with the model "Wing".
class ObjectsTest : public ::testing::Test {
protected:
    // The order matters: the project and its model are made first, and the core is started last,
    // so that it starts over an open project. Interfaces of the core are fetched before the start
    // and used after it. A failed step returns at once and leaves the later members null.
    void SetUp() override {
        store = host->service<Host::IObjectStore>("Quor.PersistenceFW.CAEData.PFW");
        ASSERT_OK(store->createProject(u((directory.path() / "objects.tarn").string()), u("Objects")));
        QuorSmartPointer<IModel> made;
        ASSERT_OK(store->createModel(u("Wing"), made));
        model = made.cast<IPersistentObject>();
        factory = host.core<ITarnObjectFactoryInterface>();
        cache = host.core<ITarnProxyCacheInterface>();
        startCore(host);
    }
    void TearDown() override { ASSERT_OK(store->closeProject()); }

    // Makes an object directly in the store, without going through the factory, so the test itself
    // decides when it is first wrapped. Links and attributes that choose the wrapper's type can
    // thus be set beforehand. A failure is recorded and the test goes on with whatever made holds.
    QuorSmartPointer<IPersistentObject> child(const QuorSmartPointer<IPersistentObject>& parent,
                                              std::string_view typeName, std::string_view name) {
        QuorSmartPointer<IPersistentObject> made;
        EXPECT_TRUE(parent.cast<IStoredObject>()->createChild(u(typeName), u(name), made).isOK());
        return made;
    }
    // The opposite way to child: the factory makes the object from its Tarn type name and hands
    // back the wrapper, from which a test takes the stored object when it needs it.
    QuorSmartPointer<ITarnObject> part(std::string_view name) {
        return factory->createObject(u("Part::Part"), u(name), model);
    }
    // Reaches past the service interface to the host's own adapter class, so that a test can set
    // the behaviour of the wrappers a manager makes. The adapter must exist, be an ObjectAdapter
    // and have a manager for the type, as both pointers are dereferenced.
    Host::TypeManager& manager(const std::string& adapter, std::string_view typeName) {
        auto* found = dynamic_cast<Host::ObjectAdapter*>(host->findService(adapter).get());
        return *found->typeManager(u(typeName));
    }
    // Switches the cache while the core is running. The fixture leaves it off, so a test that
    // needs entries to be stored turns it on first.
    void enableCache(bool on) { host.core<ITarnCoreAccessorInterface>()->setProxyCacheEnabled(on); }

    // Members are destroyed in the reverse of this order: the smart pointers first, then the host
    // that supplied them, and last the directory that holds the project file. Keep directory and
    // host ahead of the pointers when adding members.
    TempDirectory directory;
    HostOn host{defaultResourceDirectory()};
    QuorSmartPointer<Host::IObjectStore> store;
    QuorSmartPointer<IPersistentObject> model;
    QuorSmartPointer<ITarnObjectFactoryInterface> factory;
    QuorSmartPointer<ITarnProxyCacheInterface> cache;
};

// The checks compare raw pointers, because an equal but second wrapper would be a failure. The
// cache is off here, so the single wrapper is found without its help, whether the way in is the
// stored object, the wrapper itself, the Guid or the collection.
TEST_F(ObjectsTest, EveryWayToAnObjectGivesItsOneWrapper) {
    const auto spar = part("Spar");
    ASSERT_TRUE(spar);
    EXPECT_EQ(text(spar->getTypeName()), "Part::Part");
    EXPECT_EQ(text(spar->getName()), "Spar");
    EXPECT_EQ(text(spar->getFullName()), "/Wing/Spar");

    const auto persistent = spar->getPersistentObject();
    EXPECT_EQ(factory->wrapObject(persistent).get(), spar.get());
    EXPECT_EQ(factory->wrapObject(spar).get(), spar.get());
    EXPECT_EQ(factory->getObject(spar->getGuid()).get(), spar.get());
    EXPECT_EQ(host.core<ITarnObjectCollectionInterface>()->tryWrapObject(persistent).get(), spar.get());
    EXPECT_EQ(text(spar->getModel()->getName()), "Wing");
    // Null in gives null out, without an exception; an object that is not null but cannot be
    // wrapped is refused with one, as WhatCannotBeWrappedIsRefused shows.
    EXPECT_FALSE(factory->wrapObject(nullptr));
}

TEST_F(ObjectsTest, AnObjectWithADynamicObjectIsWrappedByTheDynamicType) {
    const auto spar = child(model, "Simulation.Part", "Spar");
    const auto region = child(model, "Simulation.DynamicPersistentObject", "Region");
    // The type name is stored before the first wrap, since that wrap picks the wrapper's type from
    // it.
    ASSERT_OK(region.cast<IStoredObject>()->setAttribute(u(Host::StoreNames::dynamicTypeNameAttribute),
                                                         QuorAny(u("Regions::ApplicationRegion"))));
    ASSERT_OK(
        spar.cast<IStoredObject>()->setLinks(std::string(Host::StoreNames::dynamicObjectLink), {region}));
    // The stored object is a Simulation.Part, yet the type named by the linked dynamic object
    // wins. Both ends of the link then lead to the same wrapper, whichever of them is asked for.
    const auto wrapped = factory->wrapObject(spar);
    ASSERT_TRUE(wrapped);
    EXPECT_EQ(text(wrapped->getTypeName()), "Regions::ApplicationRegion");
    EXPECT_EQ(factory->wrapObject(spar).get(), wrapped.get());
    EXPECT_EQ(factory->wrapObject(region).get(), wrapped.get());
}

TEST_F(ObjectsTest, ADynamicObjectCarriesItsOwnTypeWithoutBeingAskedForAnAttachedOne) {
    const auto region = child(model, "Simulation.DynamicPersistentObject", "Region");
    ASSERT_OK(region.cast<IStoredObject>()->setAttribute(u(Host::StoreNames::dynamicTypeNameAttribute),
                                                         QuorAny(u("Regions::ApplicationRegion"))));
    const auto wrapped = factory->wrapObject(region);
    ASSERT_TRUE(wrapped);
    // The wrap casts the object first; a dynamic object answers, so its attached one is never asked for,
    // and a failure planned for that question stays for whoever asks it next.
    const Host::ScopedFault fault("IPersistentObject::getDynamicPersistentObject", 1);
    // The first wrap ran before the fault was set, so what is watched here is the repeated wrap
    // alone. No counted call means the named operation was not reached, and the empty failed
    // operation means the planned failure is still unused.
    EXPECT_EQ(factory->wrapObject(region).get(), wrapped.get());
    EXPECT_EQ(Host::Faults::countedCalls(), 0U);
    EXPECT_EQ(Host::Faults::failedOperation(), "");
}

TEST_F(ObjectsTest, AnObjectReachedThroughAnyOfItsInterfacesAnswersTheObjectOperations) {
    const auto region = child(model, "Simulation.DynamicPersistentObject", "Skin");
    ASSERT_OK(region.cast<IStoredObject>()->setAttribute(u(Host::StoreNames::dynamicTypeNameAttribute),
                                                         QuorAny(u("Regions::ApplicationRegion"))));
    const auto wing = factory->wrapObject(model);
    const auto contact = factory->createObject(u("Interactions::Interaction"), u("Contact"), model);
    const auto spar = part("Spar");
    const auto skin = factory->wrapObject(region);
    // The second parameter is generic because each call passes a different interface pointer. The
    // state is written through that interface and read through the plain one, which shows that
    // both reach the same object and not a copy. A failed ASSERT_TRUE leaves just this lambda, so
    // the remaining objects are still checked.
    const auto answersForItself = [](const QuorSmartPointer<ITarnObject>& object, const auto& through) {
        ASSERT_TRUE(through);
        EXPECT_EQ(through->getGuid(), object->getGuid());
        EXPECT_EQ(text(through->getName()), text(object->getName()));
        through->setState(NodeState::BROKEN);
        EXPECT_EQ(object->getState(), NodeState::BROKEN);
    };
    answersForItself(wing, wing.cast<Tarn::ITarnNameManager>());
    answersForItself(contact, contact.cast<Tarn::ITarnInteraction>());
    answersForItself(spar, spar.cast<Tarn::ITarnPersistExtensionData>());
    answersForItself(skin, skin.cast<Tarn::ITarnDynamicObject>());
}

TEST_F(ObjectsTest, WhatCannotBeWrappedIsRefused) {
    const auto unmapped = child(model, "Simulation.Unmapped", "Odd");
    const auto collection = host.core<ITarnObjectCollectionInterface>();
    struct Case {
        const char* what;
        QuorSmartPointer<QuorIServiceInterface> object;
        uint32_t code;
    };
    // The factory is a live service but no object of the store, which gives 3000. The second
    // object is in the store, but no Tarn type stands for its type, which gives 202.
    const Case cases[] = {
        {"an object of a foreign interface", factory, 3000},
        {"a stored object of an unmapped type", unmapped, 202},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each object goes through both entry points: wrapObject reports the refusal by a failure
        // with a code, tryWrapObject by a null result without one.
        EXPECT_EQ(tarnFailureOf([&] { static_cast<void>(factory->wrapObject(c.object)); }).code, c.code);
        EXPECT_FALSE(collection->tryWrapObject(c.object));
    }
    // Creating an object of an unknown Tarn type name fails with the same code as wrapping a
    // stored object of an unmapped type.
    EXPECT_EQ(
        tarnFailureOf([&] { static_cast<void>(factory->createObject(u("No::Such"), u("x"), model)); }).code,
        202u);
}

TEST_F(ObjectsTest, AWrapIsAnsweredThroughTheObjectThenTheCacheThenTheManager) {
    enableCache(true);
    auto spar = part("Spar");
    const auto persistent = spar->getPersistentObject();
    const Guid guid = spar->getGuid();
    // The entry is made by hand, so that the cache surely holds this wrapper once the link from
    // the stored object is cut below.
    cache->addObject(spar);
    // A negative kind prints the wrap counts and sets them back to zero. The printout is thrown
    // away here; the call serves to leave out the wraps made during the set-up.
    outputOf([&] { cache->recordWrap(-1); });
    // Detached, the wrapper is still found in the cache.
    ASSERT_OK(persistent.cast<IStoredObject>()->attachService(nullptr));
    EXPECT_EQ(factory->wrapObject(persistent).get(), spar.get());
    EXPECT_EQ(factory->getObject(guid).get(), spar.get());
    // With the cache off, the manager makes another wrapper, attached once more.
    enableCache(false);
    // The old wrapper is still alive, held by spar, so the new one cannot have been given its
    // address and comparing the pointers is meaningful. The next wrap finds fresh through the
    // stored object, with the cache still off.
    const auto fresh = factory->wrapObject(persistent);
    EXPECT_NE(fresh.get(), spar.get());
    EXPECT_EQ(factory->wrapObject(persistent).get(), fresh.get());

    // The figures cover what was counted since the reset: one answer through the stored object and
    // one through the cache, each 1 of 2, hence 50%. The wrapper that the manager made for fresh
    // is not expected in the last line.
    EXPECT_EQ(outputOf([&] { cache->recordWrap(-1); }),
              (std::vector<std::string>{"Total number of Tarn wraps on PFW objects was 2",
                                        "Total number done using PFW object backlinks was 1 (50%)",
                                        "Total number done using PFW cache was 1 (50%)",
                                        "Total number requiring new proxy allocation was 0 (0%)"}));
}

// Part names

TEST_F(ObjectsTest, ValidPartNamesComeBackInUpperCaseAndOthersAreReplaced) {
    const auto names = host.core<IZelPartNameInterface>();
    // Five groups of eight letters make exactly 40 characters, the longest name that is kept. The
    // case with one more "x" has 41 and is replaced.
    const std::string forty = "abcdefgh"
                              "ijklmnop"
                              "qrstuvwx"
                              "yzABCDEF"
                              "GHIJKLMN";
    struct Case {
        std::string name;
        bool replaceDots;
        const char* expected; // null: a generated name
    };
    // Kept names start with a letter, go on with letters, digits, "-" and "_", and have at most 40
    // characters; the empty name stays empty. Two rows differ in their last character alone: eight
    // letters and a digit are replaced, nine letters are kept. A dot is accepted only when the
    // setting turns it into "_", so "a.b" appears once with each setting.
    const Case cases[] = {
        {"", false, ""},
        {"wing-1_a", false, "WING-1_A"},
        {forty, false, "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMN"},
        {forty + "x", false, nullptr},
        {"a.b", false, nullptr},
        {"a.b", true, "A_B"},
        {"1abc", false, nullptr},
        {"_abc", false, nullptr},
        {"a1-_", false, "A1-_"},
        {"abcdefgh9", false, nullptr},
        {"abcdefghi", false, "ABCDEFGHI"},
        {"wing part", false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The setting stays on the shared service from one call to the next, so every case sets it
        // anew; otherwise the row that turns it on would affect the rows after it.
        names->setReplaceDotsInPartNames(c.replaceDots);
        const std::string made = text(names->makeValidPartName(u(c.name)));
        if (c.expected) {
            EXPECT_EQ(made, c.expected);
            continue;
        }
        // A generated name is not predictable, so its shape is checked instead: 2 to 40
        // characters, all of them from A to J.
        EXPECT_GE(made.size(), 2u);
        EXPECT_LE(made.size(), 40u);
        EXPECT_EQ(made.find_first_not_of("ABCDEFGHIJ"), std::string::npos) << made;
    }
}

// By Turkish rules the small "i" becomes a capital with a dot, so upper-casing by the default
// locale would spell "wing" with a letter outside ASCII. The expected plain "WING" shows that the
// default locale has no say.
TEST_F(ObjectsTest, PartNamesAreUpperCasedTheSameUnderATurkishLocale) {
    const icu::Locale saved = icu::Locale::getDefault();
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("tr", "TR"), status);
    const auto made = host.core<IZelPartNameInterface>()->makeValidPartName(u("wing"));
    // The default locale belongs to the whole process, so it is put back before the expectation is
    // checked and before any other test runs.
    icu::Locale::setDefault(saved, status);
    EXPECT_EQ(text(made), "WING");
}

TEST_F(ObjectsTest, APartNameLeadsBackToItsObject) {
    const auto names = host.core<IZelPartNameInterface>();
    const auto spar = part("Spar");
    // The name is the object's Guid in text form, which is why the object can be found again from
    // the name alone.
    const UnicodeString name = names->getPartName(spar);
    ASSERT_FALSE(name.isEmpty());
    EXPECT_EQ(names->getObjectByPartName(name).get(), spar.get());
    // Hexadecimal digits read in either case, as makeValidPartName hands the name back.
    EXPECT_EQ(names->getObjectByPartName(names->makeValidPartName(name)).get(), spar.get());
    EXPECT_TRUE(names->getPartName(nullptr).isEmpty());

    // Just the first character is changed. With a small "a" there, the lookup answers null and
    // does not throw, unlike the malformed names of the next test.
    UnicodeString lower = name;
    lower.setCharAt(0, u'a');
    EXPECT_FALSE(names->getObjectByPartName(lower));

    // Each half is read as a hexadecimal text stream reads it: a "0x" prefix is taken, and so is a sign,
    // a negative half wrapping around.
    const Guid guid = spar->getGuid();
    // std::hex stays in force for the second half too. That half is written as a minus sign and
    // its unsigned complement: 5 becomes -fffffffffffffffb, which wraps back to 5 when it is read.
    std::ostringstream halves;
    halves << "0x" << std::hex << guid.first << "_-" << (0 - guid.second);
    std::string written;
    // Puts the text into the form of a part name: groups of up to seven characters, each with a
    // leading "A". For example "0x1_-ffff" becomes "A0x1_-ffAff". The last group may be shorter,
    // as substr stops at the end of the text.
    for (std::size_t start = 0; start < halves.str().size(); start += 7)
        written += "A" + halves.str().substr(start, 7);
    EXPECT_EQ(names->getObjectByPartName(u(written)).get(), spar.get()) << written;
}

TEST_F(ObjectsTest, APartNameThatEncodesNoGuidIsRefusedWithItsReason) {
    const auto names = host.core<IZelPartNameInterface>();
    struct Case {
        const char* name;
        const char* error;
    };
    // The third name shows that the limit is on digits, not on characters of the name: without the
    // leading "A" of each group, 21 digits stand before the "_", more than the 16 of a 64-bit
    // half. The empty name gets a message of its own, which quotes no name.
    const Case cases[] = {
        {"", "The part name encodes no object: it holds no \"_\" between the two halves of a Guid."},
        {"Aabc", "The part name Aabc encodes no object: it holds no \"_\" between the two halves of a Guid."},
        {"A1234567A1234567A1234567A_1",
         "The part name A1234567A1234567A1234567A_1 encodes no object: a half of "
         "its Guid has more than 16 hexadecimal digits."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(userErrorOf([&] { static_cast<void>(names->getObjectByPartName(u(c.name))); }), c.error);
    }
    // A Guid that no object has is thrown by the lookup.
    EXPECT_NE(tarnFailureOf([&] { static_cast<void>(names->getObjectByPartName(u("A1_2"))); }).code, 0u);
}

// Object paths

class PathsTest : public ObjectsTest {
protected:
    // Builds the tree that the paths run through. Wing holds Spar, with Global and Bolt below it,
    // then Root Assembly with two instances, and Region, a dynamic object based on Spar. A second
    // model, Tail, holds Fin. All of this is made through the store, so no object has a wrapper
    // until a path finds it.
    void SetUp() override {
        ObjectsTest::SetUp();
        spar = child(model, "Simulation.Part", "Spar");
        root = child(model, "Simulation.Assembly", "Root Assembly");
        base = child(root, "Simulation.Instance", "Base");
        ASSERT_OK(base.cast<IStoredObject>()->setLinks(std::string(Host::StoreNames::targetLink), {spar}));
        // The colon in the name is deliberate test data: in "i:Top:Left" just the first colon ends
        // the prefix, and the rest is the name.
        top = child(root, "Simulation.Instance", "Top:Left");
        // This instance points to another instance, not to a part, so a path that goes on below it
        // has to follow two links, Top:Left to Base and Base to Spar, before it can find Bolt.
        ASSERT_OK(top.cast<IStoredObject>()->setLinks(std::string(Host::StoreNames::targetLink), {base}));
        global = child(spar, "Simulation.CoordSystem", "Global");
        bolt = child(spar, "Simulation.Part", "Bolt");
        region = child(model, "Simulation.DynamicPersistentObject", "Region");
        ASSERT_OK(region.cast<IStoredObject>()->setAttribute(u(Host::StoreNames::dynamicTypeNameAttribute),
                                                             QuorAny(u("Regions::ApplicationRegion"))));
        ASSERT_OK(
            region.cast<IStoredObject>()->setLinks(std::string(Host::StoreNames::baseObjectLink), {spar}));
        QuorSmartPointer<IModel> other;
        ASSERT_OK(store->createModel(u("Tail"), other));
        fin = child(other.cast<IPersistentObject>(), "Simulation.Part", "Fin");
        project = host.core<ITarnProjectInterface>();
        // Makes Wing the current model, after Tail has been created. Path lookups need a current
        // model, even when the path names another one.
        project->updateModelState(model, ModelState::Create);
    }
    // The model is closed in the project while the store is still open; the base class then closes
    // the store's project.
    void TearDown() override {
        project->updateModelState(model, ModelState::Close);
        ObjectsTest::TearDown();
    }

    // Turns the wrapper back into its stored object, so results can be compared with the members
    // made in SetUp. A null result is passed on as null.
    QuorSmartPointer<IPersistentObject> found(std::string_view path) {
        const auto object = factory->findObjectByPath(u(path));
        return object ? object->getPersistentObject() : nullptr;
    }
    // Comparing by Guid asks for the same stored object, not for the same pointer. Null gives a
    // default Guid, so a path that finds nothing does not match an object that has a Guid of its
    // own.
    static Guid guidOf(const QuorSmartPointer<IPersistentObject>& object) {
        Guid guid;
        if (object)
            ignoreResult(object->getGuid(guid));
        return guid;
    }

public:
    // These members are public because the path cases form pointers such as &PathsTest::spar. The
    // test bodies belong to classes derived from PathsTest, and C++ does not let a derived class
    // take such a pointer to a protected member through the base class's name.
    QuorSmartPointer<ITarnProjectInterface> project;
    QuorSmartPointer<IPersistentObject> spar, root, base, top, global, bolt, region, fin;
};

TEST_F(PathsTest, APathNamesTheObjectAtTheEndOfItsTokens) {
    struct Case {
        const char* path;
        QuorSmartPointer<IPersistentObject> PathsTest::*expected;
    };
    // Repeated and trailing slashes count for nothing, and "i" and "a" both reach the assembly.
    // Top:Left and Global are found straight below the model although they are stored deeper. A
    // "cs" token ends the search, so "p:Ignored" has no effect. Below "gc:Region" the walk goes on
    // in the base object, Spar, which is where Global is found.
    const Case cases[] = {
        {"//m:Wing/p:Spar", &PathsTest::spar},
        {"//m:Wing//p:Spar/", &PathsTest::spar},
        {"//m:Wing/i:Root Assembly", &PathsTest::root},
        {"//m:Wing/a:Root Assembly", &PathsTest::root},
        {"//m:Wing/i:Top:Left", &PathsTest::top},
        {"//m:Wing/i:Top:Left/p:Bolt", &PathsTest::bolt},
        {"//m:Wing/p:Spar/cs:Global", &PathsTest::global},
        {"//m:Wing/cs:Global/p:Ignored", &PathsTest::global},
        {"//m:Wing/dpo:Region", &PathsTest::region},
        {"//m:Wing/gc:Region", &PathsTest::region},
        {"//m:Wing/gc:Region/cs:Global", &PathsTest::global},
        {"//m:Tail/p:Fin", &PathsTest::fin},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(guidOf(found(c.path)), guidOf(this->*c.expected));
    }
    // Looking into another model leaves the current one.
    EXPECT_EQ(text(project->getModel()->getName()), "Wing");
}

TEST_F(PathsTest, AMalformedOrUnresolvedPathSaysWhatIsWrong) {
    const std::string format = "Format is '//Model <name>/.../<objectName>'";
    struct Case {
        const char* path;
        std::string error;
    };
    // The rows follow the path from left to right: the leading slashes, the model token, its
    // prefix, then the objects below it. "//Wing/p:Spar" fails on the prefix because its first
    // token has none. An unknown prefix such as "zz" ends in the same message as a missing name.
    // Base, the target of another instance, is not found straight below the model, although
    // Top:Left is.
    const Case cases[] = {
        {"m:Wing/p:Spar", "The given name must start with '//'. " + format},
        {"", "The given name must start with '//'. " + format},
        {"//", "The given name, ( // ) names no model. " + format},
        {"//m:Wing",
         "The given name, ( //m:Wing ) names only a model; a path names an object below its model."},
        {"//p:Spar", "Prefix of first name must be a \"m\" for model"},
        {"//Wing/p:Spar", "Prefix of first name must be a \"m\" for model"},
        {"//m:Wing/p:Nothing", "An Object for the given name, ( //m:Wing/p:Nothing ) could not be found."},
        {"//m:Wing/zz:Spar", "An Object for the given name, ( //m:Wing/zz:Spar ) could not be found."},
        {"//m:Wing/i:Base", "An Object for the given name, ( //m:Wing/i:Base ) could not be found."},
        {"//m:Wing/p:Spar/p:Spar",
         "An Object for the given name, ( //m:Wing/p:Spar/p:Spar ) could not be found."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(userErrorOf([&] { static_cast<void>(factory->findObjectByPath(u(c.path))); }), c.error);
    }
    // rfind with position 0 tests whether the message starts with this text; what follows it is
    // left unchecked.
    EXPECT_EQ(userErrorOf([&] {
                  static_cast<void>(factory->findObjectByPath(u("//m:Nowhere/p:Spar")));
              }).rfind("Couldn't retrieve interface for model: ", 0),
              0u);
    // An instanced object that cannot be read matches nothing, as any other failed read of the walk.
    {
        // The path must pass through the instance Top:Left to reach Bolt, so it needs the read
        // that is made to fail. The braces end the fault before the next checks, and without it
        // the same path succeeds in the test above.
        const Host::ScopedFault fault("IInstance::getInstancedObject", 1);
        EXPECT_EQ(userErrorOf(
                      [&] { static_cast<void>(factory->findObjectByPath(u("//m:Wing/i:Top:Left/p:Bolt"))); }),
                  "An Object for the given name, ( //m:Wing/i:Top:Left/p:Bolt ) could not be found.");
    }
    // The model's list of coordinate systems and a dynamic object's base object are no such reads: their
    // failures say so, followed by the failed result.
    const struct {
        const char* operation;
        const char* path;
        std::string error;
    } refusedReads[] = {
        {"IModel::getCoordSystems", "//m:Wing/cs:Global", "Couldn't retrieve Coordinate system from model. "},
        {"IDynamicPersistentObject::getBaseObject", "//m:Wing/gc:Region/cs:Global",
         "Couldn't retrieve base object from DPO. "},
    };
    for (const auto& c : refusedReads) {
        SCOPED_TRACE(c.operation);
        // The fault lasts for one round of the loop, so the two operations are made to fail one at
        // a time.
        const Host::ScopedFault fault(c.operation, 1);
        const std::string error =
            userErrorOf([&] { static_cast<void>(factory->findObjectByPath(u(c.path))); });
        // The message must begin with the fixed text, and the failed operation must be named after
        // it: the second search starts where the fixed text ends.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        EXPECT_NE(error.find(c.operation, c.error.size()), std::string::npos) << error;
    }
}

TEST_F(PathsTest, APathNeedsACurrentModel) {
    project->updateModelState(model, ModelState::Close);
    // The current model is taken before the first token's prefix is looked at.
    for (const std::string path : {"//m:Wing/p:Spar", "//p:Spar"})
        EXPECT_EQ(userErrorOf([&] { static_cast<void>(factory->findObjectByPath(u(path))); }),
                  "The object of the given name, ( " + path + " ) cannot be found: no model is open.");
    // TearDown closes the model once more, so it is opened again here to leave the project as
    // SetUp did.
    project->updateModelState(model, ModelState::Open);
}

// The proxy cache

TEST_F(ObjectsTest, ACacheThatIsOffStoresAndFindsNothingButStillForgets) {
    auto spar = part("Spar");
    const Guid guid = spar->getGuid();
    // With the cache off, adding is accepted without an error but keeps nothing, not even for
    // later: once the cache is on, the object is still not found.
    cache->addObject(spar);
    EXPECT_FALSE(cache->findObject(guid));
    cache->removeObject(guid);
    cache->flushCache();
    // While off, the cache counts none of these calls.
    const auto lines = outputOf([&] { cache->printStatistics(); });
    for (const char* line :
         {"  Total number of cache lookups was 0", "  Total number of cache additions was 0",
          "  Total number of cache explicit deletes was 0"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
    enableCache(true);
    EXPECT_FALSE(cache->findObject(guid));

    // Entries dropped while the cache is off do not come back when it is on again.
    for (const auto& drop : std::vector<std::function<void()>>{[&] { cache->removeObject(guid); },
                                                               [&] { cache->flushCache(); }}) {
        // Each round stores the object, proves that it is there, and then drops it while the cache
        // is off. The test holds spar throughout, so a missing entry can only come from the drop
        // and not from the wrapper having gone.
        enableCache(true);
        cache->addObject(spar);
        ASSERT_EQ(cache->findObject(guid).get(), spar.get());
        enableCache(false);
        drop();
        enableCache(true);
        EXPECT_FALSE(cache->findObject(guid));
    }
}

TEST_F(ObjectsTest, CacheStatisticsCountLookupsHitsAndDeletes) {
    enableCache(true);
    const auto spar = part("Spar");
    cache->addObject(spar);
    cache->removeObject(spar->getGuid());
    // Neither findObject here can succeed: the entry has just been removed, and nothing was added
    // under a default Guid. Still, 1 hit in 2 lookups is expected below, so the printed figures
    // are not a plain tally of the findObject calls.
    EXPECT_FALSE(cache->findObject(spar->getGuid()));
    cache->removeObject(Guid{});
    EXPECT_FALSE(cache->findObject(Guid{}));
    const auto lines = outputOf([&] { cache->printStatistics(); });
    // Takes the first block of the report, eight lines beginning with an empty one; the next test
    // covers the full text. The minimum keeps the range within the output should fewer lines be
    // printed.
    const std::vector<std::string> head(lines.begin(),
                                        lines.begin() + std::min<std::size_t>(lines.size(), 8));
    EXPECT_EQ(head, (std::vector<std::string>{
                        "", "Tarn Proxy cache statistics", "  Total number of current cache objects is 0",
                        "  Total number of cache lookups was 2", "  Total number of cache hits was 1 (50%)",
                        "  Total number of cache additions was 1",
                        "  Total number of cache explicit deletes was 1", "  Maximum size of cache was 1"}));
}

TEST_F(ObjectsTest, AnEmptyCacheReportsZeroEverywhere) {
    // Clears whatever was counted while the core started, so that the report shows plain zeros.
    cache->resetStatistics();
    const auto lines = outputOf([&] { cache->printStatistics(); });
    // The report is compared character by character, with its spelling, blank lines and column
    // widths, so a change to the printing code has to be made here too. A share of a zero total is
    // printed as 0%. The table at the end has its heading and no rows, as the cache holds no
    // objects.
    const std::vector<std::string> expected = {
        "",
        "Tarn Proxy cache statistics",
        "  Total number of current cache objects is 0",
        "  Total number of cache lookups was 0",
        "  Total number of cache hits was 0 (0%)",
        "  Total number of cache additions was 0",
        "  Total number of cache explicit deletes was 0",
        "  Maximum size of cache was 0",
        "",
        "Tarn Proxy cache cleanup statistics",
        "  Total number of cleanup passes on cache was 0",
        "  Total time spent in cleanup passes was 0 seconds",
        "  Total number of object checks was 0",
        "  Total number of objects with no references was 0 (0%)",
        "  Total number of these locked because of extensions was 0 (0%)",
        "  Total number of these deleted was 0 (0%)",
        "",
        "Tarn wrap statistics",
        "  Total number of Tarn wraps on PFW objects was 0",
        "  Total number done using PFW object backlinks was 0 (0%)",
        "  Total number done using PFW cache was 0 (0%)",
        "  Total number requiring new proxy allocation was 0 (0%)",
        "",
        "Tarn Proxy extension summary",
        "  Minimum interface extenstion count is 0",
        "  Maximum interface extenstion count is 0",
        "  Average interface extenstion count is 0",
        "",
        "Tarn Proxy cache entry type counts",
        "  Type name                                            count     minext    maxext    avgext",
        "  -------------------------------------------------- --------- --------- --------- ---------",
    };
    EXPECT_EQ(lines, expected);
}

TEST_F(ObjectsTest, WrapCountsArePrintedAndResetByANegativeKind) {
    // Kind 1 counts an answer through the stored object and kind 0 a newly made wrapper: 3 of 4 is
    // 75% and 1 of 4 is 25%. The cache is off in this test, and the counts are kept all the same.
    for (const int32_t kind : {1, 1, 1, 0})
        cache->recordWrap(kind);
    EXPECT_EQ(outputOf([&] { cache->recordWrap(-1); }),
              (std::vector<std::string>{"Total number of Tarn wraps on PFW objects was 4",
                                        "Total number done using PFW object backlinks was 3 (75%)",
                                        "Total number done using PFW cache was 0 (0%)",
                                        "Total number requiring new proxy allocation was 1 (25%)"}));
    EXPECT_EQ(outputOf([&] { cache->recordWrap(-1); }).front(),
              "Total number of Tarn wraps on PFW objects was 0");
}

TEST_F(ObjectsTest, ACleanupPassDropsWhatOnlyTheCacheHoldsUnlessItCarriesExtensions) {
    enableCache(true);
    // The behaviour is set before the load is created, so that its wrapper reports three
    // extensions when the cache asks.
    auto locked = std::make_shared<Host::ObjectBehaviour>();
    locked->extensions = 3;
    manager("Quor.Tarn.LoadAdapter", "Load::Load").setBehaviour(locked);

    const auto held = part("Held");
    auto dropped = part("Dropped");
    auto extended = factory->createObject(u("Load::Load"), u("Extended"), model);
    // The Guids are read while the wrappers are still held here; after the resets below they are
    // the only way left to ask the cache for these objects.
    const Guid droppedGuid = dropped->getGuid();
    const Guid extendedGuid = extended->getGuid();
    cache->addObject(held);
    cache->addObject(dropped);
    cache->addObject(extended);
    dropped.reset();
    extended.reset();
    // From here on the statistics describe the cleanup pass alone. With a trigger count of 1, the
    // next addition starts it. That addition repeats an object already stored, so the pass still
    // meets three entries.
    cache->resetStatistics();
    cache->setCleanupTriggerCount(1);
    cache->addObject(held);

    // The three objects stand for the three outcomes: held has a reference outside the cache and
    // stays, dropped has none and goes, extended has none either but stays because of its
    // extensions.
    EXPECT_EQ(cache->findObject(held->getGuid()).get(), held.get());
    EXPECT_FALSE(cache->findObject(droppedGuid));
    EXPECT_TRUE(cache->findObject(extendedGuid));
    const auto lines = outputOf([&] { cache->printStatistics(); });
    // Percentages are cut, not rounded: 2 of 3 unreferenced objects print as 66%. The two lines
    // after it take those 2 as their total, so one locked and one deleted make 50% each.
    for (const char* line :
         {"  Total number of cleanup passes on cache was 1", "  Total number of object checks was 3",
          "  Total number of objects with no references was 2 (66%)",
          "  Total number of these locked because of extensions was 1 (50%)",
          "  Total number of these deleted was 1 (50%)"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
}

TEST_F(ObjectsTest, AWrapperLetGoByTheCacheMayCallBackIntoIt) {
    enableCache(true);
    // Each wrapper of the type, when it goes, removes another one from the cache and looks it up: enough
    // of them that the removals reshape the cache's tree while a pass or a flush drops wrappers.
    constexpr std::size_t count = 300;
    std::vector<Guid> guids;
    auto callback = std::make_shared<Host::ObjectBehaviour>();
    // Runs while the cache is letting go of a wrapper, so both calls below enter the cache again
    // from within its own work. Removing the partner may let that wrapper go as well, which runs
    // this callback again, nested.
    callback->destroyed = [&](const Guid& guid) {
        const auto at = std::find(guids.begin(), guids.end(), guid);
        if (at == guids.end())
            return;
        // Spreads the removals over the whole list: index 0 picks 3, index 1 picks 10, index 299
        // picks 296. As 7 and 300 share no factor, no two wrappers pick the same partner, and with
        // these numbers none picks itself.
        const Guid partner = guids[(static_cast<std::size_t>(at - guids.begin()) * 7 + 3) % guids.size()];
        cache->removeObject(partner);
        static_cast<void>(cache->findObject(partner));
    };
    manager("Quor.Tarn.LoadAdapter", "Load::Load").setBehaviour(callback);
    for (const auto& drop :
         std::vector<std::function<void()>>{[&] { cache->cleanupPass(); }, [&] { cache->flushCache(); }}) {
        guids.clear();
        for (std::size_t i = 0; i < count; ++i) {
            // The local pointer ends with each round of the loop, which leaves the cache as the
            // holder of the wrapper. Without that, a cleanup pass would find outside references
            // and drop nothing.
            const auto load = factory->createObject(u("Load::Load"), u("Load"), model);
            guids.push_back(load->getGuid());
            cache->addObject(load);
        }
        drop();
        for (const auto& guid : guids)
            EXPECT_FALSE(cache->findObject(guid));
    }
    // The callback refers to the local guids, while the manager belongs to the host, which
    // outlives this test body. It is taken away here so that no wrapper can call it afterwards.
    manager("Quor.Tarn.LoadAdapter", "Load::Load").setBehaviour(nullptr);
}

/// A client's own wrapper, reduced to a Guid, that the cache alone holds. The first time the cache asks it
/// for its reference count, its extensions, its type name or its name (which the cache does with its lock
/// held), it calls `callBack` with its Guid. Counts the wrappers alive in `alive`.
class CallingBackWrapper final : public InertObject<> {
public:
    // An empty callBack is allowed and makes a wrapper that merely answers. The alive counter is
    // kept by reference, so it must outlive every wrapper that counts in it.
    CallingBackWrapper(const Guid& guid, std::function<void(const Guid&)> callBack, int& alive)
        : guid_(guid)
        , callBack_(std::move(callBack))
        , alive_(alive) {
        ++alive_;
    }
    ~CallingBackWrapper() override { --alive_; }

    // The question for the extension count is answered by the return value, 1, and result is left
    // untouched. Any other id goes to the base class and does not trigger the callback.
    int32_t getInterface(const QuorUUID& id, void*& result) override {
        if (id == extensionCountId) {
            asked();
            return 1;
        }
        return InertObject<>::getInterface(id, result);
    }
    uint32_t getReferenceCount(Guid&, Guid&) override {
        // The callback runs before the count is read, so the number returned already reflects a
        // removal from the cache that the callback made.
        asked();
        return static_cast<uint32_t>(referenceCount());
    }
    UnicodeString getTypeName() override {
        asked();
        return u("Client::Wrapper");
    }
    UnicodeString getName() override {
        asked();
        return u("Wrapper");
    }
    Guid getGuid() override { return guid_; }

private:
    void asked() {
        // The flag is set before the callback runs. Questions that reach this wrapper during the
        // callback therefore find it set and return, and the callback happens at most once for
        // each wrapper.
        if (std::exchange(calledBack_, true) || !callBack_)
            return;
        callBack_(guid_);
        // The wrapper must still be whole after the call, whatever the call did to the cache.
        EXPECT_EQ(guid_, getGuid());
    }

    const Guid guid_;
    const std::function<void(const Guid&)> callBack_;
    bool calledBack_ = false;
    int& alive_;
};

TEST_F(ObjectsTest, AWrapperMayChangeTheCacheFromTheCallsTheCacheMakesOnIt) {
    enableCache(true);
    // The cache walks its entries in Guid order, asking each wrapper. Each wrapper, when asked, adds a new
    // one in front of the walk, which reshapes the cache's tree, and removes itself, which leaves the cache
    // nothing but the wrapper's call to keep it alive. Enough of them that the tree has many nodes.
    constexpr uint64_t count = 300;
    for (const auto& walk : std::vector<std::function<void()>>{[&] { cache->cleanupPass(); },
                                                               [&] { cache->printStatistics(); }}) {
        int alive = 0;
        // A Guid with first half 0 sorts before those with first half 1, so the new entry lands
        // ahead of the place the walk has reached. The new wrapper gets no callback, which stops
        // the additions from feeding on themselves. The second half is kept, so each asked wrapper
        // can be matched with the one it added.
        const auto callBack = [&](const Guid& guid) {
            cache->addObject(
                makeObject<ITarnObject, CallingBackWrapper>(Guid{0, guid.second}, nullptr, alive));
            cache->removeObject(guid);
        };
        for (uint64_t i = 1; i <= count; ++i)
            cache->addObject(makeObject<ITarnObject, CallingBackWrapper>(Guid{1, i}, callBack, alive));
        ::testing::internal::CaptureStdout();
        // The capture around the walk keeps the printed statistics out of the test's own output;
        // the text itself is not checked.
        walk();
        static_cast<void>(::testing::internal::GetCapturedStdout());

        // Every wrapper the walk asked removed itself and is let go; the ones they added, before the walk,
        // were not asked, and stay.
        for (uint64_t i = 1; i <= count; ++i) {
            EXPECT_FALSE(cache->findObject(Guid{1, i})) << i;
            EXPECT_TRUE(cache->findObject(Guid{0, i})) << i;
        }
        // Of the 600 wrappers made in a round, the 300 that were asked are gone and the 300 they
        // added are alive. The flush then has to bring the number to zero, which shows that no
        // stray reference was kept on either kind.
        EXPECT_EQ(alive, static_cast<int>(count));
        cache->flushCache();
        EXPECT_EQ(alive, 0);
    }
}

// With diagnostics code 103 the cache writes a line for each object it stores, finds or drops, naming it by
// its name and its Guid in hexadecimal, and for each cleanup pass the sizes before and after it. An object
// dropped by a pass is named with the record that the pass handed to the wrappers.
TEST(ProxyCacheTrace, EachChangeAndHitOfTheCacheIsTracedWithTheObjectsNameAndGuid) {
    // The settings are changed in a private copy of the resources before the host is built on it.
    // That is why this test does not use the ObjectsTest fixture, whose host runs on the default
    // resources. Each replacement must find its text, so a changed resource file fails here and
    // not later as missing trace lines.
    ResourceCopy resources;
    for (const auto& [from, to] :
         {std::pair<std::string, std::string>{"<Key name=\"Tarn_DIAGNOSTICS\" type=\"string\"></Key>",
                                              "<Key name=\"Tarn_DIAGNOSTICS\" type=\"string\">103</Key>"},
          {"<Key name=\"TarnProxyCache\" type=\"bool\">false</Key>",
           "<Key name=\"TarnProxyCache\" type=\"bool\">true</Key>"}})
        ASSERT_TRUE(resources.replace("TarnResources.xml", from, to)) << from;
    HostOn host(resources.path());
    TempDirectory directory;
    const auto store = host->service<Host::IObjectStore>("Quor.PersistenceFW.CAEData.PFW");
    ASSERT_OK(store->createProject(u((directory.path() / "trace.tarn").string()), u("Trace")));
    QuorSmartPointer<IModel> model;
    ASSERT_OK(store->createModel(u("Wing"), model));
    const auto factory = host.core<ITarnObjectFactoryInterface>();
    const auto cache = host.core<ITarnProxyCacheInterface>();
    startCore(host);

    auto spar = factory->createObject(u("Part::Part"), u("Spar"), model.cast<IPersistentObject>());
    auto rib = factory->createObject(u("Part::Part"), u("Rib"), model.cast<IPersistentObject>());
    // Builds the expected wording with both halves of the Guid in hexadecimal, as std::hex stays
    // in force for the second one. A default Guid gives "GUID(0,0)".
    const auto named = [](std::string_view name, const Guid& guid) {
        std::ostringstream text;
        text << name << " GUID(" << std::hex << guid.first << "," << guid.second << ")";
        return text.str();
    };
    const std::string sparText = named("Spar", spar->getGuid());
    const std::string ribText = named("Rib", rib->getGuid());
    const Guid sparGuid = spar->getGuid();

    // Some calls are expected to write nothing: looking up the Guid 1,2, which the cache does not
    // hold, and removing spar a second time. The trigger count of 7 is above the two additions
    // made, and the one pass traced is the explicit one. Letting go of rib before it leaves the
    // cache as its holder, so the size falls from 2 to 1, and rib's line shows the zero Guid of
    // the record passed along.
    EXPECT_EQ(outputOf([&] {
                  cache->flushCache();
                  cache->setCleanupTriggerCount(7);
                  cache->addObject(spar);
                  cache->addObject(rib);
                  static_cast<void>(cache->findObject(sparGuid));
                  static_cast<void>(cache->findObject(Guid{1, 2}));
                  rib.reset();
                  cache->cleanupPass();
                  cache->removeObject(sparGuid);
                  cache->removeObject(sparGuid);
              }),
              (std::vector<std::string>{
                  "Tarn: Flushing cache",
                  "Tarn: Setting cleanup trigger count to 7",
                  "Tarn: Adding object to cache: " + sparText,
                  "Tarn: Adding object to cache: " + ribText,
                  "Tarn: object found in cache: " + sparText,
                  "Tarn: Starting cleanup pass on cache: Beginning size id 2",
                  "Tarn: object deleted from cache: " + named("Rib", Guid{}),
                  "Tarn: Finishing cleanup pass on cache: Ending size id 1",
                  "Tarn: object deleted from cache: " + sparText,
              }));
    // The wrapper goes before the project is closed, the same order the fixture gives, where a
    // test's locals are gone when TearDown runs. The project has to be closed here by hand, and
    // before the end of the scope, because directory is declared after host and is therefore
    // destroyed first.
    spar.reset();
    ASSERT_OK(store->closeProject());
}

} // namespace
} // namespace Quor::Testing
