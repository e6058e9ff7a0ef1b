// The stored objects through the framework's interfaces: what each kind answers, lookups, blobs, deletion
// with its listeners, base names, and the operations that are not in the store yet.

#include "support/StoreSupport.h"
#include "support/TempDirectory.h"

#include <services/Faults.h>
#include <services/Results.h>

#include <Quor/Object.h>
#include <Quor/Services/TypeRegistry.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <latch>
#include <numeric>
#include <random>
#include <thread>
#include <tuple>
#include <vector>

namespace Quor::Testing {
namespace {

// Gives each test a store of its own, with a new project file in a temporary directory and an
// empty model Wing in it. The members are destroyed in reverse order, first the model, then the
// store, then the directory, so the store is gone before the directory that holds its file. Keep
// that order when adding members.
class ObjectStoreTest : public ::testing::Test {
protected:
    // Creates the project and the model but calls no commit. A test that closes and reopens the
    // file therefore commits first. A failed ASSERT_OK here is a fatal failure in SetUp, after
    // which the test framework skips the test's body.
    void SetUp() override {
        ASSERT_OK(s.store->createProject(u((directory.path() / "project.qtp").string()), u("Aircraft")));
        QuorSmartPointer<IModel> made;
        ASSERT_OK(s.store->createModel(u("Wing"), made));
        model = made.cast<IPersistentObject>();
    }

    UnicodeString nameOfGuid(const Guid& guid) {
        QuorSmartPointer<IPersistentObject> object;
        EXPECT_OK(s.pfw->getObjectByGuid(guid, object));
        return object ? u(nameOf(object)) : UnicodeString();
    }

    TempDirectory directory;
    Store s;
    QuorSmartPointer<IPersistentObject> model;
};

// Makes one child of each listed type and checks two kinds of answer against the table: the two
// query methods, and the casts to the interfaces. Both have to agree, since a caller may use
// either.
TEST_F(ObjectStoreTest, EachKindAnswersTheInterfacesOfItsType) {
    struct Case {
        const char* typeName;
        bool container, instance, dynamic;
    };
    // A row has at most one flag set, and the Load row has none, so an object that answered an
    // interface of another kind would fail its row.
    constexpr Case cases[] = {
        {"Simulation.Part", true, false, false},
        {"Simulation.Assembly", true, false, false},
        {"Simulation.GenericContainer", true, false, false},
        {"Simulation.Instance", false, true, false},
        {"Simulation.DynamicPersistentObject", false, false, true},
        {"Simulation.Load", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typeName);
        // The empty name leaves the choice of a name to the store.
        const auto object = child(model, c.typeName, "");
        bool container = false, dynamic = false;
        EXPECT_OK(object->isContainer(container));
        EXPECT_OK(object->isDynamicPersistentObject(dynamic));
        EXPECT_EQ(container, c.container);
        EXPECT_EQ(dynamic, c.dynamic);
        EXPECT_EQ(bool(object.tryCast<IContainer>()), c.container);
        EXPECT_EQ(bool(object.tryCast<IInstance>()), c.instance);
        EXPECT_EQ(bool(object.tryCast<IDynamicPersistentObject>()), c.dynamic);
        EXPECT_FALSE(object.tryCast<IModel>());
        // For a direct child of a model the owner and the parent are the same object, the model
        // itself. They are compared through isSameObject, not by comparing pointers.
        QuorSmartPointer<IPersistentObject> owner, parent;
        EXPECT_OK(object->getOwner(owner));
        EXPECT_OK(object->getParent(parent));
        bool same = false;
        EXPECT_OK(owner->isSameObject(model, same));
        EXPECT_TRUE(same);
        EXPECT_OK(parent->isSameObject(model, same));
        EXPECT_TRUE(same);
    }
    // The model is a model and a container at once and is the top of its tree. Asking it for an
    // owner or a parent succeeds and gives an empty pointer, so callers have to check the pointer
    // as well as the result.
    EXPECT_TRUE(model.tryCast<IModel>() && model.tryCast<IContainer>());
    QuorSmartPointer<IPersistentObject> owner, parent;
    EXPECT_OK(model->getOwner(owner));
    EXPECT_OK(model->getParent(parent));
    EXPECT_FALSE(owner);
    EXPECT_FALSE(parent);
}

// Checks the interfaces that depend on the type name alone. The mesh body is the one row with two
// flags, as it is a container as well; the material and the face are no containers.
TEST_F(ObjectStoreTest, OnlyTheDescriptiveKindsAnswerTheirInterfaces) {
    struct Case {
        const char* typeName;
        bool container, material, geometry, meshBody;
    };
    constexpr Case cases[] = {
        {"Simulation.Part", true, false, false, false},     {"Simulation.Load", false, false, false, false},
        {"Simulation.Material", false, true, false, false}, {"Simulation.Face", false, false, true, false},
        {"Simulation.MeshBody", true, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typeName);
        const auto object = child(model, c.typeName, "");
        EXPECT_EQ(bool(object.tryCast<IContainer>()), c.container);
        EXPECT_EQ(bool(object.tryCast<IMaterial>()), c.material);
        EXPECT_EQ(bool(object.tryCast<IGeometry>()), c.geometry);
        EXPECT_EQ(bool(object.tryCast<IMeshBody>()), c.meshBody);
        // No type in this table answers IAssemblyRep, while every one answers IStoredObject, the
        // interface through which these tests reach names, links and attributes.
        EXPECT_FALSE(object.tryCast<IAssemblyRep>());
        EXPECT_TRUE(object.tryCast<IStoredObject>());
        // A container of either view reads the properties it assigns, and refuses a dimension beyond 3.
        if (const auto container = object.tryCast<IContainer>()) {
            // The Part and the MeshBody get here. Dimension 2 is in range but has no material
            // assigned, which is a success with an empty pointer; dimension 4 is out of range,
            // which is a failed result.
            QuorSmartPointer<IMaterial> material;
            EXPECT_OK(container->getMaterial(2, material));
            EXPECT_FALSE(material);
            EXPECT_TRUE(container->getMaterial(4, material).failed());
        }
    }
}

// Takes names through UTF-16 and the file and back, and checks that a malformed name is refused
// instead of being mapped to a similar valid one.
TEST_F(ObjectStoreTest, NamesReadBackAsGivenAndAreFoundOnlyByThemselves) {
    // Names beyond ASCII, the last with a character beyond the basic plane (a surrogate pair in UTF-16).
    const UnicodeString names[] = {u("Spar"), u("Fl\xC3\xBCgel"), u("\xE7\xBF\xBC"), u("\xF0\x9D\x94\xB8-1")};
    // The guids are kept because the object pointers are not used across the close: after the
    // reopening each object is looked up by its guid, and guids[i] belongs to names[i].
    std::vector<Guid> guids;
    for (const auto& name : names) {
        QuorSmartPointer<IPersistentObject> made;
        ASSERT_OK(model.cast<IStoredObject>()->createChild(u("Simulation.Part"), name, made));
        UnicodeString read;
        EXPECT_OK(made->getName(read));
        EXPECT_EQ(read, name);
        guids.push_back(Guid());
        ASSERT_OK(made->getGuid(guids.back()));
    }
    // A name with a lone surrogate is none the store takes, and finds no model whose name has the
    // replacement character in its place.
    const UnicodeString replaced = u("Tail\xEF\xBF\xBD");
    // A conversion to UTF-8 that put U+FFFD in place of the lone surrogate would turn the
    // malformed name into exactly the name of this model. So openModel below would wrongly find
    // it, and the failure it has to give shows that no such replacement takes place.
    QuorSmartPointer<IModel> tail;
    ASSERT_OK(s.store->createModel(replaced, tail));
    UnicodeString lone = u("Tail");
    lone.append(static_cast<UChar>(0xD800));
    QuorSmartPointer<IModel> found;
    EXPECT_TRUE(s.pfw->openModel(lone, found).failed());
    EXPECT_TRUE(s.store->createModel(lone, found).failed());

    // Giving an object the name it has is no change; the names come back from the file.
    ASSERT_OK(s.session->commit());
    // The commit before this leaves no pending changes, so hasChanges answers for the setName
    // alone. The flag starts as true so that a call that never wrote it would fail the check.
    QuorSmartPointer<IPersistentObject> second;
    ASSERT_OK(s.pfw->getObjectByGuid(guids[1], second));
    EXPECT_OK(second.cast<IStoredObject>()->setName(names[1]));
    bool changed = true;
    EXPECT_OK(s.store->hasChanges(changed));
    EXPECT_FALSE(changed);
    ASSERT_OK(s.store->closeProject());
    ASSERT_OK(s.store->openProject(u((directory.path() / "project.qtp").string())));
    // The loop runs on the reopened project, so these names were written to the file and read from
    // it, including the surrogate pair of the last one.
    for (std::size_t i = 0; i < guids.size(); ++i) {
        QuorSmartPointer<IPersistentObject> reopened;
        ASSERT_OK(s.pfw->getObjectByGuid(guids[i], reopened));
        UnicodeString read;
        EXPECT_OK(reopened->getName(read));
        EXPECT_EQ(read, names[i]);
    }
    EXPECT_OK(s.pfw->openModel(replaced, found));
}

// Builds one small tree with links across it and asks for its objects in each of the ways below.
// The tree is Root Assembly with Inner, Outer and Region, and Spar with Local; the links are Outer
// to Inner, Inner to Spar, and Spar to Region.
TEST_F(ObjectStoreTest, LookupsFindObjectsByGuidTypeNameAndLinks) {
    const auto root = child(model, "Simulation.Assembly", "Root Assembly");
    const auto part = child(model, "Simulation.Part", "Spar");
    const auto inner = child(root, "Simulation.Instance", "Inner");
    const auto outer = child(root, "Simulation.Instance", "Outer");
    link(inner, Host::StoreNames::targetLink, {part});
    link(outer, Host::StoreNames::targetLink, {inner});
    const auto frame = child(part, "Simulation.CoordSystem", "Local");
    const auto region = child(root, "Simulation.DynamicPersistentObject", "Region");
    // A dynamic object keeps its dynamic type name as an ordinary attribute. The type rows of the
    // query table below are matched against this value, not against the stored type
    // Simulation.DynamicPersistentObject.
    setAttribute(region, Host::StoreNames::dynamicTypeNameAttribute,
                 QuorAny(u("Regions::ApplicationRegion")));
    setAttribute(region, "size", QuorAny(int64_t{3}));
    link(part, Host::StoreNames::dynamicObjectLink, {region});

    Guid guid;
    ASSERT_OK(frame->getGuid(guid));
    QuorSmartPointer<IPersistentObject> found;
    // Local is a child of Spar and so a grandchild of the model: the lookup through the model is
    // not limited to direct children.
    ASSERT_OK(model->getObjectByGuid(guid, found));
    EXPECT_EQ(nameOf(found), "Local");
    // A guid that no object has gives the not-found code, not a success with an empty pointer.
    EXPECT_EQ(s.pfw->getObjectByGuid(Guid{1, 2}, found).getCode(), Host::storeNotFoundCode);

    // Type ids come from the store's type registry, the same for the same name.
    uint32_t instanceType = 0;
    ASSERT_OK(inner->getTypeId(instanceType));
    ObjectList instances;
    // The root has three children, and Region is left out because its type differs. The two
    // instances come in the order in which they were made.
    ASSERT_OK(root->getChildrenOfType(instanceType, instances));
    ASSERT_EQ(instances.size(), 2u);
    EXPECT_EQ(nameOf(instances[0]), "Inner");
    EXPECT_EQ(nameOf(instances[1]), "Outer");

    // The two calls differ on a chain of instances. For Outer, getInstancedObject follows the
    // links to the end, from Outer to Inner to Spar, and gives Spar; getInstanceData gives the
    // direct target, Inner.
    QuorSmartPointer<IPersistentObject> placed;
    ASSERT_OK(outer.cast<IInstance>()->getInstancedObject(placed));
    EXPECT_EQ(nameOf(placed), "Spar");
    InstanceTarget target;
    ASSERT_OK(outer.cast<IInstance>()->getInstanceData(target));
    EXPECT_EQ(nameOf(target.target), "Inner");

    // The model lists the coordinate system although it lies under Spar, one level further down
    // than the model's own children.
    ObjectList frames;
    ASSERT_OK(model.cast<IModel>()->getCoordSystems(frames));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(nameOf(frames[0]), "Local");

    // Region is a child of the root, not of Spar, so what the part gives here comes from the link
    // and not from the tree.
    QuorSmartPointer<IDynamicPersistentObject> dynamic;
    ASSERT_OK(part->getDynamicPersistentObject(dynamic));
    EXPECT_EQ(nameOf(dynamic.cast<IPersistentObject>()), "Region");
    QuorSmartPointer<IDynamicPersistentObject> none;
    // An object without such a link answers with success and an empty pointer.
    ASSERT_OK(frames[0]->getDynamicPersistentObject(none));
    EXPECT_FALSE(none);
    // One set of criteria and whether Region, the one dynamic object under the root, meets them.
    // An empty name, an empty attribute name or an empty list of types sets no condition, so the
    // first row, with all of them empty, matches.
    struct Query {
        const char* name;
        const char* attribute;
        QuorAny value;
        std::vector<const char*> types;
        bool matches;
    };
    // The two rows for the attribute size differ in the kind of the value alone: Region holds a
    // signed 3, so a signed 3 matches and an unsigned 3 does not.
    const Query queries[] = {
        {"", "", {}, {}, true},
        {"Region", "", {}, {}, true},
        {"Other", "", {}, {}, false},
        {"", "size", QuorAny(int64_t{3}), {}, true},
        {"", "size", QuorAny(uint64_t{3}), {}, false},
        {"", "", {}, {"Regions::ApplicationRegion"}, true},
        {"", "", {}, {"Regions::Other"}, false},
    };
    for (const auto& q : queries) {
        DPOQuery query{u(q.name), u(q.attribute), q.value, {}};
        for (const auto* type : q.types)
            query.dynamicTypeNames.push_back(u(type));
        QuorSmartPointer<IDynamicPersistentObject> first;
        QuorSequence<QuorSmartPointer<IDynamicPersistentObject>> all;
        // Both forms of the query have to agree. Without a match the first still succeeds and
        // leaves its pointer empty, and the second gives an empty sequence.
        EXPECT_OK(root.cast<IContainer>()->findDynamicPersistentObject(query, first));
        EXPECT_OK(root.cast<IContainer>()->queryDynamicPersistentObjects(query, all));
        EXPECT_EQ(bool(first), q.matches) << q.name << q.attribute;
        EXPECT_EQ(all.size(), q.matches ? 1u : 0u);
    }
}

// Follows one blob from its creation to its deletion, through refused duplicates and a failed
// write, and holds on to its pointer throughout.
TEST_F(ObjectStoreTest, BlobsAreNamedOncePerContainerAndReplacedWhole) {
    const auto made = blob(model, "graph", "abc");
    BlobInfo info;
    info.name = u("graph");
    QuorSmartPointer<IBlob> again;
    // The second blob of that name is refused with its own code and the output pointer stays
    // empty, so the caller cannot take the existing blob for a new one.
    EXPECT_EQ(model.cast<IContainer>()->createBlob(info, again).getCode(), Host::storeExistsCode);
    EXPECT_FALSE(again);
    // The name outside is not taken yet, so the refusal below is due to the external flag and not
    // to a duplicate.
    info.name = u("outside");
    info.external = true;
    EXPECT_EQ(model.cast<IContainer>()->createBlob(info, again).getCode(), Host::storeInvalidArgumentCode);

    // Two bytes take the place of the three of abc. The size of 2 read below shows that nothing of
    // the longer content remains.
    EXPECT_OK(made->writeData({'x', 'y'}));
    {
        // A write that fails leaves the content as it was.
        const Host::ScopedFault fault("IBlob::writeData", 1);
        // The fault belongs to the enclosing scope, so the reads after the block run without it.
        // They have to give x and y, the content from before this failed write.
        EXPECT_EQ(made->writeData({'z'}).getCode(), Host::injectedFailureCode);
    }
    QuorSequence<uint8_t> data;
    uint64_t size = 0;
    ASSERT_OK(made->readData(data));
    ASSERT_OK(made->getSize(size));
    EXPECT_EQ(data, (QuorSequence<uint8_t>{'x', 'y'}));
    EXPECT_EQ(size, 2u);

    // The pointer made outlives the blob. From here on it answers that the object is gone, while
    // lookups and a second deletion by name answer that nothing was found.
    EXPECT_OK(model.cast<IContainer>()->deleteBlob(u("graph")));
    EXPECT_EQ(model.cast<IContainer>()->findBlob(u("graph"), again).getCode(), Host::storeNotFoundCode);
    EXPECT_EQ(made->getSize(size).getCode(), Host::storeObjectGoneCode);
    EXPECT_EQ(model.cast<IContainer>()->deleteBlob(u("graph")).getCode(), Host::storeNotFoundCode);
}

/// Hears of removals; may act on a notice.
class RemoveListener final : public QuorObject<IPFWRemoveListenerInterface> {
public:
    // Notes the name, which can still be read at this point, before it runs the hook. A deletion
    // that the hook starts gives its own notices inside this call, so its names come after this
    // one in the list.
    QuorResult_24_8 onPreRemove(const QuorSmartPointer<IPersistentObject>& object,
                                const QuorResult_24_8&) override {
        before.push_back(nameOf(object));
        if (onNotice)
            onNotice(object);
        return {};
    }
    QuorResult_24_8 onPreRemoveVariant(const QuorSmartPointer<IPersistentObject>&,
                                       const QuorResult_24_8&) override {
        return {};
    }
    // Comes once the object has been removed: its guid can still be read from the pointer, but its
    // name is gone. That is why this list holds guids and the other one names.
    QuorResult_24_8 onRemoveNotice(const QuorSmartPointer<IPersistentObject>& object,
                                   const QuorResult_24_8&) override {
        Guid guid;
        EXPECT_OK(object->getGuid(guid));
        UnicodeString name;
        EXPECT_EQ(object->getName(name).getCode(), Host::storeObjectGoneCode);
        after.push_back(guid);
        return {};
    }
    QuorResult_24_8 onRemoveNoticeVariant(const QuorSmartPointer<IPersistentObject>&,
                                          const QuorResult_24_8&) override {
        return {};
    }

    // Names in the order of the notices before removal; nested deletions are in the order in which
    // they were announced.
    std::vector<std::string> before;
    // Guids in the order of the notices after removal, which differs from the order of the names
    // when one deletion runs inside another.
    std::vector<Guid> after;
    // Empty unless a test sets it, hence the check before the call. It runs in the middle of a
    // deletion and may delete further objects.
    std::function<void(const QuorSmartPointer<IPersistentObject>&)> onNotice;
};

// Deletes a tree of four objects while the listener deletes a fifth object elsewhere, then checks
// the order of the notices, the links that pointed into the tree and what the old pointers answer.
TEST_F(ObjectStoreTest, DeletionTellsEachListenerOnceAndTakesTheSubtreeAndItsLinks) {
    auto listener = makeObject<RemoveListener, RemoveListener>();
    const QuorSmartPointer<IPFWListenerInterface> enrolled(listener.get());
    EXPECT_OK(s.pfw->addListener(enrolled));
    // Adding the same listener again succeeds and has no effect: the lists below would hold each
    // object twice if it were enrolled twice.
    EXPECT_OK(s.pfw->addListener(enrolled));

    const auto root = child(model, "Simulation.Assembly", "Root Assembly");
    const auto first = child(root, "Simulation.Instance", "First");
    child(first, "Simulation.Load", "Load");
    child(root, "Simulation.Instance", "Second");
    const auto extension = child(model, "Simulation.GenericContainer", "Extension");
    const auto keeper = child(model, "Simulation.Part", "Keeper");
    // One link leads into the subtree that is about to go and one leads back to Keeper itself, so
    // the check on the links can tell a removed target from one that stays.
    link(keeper, "uses", {first, keeper});
    // A listener that deletes another object, and the object itself again, from inside a notice.
    listener->onNotice = [&](const QuorSmartPointer<IPersistentObject>& object) {
        // Extension lies outside the subtree and is deleted in full here, within the notice for
        // First. The root is already being deleted, so asking again succeeds and gives no second
        // round of notices.
        if (nameOf(object) == "First") {
            EXPECT_OK(extension->deleteObject());
            EXPECT_OK(root->deleteObject());
        }
    };
    Guid rootGuid;
    ASSERT_OK(root->getGuid(rootGuid));

    ASSERT_OK(root->deleteObject());
    // Root Assembly and First are announced, then Extension from inside the notice for First, and
    // then the walk goes on with Load below First and with Second.
    EXPECT_EQ(listener->before,
              (std::vector<std::string>{"Root Assembly", "First", "Extension", "Load", "Second"}));
    // Extension's deletion ends inside the notice for First and so gives the first of the five
    // guids. The root's own tree follows, parent first, which puts the root at index 1.
    ASSERT_EQ(listener->after.size(), 5u);
    EXPECT_EQ(listener->after[1], rootGuid) << "the notices of the subtree follow the one of Extension";

    ObjectList children, uses;
    ASSERT_OK(model->getChildren(children));
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(nameOf(children[0]), "Keeper");
    // The link to First went with its target. The other link of the same name stays, so the list
    // shrinks to one entry and leaves no empty place.
    ASSERT_OK(keeper.cast<IStoredObject>()->getLinks("uses", uses));
    ASSERT_EQ(uses.size(), 1u);
    EXPECT_EQ(nameOf(uses[0]), "Keeper");
    QuorSmartPointer<IPersistentObject> gone;
    EXPECT_EQ(s.pfw->getObjectByGuid(rootGuid, gone).getCode(), Host::storeNotFoundCode);
    // Once the deletion is over, the same call that succeeded during the notice answers that the
    // object is gone.
    EXPECT_EQ(root->deleteObject().getCode(), Host::storeObjectGoneCode);
    ASSERT_OK(s.store->closeProject());
}

// Deletes objects in a shuffled order and, after every tenth of them, looks up all 3000 guids,
// those of deleted objects included.
TEST_F(ObjectStoreTest, EveryObjectLeftIsFoundByItsGuidWhileOthersAreDeletedInAnyOrder) {
    // Enough objects that the project's index grows several times and its places lie in long runs, so that
    // each deletion has to keep the objects after it in reach.
    constexpr std::size_t count = 3000;
    std::vector<QuorSmartPointer<IPersistentObject>> objects;
    objects.reserve(count);
    std::vector<Guid> guids(count);
    for (std::size_t i = 0; i < count; ++i) {
        objects.push_back(child(model, "Simulation.Part", "Part" + std::to_string(i)));
        ASSERT_OK(objects.back()->getGuid(guids[i]));
    }
    // The fixed seed gives the same order on each run with the same library, so a failure can be
    // repeated.
    std::vector<std::size_t> order(count);
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), std::mt19937(20270103));

    std::vector<bool> deleted(count, false);
    // An ASSERT_OK in this lambda leaves the lambda and not the test, so a failed lookup ends one
    // round of checks and the deletions go on.
    const auto checkAll = [&] {
        for (std::size_t i = 0; i < count; ++i) {
            QuorSmartPointer<IPersistentObject> found;
            if (deleted[i]) {
                EXPECT_EQ(s.pfw->getObjectByGuid(guids[i], found).getCode(), Host::storeNotFoundCode) << i;
            } else {
                // The name is compared too, so a lookup that ended at another object's place would
                // be noticed.
                ASSERT_OK(s.pfw->getObjectByGuid(guids[i], found));
                EXPECT_EQ(nameOf(found), "Part" + std::to_string(i));
            }
        }
    };
    // Nine tenths go, a tenth at a time.
    for (std::size_t step = 0; step < 9; ++step) {
        // With 3000 objects a step covers 300 places of the order: step 0 takes 0 to 299 and step
        // 8 takes 2400 to 2699. The last 300 are left, which is the count / 10 checked below.
        for (std::size_t k = step * count / 10; k < (step + 1) * count / 10; ++k) {
            ASSERT_OK(objects[order[k]]->deleteObject());
            deleted[order[k]] = true;
        }
        checkAll();
    }
    ObjectList children;
    ASSERT_OK(model->getChildren(children));
    EXPECT_EQ(children.size(), count / 10);
    ASSERT_OK(s.store->closeProject());
}

TEST_F(ObjectStoreTest, NamesComeFromTheRegisteredBaseNameAndTheFirstFreeNumber) {
    // Beam is registered with numbers from 7 on. The second registration, made with false, does
    // not replace it, so no object below is called Ignored.
    EXPECT_OK(s.pfw->registerBaseName(u("Simulation.Part"), u("Beam"), 7, true));
    EXPECT_OK(s.pfw->registerBaseName(u("Simulation.Part"), u("Ignored"), 1, false));
    child(model, "Simulation.Part", "Beam8");
    child(model, "Simulation.Load", "Beam9"); // another type does not take the name
    // The first free number from 7 is 7. Then 8 is taken by the Part Beam8, so 9 follows, which
    // the Load of that name does not block, and then 10.
    const char* expected[] = {"Beam7", "Beam9", "Beam10"};
    for (const auto* name : expected)
        EXPECT_EQ(nameOf(child(model, "Simulation.Part", "")), name);
    // No base name was registered for this type, so the last part of the type name serves as one
    // and the numbers start at 1.
    EXPECT_EQ(nameOf(child(model, "Simulation.Constraint", "")), "Constraint1");
}

TEST_F(ObjectStoreTest, TheAttachedServiceIsTheOneLastAttached) {
    const auto part = child(model, "Simulation.Part", "Spar");
    // The service has no behaviour of its own; the test needs its identity alone, to see that the
    // same object comes back.
    const auto wrapper = makeObject<QuorIService, QuorObject<QuorIService>>();
    QuorSmartPointer<QuorIService> attached;
    EXPECT_OK(part->getAttachedService(attached));
    EXPECT_FALSE(attached);
    EXPECT_OK(part.cast<IStoredObject>()->attachService(wrapper));
    EXPECT_OK(part->getAttachedService(attached));
    EXPECT_EQ(attached, wrapper);
    // Attaching a null pointer takes the service away. Reading it then succeeds with an empty
    // pointer, just as it did before the first one was attached.
    EXPECT_OK(part.cast<IStoredObject>()->attachService(nullptr));
    EXPECT_OK(part->getAttachedService(attached));
    EXPECT_FALSE(attached);
}

// One thread replaces the service 5000 times while this one reads it. With i % 4 == 3 a null is
// attached, so the reader meets both changes of service and times without any.
TEST_F(ObjectStoreTest, TheAttachedServiceIsReadWhileAnotherThreadReplacesIt) {
    const auto part = child(model, "Simulation.Part", "Spar");
    const auto stored = part.cast<IStoredObject>();
    constexpr int replacements = 5000;
    std::atomic<bool> done{false};
    std::thread replacer([&] {
        // The store holds each service alone, so that replacing it lets it go.
        for (int i = 0; i < replacements; ++i)
            EXPECT_OK(stored->attachService(
                i % 4 == 3 ? nullptr : makeObject<QuorIService, QuorObject<QuorIService>>()));
        done = true;
    });
    // The flag is copied before the read and tested after it, so at least one read comes after the
    // last replacement.
    for (bool finished = false; !finished;) {
        finished = done;
        QuorSmartPointer<QuorIService> attached;
        EXPECT_OK(part->getAttachedService(attached));
        if (attached) {
            // Calling the service shows that it is still alive: the pointer handed to the reader
            // has to keep it, even if the replacer has since made the store let go of it.
            EXPECT_GT(attached->getInstanceID(), 0);
        }
    }
    replacer.join();
}

TEST_F(ObjectStoreTest, WritesMadeWhileCommitsRunAreWrittenByTheNext) {
    using Host::FieldAttribute;
    // The parts are kept as guids because the project is closed and reopened in each of the four
    // passes, and the pointers are fetched anew from them.
    std::vector<Guid> guids;
    for (int i = 0; i < 40; ++i) {
        const auto part = child(model, "Simulation.Part", "");
        EXPECT_OK(part.cast<IStoredObject>()->setIntegerField(FieldAttribute::nodeState, 0));
        guids.emplace_back();
        EXPECT_OK(part->getGuid(guids.back()));
    }
    const auto path = u((directory.path() / "project.qtp").string());
    // Each time, rounds of writes of every part against commits in a loop: the writes of a part after the
    // first since a commit find its row marked and take no lock, and the last round may meet a commit that
    // is writing the rows it has read. What the file holds is read back after each time.
    constexpr int64_t rounds = 500;
    for (int time = 0; time < 4; ++time) {
        SCOPED_TRACE(time);
        std::vector<QuorSmartPointer<IPersistentObject>> parts;
        for (const auto& guid : guids) {
            parts.emplace_back();
            ASSERT_OK(s.pfw->getObjectByGuid(guid, parts.back()));
        }
        // Starts the pass with no pending changes, so the first write to a part in the thread
        // below is the one that has to mark its row.
        ASSERT_OK(s.session->commit());
        std::atomic<bool> done{false};
        std::thread writer([&] {
            for (int64_t round = 1; round <= rounds; ++round)
                for (const auto& part : parts) {
                    // The last round leaves the state at 500 in every pass, but the revision at
                    // 500, 501, 502 and 503 in turn. A revision left in the file by an earlier
                    // pass would therefore show.
                    EXPECT_OK(part.cast<IStoredObject>()->setIntegerField(FieldAttribute::nodeState, round));
                    EXPECT_OK(part->setRevision(static_cast<uint64_t>(round + time)));
                }
            done = true;
        });
        // Commits run on this thread for as long as the other one writes, so they fall at changing
        // points of the rounds.
        while (!done)
            EXPECT_OK(s.session->commit());
        writer.join();
        // The writer may have finished while the last commit of the loop was running. This one,
        // after the join, takes in whatever that commit did not.
        ASSERT_OK(s.session->commit());
        // Lets go of the pointers before the project is closed; the checks below fetch the parts
        // again by guid.
        parts.clear();

        ASSERT_OK(s.store->closeProject());
        ASSERT_OK(s.store->openProject(path));
        for (const auto& guid : guids) {
            QuorSmartPointer<IPersistentObject> reopened;
            ASSERT_OK(s.pfw->getObjectByGuid(guid, reopened));
            QuorAny state;
            uint64_t revision = 0;
            EXPECT_OK(reopened.cast<IStoredObject>()->getAttribute(u("tarn.state"), state));
            EXPECT_OK(reopened.cast<IStoredObject>()->getRevision(revision));
            EXPECT_TRUE(state.holds<int64_t>() && state.as<int64_t>() == rounds);
            EXPECT_EQ(revision, static_cast<uint64_t>(rounds + time));
        }
    }
}

// A field attribute can be reached through its field or through its name. Each step writes in one
// of the two ways and then reads all three fields, so that an effect on a neighbouring field shows
// as well.
TEST_F(ObjectStoreTest, FieldAttributesReadAsTheAttributesOfTheirNames) {
    using Host::FieldAttribute;
    const auto part = child(model, "Simulation.Part", "Spar");
    const auto stored = part.cast<IStoredObject>();
    // Turns a read into a tuple of three parts: whether there is a value, whether it is a signed
    // integer, and the integer, which is 0 where there is none.
    const auto field = [&](FieldAttribute which) {
        Host::FieldValue value;
        EXPECT_OK(stored->readField(which, value));
        return std::tuple{value.present, value.integer, value.value};
    };
    const auto byName = [&](std::string_view name) {
        QuorAny value;
        EXPECT_OK(stored->findAttribute(u(name), value));
        return value;
    };
    using Read = std::tuple<bool, bool, int64_t>;
    constexpr Read absent{false, false, 0};
    EXPECT_EQ(field(FieldAttribute::nodeState), absent);

    // A write and what the three fields have to read after it. The expectations build on the steps
    // before, so the steps cannot be moved or left out singly.
    struct Step {
        const char* what;
        std::function<void()> write;
        Read state, updateMode, changes;
    };
    // A text, an unsigned integer and a sequence read as present but not as integers, with the
    // value 0; a signed integer by name reads like one set through the field. The name tarn.State
    // is a separate attribute and leaves the field at -2. An empty value removes the attribute.
    const Step steps[] = {
        {"an integer through the field",
         [&] { EXPECT_OK(stored->setIntegerField(FieldAttribute::nodeState, 3)); },
         {true, true, 3},
         absent,
         absent},
        {"a text by name",
         [&] { setAttribute(part, "tarn.state", QuorAny(std::string("ready"))); },
         {true, false, 0},
         absent,
         absent},
        {"an unsigned integer by name",
         [&] { setAttribute(part, "tarn.state", QuorAny(uint64_t{5})); },
         {true, false, 0},
         absent,
         absent},
        {"a signed integer by name",
         [&] { setAttribute(part, "tarn.state", QuorAny(int64_t{-2})); },
         {true, true, -2},
         absent,
         absent},
        {"a name that differs in case",
         [&] { setAttribute(part, "tarn.State", QuorAny(int64_t{9})); },
         {true, true, -2},
         absent,
         absent},
        {"another field",
         [&] { EXPECT_OK(stored->setIntegerField(FieldAttribute::updateMode, 1)); },
         {true, true, -2},
         {true, true, 1},
         absent},
        {"a sequence by name",
         [&] { setAttribute(part, "tarn.changes", QuorAny(QuorSequence<QuorAny>{QuorAny(uint64_t{4})})); },
         {true, true, -2},
         {true, true, 1},
         {true, false, 0}},
        {"the value removed by name",
         [&] { setAttribute(part, "tarn.state", QuorAny()); },
         absent,
         {true, true, 1},
         {true, false, 0}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.write();
        EXPECT_EQ(field(FieldAttribute::nodeState), step.state);
        EXPECT_EQ(field(FieldAttribute::updateMode), step.updateMode);
        EXPECT_EQ(field(FieldAttribute::changes), step.changes);
    }
    // The same state seen by name: the removed attribute reads as empty and findAttribute still
    // succeeds, while the name that differs in case has kept its 9.
    EXPECT_TRUE(byName("tarn.state").empty());
    EXPECT_EQ(byName("tarn.updateMode").as<int64_t>(), 1);
    EXPECT_EQ(byName("tarn.State").as<int64_t>(), 9);

    // The fields come back with the attributes from the file.
    EXPECT_OK(stored->setIntegerField(FieldAttribute::nodeState, 2));
    Guid guid;
    EXPECT_OK(part->getGuid(guid));
    ASSERT_OK(s.session->commit());
    ASSERT_OK(s.store->closeProject());
    // The pointer from before the close is still held, but reading through it fails. After the
    // reopening a new one has to be fetched by guid.
    Host::FieldValue closed;
    EXPECT_TRUE(stored->readField(FieldAttribute::nodeState, closed).failed());
    ASSERT_OK(s.store->openProject(u((directory.path() / "project.qtp").string())));
    QuorSmartPointer<IPersistentObject> reopened;
    ASSERT_OK(s.pfw->getObjectByGuid(guid, reopened));
    const auto again = reopened.cast<IStoredObject>();
    Host::FieldValue state, updateMode, changes;
    EXPECT_OK(again->readField(FieldAttribute::nodeState, state));
    EXPECT_OK(again->readField(FieldAttribute::updateMode, updateMode));
    EXPECT_OK(again->readField(FieldAttribute::changes, changes));
    EXPECT_EQ(std::tuple(state.present, state.integer, state.value), (Read{true, true, 2}));
    EXPECT_EQ(std::tuple(updateMode.present, updateMode.integer, updateMode.value), (Read{true, true, 1}));
    // The sequence comes back from the file as present and not an integer, as it was before the
    // commit.
    EXPECT_EQ(std::tuple(changes.present, changes.integer), std::tuple(true, false));
}

// Integer fields have to look like any other attribute from outside. The same check runs three
// times: after the first writes, after a change of kind and back, and after the file was reopened.
TEST_F(ObjectStoreTest, IntegerFieldAttributesAreListedReadAndStoredAmongTheOthers) {
    using Host::FieldAttribute;
    const auto part = child(model, "Simulation.Part", "Spar");
    const auto stored = part.cast<IStoredObject>();
    // Names that sort before, between and after the field attributes' own.
    setAttribute(part, "tarn.c", QuorAny(int64_t{1}));
    // The state is set through its field and the update mode by its name, so both ways of writing
    // are covered by the same list.
    EXPECT_OK(stored->setIntegerField(FieldAttribute::nodeState, 3));
    setAttribute(part, "tarn.r", QuorAny(u("between")));
    setAttribute(part, "tarn.updateMode", QuorAny(int64_t{-7}));
    setAttribute(part, "tarn.t", QuorAny(true));
    setAttribute(part, "tarn.changes", QuorAny(QuorSequence<QuorAny>{QuorAny(uint64_t{4})}));
    setAttribute(part, "zeta", QuorAny(2.5));

    // Takes the object as a parameter so that it can check the part at hand and the one read back
    // from the file alike.
    const auto expectHeld = [](const QuorSmartPointer<IPersistentObject>& object) {
        const auto held = object.cast<IStoredObject>();
        QuorSequence<UnicodeString> names;
        EXPECT_OK(held->getAttributeNames(names));
        std::vector<std::string> listed;
        for (const auto& name : names)
            listed.push_back(stringFromUString(name));
        // The names are listed in sorted order, with the field attributes in their places:
        // tarn.state between tarn.r and tarn.t, and tarn.c before tarn.changes, which begins with
        // it.
        EXPECT_EQ(listed, (std::vector<std::string>{"tarn.c", "tarn.changes", "tarn.r", "tarn.state",
                                                    "tarn.t", "tarn.updateMode", "zeta"}));
        // Three ways of reading by name, getAttribute, findAttribute and getTaggedData, have to
        // find integers that were stored as fields.
        QuorAny state, updateMode, tagged;
        EXPECT_OK(held->getAttribute(u("tarn.state"), state));
        EXPECT_OK(held->findAttribute(u("tarn.updateMode"), updateMode));
        EXPECT_OK(object->getTaggedData(u("tarn.state"), tagged));
        EXPECT_TRUE(state.holds<int64_t>() && state.as<int64_t>() == 3);
        EXPECT_TRUE(tagged.holds<int64_t>() && tagged.as<int64_t>() == 3);
        EXPECT_TRUE(updateMode.holds<int64_t>() && updateMode.as<int64_t>() == -7);
    };
    expectHeld(part);

    // A field attribute that takes another kind by name, and then an integer again, is held once.
    setAttribute(part, "tarn.state", QuorAny(u("ready")));
    QuorAny text;
    EXPECT_OK(stored->getAttribute(u("tarn.state"), text));
    EXPECT_TRUE(text.holds<UnicodeString>());
    // Going back to an integer has to take the text away. If both stayed, tarn.state would be
    // listed twice or read as the text.
    EXPECT_OK(stored->setIntegerField(FieldAttribute::nodeState, 3));
    expectHeld(part);

    Guid guid;
    ASSERT_OK(part->getGuid(guid));
    ASSERT_OK(s.session->commit());
    ASSERT_OK(s.store->closeProject());
    ASSERT_OK(s.store->openProject(u((directory.path() / "project.qtp").string())));
    QuorSmartPointer<IPersistentObject> reopened;
    ASSERT_OK(s.pfw->getObjectByGuid(guid, reopened));
    expectHeld(reopened);
}

// Three threads work on one object: one writes its state, one looks the object up, and this one
// reads the state through the field. A value that was never written, or one older than a value
// already read, would fail.
TEST_F(ObjectStoreTest, FieldReadsAndLookupsOnOtherThreadsSeeOnlyWhatWasStored) {
    using Host::FieldAttribute;
    const auto part = child(model, "Simulation.Part", "Spar");
    Guid guid;
    ASSERT_OK(part->getGuid(guid));
    constexpr int64_t writes = 2000;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        const auto stored = part.cast<IStoredObject>();
        // Each integer is written once and in rising order, and after every third one a text takes
        // its place. As 2000 is not divisible by 3, the last write is an integer, which the final
        // check relies on.
        for (int64_t value = 1; value <= writes; ++value) {
            EXPECT_OK(stored->setIntegerField(FieldAttribute::nodeState, value));
            if (value % 3 == 0)
                EXPECT_OK(stored->setAttribute(u("tarn.state"), QuorAny(std::string("between"))));
        }
        done = true;
    });
    std::thread looker([&] {
        // Each look-up hands out the object's view or a new one while the last is let go elsewhere.
        while (!done) {
            QuorSmartPointer<IPersistentObject> found;
            EXPECT_OK(s.pfw->getObjectByGuid(guid, found));
            Guid foundGuid;
            EXPECT_OK(found->getGuid(foundGuid));
            EXPECT_EQ(foundGuid, guid);
        }
    });
    // The integers read never go back and are ones that were written.
    int64_t last = 0;
    const auto stored = part.cast<IStoredObject>();
    // The flag is copied before the read, so the loop ends after at least one read that follows
    // the last write.
    for (bool finished = false; !finished;) {
        finished = done;
        Host::FieldValue value;
        EXPECT_OK(stored->readField(FieldAttribute::nodeState, value));
        // Before the first write the field is absent, and after every third one it holds a text.
        // Neither says anything about the order of the integers, so such reads are passed over.
        if (!value.integer)
            continue;
        EXPECT_GE(value.value, last);
        EXPECT_LE(value.value, writes);
        last = value.value;
    }
    // With both threads joined nothing changes the state any more, and the last integer written,
    // 2000, has to be what is read.
    writer.join();
    looker.join();
    Host::FieldValue final;
    EXPECT_OK(stored->readField(FieldAttribute::nodeState, final));
    EXPECT_EQ(std::tuple(final.integer, final.value), std::tuple(true, writes));
}

// Four threads look up two objects 3000 times each and check that the pointer they hold keeps its
// identity, its name and its guid.
TEST_F(ObjectStoreTest, AViewHeldStaysTheSameWhileOtherLookupsLetTheirsGo) {
    // Nobody else holds the objects' views, so the threads' look-ups make them, share them and let them go
    // again, and a view on its way out meets look-ups that need a new one.
    Guid guids[2];
    // The pointer returned by child is a temporary and is gone at the end of the statement; the
    // guid is all that is kept.
    for (std::size_t i = 0; i < std::size(guids); ++i)
        ASSERT_OK(child(model, "Simulation.Part", i == 0 ? "Rib" : "Web")->getGuid(guids[i]));
    const auto lookUps = [&](std::size_t thread) {
        for (int round = 0; round < 3000; ++round) {
            // Each thread changes to the other object in every round: in round 0 the threads 0 and
            // 2 start with Rib and 1 and 3 with Web. An object is thus looked up by some threads
            // while others have just let go of it.
            const Guid& guid = guids[(thread + static_cast<std::size_t>(round)) % std::size(guids)];
            QuorSmartPointer<IPersistentObject> found;
            ASSERT_OK(s.pfw->getObjectByGuid(guid, found));
            // Taken right after the lookup and compared at the end of the round, with two other
            // calls through the pointer in between.
            const int64_t instance = found->getInstanceID();
            UnicodeString name;
            EXPECT_OK(found->getName(name));
            EXPECT_EQ(name, u(guid == guids[0] ? "Rib" : "Web"));
            Guid foundGuid;
            EXPECT_OK(found->getGuid(foundGuid));
            EXPECT_EQ(foundGuid, guid);
            // The view held is still the one found, whatever the other threads' views did meanwhile.
            EXPECT_EQ(found->getInstanceID(), instance);
        }
    };
    std::vector<std::thread> threads;
    for (std::size_t thread = 0; thread < 4; ++thread)
        threads.emplace_back(lookUps, thread);
    for (auto& thread : threads)
        thread.join();
}

TEST_F(ObjectStoreTest, ViewsLetGoOnAnotherThreadWhileTheirObjectsLeaveTheProject) {
    // A material's view lies apart from its record, which names it; the views are let go of on one thread
    // while the other thread takes their objects out of the project and lets go of what the records held.
    QuorSmartPointer<IModel> madeModel;
    ASSERT_OK(s.store->createModel(u("Tail"), madeModel));
    const auto tail = madeModel.cast<IPersistentObject>();
    // The order of the cases matters: the first deletes the model Tail and needs the open project,
    // the second closes the project and comes last. Materials are made below the model named in
    // the pair.
    const std::pair<QuorSmartPointer<IPersistentObject>, std::function<QuorResult_24_8()>> cases[] = {
        {tail, [&] { return tail->deleteObject(); }},
        {model, [&] { return s.store->closeProject(); }},
    };
    for (const auto& [parent, takeOut] : cases) {
        std::vector<QuorSmartPointer<IPersistentObject>> views;
        for (int i = 0; i < 300; ++i)
            views.push_back(child(parent, "Simulation.Material", "Steel " + std::to_string(i)));
        // Both threads arrive here before either goes on, so letting go of the 300 views and
        // taking the objects out start together. Without it one side might be done before the
        // other began.
        std::latch start(2);
        std::thread releasing([&] {
            start.arrive_and_wait();
            // The views go one by one from the end, which spreads their release over the time the
            // other thread needs. From the start until the join no other thread touches the
            // vector.
            while (!views.empty())
                views.pop_back();
        });
        start.arrive_and_wait();
        EXPECT_OK(takeOut());
        // The join comes before the vector and the latch go out of scope, as the thread uses both
        // by reference.
        releasing.join();
    }
}

// The project and the model made in SetUp are no steps of the history: undo and redo both answer
// with the not-found code.
TEST_F(ObjectStoreTest, AHistoryWithoutStepsHasNothingToUndoOrRedo) {
    const auto history = s.service.cast<IPFWUndoRedo>();
    const std::pair<const char*, std::function<QuorResult_24_8()>> calls[] = {
        {"undo", [&] { return history->undo(); }},
        {"redo", [&] { return history->redo(); }},
    };
    for (const auto& [name, call] : calls) {
        const auto result = call();
        EXPECT_EQ(result.getCode(), Host::storeNotFoundCode) << name;
    }
}

} // namespace
} // namespace Quor::Testing
