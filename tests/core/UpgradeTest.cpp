// The upgrade of a stored project through the host's store: each upgrade step of the upgrade service does
// its work on the stored models, the object upgrade records its replacements, and the end of the upgrade
// (event 24001) hands revisions and flags over to the replacements and deletes what nothing refers to. No
// framework exception leaves a callback.

#include "support/StoredProject.h"
#include "support/TempDirectory.h"
#include "support/TestProvider.h"

#include <TarnCore/ITarnObjectCollection.h>
#include <TarnCore/TarnExceptions.h>

#include <Quor/Services/Events.h>
#include <Quor/Services/ObjectCleanup.h>

#include <objects/EngineeringObject.h>
#include <services/Faults.h>
#include <services/Results.h>

#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace Quor::Testing {
namespace {

using Host::ObjectReplacement;
using Host::UpgradeStep;
using PersistenceFW::CAEData::IDatabaseUpgradeCallbackV2Interface;

// Appended to a model's name, this gives the blob that holds its graph, such as
// "Tail_DependencyManagerGraphBlob".
constexpr const char* graphBlobSuffix = "_DependencyManagerGraphBlob";

// Describes one upgrade step. Without model names the step is not tied to a stored model, which
// the tests of the repository and of the current model make use of.
UpgradeStep step(std::string versionIndex, uint32_t localVersion, std::vector<std::string> models = {}) {
    UpgradeStep made;
    made.versionIndex = std::move(versionIndex);
    made.localVersion = localVersion;
    for (const auto& name : models)
        made.models.push_back(u(name));
    return made;
}

// Fetches the upgrade service by its registered name. The core answers to the same callback
// interface, so a test chooses by this call or by the host's core which of the two takes part.
QuorSmartPointer<IDatabaseUpgradeCallbackV2Interface> upgradeService(ProjectSession& s) {
    return s.host->service<IDatabaseUpgradeCallbackV2Interface>("Quor.Tarn.TarnUpgrade");
}

/// Runs the upgrade and waits until its end has been announced to the core.
QuorResult_24_8 runUpgrade(ProjectSession& s, const QuorSequence<UpgradeStep>& steps,
                           const Host::UpgradeCallbacks& callbacks) {
    const auto result = s.upgrades->upgradeProject(steps, callbacks);
    // The end of the upgrade arrives as an event, apart from the returned result. Checking the
    // hand-over or the captured output before it is delivered would be a race.
    s.host->events().waitUntilDelivered();
    return result;
}

/// What standard output received during an upgrade that must succeed, as `runUpgrade` runs it.
std::string upgradeOutput(ProjectSession& s, const QuorSequence<UpgradeStep>& steps,
                          const Host::UpgradeCallbacks& callbacks) {
    ::testing::internal::CaptureStdout();
    const auto result = runUpgrade(s, steps, callbacks);
    // The capture ends before the result is checked, so a failure message of that check goes to
    // the real output and is not swallowed.
    std::string output = ::testing::internal::GetCapturedStdout();
    EXPECT_OK(result);
    return output;
}

/// The flags 0 to 7 of a stored object that are set.
std::vector<int> flagsOf(const QuorSmartPointer<IPersistentObject>& object) {
    uint64_t bits = 0;
    // The answer packs the flags in the order of the list: bit i belongs to the i-th flag asked
    // for. Listing 0 to 7 in order makes the position equal to the flag's number, which the loop
    // below relies on.
    EXPECT_OK(object->getBitFlags({0, 1, 2, 3, 4, 5, 6, 7}, bits));
    std::vector<int> set;
    for (int i = 0; i < 8; ++i)
        if ((bits >> i) & 1u)
            set.push_back(i);
    return set;
}

// Reads the revision kept on the stored object, which is separate from the revision that the graph
// holds for its node.
uint64_t storedRevision(const QuorSmartPointer<IPersistentObject>& object) {
    uint64_t revision = 0;
    EXPECT_OK(object.cast<IStoredObject>()->getRevision(revision));
    return revision;
}

/// A Guid as the upgrade's warnings write it: both halves in lowercase hexadecimal, separated by a comma.
std::string hexHalves(const Guid& guid) {
    std::ostringstream text;
    // Leading zeros are not written: the halves 255 and 16 give "ff,10".
    text << std::hex << guid.first << "," << guid.second;
    return text.str();
}

// Needs both an OK result and an object, so that a lookup that succeeds without finding anything
// does not count as live.
bool isLive(ProjectSession& s, const Guid& guid) {
    QuorSmartPointer<IPersistentObject> found;
    return s.pfw->getObjectByGuid(guid, found).isOK() && found;
}

/// The Guids of the stored model "Tail": three parts A -> B -> C, with node revisions 7 and 8 for A and B.
struct StoredTail {
    Guid a, b, c;
};

StoredTail storeTail(const std::filesystem::path& file) {
    // The session ends with this function, and the tests then work on the file in sessions of
    // their own.
    ProjectSession s(file, true);
    const auto tail = s.createModel("Tail");
    const auto a = s.part(tail, "A"), b = s.part(tail, "B"), c = s.part(tail, "C");
    s.graph->addDependency(a, b, false);
    s.graph->addDependency(b, c, false);
    // The revisions go to the graph's nodes alone. The stored objects keep revision 0, and that
    // difference is what the revision copy is tested with.
    s.graph->setRevisionInGraph(a->getGuid(), 7);
    s.graph->setRevisionInGraph(b->getGuid(), 8);
    // Announcing the save is what writes the graph into the model's blob, so it has to come before
    // the commit. The close follows once everything is stored.
    s.announce(tail, ModelState::Save);
    s.commit();
    s.announce(tail, ModelState::Close);
    return {a->getGuid(), b->getGuid(), c->getGuid()};
}

// Adds nothing to the stored-project fixture. It gives the tests their suite name and serves as
// the base of the parameterized suites below.
class UpgradeTest : public StoredProjectTest {};

TEST_F(UpgradeTest, Version4000DropsTheNodesOfObjectsThatAreGoneAndPutsTheCurrentGraphBack) {
    const auto tail = storeTail(file);
    {
        // Another model whose graph is whole, and C deleted outside any core.
        ProjectSession s(file, false);
        const auto fin = s.createModel("Fin");
        s.graph->addDependency(s.part(fin, "F1"), s.part(fin, "F2"), false);
        s.announce(fin, ModelState::Save);
        QuorSmartPointer<IPersistentObject> c;
        ASSERT_OK(s.pfw->getObjectByGuid(tail.c, c));
        // Fin is closed before C is deleted. With no model open, no graph in memory notices the
        // deletion, and Tail's stored graph keeps a node for an object that no longer exists.
        s.announce(fin, ModelState::Close);
        ASSERT_OK(c->deleteObject());
        s.commit();
    }
    ProjectSession s(file, false);
    const auto wing = s.createModel("Wing");
    s.graph->addDependency(s.part(wing, "W1"), s.part(wing, "W2"), false);
    const auto wingGraph = s.graph->getGraphText();
    // Fin has no missing objects, so its blob is remembered byte for byte to show that the step
    // leaves a whole graph as it was.
    const auto finBlob = blobBytes(s.storedModel("Fin"), std::string("Fin") + graphBlobSuffix);

    EXPECT_OK(runUpgrade(s, {step("6.0", 4000, {"Tail", "Fin"})}, {upgradeService(s)}));
    // The current model's graph is back, so the next save stores it and not the upgraded one.
    EXPECT_EQ(s.graph->getGraphText(), wingGraph);
    EXPECT_EQ(blobBytes(s.storedModel("Fin"), std::string("Fin") + graphBlobSuffix), finBlob);

    // Wing has to be closed before Tail is opened, since the core holds the graph of one current
    // model at a time.
    s.announce(wing, ModelState::Close);
    const auto stored = s.storedModel("Tail");
    s.announce(stored, ModelState::Open);
    // The node of C is gone, and with it the edge B->C, while A->B is untouched.
    EXPECT_EQ(s.graph->getAllNodes(), (QuorSequence<Guid>{tail.a, tail.b}));
    EXPECT_EQ(s.graph->getDownstreamNodes(tail.a), QuorSequence<Guid>{tail.b});
    EXPECT_EQ(s.graph->getDownstreamNodes(tail.b).size(), 0u);
    s.announce(stored, ModelState::Close);
}

TEST_F(UpgradeTest, Version4000RewritesAGraphKeptInTheOlderBlobInPlace) {
    const auto tail = storeTail(file);
    const std::string graphName = std::string("Tail") + graphBlobSuffix;
    // The older name has neither the underscore nor the word at the end, so the two blobs of a
    // model are told apart by name.
    const std::string legacyName = "TailDependencyManagerGraph";
    {
        // The graph in the older blob only, as a text ended by a zero byte, and C deleted outside any core.
        ProjectSession s(file, false);
        const auto stored = s.storedModel("Tail");
        const auto graphText = blobBytes(stored, graphName).value();
        // The new blob has to go, so that the older one is the model's sole source of a graph.
        ASSERT_OK(stored.cast<IContainer>()->deleteBlob(u(graphName)));
        // The bytes behind the zero byte are no part of the graph. A reader that took the whole
        // blob as text would pass them to the graph parser.
        writeBlob(stored, legacyName, graphText + std::string(1, '\0') + "left over");
        QuorSmartPointer<IPersistentObject> c;
        ASSERT_OK(s.pfw->getObjectByGuid(tail.c, c));
        ASSERT_OK(c->deleteObject());
        s.commit();
    }
    ProjectSession s(file, false);
    EXPECT_OK(runUpgrade(s, {step("6.0", 4000, {"Tail"})}, {upgradeService(s)}));
    const auto stored = s.storedModel("Tail");
    // The upgrade wrote the result back to where it was read from and did not create the new blob.
    EXPECT_FALSE(blobBytes(stored, graphName));
    const auto rewritten = blobBytes(stored, legacyName);
    ASSERT_TRUE(rewritten);
    EXPECT_EQ(rewritten->find('\0'), std::string::npos) << "the text is stored without its end";

    // Opening the model takes the rewritten graph over into the new blob.
    s.announce(stored, ModelState::Open);
    EXPECT_EQ(s.graph->getAllNodes(), (QuorSequence<Guid>{tail.a, tail.b}));
    EXPECT_EQ(s.graph->getDownstreamNodes(tail.b).size(), 0u);
    s.announce(stored, ModelState::Close);
}

/// The version index that selects the revision copy, indexes that only look like it, and the local version
/// that selects the rewrite instead.
struct RevisionCopyCase {
    const char* versionIndex;
    uint32_t localVersion;
    bool copies;
};

class RevisionCopyTest : public UpgradeTest, public ::testing::WithParamInterface<RevisionCopyCase> {};

TEST_P(RevisionCopyTest, GivesEachStoredObjectItsRevisionInTheGraph) {
    const auto& [versionIndex, localVersion, copies] = GetParam();
    const auto tail = storeTail(file);
    // Nothing has started the core of this session: the upgrade starts it.
    ProjectSession s(file, false);
    // Runs the same step for all the cases; the version index and the local version decide whether
    // the graph's revisions are copied.
    EXPECT_OK(runUpgrade(s, {step(versionIndex, localVersion, {"Tail"})}, {upgradeService(s)}));
    QuorSmartPointer<IPersistentObject> a, b;
    ASSERT_OK(s.pfw->getObjectByGuid(tail.a, a));
    ASSERT_OK(s.pfw->getObjectByGuid(tail.b, b));
    // A copy gives A and B the 7 and 8 of their nodes; without one both stay at 0.
    EXPECT_EQ(storedRevision(a), copies ? 7u : 0u);
    EXPECT_EQ(storedRevision(b), copies ? 8u : 0u);

    // A model made afterwards starts with a graph of its own, not the upgraded one.
    const auto fresh = s.createModel("Fresh");
    EXPECT_EQ(s.graph->getAllNodes().size(), 0u);
    s.announce(fresh, ModelState::Close);
}

// The index must match as a whole: "5.250" is one character longer than the selecting text and
// "5.2" one shorter. The last row has the right index, but local version 4000 takes precedence and
// leads to the graph rewrite.
INSTANTIATE_TEST_SUITE_P(VersionIndex, RevisionCopyTest,
                         ::testing::Values(RevisionCopyCase{"5.25", 1, true},
                                           RevisionCopyCase{"5.250", 1, false},
                                           RevisionCopyCase{"5.2", 1, false},
                                           RevisionCopyCase{"5.25", 4000, false}),
                         [](const auto& info) { return std::to_string(info.index); });

TEST_F(UpgradeTest, ARevisionCopyWhoseObjectLookupFailsFailsInsteadOfPassingTheObjectOver) {
    const auto tail = storeTail(file);
    ProjectSession s(file, false);
    QuorResult_24_8 result;
    {
        const Host::ScopedFault fault("IPersistentObject::getObjectByGuid", 1);
        result = runUpgrade(s, {step("5.25", 1, {"Tail"})}, {upgradeService(s)});
        // Makes sure that the injected fault was really met, so that the failure below cannot come
        // from something else.
        EXPECT_EQ(Host::Faults::failedOperation(), "IPersistentObject::getObjectByGuid");
    }
    // The store's own code comes out unchanged and is not turned into a callback failure. An
    // object whose lookup failed must not be treated like one that is gone, or its revision would
    // be lost without a word.
    EXPECT_EQ(result.getCode(), Host::injectedFailureCode) << result.toString();
    // With the store answering again the step copies every revision.
    EXPECT_OK(runUpgrade(s, {step("5.25", 1, {"Tail"})}, {upgradeService(s)}));
    QuorSmartPointer<IPersistentObject> a;
    ASSERT_OK(s.pfw->getObjectByGuid(tail.a, a));
    EXPECT_EQ(storedRevision(a), 7u);
}

TEST_F(UpgradeTest, Version160RebuildsTheStaleObjectMapOfARepositoryModelOnly) {
    // The repository, a repository that keeps time stamps, and a model of another name, each with a map.
    const char* const models[] = {"Tarn_CompRepRepository1", "Tarn_CompRepRepository2", "Other"};
    const auto mapOf = [](ProjectSession& s, const std::string& model) {
        QuorSmartPointer<IObjectMap> map;
        EXPECT_OK(s.storedModel(model).cast<IModel>()->openObjectMap(u(model + "_RepoMap"), map));
        return map;
    };
    // Gives either the entries or "code" and a number, so a readable and an unreadable map can be
    // checked with the same comparison.
    const auto keysOf = [](const QuorSmartPointer<IObjectMap>& map) {
        QuorSequence<ObjectMapEntry> entries;
        const auto result = map->getEntries(entries);
        if (result.failed())
            return "code " + std::to_string(result.getCode());
        std::string keys;
        for (const auto& entry : entries)
            keys += text(entry.key) + "=" + nameOf(entry.object) + " ";
        return keys;
    };
    {
        ProjectSession s(file, true);
        for (const std::string name : models) {
            QuorSmartPointer<IModel> made;
            ASSERT_OK(s.store->createModel(u(name), made));
            const auto model = made.cast<IPersistentObject>();
            const auto map = child(model, Host::StoreNames::objectMapTypeName, name + "_RepoMap");
            // The objects are linked to the map directly, which leaves it stale, so its entries
            // cannot be read until it is rebuilt. Beta is linked ahead of Alpha, while the rebuilt
            // map is expected with Alpha first.
            link(map, Host::StoreNames::mapObjectsLink,
                 {child(model, "Simulation.Part", "Beta"), child(model, "Simulation.Part", "Alpha")});
        }
        // The time stamp is what sets the second repository apart from the first, whose name
        // differs by a single digit.
        ASSERT_OK(s.storedModel("Tarn_CompRepRepository2")->setTimeStamp());
        s.commit();
    }
    ProjectSession s(file, false);
    // All three maps answer 1003 beforehand, so a map that reads well afterwards was rebuilt by
    // the step.
    for (const std::string name : models)
        EXPECT_EQ(keysOf(mapOf(s, name)), "code 1003") << name;
    // The step names no model: the service has to find the repository by itself.
    EXPECT_OK(runUpgrade(s, {step("6.0", 160)}, {upgradeService(s)}));
    EXPECT_EQ(keysOf(mapOf(s, models[0])), "Alpha=Alpha Beta=Beta ");
    EXPECT_EQ(keysOf(mapOf(s, models[1])), "code 1003");
    EXPECT_EQ(keysOf(mapOf(s, models[2])), "code 1003");
    s.commit();
    // Closing and opening the project again shows that the rebuilt map was written to the file and
    // did not just live in memory.
    ASSERT_OK(s.store->closeProject());
    ASSERT_OK(s.store->openProject(u(file.string())));
    EXPECT_EQ(keysOf(mapOf(s, models[0])), "Alpha=Alpha Beta=Beta ");
}

TEST_F(UpgradeTest, VersionFFFFFFFFAppliesTheGraphChangesKeptForTheStoredModel) {
    const auto tail = storeTail(file);
    ProjectSession s(file, false);
    const auto wing = s.createModel("Wing");
    s.graph->addDependency(s.part(wing, "W1"), s.part(wing, "W2"), false);
    const auto wingGraph = s.graph->getGraphText();
    const Guid tailGuid = guidOf(s.storedModel("Tail"));
    // Keeps the removal of B under Tail's Guid. Tail is not the current model here, so nothing is
    // applied yet and its stored graph still has all three nodes.
    s.accessor->recordDeferredNodeRemovals({tail.b}, tailGuid);

    // A model whose Guid cannot be read is not taken for one without changes.
    const auto service = upgradeService(s);
    const auto storedTail = s.storedModel("Tail");
    const auto storedGraph = blobBytes(storedTail, std::string("Tail") + graphBlobSuffix);
    {
        const Host::ScopedFault fault("IPersistentObject::getGuid", 1);
        // The service is called directly, without the rest of an upgrade around it, so that the
        // fault meets the step's own question for the model's Guid.
        EXPECT_EQ(service->onModelUpgradeV2("6.0", 0xFFFFFFFF, storedTail.cast<IModel>()).getCode(),
                  Host::injectedFailureCode);
    }
    // The failed step wrote nothing, and the kept removal is still there for the upgrade that
    // follows.
    EXPECT_EQ(blobBytes(storedTail, std::string("Tail") + graphBlobSuffix), storedGraph);

    EXPECT_OK(runUpgrade(s, {step("6.0", 0xFFFFFFFF, {"Tail"})}, {upgradeService(s)}));
    EXPECT_EQ(s.graph->getGraphText(), wingGraph);
    // A model without one answers OK too.
    EXPECT_OK(upgradeService(s)->onModelUpgradeV2("6.0", 0xFFFFFFFF, nullptr));

    s.announce(wing, ModelState::Close);
    const auto stored = s.storedModel("Tail");
    s.announce(stored, ModelState::Open);
    // Removing B takes both A->B and B->C along. A and C remain as nodes without an edge.
    EXPECT_EQ(s.graph->getAllNodes(), (QuorSequence<Guid>{tail.a, tail.c}));
    EXPECT_EQ(s.graph->getDownstreamNodes(tail.a).size(), 0u);
    s.announce(stored, ModelState::Close);
}

TEST_F(UpgradeTest, VersionFFFFFFFFOverTheCurrentModelKeepsItsUnsavedDependencies) {
    const auto tail = storeTail(file);
    ProjectSession s(file, false);
    const auto stored = s.storedModel("Tail");
    s.announce(stored, ModelState::Open);
    const auto d = s.part(stored, "D");
    s.graph->addDependency(s.factory->getObject(tail.c), d, false); // not saved
    // This time the removal is kept for the model that is open, so it has to reach both the graph
    // in memory and the stored one.
    s.accessor->recordDeferredNodeRemovals({tail.b}, guidOf(stored));

    // No model is named, which leaves the current model to be worked on.
    EXPECT_OK(runUpgrade(s, {step("6.0", 0xFFFFFFFF)}, {upgradeService(s)}));
    // The model in memory has the removal and keeps its unsaved dependency; the stored graph has the removal.
    EXPECT_EQ(s.graph->getAllNodes(), (QuorSequence<Guid>{tail.a, tail.c, d->getGuid()}));
    EXPECT_EQ(s.graph->getDownstreamNodes(tail.c), QuorSequence<Guid>{d->getGuid()});
    // Closing without a save drops what was in memory, so opening the model again shows the stored
    // graph: B is removed, and D, whose edge was never saved, is missing.
    s.announce(stored, ModelState::Close);
    s.announce(stored, ModelState::Open);
    EXPECT_EQ(s.graph->getAllNodes(), (QuorSequence<Guid>{tail.a, tail.c}));
    s.announce(stored, ModelState::Close);
}

TEST_F(UpgradeTest, AGraphStepThatCannotPutTheCurrentGraphBackFails) {
    storeTail(file);
    ProjectSession s(file, false);
    const auto wing = s.createModel("Wing");
    s.graph->addDependency(s.part(wing, "W1"), s.part(wing, "W2"), false);
    QuorResult_24_8 result;
    {
        // The first load is Tail's stored graph, the second the put-back.
        const Host::ScopedFault fault("QuorIGUIDDependencyManager::loadFromText", 2);
        result = runUpgrade(s, {step("6.0", 4000, {"Tail"})}, {upgradeService(s)});
        EXPECT_EQ(Host::Faults::failedOperation(), "QuorIGUIDDependencyManager::loadFromText");
    }
    // The upgrade must not succeed here, because the core would go on with another model's graph
    // in place of Wing's and could store it at the next save.
    EXPECT_EQ(result.getCode(), Tarn::CallbackFailed) << result.toString();
    // A callback failure carries two parameters, the place that failed and its text. The assertion
    // guards the two accesses below.
    ASSERT_EQ(result.getParams().size(), 2u);
    EXPECT_EQ(text(result.getParams()[0]), "TarnUpgrade::upgradeDependencyGraphBlob");
    EXPECT_TRUE(
        text(result.getParams()[1])
            .starts_with("The dependency graph held before another model's stored graph was worked on "
                         "could not be put back."))
        << result.toString();
    s.announce(wing, ModelState::Close);
}

TEST_F(UpgradeTest, TheCoreLoadsTheSchemaDefinitionsIntoADatabaseOfLocalVersion0Only) {
    storeTail(file);
    ProjectSession s(file, false);
    // Counts the schema files noted on the model Tail. An attribute that holds no list counts as
    // 0.
    const auto schemaFiles = [&] {
        QuorAny value;
        EXPECT_OK(s.storedModel("Tail").cast<IStoredObject>()->findAttribute(
            u(Host::StoreNames::schemaFilesAttribute), value));
        return value.holds<QuorSequence<QuorAny>>() ? value.as<QuorSequence<QuorAny>>().size() : 0u;
    };
    // The core itself is the callback in this test, not the upgrade service.
    const auto core = s.host.core<IDatabaseUpgradeCallbackV2Interface>();
    // Version 5 has to run first: once version 0 has loaded the definitions they stay, and a count
    // of 0 could no longer be seen.
    EXPECT_OK(runUpgrade(s, {step("6.0", 5)}, {core}));
    EXPECT_EQ(schemaFiles(), 0u);
    EXPECT_OK(runUpgrade(s, {step("6.0", 0)}, {core}));
    EXPECT_GT(schemaFiles(), 0u);

    // Without a model there is no database to load into, so version 0 answers with a callback
    // failure instead of letting an exception out.
    const auto failed = core->onModelUpgradeV2("6.0", 0, nullptr);
    EXPECT_EQ(failed.getCode(), Tarn::CallbackFailed);
    ASSERT_EQ(failed.getParams().size(), 2u);
    EXPECT_EQ(text(failed.getParams()[0]), "TarnCore::onModelUpgradeV2");
}

/// What the parts do when they are upgraded, and what they saw.
struct PartUpgrade {
    // May be left empty, in which case the upgrade of a part does nothing and answers OK.
    std::function<QuorResult_24_8(ITarnObject& self, QuorSequence<QuorSmartPointer<ITarnObject>>& affected)>
        body;
    // One line per upgraded object, with the version index, the local version, the old name and
    // the new name, such as "6.1 999999999 Old -> Old".
    std::vector<std::string> seen;
    // Overwritten by each upgraded part, so it tells about the last one.
    bool switchesWereOff = false;
};

// Makes the parts report their upgrade to the given record and run its body. The behaviour refers
// to the session and the record without owning them, so both must outlive the upgrades that use
// it.
void upgradeParts(ProjectSession& s, PartUpgrade& upgrade) {
    auto behaviour = std::make_shared<Host::ObjectBehaviour>();
    behaviour->upgrade = [&s, &upgrade](Host::IEngineeringObject& object, const std::string& versionIndex,
                                        uint32_t version,
                                        const QuorSmartPointer<IPersistentObject>& oldObject,
                                        QuorSequence<QuorSmartPointer<ITarnObject>>& affected) {
        // ITarnObject is a base of several of the object's interfaces; ITarnObjectOperation names one.
        ITarnObject& self = dynamic_cast<Tarn::ITarnObjectOperation&>(object);
        upgrade.seen.push_back(versionIndex + " " + std::to_string(version) + " " + nameOf(oldObject) +
                               " -> " + text(self.getName()));
        // Read while the upgrade is running: the proxy cache and the core flag must both be off at
        // this moment, whatever they were before.
        upgrade.switchesWereOff = !s.accessor->isProxyCacheEnabled() && !s.accessor->getCoreFlag();
        return upgrade.body ? upgrade.body(self, affected) : QuorResult_24_8();
    };
    s.types("Quor.Tarn.PartsAdapter", "Part::Part")->setBehaviour(behaviour);
}

TEST_F(UpgradeTest, AnObjectUpgradeRecordsWhatItListsAndTheEndOfTheUpgradeHandsOverToIt) {
    {
        ProjectSession s(file, true);
        QuorSmartPointer<IModel> tail;
        ASSERT_OK(s.store->createModel(u("Tail"), tail));
        child(tail.cast<IPersistentObject>(), "Simulation.Part", "Old");
        child(tail.cast<IPersistentObject>(), "Simulation.Part", "Target");
        child(tail.cast<IPersistentObject>(), "Legacy.Thing", "Relic");
        s.commit();
    }
    ProjectSession s(file, false);
    const auto tail = s.storedModel("Tail");
    const auto old = s.find(tail, "Old");
    const auto target = s.find(tail, "Target");
    QuorSmartPointer<IPersistentObject> relic;
    {
        ObjectList children;
        ASSERT_OK(tail->getChildren(children));
        // Relic is taken by its position as the third child stored, since the other two are found
        // through wrappers and its legacy type is not one of the parts.
        relic = children[2];
    }
    // The upgrade moves data to the replacement and lists the object that takes it over in the end.
    PartUpgrade upgrade;
    upgrade.body = [&](ITarnObject& self, QuorSequence<QuorSmartPointer<ITarnObject>>& affected) {
        self.setRevision(9);
        // The value 0b1010 has bits 1 and 3 set, so of the four listed flags 1 and 3 are set and 0
        // and 2 cleared.
        EXPECT_OK(self.getPersistentObject()->setBitFlags({0, 1, 2, 3}, 0b1010));
        // The object being upgraded is the new one, which carries the old name. Listing Target
        // records the pair of this replacement and Target, so at the end the replacement is itself
        // the object that hands over and goes.
        if (text(self.getName()) == "Old")
            affected.push_back(target);
        return QuorResult_24_8();
    };
    upgradeParts(s, upgrade);
    // Both switches start on, so that being off during the upgrade and on again afterwards can be
    // told from never having changed.
    s.accessor->setProxyCacheEnabled(true);
    s.accessor->setCoreFlag(true);
    const auto before = ObjectList{old->getPersistentObject(), target->getPersistentObject(), relic};

    UpgradeStep replacing = step("6.1", 999999999, {"Tail"});
    replacing.replacements.push_back({old->getPersistentObject(), u("Simulation.Part")});
    replacing.replacements.push_back({relic, u("Simulation.Part")});
    // An object that the step gives no replacement has nothing to upgrade: the answer is OK.
    replacing.replacements.push_back({target->getPersistentObject(), {}});
    const auto output = upgradeOutput(s, {replacing}, {upgradeService(s)});

    // Target is missing from the record, because its entry names no type to replace it with.
    EXPECT_EQ(upgrade.seen,
              (std::vector<std::string>{"6.1 999999999 Old -> Old", "6.1 999999999 Relic -> Relic"}));
    EXPECT_TRUE(upgrade.switchesWereOff);
    EXPECT_TRUE(s.accessor->isProxyCacheEnabled());
    EXPECT_TRUE(s.accessor->getCoreFlag());
    // The old objects that no upgrade of this component knows are traced without a name.
    EXPECT_NE(output.find("TarnUpgrade::onObjectUpgrade method called\n  Type Name: Part::Part\n"
                          "  versionIndex:6.1\n  localVersion:999999999\n  Old Object Name:Old\n"
                          "  New Object Name:Old\n"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("  Old Object Name:\n  New Object Name:Relic\n"), std::string::npos) << output;

    // The replacement of Old handed its revision and flags to Target, and went; the objects there before
    // the upgrade stay, and so does the replacement of Relic, which listed nothing.
    EXPECT_EQ(storedRevision(target->getPersistentObject()), 9u);
    EXPECT_EQ(flagsOf(target->getPersistentObject()), (std::vector<int>{1, 3}));
    ObjectList children;
    ASSERT_OK(tail->getChildren(children));
    std::vector<std::string> names;
    for (const auto& each : children)
        names.push_back(nameOf(each));
    // Two objects named Relic are the old one and its replacement. A single Old is left, the
    // stored original.
    EXPECT_EQ(names, (std::vector<std::string>{"Old", "Target", "Relic", "Relic"}));
    for (const auto& object : before)
        EXPECT_TRUE(isLive(s, guidOf(object)));
}

TEST_F(UpgradeTest, TheEndOfTheUpgradeHandsOverToEachReplacementAndDeletesWhatNothingRefersTo) {
    {
        ProjectSession s(file, true);
        QuorSmartPointer<IModel> made;
        ASSERT_OK(s.store->createModel(u("Tail"), made));
        const auto tail = made.cast<IPersistentObject>();
        for (const char* name :
             {"A", "A2", "B", "B2", "C", "P", "P2", "E", "R0", "R0n", "RMax", "RMaxn", "X", "G", "G2"})
            child(tail, "Simulation.Part", name);
        s.commit();
    }
    ProjectSession s(file, false);
    const auto tail = s.storedModel("Tail");
    std::map<std::string, QuorSmartPointer<ITarnObject>> o;
    for (const char* name :
         {"A", "A2", "B", "B2", "C", "P", "P2", "E", "R0", "R0n", "RMax", "RMaxn", "X", "G", "G2"})
        o[name] = s.find(tail, name);
    // D lies below P, which is recorded with a replacement of its own, so the pair of D tests a
    // child whose parent is upgraded too.
    o["D"] = s.part(o["P"]->getPersistentObject(), "D");
    o["D2"] = s.part(tail, "D2");
    o["E2"] = s.part(tail, "E2");
    EXPECT_OK(o["A"]->getPersistentObject()->setBitFlags({0, 3}, 0b11));
    o["A"]->setRevision(5);
    // The two ends of the range, 0 and the largest value, are not handed over. Their replacements
    // start with 3 and must still have 3 in the end, while the 5 of A does reach A2.
    o["R0"]->setRevision(0);
    o["RMax"]->setRevision(std::numeric_limits<uint64_t>::max());
    o["R0n"]->setRevision(3);
    o["RMaxn"]->setRevision(3);
    // X refers to B and to P, and that is what keeps these two from being deleted after their
    // hand-over.
    o["B"].cast<Host::IEngineeringObject>()->addBacklink(o["X"]);
    o["P"].cast<Host::IEngineeringObject>()->addBacklink(o["X"]);

    // A missing new name records the old object without a replacement.
    const auto record = [&](const char* oldName, const char* newName) {
        s.accessor->saveUpgradedObjectInMap(o[oldName], newName ? o[newName] : nullptr);
    };
    for (const auto& [oldName, newName] : std::vector<std::pair<const char*, const char*>>{{"A", "A2"},
                                                                                           {"B", "B2"},
                                                                                           {"C", nullptr},
                                                                                           {"P", "P2"},
                                                                                           {"D", "D2"},
                                                                                           {"E", "E2"},
                                                                                           {"R0", "R0n"},
                                                                                           {"RMax", "RMaxn"},
                                                                                           {"G", "G2"}})
        record(oldName, newName);
    // An old object may be recorded once per upgrade. The second attempt is refused with a message
    // that names it, and the first pair stays in force.
    EXPECT_EQ(userErrorOf([&] { record("A", "A2"); }),
              "TarnCore::saveUpgradedObjectInMap, object  A  has already been added to map!");
    EXPECT_EQ(s.accessor->getUpgradedObject(o["A"])->getGuid(), o["A2"]->getGuid());
    // C, recorded without a replacement, and X, never recorded, give the same empty answer.
    EXPECT_FALSE(s.accessor->getUpgradedObject(o["C"]));
    EXPECT_FALSE(s.accessor->getUpgradedObject(o["X"]));

    // Another event changes nothing.
    const auto listener = s.host.core<QuorIEventListenerInterface>();
    // The answer false says that the event was not handled, and the pairs are still there
    // afterwards.
    EXPECT_FALSE(listener->handleEvent({0, 1, {}}));
    EXPECT_TRUE(s.accessor->getUpgradedObject(o["A"]));

    // The replacement of E cannot be opened any more, nor can G itself.
    const Guid e2 = o["E2"]->getGuid();
    ASSERT_OK(o["E2"]->getPersistentObject()->deleteObject());
    const Guid g = o["G"]->getGuid();
    ASSERT_OK(o["G"]->getPersistentObject()->deleteObject());
    // An upgrade without steps or callbacks still announces its end, and that is all the hand-over
    // needs.
    const auto output = upgradeOutput(s, {}, {});

    EXPECT_NE(output.find("WARNING! An upgraded object with GUID = (" + hexHalves(e2) +
                          ") could not be opened while processing the upgraded object map in TarnCore.\n"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("WARNING! An original object with GUID = (" + hexHalves(g) +
                          ") could not be opened while processing the upgraded object map in TarnCore.\n"),
              std::string::npos)
        << output;

    // A, R0, RMax and C go because nothing refers to them, C even without a replacement. B and P
    // are kept by X, D stays below P, and E stays because its replacement could not be opened. G
    // is not listed, as the test deleted it itself.
    const std::map<std::string, bool> live = {
        {"A", false},  {"B", true},     {"C", false}, {"P", true}, {"D", true},  {"E", true},
        {"R0", false}, {"RMax", false}, {"A2", true}, {"X", true}, {"G2", true},
    };
    for (const auto& [name, expected] : live)
        EXPECT_EQ(isLive(s, o[name]->getGuid()), expected) << name;
    EXPECT_EQ(storedRevision(o["A2"]->getPersistentObject()), 5u);
    EXPECT_EQ(flagsOf(o["A2"]->getPersistentObject()), (std::vector<int>{0, 3}));
    EXPECT_EQ(storedRevision(o["R0n"]->getPersistentObject()), 3u);
    EXPECT_EQ(storedRevision(o["RMaxn"]->getPersistentObject()), 3u);

    // The pairs are forgotten: an old object may be recorded again, and a second end finds nothing to do.
    EXPECT_FALSE(s.accessor->getUpgradedObject(o["B"]));
    // Recording B again would be refused, as it was for A above, if the first end of the upgrade
    // had left the pairs in place.
    EXPECT_EQ(userErrorOf([&] { record("B", "B2"); }), "no exception");
    EXPECT_TRUE(listener->handleEvent({0, PersistenceFW::CAEData::projectUpgradeCompletedEvent, {}}));
    EXPECT_TRUE(isLive(s, o["B"]->getGuid()));
}

// A replacement that cannot take over, because it cannot be opened or nothing wraps it, keeps its old
// object, and the rest of the old object's walk goes on; a child whose parent's replacement cannot be opened
// is kept with a warning.
TEST_F(UpgradeTest, AnOldObjectWhoseReplacementCannotTakeOverIsKeptAndItsWalkGoesOn) {
    ProjectSession s(file, true);
    const auto tail = s.createModel("Tail");
    const auto e = s.part(tail, "E"), e2 = s.part(tail, "E2");
    const auto f = s.part(tail, "F"), f2 = s.part(tail, "F2");
    // Q is a child of F, and F gets a replacement that can no longer be opened, which is the case
    // of the parent.
    const auto q = s.part(f->getPersistentObject(), "Q"), q2 = s.part(tail, "Q2");
    const auto n = s.part(tail, "N");
    auto w = s.region(tail, "W");
    EXPECT_OK(n->getPersistentObject()->setBitFlags({1}, 1));
    n->setRevision(4);
    q->setRevision(6);
    for (const auto& [oldObject, newObject] : {std::pair{e, e2}, {f, f2}, {q, q2}, {n, w}})
        s.accessor->saveUpgradedObjectInMap(oldObject, newObject);

    // E2 and F2 cannot be opened any more; W opens, but nothing wraps it now.
    const Guid e2Guid = e2->getGuid(), wGuid = w->getGuid();
    ASSERT_OK(e2->getPersistentObject()->deleteObject());
    ASSERT_OK(f2->getPersistentObject()->deleteObject());
    const auto stored = w->getPersistentObject();
    // W loses its wrapper in three moves: the last reference is dropped, the attached service is
    // taken off the stored object, and its type is changed to one whose provider gives no wrapper.
    // The assertion after them confirms that the factory finds none.
    w.reset();
    ASSERT_OK(stored.cast<IStoredObject>()->attachService({}));
    setAttribute(stored, Host::StoreNames::dynamicTypeNameAttribute, QuorAny(u("Test::Empty")));
    s.host.core<Tarn::ITarnObjectCollectionInterface>()->addTypeManager(makeProvider({"Test::Empty"}, true));
    ASSERT_FALSE(s.factory->getObject(wGuid));

    // The walk over the pairs is traced above level 2, and the expected blocks contain those trace
    // lines.
    s.factory->setDiagnosticsLevel(3);
    const auto output = upgradeOutput(s, {}, {});
    s.factory->setDiagnosticsLevel(0);

    // Each entry is one unbroken block of output, so the order inside a walk is checked. The
    // blocks are searched for separately, which leaves the order of the pairs open.
    const std::string walks[] = {
        "WARNING! An upgraded object with GUID = (" + hexHalves(e2Guid) +
            ") could not be opened while processing the upgraded object map in TarnCore.\n"
            "TarnCore upgraded object E of type Part::Part, NumReferences = 0\n"
            "TarnCore upgraded object E, parent name = Tail\n",
        "TarnCore upgraded object Q of type Part::Part, NumReferences = 0\n"
        "TarnCore upgraded object Q, parent name = F\n"
        "WARNING! An original object with GUID = (" +
            hexHalves(q->getGuid()) +
            ") could not be opened while processing the upgraded object map in TarnCore.\n",
        "WARNING! An upgraded object with GUID = (" + hexHalves(wGuid) +
            ") has no object-model wrapper, so its original object is kept while processing the upgraded "
            "object map in TarnCore.\n"
            "TarnCore upgraded object N of type Part::Part, NumReferences = 0\n"
            "TarnCore upgraded object N, parent name = Tail\n",
    };
    for (const auto& walk : walks)
        EXPECT_NE(output.find(walk), std::string::npos) << walk << "\nin\n" << output;
    // No old object may be removed in this run, not even Q, whose own replacement was fine.
    EXPECT_EQ(output.find("TarnCore upgraded object has been removed"), std::string::npos) << output;

    for (const auto& kept : {e, f, q, n})
        EXPECT_TRUE(isLive(s, kept->getGuid())) << nameOf(kept->getPersistentObject());
    // Q handed its revision 6 over before the problem with its parent's replacement came up, so Q2
    // has it although Q is kept.
    EXPECT_EQ(storedRevision(q2->getPersistentObject()), 6u);
    // W could be opened in the store, but without a wrapper it must receive neither the revision 4
    // nor flag 1 of N.
    EXPECT_EQ(storedRevision(stored), 0u);
    EXPECT_EQ(flagsOf(stored), std::vector<int>{});
    EXPECT_FALSE(s.accessor->getUpgradedObject(n));
    s.announce(tail, ModelState::Close);
}

TEST_F(UpgradeTest, FlagsThatCannotBeReadAreNotWrittenToTheReplacement) {
    ProjectSession s(file, true);
    const auto tail = s.createModel("Tail");
    const auto old = s.part(tail, "Old"), replacement = s.part(tail, "New");
    EXPECT_OK(old->getPersistentObject()->setBitFlags({1}, 1));
    // The replacement has a flag of its own. If the transfer went on after the failed read, flag 2
    // would be overwritten; it has to be the one flag set in the end.
    EXPECT_OK(replacement->getPersistentObject()->setBitFlags({2}, 1));
    old->setRevision(4);
    s.accessor->saveUpgradedObjectInMap(old, replacement);
    {
        const Host::ScopedFault fault("IPersistentObject::getBitFlags", 1);
        const auto output = upgradeOutput(s, {}, {});
        EXPECT_NE(
            output.find("TarnCore::handleEvent(), getBitFlags call on original object failed. Encountered "
                        "PFW error: "),
            std::string::npos)
            << output;
    }
    EXPECT_EQ(flagsOf(replacement->getPersistentObject()), std::vector<int>{2});
    // The revision is handed over all the same: the failed read costs the flags and nothing more.
    EXPECT_EQ(storedRevision(replacement->getPersistentObject()), 4u);
    s.announce(tail, ModelState::Close);
}

// A replacement that does not take the flags, and an old object that cannot be deleted, are each reported
// with the failed result, and the rest of the hand-over goes on.
TEST_F(UpgradeTest, AFlagTransferOrADeletionThatFailsIsReportedAndTheRestGoesOn) {
    // The operation serves twice, as the fault to set and as the text that the reported error must
    // contain. The last member says whether the old object is still there afterwards.
    const struct {
        const char* operation;
        const char* line;
        bool oldKept;
    } cases[] = {
        {"IPersistentObject::setBitFlags",
         "TarnCore::handleEvent(), setBitFlags call on updated object failed. Encountered PFW error: ",
         false},
        {"IPersistentObject::deleteObject",
         "TarnCore deletion of the upgraded object failed. Encountered PFW error: ", true},
    };
    ProjectSession s(file, true);
    const auto tail = s.createModel("Tail");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        const auto old = s.part(tail, "Old"), replacement = s.part(tail, "New");
        EXPECT_OK(old->getPersistentObject()->setBitFlags({1}, 1));
        old->setRevision(6);
        s.accessor->saveUpgradedObjectInMap(old, replacement);
        s.factory->setDiagnosticsLevel(3);
        std::string output;
        {
            // Set after the old object got its flag and its revision, so that the preparation does
            // not use the fault up.
            const Host::ScopedFault fault(c.operation, 1);
            output = upgradeOutput(s, {}, {});
        }
        s.factory->setDiagnosticsLevel(0);
        const auto reported = output.find(c.line);
        ASSERT_NE(reported, std::string::npos) << output;
        // The search starts at the reported line, so the operation must be named in the error that
        // follows it and not somewhere earlier.
        EXPECT_NE(output.find(c.operation, reported), std::string::npos) << output;
        EXPECT_EQ(storedRevision(replacement->getPersistentObject()), 6u);
        // The same member decides about the flags: when the deletion fails they were already
        // transferred and flag 1 is set, and when the transfer fails there are none.
        EXPECT_EQ(flagsOf(replacement->getPersistentObject()),
                  c.oldKept ? std::vector<int>{1} : std::vector<int>{});
        // A failed transfer of the flags does not save the old object from deletion.
        EXPECT_EQ(isLive(s, old->getGuid()), c.oldKept);
        // The clearing line comes last even after a failure, so the pairs never survive the end of
        // the upgrade.
        EXPECT_TRUE(output.ends_with("TarnCore clearing upgraded objects map\n")) << output;
        EXPECT_FALSE(s.accessor->getUpgradedObject(old));
    }
    s.announce(tail, ModelState::Close);
}

TEST_F(UpgradeTest, TheUpgradeTracesItsWorkWhenDiagnosticsAskForIt) {
    ProjectSession s(file, true);
    const auto tail = s.createModel("Tail");
    const auto kept = s.part(tail, "Kept"), keptNew = s.part(tail, "KeptNew");
    const auto gone = s.part(tail, "Gone"), goneNew = s.part(tail, "GoneNew");
    const auto user = s.part(tail, "User");
    // The reference from User keeps Kept alive through both runs below and gives its trace a line
    // to list.
    kept.cast<Host::IEngineeringObject>()->addBacklink(user);
    // Runs an upgrade at the given level and hands back what it printed. The level goes back to 0
    // afterwards, so nothing between two runs is traced.
    const auto traceOf = [&](int64_t level, const QuorSequence<UpgradeStep>& steps) {
        s.factory->setDiagnosticsLevel(level);
        ::testing::internal::CaptureStdout();
        EXPECT_OK(runUpgrade(s, steps, {upgradeService(s)}));
        s.factory->setDiagnosticsLevel(0);
        return ::testing::internal::GetCapturedStdout();
    };
    const auto contains = [](const std::string& output, const std::string& lines) {
        return output.find(lines) != std::string::npos;
    };

    // The end of the upgrade traces only above level 2.
    s.accessor->saveUpgradedObjectInMap(kept, keptNew);
    // The end of the upgrade did its work in silence and forgot the pair, which is why Kept has to
    // be recorded once more for the next run.
    EXPECT_EQ(traceOf(2, {}), "");
    s.accessor->saveUpgradedObjectInMap(kept, keptNew);
    s.accessor->saveUpgradedObjectInMap(gone, goneNew);
    const auto output = traceOf(3, {});
    EXPECT_TRUE(output.starts_with("TarnCore handling event for PFW project upgrade completion\n")) << output;
    EXPECT_TRUE(contains(output, "TarnCore upgraded object Kept of type Part::Part, NumReferences = 1\n"
                                 "Name: User, Type: Part::Part\n"))
        << output;
    EXPECT_TRUE(contains(output, "TarnCore upgraded object Gone of type Part::Part, NumReferences = 0\n"))
        << output;
    EXPECT_TRUE(contains(output, "TarnCore upgraded object Gone, parent name = Tail\n")) << output;
    // The removal line stands directly before the clearing, so the walk of Gone is expected after
    // that of Kept.
    EXPECT_TRUE(output.ends_with("TarnCore upgraded object has been removed\n"
                                 "TarnCore clearing upgraded objects map\n"))
        << output;
    EXPECT_FALSE(isLive(s, gone->getGuid()));

    // With diagnostics on, the object upgrade traces its start, the objects and its end.
    UpgradeStep replacing = step("6.1", 7, {"Tail"});
    // User is upgraded at level 1: the object upgrade traces at a level at which the end of the
    // upgrade is still silent.
    replacing.replacements.push_back({user->getPersistentObject(), u("Simulation.Part")});
    const auto upgraded = traceOf(1, {replacing});
    const std::string called = "TarnUpgrade::onObjectUpgrade method called\n  Type Name: Part::Part\n"
                               "  versionIndex:6.1\n  localVersion:7\n  Old Object Name:User\n"
                               "  New Object Name:User\n";
    const auto start = upgraded.find("TarnUpgrade::onObjectUpgrade start\n");
    const auto block = upgraded.find(called);
    const auto done = upgraded.find("TarnUpgrade::onObjectUpgradeV2 done\n");
    EXPECT_NE(block, std::string::npos) << upgraded;
    // A missing start line fails here as well, because the value for not found is larger than any
    // position.
    EXPECT_LT(start, block) << upgraded;
    EXPECT_LT(block, done) << upgraded;
    // A missing end would pass the comparison above for the same reason, so it needs a check of
    // its own.
    EXPECT_NE(done, std::string::npos) << upgraded;
    s.announce(tail, ModelState::Close);
}

// The event manager may deliver the end of an upgrade after the core has let its services go.
TEST_F(UpgradeTest, AfterTheCleanupThePairsAreGoneAndTheEndOfAnUpgradeDoesNothing) {
    ProjectSession s(file, true);
    const auto tail = s.createModel("Tail");
    const auto a = s.part(tail, "A"), a2 = s.part(tail, "A2");
    const auto b = s.part(tail, "B"), b2 = s.part(tail, "B2");
    s.accessor->saveUpgradedObjectInMap(a, a2);
    // The model is closed first, and the cleanup then lets go of what the core still holds, the
    // recorded pair of A among it.
    s.announce(tail, ModelState::Close);
    ASSERT_OK(s.host.core<QuorIObjectCleanupInterface>()->cleanup());

    EXPECT_FALSE(s.accessor->getUpgradedObject(a));
    // Recording is still accepted after the cleanup. The pair gives the end of the upgrade
    // something to work on, so that its silence below means something.
    s.accessor->saveUpgradedObjectInMap(b, b2);
    ::testing::internal::CaptureStdout();
    EXPECT_OK(runUpgrade(s, {}, {}));
    // The end of an upgrade is still answered as handled; another event is not.
    const auto listener = s.host.core<QuorIEventListenerInterface>();
    EXPECT_TRUE(listener->handleEvent({0, PersistenceFW::CAEData::projectUpgradeCompletedEvent, {}}));
    EXPECT_FALSE(listener->handleEvent({0, 1, {}}));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << "not even a warning";
}

/// A model step that meets a stored graph it cannot take: what the upgrade answers, and that the stored
/// graph is left as it was.
struct BadGraphStepCase {
    const char* name;
    const char* blob;  ///< the stored graph's new bytes, or none
    const char* fault; ///< the host operation made to fail, or none
    bool caught;       ///< answered with 108, naming the callback
};

// The first two rows fail while the blob is being fetched or read and are answered with the
// callback's failure. The other three come out with a code other than 108. Rows without bytes keep
// the graph that storeTail() wrote.
const BadGraphStepCase badGraphStepCases[] = {
    {"DataUnreadable", nullptr, "IBlob::readData", true},
    {"BlobLookupFails", nullptr, "IContainer::findBlob", true},
    {"ObjectLookupFails", nullptr, "IPersistentObject::getObjectByGuid", false},
    {"SizeUnreadable", nullptr, "IBlob::getSize", false},
    {"GraphTextRefused", "this is no graph", nullptr, false},
};

// GoogleTest finds this function by its name and prints the case by it, instead of dumping the
// bytes of the structure.
void PrintTo(const BadGraphStepCase& bad, std::ostream* out) {
    *out << bad.name;
}

class BadGraphStepTest : public UpgradeTest, public ::testing::WithParamInterface<BadGraphStepCase> {};

TEST_P(BadGraphStepTest, FailsAndWritesNothing) {
    const auto& bad = GetParam();
    storeTail(file);
    ProjectSession s(file, false);
    const auto tail = s.storedModel("Tail");
    const auto name = std::string("Tail") + graphBlobSuffix;
    if (bad.blob)
        writeBlob(tail, name, bad.blob);
    // Taken after the blob has been replaced and before the fault is set, so it holds what the
    // upgrade meets and is not disturbed by the fault itself.
    const auto stored = blobBytes(tail, name);
    QuorResult_24_8 result;
    {
        // Held in an optional because one case needs no fault. It ends with the block, so the blob
        // can be read again for the last check.
        std::optional<Host::ScopedFault> fault;
        if (bad.fault)
            fault.emplace(bad.fault, 1);
        result = runUpgrade(s, {step("6.0", 4000, {"Tail"})}, {upgradeService(s)});
    }
    EXPECT_TRUE(result.failed());
    // Compares in both directions: a case marked as caught must give 108, and one that is not must
    // give something else.
    EXPECT_EQ(result.getCode() == Tarn::CallbackFailed, bad.caught) << result.toString();
    if (bad.caught) {
        ASSERT_EQ(result.getParams().size(), 2u);
        EXPECT_EQ(text(result.getParams()[0]), "TarnUpgrade::onModelUpgradeV2");
        EXPECT_TRUE(text(result.getParams()[1])
                        .starts_with("Error retrieving data from Blob to populate the Dependency Manager. "))
            << result.toString();
    }
    EXPECT_EQ(blobBytes(tail, name), stored);
}

// The case names become part of the test names, so they have to be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(StoredGraph, BadGraphStepTest, ::testing::ValuesIn(badGraphStepCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpgradeTest, ACoreThatCannotStartIsAnsweredWith108) {
    storeTail(file);
    // The file is removed from a copy, so other tests keep their resources. The copy is declared
    // ahead of the session, which uses its path, and therefore outlives it.
    ResourceCopy resources;
    resources.remove("TarnResources.xml");
    ProjectSession s(file, false, resources.path());
    const auto result = runUpgrade(s, {step("6.0", 4000, {"Tail"})}, {upgradeService(s)});
    EXPECT_EQ(result.getCode(), Tarn::CallbackFailed) << result.toString();
    ASSERT_EQ(result.getParams().size(), 2u);
    EXPECT_EQ(text(result.getParams()[0]), "TarnUpgrade::onModelUpgradeV2");
}

/// An object upgrade that goes wrong, and what the upgrade answers.
struct FailingObjectUpgradeCase {
    const char* name;
    // Besides the arguments of the upgrade itself the body gets two more stored parts, which it
    // may list as affected.
    std::function<QuorResult_24_8(ITarnObject&, QuorSequence<QuorSmartPointer<ITarnObject>>&,
                                  const QuorSmartPointer<ITarnObject>& first,
                                  const QuorSmartPointer<ITarnObject>& second)>
        body;
    int32_t code; ///< the upgrade's result code
};

// A framework exception and a list of two objects are answered with the callback's failure. An
// exception of another kind leaves the service and ends as the store's internal error, and a
// returned failure is passed on with its own code.
const FailingObjectUpgradeCase failingObjectUpgradeCases[] = {
    {"ThrowsAFrameworkException",
     [](ITarnObject&, auto&, const auto&, const auto&) -> QuorResult_24_8 {
         throwSystemException(KernelCallFailed, "the upgrade broke");
     },
     Tarn::CallbackFailed},
    {"ListsTwoObjects",
     [](ITarnObject&, auto& affected, const auto& first, const auto& second) {
         affected.push_back(first);
         // One listed object is accepted, as the hand-over to Target shows. The second makes it
         // unclear which of them takes over, and the upgrade is refused.
         affected.push_back(second);
         return QuorResult_24_8();
     },
     Tarn::CallbackFailed},
    {"ThrowsAnotherException",
     [](ITarnObject&, auto&, const auto&, const auto&) -> QuorResult_24_8 {
         throw std::runtime_error("the upgrade broke");
     },
     Host::storeInternalErrorCode},
    {"Refuses",
     [](ITarnObject&, auto&, const auto&, const auto&) { return kernelResult(KernelCallFailed, "no"); },
     KernelCallFailed},
};

// The case holds a function object that has no readable form, so it is printed by its name.
void PrintTo(const FailingObjectUpgradeCase& failing, std::ostream* out) {
    *out << failing.name;
}

class FailingObjectUpgradeTest : public UpgradeTest,
                                 public ::testing::WithParamInterface<FailingObjectUpgradeCase> {};

TEST_P(FailingObjectUpgradeTest, IsAnsweredWithAResultAndPutsTheSwitchesBack) {
    const auto& failing = GetParam();
    ProjectSession s(file, true);
    const auto tail = s.createModel("Tail");
    const auto old = s.part(tail, "Old"), first = s.part(tail, "First"), second = s.part(tail, "Second");
    PartUpgrade upgrade;
    // Adapts the body of the case to the form that the parts call, by adding the two parts made
    // for this test.
    upgrade.body = [&](ITarnObject& self, QuorSequence<QuorSmartPointer<ITarnObject>>& affected) {
        return failing.body(self, affected, first, second);
    };
    upgradeParts(s, upgrade);
    // Switched on beforehand, so that the checks at the end can tell a restored switch from one
    // that a failing upgrade left off.
    s.accessor->setProxyCacheEnabled(true);
    s.accessor->setCoreFlag(true);

    UpgradeStep replacing = step("6.1", 7, {"Tail"});
    replacing.replacements.push_back({old->getPersistentObject(), u("Simulation.Part")});
    const auto result = runUpgrade(s, {replacing}, {upgradeService(s)});
    EXPECT_EQ(result.getCode(), failing.code) << result.toString();
    // The place of the failure is named in the callback's own answer alone; the other results
    // carry what their source put into them.
    if (failing.code == Tarn::CallbackFailed) {
        ASSERT_EQ(result.getParams().size(), 2u);
        EXPECT_EQ(text(result.getParams()[0]), "TarnUpgrade::onObjectUpgradeV2");
    }
    // The part's upgrade ran exactly once, so the failure comes from its body and not from a step
    // before it.
    EXPECT_EQ(upgrade.seen.size(), 1u);
    EXPECT_TRUE(upgrade.switchesWereOff);
    EXPECT_TRUE(s.accessor->isProxyCacheEnabled());
    EXPECT_TRUE(s.accessor->getCoreFlag());
    s.announce(tail, ModelState::Close);
}

INSTANTIATE_TEST_SUITE_P(ObjectUpgrade, FailingObjectUpgradeTest,
                         ::testing::ValuesIn(failingObjectUpgradeCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace Quor::Testing
