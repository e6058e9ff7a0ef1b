// The host's engineering object: what it keeps in its stored object survives a commit and a reopen by
// another host; what it does when called follows the behaviour set for its type.

#include "support/StartedCore.h"
#include "support/TempDirectory.h"

#include <objects/Adapters.h>
#include <objects/EngineeringObject.h>
#include <persistence/Persistence.h>

#include <TarnCore/ITarnObject.h>
#include <TarnCore/ITarnObjectFactory.h>
#include <TarnCore/ITarnObjectKinds.h>

#include <Quor/Exception.h>
#include <Quor/PersistenceFW/PersistenceFW.h>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace Quor::Testing {
namespace {

using namespace PersistenceFW::CAEData;
using namespace Tarn;

UnicodeString u(std::string_view text) {
    return uStringFromString(text);
}

#define ASSERT_OK(call)                                                                                      \
    do {                                                                                                     \
        const ::Quor::QuorResult_24_8 result_ = (call);                                                      \
        ASSERT_TRUE(result_.isOK()) << #call << ": " << result_.toString();                                  \
    } while (false)

/// The objects of the model "Wing" of the project file, wrapped by the core of a host of its own.
struct Session {
    HostOn host{defaultResourceDirectory()};
    QuorSmartPointer<Host::IObjectStore> store =
        host->service<Host::IObjectStore>("Quor.PersistenceFW.CAEData.PFW");
    QuorSmartPointer<ITarnObjectFactoryInterface> factory = host.core<ITarnObjectFactoryInterface>();

    /// A new project `<stem>.tarn` in `directory` named `projectName`, and its new model "Wing"; empty when
    /// either fails.
    QuorSmartPointer<IModel> newProject(const TempDirectory& directory, const std::string& stem,
                                        const std::string& projectName) {
        QuorSmartPointer<IModel> model;
        EXPECT_TRUE(
            store->createProject(u((directory.path() / (stem + ".tarn")).string()), u(projectName)).isOK());
        EXPECT_TRUE(store->createModel(u("Wing"), model).isOK());
        return model;
    }
    /// The host's adapter of the part types, whose type managers take the behaviours the tests give.
    Host::ObjectAdapter* parts() {
        return dynamic_cast<Host::ObjectAdapter*>(host->findService("Quor.Tarn.PartsAdapter").get());
    }

    QuorSmartPointer<ITarnObject> find(const std::string& name) {
        QuorSmartPointer<IModel> model;
        EXPECT_TRUE(
            host->service<IPFW>("Quor.PersistenceFW.CAEData.PFW")->openModel(u("Wing"), model).isOK());
        QuorSequence<QuorSmartPointer<IPersistentObject>> children;
        EXPECT_TRUE(model.cast<IPersistentObject>()->getChildren(children).isOK());
        for (const auto& child : children) {
            UnicodeString childName;
            if (child->getName(childName).isOK() && childName == u(name))
                return factory->wrapObject(child);
        }
        return {};
    }
};

TEST(EngineeringObject, WhatItKeepsIsSavedAndReopened) {
    TempDirectory directory;
    const std::string path = (directory.path() / "saved.tarn").string();
    {
        Session first;
        ASSERT_OK(first.store->createProject(u(path), u("Saved")));
        QuorSmartPointer<IModel> model;
        ASSERT_OK(first.store->createModel(u("Wing"), model));
        const auto spar =
            first.factory->createObject(u("Part::Part"), u("Spar"), model.cast<IPersistentObject>());
        const auto rib =
            first.factory->createObject(u("Part::Part"), u("Rib"), model.cast<IPersistentObject>());
        const auto load =
            first.factory->createObject(u("Load::Load"), u("Lift"), model.cast<IPersistentObject>());
        spar->setState(NodeState::BROKEN);
        spar->setRevision(7);
        const auto editable = spar.cast<Host::IEngineeringObject>();
        editable->setUpdateMode(UpdateMode::DEFERRED);
        for (const uint64_t revision : {3u, 5u, 6u, 9u})
            editable->recordChange(revision);
        spar->clearChanges(5, 6);
        editable->addBacklink(rib);
        editable->addBacklink(load);
        editable->addBacklink(rib);
        ASSERT_OK(first.host->service<IPersistenceSession>("Quor.PersistenceFW.CAEData.PFW")->commit());
        ASSERT_OK(first.store->closeProject());
    }
    Session second;
    ASSERT_OK(second.store->openProject(u(path)));
    const auto spar = second.find("Spar");
    ASSERT_TRUE(spar);
    EXPECT_EQ(spar->getTypeName(), u("Part::Part"));
    EXPECT_EQ(spar->getState(), NodeState::BROKEN);
    EXPECT_EQ(spar->getRevision(), 7u);
    EXPECT_EQ(spar->getUpdateMode(), UpdateMode::DEFERRED);
    EXPECT_EQ(spar.cast<Host::IEngineeringObject>()->getChanges(), (QuorSequence<uint64_t>{3, 9}));
    std::vector<std::string> backlinks;
    for (const auto& backlink : spar->getBacklinks({}))
        backlinks.push_back(stringFromUString(backlink->getName()));
    EXPECT_EQ(backlinks, (std::vector<std::string>{"Rib", "Lift"}));
    ASSERT_EQ(spar->getBacklinks(u("Load::Load")).size(), 1u);

    const auto rib = second.find("Rib");
    EXPECT_EQ(rib->getState(), NodeState::STALE);
    EXPECT_EQ(rib->getUpdateMode(), UpdateMode::IMMEDIATE);
    EXPECT_EQ(rib->getRevision(), 0u);
    ASSERT_OK(second.store->closeProject());
}

TEST(EngineeringObject, ItsCallsFollowTheBehaviourOfItsType) {
    TempDirectory directory;
    Session session;
    QuorSmartPointer<IModel> model = session.newProject(directory, "calls", "Calls");
    ASSERT_TRUE(model);
    auto* adapter =
        dynamic_cast<Host::ObjectAdapter*>(session.host->findService("Quor.Tarn.LoadAdapter").get());
    auto behaviour = std::make_shared<Host::ObjectBehaviour>();
    behaviour->update = [](Host::IEngineeringObject&, uint64_t node, uint64_t current,
                           const QuorSequence<Guid>&) {
        return node < current ? NodeState::BROKEN : NodeState::UPTODATE;
    };
    behaviour->setupAndNotify = false;
    behaviour->distributed = true;
    adapter->typeManager(u("Load::Load"))->setBehaviour(behaviour);

    const auto load =
        session.factory->createObject(u("Load::Load"), u("Lift"), model.cast<IPersistentObject>());
    const auto part =
        session.factory->createObject(u("Part::Part"), u("Spar"), model.cast<IPersistentObject>());
    const auto operation = load.cast<ITarnObjectOperation>();
    EXPECT_EQ(operation->update(1, 2, {}), NodeState::BROKEN);
    EXPECT_EQ(operation->update(2, 2, {}), NodeState::UPTODATE);
    EXPECT_FALSE(load.tryCast<ITarnObjectOperationSetup>());
    EXPECT_TRUE(load.tryCast<ITarnDistributedObjectOperation>());
    EXPECT_FALSE(load.tryCast<ITarnModel>());

    // The defaults: update gives UPTODATE, preUpdate STALE, postUpdate BROKEN for a failed update.
    const auto setup = part.cast<ITarnObjectOperationSetup>();
    EXPECT_EQ(part.cast<ITarnObjectOperation>()->update(1, 2, {}), NodeState::UPTODATE);
    EXPECT_EQ(setup->preUpdate(1, 2, {}), NodeState::STALE);
    EXPECT_EQ(setup->postUpdate(5), NodeState::BROKEN);
    EXPECT_EQ(setup->postUpdate(1), NodeState::UPTODATE);
    part.cast<ITarnObjectOperationNotify>()->upstreamNodeInvalid();
    EXPECT_EQ(part.cast<Host::IEngineeringObject>()->getCalls(),
              (QuorSequence<std::string>{"update", "preUpdate", "postUpdate", "postUpdate",
                                         "upstreamNodeInvalid"}));
    EXPECT_FALSE(part.tryCast<ITarnDistributedObjectOperation>());
    EXPECT_TRUE(session.factory->wrapObject(model).tryCast<ITarnModel>());
    adapter->typeManager(u("Load::Load"))->setBehaviour(nullptr);
    ASSERT_OK(session.store->closeProject());
}

/// Whether `a` and `b` answer every interface of `Interfaces` alike: both refuse it, or both give the same
/// subobject.
template <class... Interfaces>
bool answerAlike(const QuorSmartPointer<QuorIServiceInterface>& a,
                 const QuorSmartPointer<QuorIServiceInterface>& b) {
    return ((a.tryCast<Interfaces>().get() == b.tryCast<Interfaces>().get()) && ...);
}

TEST(EngineeringObject, AnInterfaceThatFewObjectsAnswerIsTheObjectItself) {
    TempDirectory directory;
    Session session;
    QuorSmartPointer<IModel> model = session.newProject(directory, "few", "Few");
    ASSERT_TRUE(model);
    const auto wing = model.cast<IPersistentObject>();
    QuorSmartPointer<IPersistentObject> skin;
    ASSERT_OK(wing.cast<Host::IStoredObject>()->createChild(u("Simulation.DynamicPersistentObject"),
                                                            u("Skin"), skin));
    ASSERT_OK(skin.cast<Host::IStoredObject>()->setAttribute(u(Host::StoreNames::dynamicTypeNameAttribute),
                                                             QuorAny(u("Regions::ApplicationRegion"))));
    std::map<Guid, int> destroyed;
    auto* parts = session.parts();
    auto* shared =
        dynamic_cast<Host::ObjectAdapter*>(session.host->findService("Quor.Tarn.SharedAdapter").get());
    auto behaviour = std::make_shared<Host::ObjectBehaviour>();
    behaviour->destroyed = [&](const Guid& guid) { ++destroyed[guid]; };
    parts->typeManager(u("Part::Part"))->setBehaviour(behaviour);
    shared->typeManager(u("Regions::ApplicationRegion"))->setBehaviour(behaviour);

    struct Case {
        const char* what;
        QuorSmartPointer<ITarnObject> object;
        QuorSmartPointer<QuorIServiceInterface> through;
    };
    auto spar = session.factory->createObject(u("Part::Part"), u("Spar"), wing);
    auto region = session.factory->wrapObject(skin);
    const auto wrappedModel = session.factory->wrapObject(wing);
    const auto contact = session.factory->createObject(u("Interactions::Interaction"), u("Contact"), wing);
    const auto instance = session.factory->createObject(u("Assemblies::Instance"), u("Left"), wing);
    {
        const Case cases[] = {
            {"a model", wrappedModel, wrappedModel.tryCast<ITarnModel>()},
            {"a model's names", wrappedModel, wrappedModel.tryCast<ITarnNameManager>()},
            {"an interaction", contact, contact.tryCast<ITarnInteraction>()},
            {"an instance", instance, instance.tryCast<ITarnInstance>()},
            {"a part's extension data", spar, spar.tryCast<ITarnPersistExtensionData>()},
            {"a region", region, region.tryCast<ITarnApplicationRegion>()},
            {"a dynamic object", region, region.tryCast<ITarnDynamicObject>()},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            ASSERT_TRUE(c.through);
            // Its identity, its answers and its base operations are the object's.
            EXPECT_TRUE(
                (answerAlike<QuorIService, ITarnObject, ITarnObjectOperation, ITarnObjectOperationSetup,
                             ITarnUROperation, Host::IEngineeringObject, ITarnModel, ITarnNameManager,
                             ITarnInteraction, ITarnInstance, ITarnPersistExtensionData, ITarnDynamicObject,
                             ITarnApplicationRegion, ITarnAssociation, ITarnGeneralizedPoint>(c.object,
                                                                                              c.through)));
            EXPECT_EQ(c.through->getInstanceID(), c.object->getInstanceID());
            EXPECT_EQ(c.through->getImplementationName(), c.object->getImplementationName());
        }
    }
    // What the object does not answer, no way to it answers.
    EXPECT_FALSE(spar.tryCast<ITarnApplicationRegion>());
    EXPECT_FALSE(spar.tryCast<ITarnModel>());
    EXPECT_FALSE(spar.tryCast<ITarnPersistExtensionData>().tryCast<ITarnInteraction>());
    EXPECT_FALSE(region.tryCast<ITarnApplicationRegion>().tryCast<ITarnAssociation>());

    // A call through such an interface is a call on the object, counted as one.
    auto& calls = parts->typeManager(u("Part::Part"))->calls();
    calls.arm();
    spar.cast<ITarnPersistExtensionData>()->setState(NodeState::BROKEN);
    EXPECT_EQ(spar->getState(), NodeState::BROKEN);
    EXPECT_EQ(calls.counts(), (std::map<std::string, uint64_t>{{"getState", 1}, {"setState", 1}}));
    calls.disarm();

    // A handle through such an interface holds the object, and the last one to go destroys it.
    const Guid sparGuid = spar->getGuid();
    const Guid regionGuid = region->getGuid();
    auto sparData = spar.cast<ITarnPersistExtensionData>();
    auto regionView = region.cast<ITarnApplicationRegion>();
    const auto sparStored = spar->getPersistentObject();
    spar.reset();
    region.reset();
    EXPECT_TRUE(destroyed.empty());
    EXPECT_EQ(session.factory->wrapObject(sparStored).get(), sparData.cast<ITarnObjectOperation>().get());
    EXPECT_EQ(session.factory->wrapObject(skin).get(), regionView.cast<ITarnObjectOperation>().get());
    sparData.reset();
    regionView.reset();
    EXPECT_EQ(destroyed, (std::map<Guid, int>{{sparGuid, 1}, {regionGuid, 1}}));

    parts->typeManager(u("Part::Part"))->setBehaviour(nullptr);
    shared->typeManager(u("Regions::ApplicationRegion"))->setBehaviour(nullptr);
    ASSERT_OK(session.store->closeProject());
}

/// The names of those interfaces of `Interfaces` that `object` answers.
template <class... Interfaces>
std::set<std::string_view> answeredOf(const QuorSmartPointer<ITarnObject>& object) {
    std::set<std::string_view> answered;
    ((object.tryCast<Interfaces>() ? void(answered.insert(Interfaces::interfaceName)) : void()), ...);
    return answered;
}

TEST(EngineeringObject, EachKindAnswersItsInterfacesAndNoOther) {
    TempDirectory directory;
    Session session;
    QuorSmartPointer<IModel> model = session.newProject(directory, "kinds", "Kinds");
    ASSERT_TRUE(model);
    const auto wing = model.cast<IPersistentObject>();
    const auto answered = [](const QuorSmartPointer<ITarnObject>& object) {
        return answeredOf<ITarnApplicationRegion, ITarnGeneralizedPoint, ITarnConnection,
                          ITarnPointMassInertia, ITarnInterfacePoint, ITarnPointSensor,
                          ITarnBeamShapeStandard, ITarnComputationalPartRep, ITarnConcentratedPartRep,
                          ITarnComputationalAssemblyRep, ITarnAssociation, ITarnBeamSpan,
                          ITarnShellSectionProperty, ITarnDynamicObject, ITarnFEPartRep, ITarnAssemblyRep,
                          ITarnModel, ITarnNameManager, ITarnInteraction, ITarnInstance, ITarnObject,
                          ITarnObjectOperation, QuorIService>(object);
    };
    // What every engineering object answers, and what a dynamic persistent object adds.
    const std::set<std::string_view> every{ITarnObject::interfaceName, ITarnObjectOperation::interfaceName,
                                           QuorIService::interfaceName};
    const auto with = [&](std::initializer_list<std::string_view> kinds) {
        auto names = every;
        names.insert(ITarnDynamicObject::interfaceName);
        names.insert(kinds);
        return names;
    };
    const struct {
        const char* typeName;
        std::set<std::string_view> interfaces;
    } kinds[] = {
        {"Regions::ApplicationRegion", with({ITarnApplicationRegion::interfaceName})},
        {"Shared::GeneralizedPoint", with({ITarnGeneralizedPoint::interfaceName})},
        {"Connections::Connection", with({ITarnConnection::interfaceName})},
        {"Part::PointMassInertia", with({ITarnPointMassInertia::interfaceName})},
        {"Part::InterfacePoint", with({ITarnInterfacePoint::interfaceName})},
        {"Part::PointSensor", with({ITarnPointSensor::interfaceName})},
        {"Property::BeamShapeStandard", with({ITarnBeamShapeStandard::interfaceName})},
        {"Part::GenericPartRep", with({ITarnComputationalPartRep::interfaceName})},
        {"Part::ConcentratedPartRep", with({ITarnConcentratedPartRep::interfaceName})},
        {"Part::FEPartRep", with({ITarnFEPartRep::interfaceName})},
        {"Assemblies::GenericAssemblyRep", with({ITarnComputationalAssemblyRep::interfaceName})},
        {"Assemblies::AssemblyRep", with({ITarnAssemblyRep::interfaceName})},
        {"Association::Association", with({ITarnAssociation::interfaceName})},
        {"Property::SectionProperty",
         with({ITarnBeamSpan::interfaceName, ITarnShellSectionProperty::interfaceName})},
        {"Part::Part", with({})},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.typeName);
        QuorSmartPointer<IPersistentObject> stored;
        ASSERT_OK(wing.cast<Host::IStoredObject>()->createChild(u("Simulation.DynamicPersistentObject"),
                                                                u(kind.typeName), stored));
        ASSERT_OK(stored.cast<Host::IStoredObject>()->setAttribute(
            u(Host::StoreNames::dynamicTypeNameAttribute), QuorAny(u(kind.typeName))));
        const auto object = session.factory->wrapObject(stored);
        ASSERT_TRUE(object);
        EXPECT_EQ(answered(object), kind.interfaces);
    }
    // An object that is no dynamic persistent object answers no kind of its own.
    EXPECT_EQ(answered(session.factory->createObject(u("Part::Part"), u("Spar"), wing)), every);
    ASSERT_OK(session.store->closeProject());
}

TEST(EngineeringObject, ItReadsWhatItsStoredObjectHoldsAndFailsOnceTheObjectIsGone) {
    TempDirectory directory;
    Session session;
    QuorSmartPointer<IModel> model = session.newProject(directory, "gone", "Gone");
    ASSERT_TRUE(model);
    const auto spar =
        session.factory->createObject(u("Part::Part"), u("Spar"), model.cast<IPersistentObject>());
    const auto stored = spar->getPersistentObject().cast<Host::IStoredObject>();

    // What another handle of the stored object writes, by name or as a revision, is what the object reads.
    ASSERT_OK(
        stored->setAttribute(u("tarn.state"), QuorAny(int64_t{static_cast<int32_t>(NodeState::BROKEN)})));
    ASSERT_OK(stored->setAttribute(u("tarn.updateMode"),
                                   QuorAny(int64_t{static_cast<int32_t>(UpdateMode::DEFERRED)})));
    ASSERT_OK(spar->getPersistentObject()->setRevision(11));
    EXPECT_EQ(spar->getState(), NodeState::BROKEN);
    EXPECT_EQ(spar->getUpdateMode(), UpdateMode::DEFERRED);
    EXPECT_EQ(spar->getRevision(), 11u);
    // A state of another kind than an integer reads as none.
    ASSERT_OK(stored->setAttribute(u("tarn.state"), QuorAny(std::string("broken"))));
    EXPECT_EQ(spar->getState(), NodeState::STALE);

    ASSERT_OK(spar->getPersistentObject()->deleteObject());
    EXPECT_THROW(spar->getState(), QuorSystemException_24);
    EXPECT_THROW(spar->getUpdateMode(), QuorSystemException_24);
    EXPECT_THROW(spar->getRevision(), QuorSystemException_24);
    EXPECT_THROW(spar->clearChanges(0, 10), QuorSystemException_24);
    ASSERT_OK(session.store->closeProject());
}

TEST(EngineeringObject, ItsWeakReferenceHandsItOutWhileItLivesAndNothingOnceItIsGone) {
    TempDirectory directory;
    Session session;
    QuorSmartPointer<IModel> model = session.newProject(directory, "weak", "Weak");
    ASSERT_TRUE(model);
    auto* parts = session.parts();
    int destroyed = 0;
    auto behaviour = std::make_shared<Host::ObjectBehaviour>();
    behaviour->destroyed = [&](const Guid&) { ++destroyed; };
    parts->typeManager(u("Part::Part"))->setBehaviour(behaviour);

    // The reference let go before the object, and after it: the address sanitizer sees the object's memory
    // read after it went, or kept when neither is held.
    for (const bool objectFirst : {false, true}) {
        SCOPED_TRACE(objectFirst ? "the object goes first" : "the reference goes first");
        destroyed = 0;
        auto spar =
            session.factory->createObject(u("Part::Part"), u("Spar"), model.cast<IPersistentObject>());
        auto weak = spar.cast<QuorIWeakReferenceSupportInterface>()->getWeakReference();
        EXPECT_EQ(weak->getService(), asService(spar));
        EXPECT_EQ(weak, spar.cast<QuorIWeakReferenceSupportInterface>()->getWeakReference());
        if (objectFirst) {
            spar.reset();
            EXPECT_EQ(destroyed, 1);
            EXPECT_EQ(weak->getService(), nullptr);
            weak.reset();
        } else {
            weak.reset();
            EXPECT_EQ(spar->getName(), u("Spar"));
            spar.reset();
            EXPECT_EQ(destroyed, 1);
        }
    }
    parts->typeManager(u("Part::Part"))->setBehaviour(nullptr);
    ASSERT_OK(session.store->closeProject());
}

TEST(EngineeringObject, ItsCountIsItsHandlesAndALookUpWhileItIsDestroyedMakesItAnew) {
    TempDirectory directory;
    Session session;
    QuorSmartPointer<IModel> model = session.newProject(directory, "count", "Count");
    ASSERT_TRUE(model);
    auto* parts = session.parts();
    auto spar = session.factory->createObject(u("Part::Part"), u("Spar"), model.cast<IPersistentObject>());
    const Guid guid = spar->getGuid();
    const auto count = [](const QuorSmartPointer<ITarnObject>& object) {
        Guid first, second;
        return object->getReferenceCount(first, second);
    };

    // Every cast and every look-up through the weak reference hands out one reference more, whichever part
    // of the object answers; each goes with its handle.
    ASSERT_EQ(count(spar), 1u);
    auto weak = spar.cast<QuorIWeakReferenceSupportInterface>()->getWeakReference();
    EXPECT_EQ(count(spar), 1u);
    {
        const auto service = weak->getService();
        const auto undo = spar.cast<ITarnUROperation>();
        const auto same = session.factory->getObject(guid);
        EXPECT_EQ(same, spar);
        EXPECT_EQ(count(spar), 4u);
    }
    EXPECT_EQ(count(spar), 1u);

    // While the object is destroyed its weak reference hands out nothing, and a look-up of its Guid wraps
    // the stored object anew: a whole object held by its one handle.
    bool calledBack = false;
    auto behaviour = std::make_shared<Host::ObjectBehaviour>();
    behaviour->destroyed = [&](const Guid& gone) {
        if (gone != guid || std::exchange(calledBack, true))
            return;
        EXPECT_EQ(weak->getService(), nullptr);
        const auto again = session.factory->getObject(guid);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->getName(), u("Spar"));
        EXPECT_EQ(count(again), 1u);
    };
    parts->typeManager(u("Part::Part"))->setBehaviour(behaviour);
    spar.reset();
    EXPECT_TRUE(calledBack);
    EXPECT_EQ(weak->getService(), nullptr);
    parts->typeManager(u("Part::Part"))->setBehaviour(nullptr);
    weak.reset();
    ASSERT_OK(session.store->closeProject());
}

TEST(EngineeringObject, AnObjectLookedUpWhileItsLastHandleGoesIsFoundOrMadeAnew) {
    TempDirectory directory;
    Session session;
    QuorSmartPointer<IModel> model = session.newProject(directory, "threads", "Threads");
    ASSERT_TRUE(model);
    auto* parts = session.parts();
    std::atomic<int> destroyed{0};
    auto behaviour = std::make_shared<Host::ObjectBehaviour>();
    behaviour->recordCalls = false;
    behaviour->destroyed = [&](const Guid&) { destroyed.fetch_add(1, std::memory_order_relaxed); };
    parts->typeManager(u("Part::Part"))->setBehaviour(behaviour);
    std::vector<Guid> guids;
    for (const char* name : {"Spar", "Rib"})
        guids.push_back(
            session.factory->createObject(u("Part::Part"), u(name), model.cast<IPersistentObject>())
                ->getGuid());
    ASSERT_EQ(destroyed.load(), 2);

    // Each thread takes the wrapper and lets it go at once, so that the other one's look-up meets a wrapper
    // whose last handle is going: it finds it still live, or the store's weak hold refuses it and a new one
    // is made. Either way it gets a whole object of its Guid.
    std::atomic<int> wrong{0};
    const auto lookUp = [&] {
        for (int round = 0; round < 2000; ++round) {
            const Guid& guid = guids[static_cast<std::size_t>(round) % guids.size()];
            if (session.factory->getObject(guid)->getGuid() != guid)
                wrong.fetch_add(1, std::memory_order_relaxed);
        }
    };
    std::thread other(lookUp);
    lookUp();
    other.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_GE(destroyed.load(), 4);
    parts->typeManager(u("Part::Part"))->setBehaviour(nullptr);
    ASSERT_OK(session.store->closeProject());
}

} // namespace
} // namespace Quor::Testing
