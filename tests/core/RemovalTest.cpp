// Deleting stored objects through the host's store: the object's node, its cache entry and its extension
// data go with it, whether its model is loaded or is loaded again later; a wrapper that refuses the notice
// changes nothing of that; and once the core has cleaned up, its listeners do nothing.

#include "support/ModelFixture.h"

#include <objects/EngineeringObject.h>
#include <services/Faults.h>
#include <services/Results.h>

#include <TarnCore/ITarnCoreAccessor.h>
#include <TarnCore/ITarnProxyCache.h>

#include <Quor/PersistenceFW/Listeners.h>
#include <Quor/Services/ObjectCleanup.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace Quor::Testing {
namespace {

using Tarn::ITarnObject;
using Tarn::ModelState;

/// The name of the container in which a created model keeps the objects that carry extension data.
constexpr std::string_view extensionContainerName = "Tarn_InternalExtensionDataGenericContainer";

bool holds(const QuorSequence<Guid>& guids, const Guid& guid) {
    return std::find(guids.begin(), guids.end(), guid) != guids.end();
}

/// The operations of the removal that `object` was told of, in order.
std::vector<std::string> removalCalls(const QuorSmartPointer<ITarnObject>& object) {
    std::vector<std::string> calls;
    // The calls keep the order of the wrapper's own log, and other calls are passed over.
    // Comparing the result with a whole list therefore also catches a step that is repeated,
    // missing or out of turn.
    for (const auto& call : object.cast<Host::IEngineeringObject>()->getCalls())
        if (call == "onPreRemove" || call == "removeBacklinksToMe" || call == "removeWithoutFlag" ||
            call == "removeWithFlag")
            calls.push_back(call);
    return calls;
}

// The notice comes first, then the back links, then the removal itself. Since removalCalls also
// collects removeWithFlag, a removal that took that way would not match this list.
const std::vector<std::string> fullRemoval = {"onPreRemove", "removeBacklinksToMe", "removeWithoutFlag"};

/// The lines of the removal listener that `call` writes to standard output.
std::vector<std::string> removalTrace(const std::function<void()>& call) {
    ::testing::internal::CaptureStdout();
    // GoogleTest allows one capture of standard output at a time, so `call` must not start one of
    // its own.
    call();
    std::istringstream output(::testing::internal::GetCapturedStdout());
    std::vector<std::string> lines;
    for (std::string line; std::getline(output, line);)
        if (line.starts_with("TarnCore::onPreRemove"))
            lines.push_back(line);
    return lines;
}

// Adds to the model fixture what a removal test needs: objects with extension data, a look into
// the store by Guid, and a way to close the model. A test deletes through the persistence
// interface and then asks the core's manager and cache what is left, so the core's listeners are
// tested through the path by which the host reaches them.
class RemovalTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        // Tests here add an object to the cache and rely on finding it before the removal, so the
        // cache has to be on from the start.
        host.core<Tarn::ITarnCoreAccessorInterface>()->setProxyCacheEnabled(true);
    }

    /// A part whose extension data is kept as other components keep it: the part's tagged value is the
    /// extension object, a stored object in the model's extension-data container that links to the object
    /// of the data.
    struct ExtendedPart {
        QuorSmartPointer<ITarnObject> part;
        Guid extension;
        Guid data;
    };
    // Builds the chain from its end: first the data, then the holder that links to it, then the
    // part whose tag refers to the holder's wrapper. Guids are handed back for the two inner
    // objects because the tests ask for them after the deletion, when only the store can say
    // whether they still exist.
    ExtendedPart extendedPart(const std::string& name) {
        const auto container = extensionContainer();
        const auto data = child(container, "Simulation.DynamicPersistentObject", name + "Data");
        const auto holder = child(container, "Simulation.DynamicPersistentObject", name + "Extension");
        setAttribute(holder, Host::StoreNames::dynamicTypeNameAttribute,
                     QuorAny(u("Tarn_Internal::ExtensionData")));
        link(holder, Host::ObjectNames::extensionDataLink, {data});
        // Wrapped only after the type name and the link are in place, so the factory is given a
        // finished holder.
        const auto extension = factory->wrapObject(holder);
        ExtendedPart made{part(name), guidOf(holder), guidOf(data)};
        setAttribute(made.part->getPersistentObject(), "Tarn_InternalExtensionDataTag",
                     QuorAny(asService(extension)));
        return made;
    }

    // Looks for the container by name among the model's direct children. If none matches, the test
    // is marked as failed but goes on, with a null pointer as the result.
    QuorSmartPointer<IPersistentObject> extensionContainer() {
        ObjectList children;
        EXPECT_OK(model->getChildren(children));
        for (const auto& object : children) {
            UnicodeString name;
            EXPECT_OK(object->getName(name));
            if (name == u(extensionContainerName))
                return object;
        }
        ADD_FAILURE() << "the created model has no extension-data container";
        return {};
    }

    static Guid guidOf(const QuorSmartPointer<IPersistentObject>& object) {
        Guid guid;
        EXPECT_OK(object->getGuid(guid));
        return guid;
    }

    // Asks the store by Guid, since a pointer that a test still holds would say nothing about
    // whether the object is stored. Any failed lookup counts as not stored.
    bool stored(const Guid& guid) const {
        QuorSmartPointer<IPersistentObject> found;
        return pfw->getObjectByGuid(guid, found).isOK();
    }

    // The save comes before the close because the tests that open the model again expect the nodes
    // and dependencies they made earlier to come back from it.
    void closeModel() {
        project->updateModelState(model, ModelState::Save);
        project->updateModelState(model, ModelState::Close);
    }

    // These initialisers run when the fixture is constructed, before SetUp, so `store` and `host`
    // must be usable as soon as the base class is constructed.
    QuorSmartPointer<IPFW> pfw = store.cast<IPFW>();
    QuorSmartPointer<Tarn::ITarnProxyCacheInterface> cache = host.core<Tarn::ITarnProxyCacheInterface>();
};

TEST_F(RemovalTest, ADeletedObjectLeavesNoNodeCacheEntryOrExtensionData) {
    // The second round closes the model before the deletion. The graph cannot be changed then, so
    // the removal must be remembered and take effect when the model is opened again.
    for (const bool loaded : {true, false}) {
        SCOPED_TRACE(loaded ? "deleted while its model is loaded" : "deleted while its model is closed");
        // Each round uses names of its own, because the flap of the first round stays in the same
        // model.
        const auto spar = extendedPart(loaded ? "Spar" : "Rib");
        const auto flap = part(loaded ? "Flap" : "Tab");
        manager->addDependency(spar.part, flap, true);
        const Guid guid = spar.part->getGuid();
        if (!loaded)
            closeModel();
        // Added after the close, so that its absence later can only come from the deletion and not
        // from closing the model.
        cache->addObject(spar.part);
        ASSERT_TRUE(cache->findObject(guid));

        ASSERT_OK(spar.part->getPersistentObject()->deleteObject());
        EXPECT_FALSE(cache->findObject(guid));
        EXPECT_FALSE(stored(guid));
        EXPECT_FALSE(stored(spar.extension));
        EXPECT_FALSE(stored(spar.data));
        // The wrapper is still held here, so its log can be read although the stored object is
        // gone.
        EXPECT_EQ(removalCalls(spar.part), fullRemoval);

        // The graph is looked at only with the model loaded, since that is when a remembered
        // removal shows.
        if (!loaded)
            project->updateModelState(model, ModelState::Open);
        const auto nodes = manager->getAllNodes();
        EXPECT_FALSE(holds(nodes, guid));
        EXPECT_TRUE(holds(nodes, flap->getGuid()));
        // The spar was the flap's only upstream node, so an empty answer means the edge went along
        // with the node.
        EXPECT_EQ(manager->getUpstreamNodes(flap->getGuid()).size(), 0u);
    }
}

TEST_F(RemovalTest, TwoObjectsDeletedWhileTheirModelIsClosedBothLeaveItsGraph) {
    const auto a = part("A"), b = part("B"), c = part("C");
    manager->addDependency(a, b, true);
    manager->addDependency(b, c, true);
    closeModel();
    // Two removals are pending at once. If the second took the place of the first, A would still
    // be in the graph after the open.
    ASSERT_OK(a->getPersistentObject()->deleteObject());
    ASSERT_OK(c->getPersistentObject()->deleteObject());
    project->updateModelState(model, ModelState::Open);
    // B loses its edge on both sides and still stays: removing a neighbour does not take a node
    // out.
    EXPECT_EQ(manager->getAllNodes(), QuorSequence<Guid>{b->getGuid()});
}

TEST_F(RemovalTest, AWrapperThatRefusesTheNoticeLosesItsExtensionDataAndBackLinksAllTheSame) {
    auto behaviour = std::make_shared<Host::ObjectBehaviour>();
    // Only the first of the three operations throws, so the test shows whether the core carries on
    // with the back links and the removal after an exception from the wrapper.
    behaviour->notice = [](Host::IEngineeringObject&, std::string_view operation) {
        if (operation == "onPreRemove")
            throwSystemException(KernelCallFailed, "this part will not be told");
    };
    parts->setBehaviour(behaviour);
    const auto spar = extendedPart("Spar");
    const auto flap = part("Flap");
    // Here the deleted part is the downstream end, the reverse of the first test, so the flap's
    // link to it is what has to go.
    manager->addDependency(flap, spar.part, true);

    ASSERT_OK(spar.part->getPersistentObject()->deleteObject());
    // The refused notice is in the log as well, which is why the full list is expected and not one
    // without its first step.
    EXPECT_EQ(removalCalls(spar.part), fullRemoval);
    EXPECT_FALSE(stored(spar.extension));
    EXPECT_FALSE(stored(spar.data));
    EXPECT_EQ(manager->getAllNodes(), QuorSequence<Guid>{flap->getGuid()});
}

TEST_F(RemovalTest, ARemovalIsTracedWithTheWayItsNodeGoes) {
    const auto spar = part("Spar"), rib = part("Rib");
    // The first two lines differ only in the object's name. The last one tells whether the node
    // leaves the graph at once or is kept for the next open, and so depends on whether the model
    // is loaded.
    const auto told = [](const char* name, const char* node) {
        return std::vector<std::string>{
            std::string("TarnCore::onPreRemove called on Object Type Name: Simulation.Part  Object Name: ") +
                name,
            std::string(
                "TarnCore::onPreRemove removeBacklinksToMe called on Object Type Name: Part::PartObject "
                "Name: ") +
                name,
            node};
    };
    // The removal lines are expected at this level. It is set back to 0 before the model is opened
    // again.
    factory->setDiagnosticsLevel(1);
    // An ASSERT inside the lambda leaves only the lambda. A failed deletion is recorded and the
    // trace is still compared.
    EXPECT_EQ(removalTrace([&] { ASSERT_OK(spar->getPersistentObject()->deleteObject()); }),
              told("Spar", "TarnCore::onPreRemove   removing node if in Dependency Manager graph."));
    closeModel();
    EXPECT_EQ(removalTrace([&] { ASSERT_OK(rib->getPersistentObject()->deleteObject()); }),
              told("Rib", "TarnCore::onPreRemove   saving node in TarnCore to be removed from the Dependency "
                          "Manager graph later when the model is loaded."));
    factory->setDiagnosticsLevel(0);
    project->updateModelState(model, ModelState::Open);
}

// A model has no owner, so nothing is kept to be replayed later; its cache entry goes all the same.
TEST_F(RemovalTest, AModelDeletedWhileNoneIsLoadedLeavesTheCache) {
    closeModel();
    QuorSmartPointer<IModel> made;
    // The store creates this model without any updateModelState call for it, so the core still has
    // no loaded model when it is deleted.
    ASSERT_OK(store->createModel(u("Tail"), made));
    const auto tail = factory->wrapObject(made);
    ASSERT_TRUE(tail);
    cache->addObject(tail);

    // A model is deleted through its persistent-object interface, the same call that the parts
    // use.
    ASSERT_OK(made.cast<IPersistentObject>()->deleteObject());
    EXPECT_EQ(removalCalls(tail), fullRemoval);
    EXPECT_FALSE(cache->findObject(tail->getGuid()));
    project->updateModelState(model, ModelState::Open);
}

// The persistence framework tells of a removal that its own steps refused: the object model keeps the
// object as it was.
TEST_F(RemovalTest, ARefusedRemovalIsOnlyTraced) {
    const auto spar = part("Spar"), flap = part("Flap");
    manager->addDependency(spar, flap, true);
    cache->addObject(spar);
    // A failed result handed to the listener means that the removal did not take place, so the
    // listener must leave its own data alone.
    const auto refused =
        Host::hostResult(Host::injectedFailureCode).addParam("IPersistentObject::deleteObject");
    const auto removal = host.core<IPFWRemoveListenerInterface>();

    factory->setDiagnosticsLevel(1);
    for (const bool variant : {false, true}) {
        SCOPED_TRACE(variant ? "onPreRemoveVariant" : "onPreRemove");
        // The listener is called directly, without a deletion. Exactly one line is expected, and
        // it carries the text of the result; a line from any removal step would break the
        // comparison.
        EXPECT_EQ(removalTrace([&] {
                      const auto object = spar->getPersistentObject();
                      EXPECT_OK(variant ? removal->onPreRemoveVariant(object, refused)
                                        : removal->onPreRemove(object, refused));
                  }),
                  std::vector<std::string>{"TarnCore::onPreRemove rstat error= " + refused.toString()});
    }
    factory->setDiagnosticsLevel(0);
    // The cache entry, the edge to the flap and the empty call log together show that no step of
    // the removal ran.
    EXPECT_TRUE(cache->findObject(spar->getGuid()));
    EXPECT_EQ(manager->getDownstreamNodes(spar->getGuid()), QuorSequence<Guid>{flap->getGuid()});
    EXPECT_EQ(removalCalls(spar), std::vector<std::string>{});
}

TEST_F(RemovalTest, AnOwnerThatCannotBeReadKeepsTheNodeAndTheCacheEntry) {
    const auto spar = part("Spar"), flap = part("Flap");
    manager->addDependency(spar, flap, true);
    // With the model closed, the removal would have to be remembered for the next open, and the
    // failing owner read gets in the way of that.
    closeModel();
    cache->addObject(spar);
    {
        // The failure goes back to the persistence framework.
        const Host::ScopedFault fault("IPersistentObject::getOwner", 1);
        // Called directly, since a deletion through the store does not show what the listener
        // returned.
        const auto result =
            host.core<IPFWRemoveListenerInterface>()->onPreRemove(spar->getPersistentObject(), {});
        EXPECT_EQ(result.getCode(), Host::injectedFailureCode);
    }
    {
        const Host::ScopedFault fault("IPersistentObject::getOwner", 1);
        // The deletion succeeds although the listener fails. The check of the failed operation
        // proves that the fault was really hit, as the result alone would not show it.
        ASSERT_OK(spar->getPersistentObject()->deleteObject());
        EXPECT_EQ(Host::Faults::failedOperation(), "IPersistentObject::getOwner");
    }
    // The listener gave up before it touched the cache, so the entry outlives the stored object.
    EXPECT_TRUE(cache->findObject(spar->getGuid()));
    // Nothing was recorded, but the open finds that the project no longer holds the object and drops its
    // node, saying so.
    testing::internal::CaptureStdout();
    // Captured because the message about the dropped nodes is part of what is expected. It sets
    // this way of losing a node apart from a remembered removal.
    project->updateModelState(model, ModelState::Open);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(holds(manager->getAllNodes(), spar->getGuid()));
    EXPECT_TRUE(holds(manager->getAllNodes(), flap->getGuid()));
    EXPECT_NE(output.find("their nodes are dropped:"), std::string::npos) << output;
}

// The persistence framework may call the core's listeners after the core has let its services go.
TEST(RemovalAfterCleanupTest, TheListenersDoNothingOnceTheCoreHasCleanedUp) {
    TempDirectory directory;
    // Declared after the directory and so destroyed before it: the host is gone when the directory
    // with its project file goes.
    HostOn host{defaultResourceDirectory()};
    const auto store = host->service<Host::IObjectStore>("Quor.PersistenceFW.CAEData.PFW");
    ASSERT_OK(store->createProject(u((directory.path() / "cleanup.qtp").string()), u("G")));
    QuorSmartPointer<IModel> made;
    ASSERT_OK(store->createModel(u("Wing"), made));
    const auto model = made.cast<IPersistentObject>();
    // Tells the core of the new model, which the fixture would otherwise do. The parts and the
    // dependency below are made in that model.
    host.core<Tarn::ITarnProjectInterface>()->updateModelState(model, ModelState::Create);
    const auto factory = host.core<Tarn::ITarnObjectFactoryInterface>();
    const auto spar = factory->createObject(u("Part::Part"), u("Spar"), model);
    const auto flap = factory->createObject(u("Part::Part"), u("Flap"), model);
    host.core<Tarn::ITarnDependencyManagerInterface>()->addDependency(spar, flap, true);
    // The object and the Guid below are fetched before the cleanup, so that the later calls need
    // nothing more from the core than its listeners.
    const auto object = spar->getPersistentObject();
    const QuorSequence<Guid> downstream{flap->getGuid()};

    const auto core = host->findService("Quor.Tarn.TarnCore");
    // The core is held by `core` across the cleanup, and the listener interfaces are then taken
    // from that same pointer.
    ASSERT_OK(core.cast<QuorIObjectCleanupInterface>()->cleanup());

    const auto removal = core.cast<IPFWRemoveListenerInterface>();
    const auto changes = core.cast<IPFWDependencyChangeURListenerInterface>();
    const auto moves = core.cast<IPFWInteractionMoveURListenerInterface>();
    // The arguments are real objects with a real dependency between them, so success cannot come
    // from empty input being skipped.
    EXPECT_OK(removal->onPreRemove(object, {}));
    EXPECT_OK(removal->onPreRemoveVariant(object, {}));
    EXPECT_OK(changes->onUndoAddDependency(object, downstream));
    EXPECT_OK(changes->onRedoAddDependency(object, downstream));
    EXPECT_OK(changes->onUndoRemoveDependency(object, downstream));
    EXPECT_OK(changes->onRedoRemoveDependency(object, downstream));
    // One object fills all three places, which is enough because the listener is expected to do
    // nothing with them.
    EXPECT_OK(moves->onUndoInteractionMove(object, object, object));
    EXPECT_OK(moves->onRedoInteractionMove(object, object, object));
}

} // namespace
} // namespace Quor::Testing
