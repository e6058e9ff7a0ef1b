// What the store itself does for immutable copies, object maps and the upgrade of a stored project: a copy
// holds the object's subtree and its related objects with the links between them leading to the copies,
// an unchanged copy comes back where the model reuses copies, an object map's index is stale until it is
// rebuilt, and an upgrade calls the callbacks in order and ends with its event.

#include "support/RefusingObject.h"
#include "support/StoreSupport.h"
#include "support/TempDirectory.h"

#include <persistence/StoreUpgrade.h>
#include <services/EventManager.h>
#include <services/Results.h>

#include <Quor/Object.h>
#include <Quor/Services/Events.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace Quor::Testing {
namespace {

// Gives each test a new project file in its own temporary directory, holding the single model
// Wing. The helpers use EXPECT rather than ASSERT because they return values, and a fatal
// assertion can only return from a void function; after a failure they hand back whatever they
// have, possibly a null handle.
class CopiesMapsUpgradeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_OK(s.store->createProject(u(file.string()), u("Aircraft")));
        QuorSmartPointer<IModel> made;
        ASSERT_OK(s.store->createModel(u("Wing"), made));
        model = made.cast<IPersistentObject>();
    }

    // Makes an object whose dynamic type is held in an attribute. A copy request names its groups
    // by this same text, so the two must stay alike.
    QuorSmartPointer<IPersistentObject> region(const QuorSmartPointer<IPersistentObject>& parent,
                                               std::string_view name) {
        const auto made = child(parent, "Simulation.DynamicPersistentObject", name);
        setAttribute(made, Host::StoreNames::dynamicTypeNameAttribute,
                     QuorAny(u("Regions::ApplicationRegion")));
        return made;
    }

    QuorSmartPointer<IPersistentObject> objectOf(const Guid& guid) {
        QuorSmartPointer<IPersistentObject> found;
        EXPECT_OK(s.pfw->getObjectByGuid(guid, found));
        return found;
    }

    static ObjectList linksOf(const QuorSmartPointer<IPersistentObject>& object, std::string_view role) {
        ObjectList linked;
        EXPECT_OK(object.cast<IStoredObject>()->getLinks(std::string(role), linked));
        return linked;
    }

    static Guid guidOf(const QuorSmartPointer<IPersistentObject>& object) {
        Guid guid;
        EXPECT_OK(object->getGuid(guid));
        return guid;
    }

    // The order of these members matters. The file path is built from the directory, and since
    // members are destroyed in reverse, the model handle goes first, then the store, and the
    // directory last.
    TempDirectory directory;
    const std::filesystem::path file = directory.path() / "project.qtp";
    Store s;
    QuorSmartPointer<IPersistentObject> model;
};

// Wing holds Shape with Face below it, Spar with Rib below it, and Other. Face links to Shape,
// which is in the copied subtree, to Rib, which comes along below a related object, and to Other,
// which is not copied at all.
TEST_F(CopiesMapsUpgradeTest,
       ACopyHoldsTheSubtreeAndTheRelatedObjectsWithLinksBetweenThemLeadingToTheCopies) {
    const auto shape = region(model, "Shape");
    setAttribute(shape, "size", QuorAny(int64_t{3}));
    EXPECT_OK(shape->setBitFlags({2}, 1));
    EXPECT_OK(shape->setRevision(4));
    const auto face = region(shape, "Face");
    const auto spar = child(model, "Simulation.Part", "Spar");
    const auto rib = child(spar, "Simulation.Part", "Rib");
    setAttribute(spar, "keep", QuorAny(true));
    setAttribute(spar, "drop", QuorAny(true));
    blob(spar, "outline", "abc");
    const auto other = child(model, "Simulation.Part", "Other");
    link(face, "edge", {shape});
    link(face, "along", {rib, other});

    ICCopyRequest request;
    // The group ties the dynamic type name of Shape to the attribute keep and the related object
    // Spar. In the stored text below, Spar's copy has keep but not drop, while Shape's copy still
    // has size, which the list does not name.
    request.groups.push_back({u("Regions::ApplicationRegion"), {u("keep")}, {spar}});
    QuorSmartPointer<IDynamicPersistentObject> copy;
    QuorSequence<GuidPair> pairs;
    ASSERT_OK(shape.cast<IDynamicPersistentObject>()->createImmutableCopy(request, copy, pairs));
    // Each pair is a source Guid and the Guid of its copy. The copied object's subtree comes first
    // and the related object's after it: Shape, Face, Spar, Rib. Other is only the target of a
    // link and gets no pair.
    ASSERT_EQ(pairs.size(), 4u);
    const std::vector<Guid> sources{guidOf(shape), guidOf(face), guidOf(spar), guidOf(rib)};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(pairs[i].first, sources[i]);
        // Each copy has a single link back to the object it was made from.
        EXPECT_EQ(linksOf(objectOf(pairs[i].second), Host::StoreNames::copyOfLink).size(), 1u);
    }
    EXPECT_EQ(guidOf(copy.cast<IPersistentObject>()), pairs[0].second);

    // The copies live in the copy model of the model, the project's last.
    QuorSmartPointer<IPersistentObject> copyModel;
    EXPECT_OK(copy.cast<IPersistentObject>()->getOwner(copyModel));
    EXPECT_EQ(nameOf(copyModel), "Wing_ImmutableCopies");
    EXPECT_EQ(guidOf(linksOf(model, Host::StoreNames::copyModelLink).at(0)), guidOf(copyModel));
    // Committing, closing and opening again makes the checks below look at what reached the file.
    // The copies are then fetched anew by the Guids in the pairs.
    ASSERT_OK(s.session->commit());
    ASSERT_OK(s.store->closeProject());
    ASSERT_OK(s.store->openProject(u(file.string())));
    const auto stored = storedText(file);
    ASSERT_NE(stored.find("model Wing_ImmutableCopies"), std::string::npos) << stored;
    // The comparison runs from the copy model to the end of the text, so it also fails if anything
    // is stored after that model. Revision 4 and the flags come over with Shape, and 616263 is the
    // blob's abc in hexadecimal.
    EXPECT_EQ(stored.substr(stored.find("model Wing_ImmutableCopies")),
              R"(model Wing_ImmutableCopies
  Simulation.DynamicPersistentObject Shape rev=4 flags=2
    @dynamicTypeName = text:Regions::ApplicationRegion
    @size = 3
    Simulation.DynamicPersistentObject Face rev=0
      @dynamicTypeName = text:Regions::ApplicationRegion
  Simulation.Part Spar rev=0
    @keep = true
    blob outline 1.0.0.0 616263
    Simulation.Part Rib rev=0
)");
    const auto face2 = objectOf(pairs[1].second);
    EXPECT_EQ(guidOf(linksOf(face2, "edge").at(0)), pairs[0].second);
    // The links keep their order. The one to Rib now leads to Rib's copy, while the one to Other
    // still leads to the original, since there is no copy to lead to.
    const auto along = linksOf(face2, "along");
    ASSERT_EQ(along.size(), 2u);
    EXPECT_EQ(guidOf(along[0]), pairs[3].second);
    EXPECT_EQ(guidOf(along[1]), guidOf(other));
    QuorSmartPointer<IPersistentObject> found;
    EXPECT_OK(s.model("Wing")->findImmutableCopy(objectOf(sources[0]), found));
    ASSERT_TRUE(found);
    EXPECT_EQ(guidOf(found), pairs[0].second);
}

TEST_F(CopiesMapsUpgradeTest, TheLatestCopyComesBackWhileEveryObjectItCopiedKeepsItsRevision) {
    const auto shape = region(model, "Shape");
    const auto face = region(shape, "Face");
    // The lambda reads this by reference, so raising it later changes what the following calls
    // expect. The number of pairs is checked on reused copies too: a copy that comes back still
    // reports all its pairs.
    std::size_t objects = 2;
    const auto copyOf = [&] {
        QuorSmartPointer<IDynamicPersistentObject> copy;
        QuorSequence<GuidPair> pairs;
        EXPECT_OK(shape.cast<IDynamicPersistentObject>()->createImmutableCopy({}, copy, pairs));
        EXPECT_EQ(pairs.size(), objects);
        return guidOf(copy.cast<IPersistentObject>());
    };
    const Guid first = copyOf();
    EXPECT_NE(copyOf(), first) << "a model that does not reuse copies copies afresh";
    setAttribute(model, Host::StoreNames::reuseImmutableCopiesAttribute, QuorAny(true));
    // Only from here on may a copy be reused, and the next call must give this one back.
    const Guid latest = copyOf();
    EXPECT_EQ(copyOf(), latest);
    // Only Face changes; the revision of Shape, the object being copied, stays as it was. A check
    // of the top object alone would wrongly give back the old copy.
    EXPECT_OK(face->setRevision(2));
    EXPECT_NE(copyOf(), latest) << "an object below the copied one has changed";
    // One more object to copy is another copy too.
    region(shape, "Edge");
    // No existing object's revision is set here. The third object alone must lead to a new copy,
    // now with three pairs.
    objects = 3;
    const Guid withEdge = copyOf();
    EXPECT_NE(withEdge, latest);
}

/// A related object of the caller's own that, asked for its Guid while a copy is planned, first deletes the
/// model of the object being copied and lets go of the model's last handle, then answers the Guid of an
/// object of another model.
class DeletingRelated final : public RefusingPersistentObject<> {
public:
    DeletingRelated(QuorSmartPointer<IPersistentObject> doomed, const Guid& answer)
        : doomed_(std::move(doomed))
        , answer_(answer) {}

    // The deletion happens on the first call only: once it succeeds the handle is dropped, and
    // later calls just answer. If deleting fails, that result is returned and the handle is kept,
    // so the test sees the failure instead of a plan that ran undisturbed.
    QuorResult_24_8 getGuid(Guid& guid) override {
        if (doomed_) {
            if (auto result = doomed_->deleteObject(); result.failed())
                return result;
            doomed_ = nullptr;
        }
        guid = answer_;
        return {};
    }

private:
    QuorSmartPointer<IPersistentObject> doomed_;
    const Guid answer_;
};

TEST_F(CopiesMapsUpgradeTest, ACopyWhoseObjectIsDeletedWhileItIsPlannedFailsAndMakesNothing) {
    const auto shape = region(model, "Shape");
    setAttribute(model, Host::StoreNames::reuseImmutableCopiesAttribute, QuorAny(true));
    QuorSmartPointer<IModel> tail;
    ASSERT_OK(s.store->createModel(u("Tail"), tail));
    // Fin lives in a model that is not deleted, so the Guid answered during planning belongs to an
    // object that still exists, and the failure comes from Shape being gone.
    const auto fin = child(tail.cast<IPersistentObject>(), "Simulation.Part", "Fin");
    ICCopyRequest request;
    request.groups.push_back({u("Regions::ApplicationRegion"),
                              {},
                              {makeObject<IPersistentObject, DeletingRelated>(model, guidOf(fin))}});
    // The fixture's own handle must go as well; otherwise the related object would not be letting
    // go of the last one.
    model = nullptr;

    QuorSmartPointer<IDynamicPersistentObject> copy;
    QuorSequence<GuidPair> pairs;
    // The call must notice that its own object went away while it was asking a related one, and
    // answer with a code, leaving both outputs empty.
    EXPECT_EQ(shape.cast<IDynamicPersistentObject>()->createImmutableCopy(request, copy, pairs).getCode(),
              Host::storeObjectGoneCode);
    EXPECT_FALSE(copy);
    EXPECT_TRUE(pairs.empty());
    QuorSequence<ModelDescriptor> models;
    ASSERT_OK(s.service.cast<IProject>()->getModelDescriptors(models));
    // Only Tail is left: Wing was deleted, and no copy model was left behind for it.
    ASSERT_EQ(models.size(), 1u);
    EXPECT_EQ(text(models[0].name), "Tail");
}

TEST_F(CopiesMapsUpgradeTest, AnObjectMapsIndexIsStaleUntilItIsRebuilt) {
    const auto map = child(model, Host::StoreNames::objectMapTypeName, "Parts");
    const auto beta = child(model, "Simulation.Part", "Beta");
    const auto alpha = child(model, "Simulation.Part", "Alpha");
    QuorSmartPointer<IObjectMap> opened;
    EXPECT_EQ(s.model("Wing")->openObjectMap(u("Other"), opened).getCode(), Host::storeNotFoundCode);
    ASSERT_OK(s.model("Wing")->openObjectMap(u("Parts"), opened));
    // Gives either the failure code or the entries as key=name text, so that one string comparison
    // covers both outcomes.
    const auto entries = [&] {
        QuorSequence<ObjectMapEntry> found;
        const auto result = opened->getEntries(found);
        if (result.failed())
            return "code " + std::to_string(result.getCode());
        std::string keys;
        for (const auto& entry : found)
            keys += text(entry.key) + "=" + nameOf(entry.object) + " ";
        return keys;
    };
    // A map that was never rebuilt counts as stale, not as empty. After a rebuild with nothing
    // linked the same call succeeds with no entries.
    EXPECT_EQ(entries(), "code 1003");
    EXPECT_OK(opened->rebuild());
    EXPECT_EQ(entries(), "");
    link(map, Host::StoreNames::mapObjectsLink, {beta, alpha});
    EXPECT_EQ(entries(), "code 1003");
    EXPECT_OK(opened->rebuild());
    // The entries come in the order of their keys, not of the links, which were made with Beta
    // first.
    EXPECT_EQ(entries(), "Alpha=Alpha Beta=Beta ");
    // Deleting a linked object makes the index stale just as a new link does, and the next rebuild
    // leaves the object out.
    ASSERT_OK(alpha->deleteObject());
    EXPECT_EQ(entries(), "code 1003");
    EXPECT_OK(opened->rebuild());
    EXPECT_EQ(entries(), "Beta=Beta ");
}

/// Records the callbacks it receives, one line each.
class RecordingCallback final : public QuorObject<IDatabaseUpgradeCallbackV2Interface> {
public:
    QuorResult_24_8 onModelUpgradeV2(const std::string& versionIndex, uint32_t localVersion,
                                     const QuorSmartPointer<IModel>& model) override {
        lines.push_back(name + " model " + versionIndex + "/" + std::to_string(localVersion) + " " +
                        nameOf(model.cast<IPersistentObject>()));
        return answer;
    }
    QuorResult_24_8 onObjectUpgradeV2(const std::string& versionIndex, uint32_t localVersion,
                                      const QuorSmartPointer<IPersistentObject>& oldObject,
                                      const QuorSmartPointer<IPersistentObject>& newObject) override {
        std::string line = name + " object " + versionIndex + "/" + std::to_string(localVersion) + " " +
                           nameOf(oldObject) + " -> ";
        // A step that gives no new type passes a null new object. Otherwise the line records type,
        // name, size and parent, which shows whether the new object took over the old one's data
        // and place. An object without an int64 size would make the read below throw.
        if (newObject) {
            UnicodeString typeName;
            EXPECT_OK(newObject->getTypeName(typeName));
            QuorAny size;
            EXPECT_OK(newObject.cast<IStoredObject>()->getAttribute(u("size"), size));
            QuorSmartPointer<IPersistentObject> parent;
            EXPECT_OK(newObject->getParent(parent));
            line += text(typeName) + " " + nameOf(newObject) + " size " + std::to_string(size.as<int64_t>()) +
                    " in " + nameOf(parent);
        } else {
            line += "none";
        }
        lines.push_back(line);
        return answer;
    }

    std::string name;
    // Returned from both callbacks. Left alone it is a default result, which means success.
    QuorResult_24_8 answer;
    // Both recorders of a test write to the same vector, so it shows the order between them as
    // well as within each. It is only referenced and must outlive the callbacks.
    std::vector<std::string>& lines;

    RecordingCallback(std::string name, std::vector<std::string>& lines)
        : name(std::move(name))
        , lines(lines) {}
};

/// Counts the project-upgrade completions announced on its domain.
class CompletionCounter final : public QuorObject<QuorIEventListenerInterface> {
public:
    bool handleEvent(const QuorEvent& event) override {
        if (event.eventId == projectUpgradeCompletedEvent)
            ++count;
        return true;
    }
    // Atomic so that the test may read it whichever thread delivers the event.
    std::atomic<int> count{0};
};

// Builds its own service instead of using the fixture, because the service must be given the event
// manager that the counter listens to.
TEST(StoreUpgrade, CallsTheCallbacksStepByStepAndAnnouncesTheEndWhateverTheyAnswer) {
    TempDirectory directory;
    const auto events = makeObject<Host::EventManager, Host::EventManager>();
    const uint64_t domain = events->createDomain(u("PFW"));
    const auto counter = makeObject<CompletionCounter, CompletionCounter>();
    // The listener is in place before the upgrade starts, so the announcement cannot be missed.
    ASSERT_OK(
        events->addListener(domain, QuorSmartPointer<QuorIEventListenerInterface>(counter.get()), 2, {}));
    const auto service =
        Host::createPersistenceService({nullptr, QuorSmartPointer<QuorIEventManager>(events.get())});
    const auto store = service.cast<IObjectStore>();
    ASSERT_OK(store->createProject(u((directory.path() / "p.qtp").string()), u("Aircraft")));
    QuorSmartPointer<IModel> wing, tail;
    ASSERT_OK(store->createModel(u("Wing"), wing));
    ASSERT_OK(store->createModel(u("Tail"), tail));
    const auto old = child(wing.cast<IPersistentObject>(), "Simulation.Part", "Spar");
    setAttribute(old, "size", QuorAny(int64_t{3}));

    std::vector<std::string> lines;
    const auto first = makeObject<RecordingCallback, RecordingCallback>("first", lines);
    const auto second = makeObject<RecordingCallback, RecordingCallback>("second", lines);
    // The first recorder refuses each call. The lines below show that neither the second recorder
    // nor the later step is skipped for that.
    first->answer = kernelResult(KernelCallFailed, "refused");
    QuorSequence<Host::UpgradeStep> steps;
    // The first step lists no models and so reaches both, Wing and Tail; the second names Tail and
    // reaches it alone. Spar becomes a Simulation.Assembly in the first step, and with the empty
    // type name in the second there is no new object.
    steps.push_back({"5.25", 1, {}, {{old, u("Simulation.Assembly")}}});
    steps.push_back({"6.0", 160, {u("Tail")}, {{old, {}}}});
    const Host::UpgradeCallbacks callbacks{
        QuorSmartPointer<IDatabaseUpgradeCallbackV2Interface>(first.get()),
        QuorSmartPointer<IDatabaseUpgradeCallbackV2Interface>(second.get())};
    const auto result = service.cast<Host::IStoreUpgrade>()->upgradeProject(steps, callbacks);
    EXPECT_EQ(result.getCode(), KernelCallFailed) << "the first failure is the answer";
    // Within a step the models come before the objects, and both callbacks get one item before the
    // next item starts. With two models and one object, then one of each, that makes six lines and
    // four.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "first model 5.25/1 Wing",
                         "second model 5.25/1 Wing",
                         "first model 5.25/1 Tail",
                         "second model 5.25/1 Tail",
                         "first object 5.25/1 Spar -> Simulation.Assembly Spar size 3 in Wing",
                         "second object 5.25/1 Spar -> Simulation.Assembly Spar size 3 in Wing",
                         "first model 6.0/160 Tail",
                         "second model 6.0/160 Tail",
                         "first object 6.0/160 Spar -> none",
                         "second object 6.0/160 Spar -> none",
                     }));
    // Events may still be on their way when the upgrade returns, so the count is read only after
    // they are delivered. It is one for the whole upgrade, not one for each step.
    events->waitUntilDelivered();
    EXPECT_EQ(counter->count.load(), 1);

    // A step that names a model the project does not hold ends the upgrade unannounced.
    lines.clear();
    steps.clear();
    steps.push_back({"7.0", 1, {u("Fin")}, {}});
    // The code is the missing model's, not the refusal that the first recorder would still give,
    // and no callback is called at all.
    EXPECT_EQ(service.cast<Host::IStoreUpgrade>()->upgradeProject(steps, callbacks).getCode(),
              Host::storeNotFoundCode);
    events->waitUntilDelivered();
    // Waiting first matters here too: without it, an event wrongly sent could arrive after the
    // check. The count stays at the 1 from the upgrade before.
    EXPECT_EQ(counter->count.load(), 1);
    EXPECT_TRUE(lines.empty());
    ASSERT_OK(store->closeProject());
    events->shutdown();
}

} // namespace
} // namespace Quor::Testing
