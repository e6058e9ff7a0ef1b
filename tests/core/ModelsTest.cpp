// The life of a model through the host: a graph saved by one process is opened whole by another, a stored
// graph that is damaged or cannot be read is refused and left as it was, the older graph blob is moved to
// the current name without being lost, and graph changes kept for a model that is not loaded reach it.

#include "support/RefusingObject.h"
#include "support/StoredProject.h"
#include "support/TempDirectory.h"

#include <TarnCore/ITarnCoreAccessor.h>
#include <TarnCore/ITarnDependencyManager.h>
#include <TarnCore/ITarnObject.h>
#include <TarnCore/ITarnObjectFactory.h>
#include <TarnCore/ITarnProject.h>
#include <TarnCore/TarnExceptions.h>

#include <objects/EngineeringObject.h>
#include <services/Faults.h>

#include <Quor/Services/DependencyGraph.h>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <latch>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace Quor::Testing {
namespace {

using Tarn::NodeState;
using Tarn::UpdateMode;

constexpr const char* graphBlobSuffix = "_DependencyManagerGraphBlob";
constexpr const char* legacyBlobSuffix = "DependencyManagerGraph";

/// Changes the committed project at `file` with a store of its own, outside any core.
void editStoredModel(const std::filesystem::path& file, std::string_view modelName,
                     const std::function<void(const QuorSmartPointer<IPersistentObject>&)>& edit) {
    Store s;
    ASSERT_OK(s.store->openProject(u(file.string())));
    edit(s.model(modelName).cast<IPersistentObject>());
    ASSERT_OK(s.session->commit());
    ASSERT_OK(s.store->closeProject());
}

void replaceBlob(const QuorSmartPointer<IPersistentObject>& model, const std::string& name,
                 std::optional<std::string> content) {
    ignoreResult(model.cast<IContainer>()->deleteBlob(u(name)));
    if (content)
        blob(model, name, *content);
}

class ModelsTest : public StoredProjectTest {};

// The writer's graph: A -> B -> C, the node revision of A 3, the current revision 4, B broken, deferred
// and of object revision 2, A up to date.
void writeWingModel(const std::filesystem::path& file) {
    ProjectSession s(file, true);
    const auto wing = s.createModel("Wing");
    const auto a = s.part(wing, "A");
    const auto b = s.part(wing, "B");
    const auto c = s.part(wing, "C");
    s.graph->addDependency(a, b, true);
    s.graph->addDependency(b, c, true);
    for (int i = 0; i < 4; ++i)
        static_cast<void>(s.graph->incrementRevision());
    s.graph->setRevisionInGraph(a->getGuid(), 3);
    s.graph->setObjectRevision(b, 2);
    a->setState(NodeState::UPTODATE);
    b->setState(NodeState::BROKEN);
    b.cast<Host::IEngineeringObject>()->setUpdateMode(UpdateMode::DEFERRED);
    s.announce(wing, ModelState::Save);
    s.commit();
    s.announce(wing, ModelState::Close);
}

TEST_F(ModelsTest, AModelSavedByOneProcessOpensInAnotherWithItsGraphStatesModesAndRevisions) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        bool ok = false;
        try {
            writeWingModel(file);
            ok = !::testing::Test::HasFailure();
        } catch (const QuorException_24& e) {
            fprintf(stderr, "writer: %s\n", e.what().c_str());
        }
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the writing process failed";

    ProjectSession s(file, false);
    const auto wing = s.storedModel("Wing");
    s.announce(wing, ModelState::Open);
    const auto a = s.find(wing, "A"), b = s.find(wing, "B"), c = s.find(wing, "C");
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(s.graph->getAllNodes().size(), 3u);
    EXPECT_EQ(s.graph->getDownstreamNodes(a->getGuid()), QuorSequence<Guid>{b->getGuid()});
    EXPECT_EQ(s.graph->getDownstreamNodes(b->getGuid()), QuorSequence<Guid>{c->getGuid()});
    EXPECT_EQ(s.graph->getDownstreamNodes(c->getGuid()).size(), 0u);
    EXPECT_EQ(s.graph->getRevisionInGraph(a->getGuid()), 3u);
    EXPECT_EQ(s.graph->getCurrentRevision(), 4u);
    EXPECT_EQ(s.graph->getObjectRevision(b), 2u);
    EXPECT_EQ(a->getState(), NodeState::UPTODATE);
    EXPECT_EQ(b->getState(), NodeState::BROKEN);
    EXPECT_EQ(b->getUpdateMode(), UpdateMode::DEFERRED);
    EXPECT_EQ(a->getUpdateMode(), UpdateMode::IMMEDIATE);
    // The next revision is above every stored one: the counter goes on from where it was saved.
    EXPECT_GT(s.graph->incrementRevision(), 4u);
    s.announce(wing, ModelState::Close);
}

/// A stored graph blob spoilt in one way, and the start of the error its open must give.
struct BadGraphCase {
    const char* name;
    std::function<std::string(const std::string&)> spoil; ///< the blob's new bytes from its good ones
    const char* fault;                                    ///< the host operation made to fail, or none
    const char* error;
};

const BadGraphCase badGraphCases[] = {
    {"CutShort", [](const std::string& good) { return good.substr(0, good.size() / 2); }, nullptr,
     "Data retrieved from Dependency Manager Graph Blob is corrupt. "},
    {"Damaged",
     [](const std::string& good) {
         auto bad = good;
         bad[bad.size() / 2] ^= 0x5a;
         return bad;
     },
     nullptr, "Data retrieved from Dependency Manager Graph Blob is corrupt. "},
    {"NoGraphText", [](const std::string&) { return std::string("this is no graph"); }, nullptr,
     "Data retrieved from Dependency Manager Graph Blob is corrupt. "},
    {"SizeUnreadable", nullptr, "IBlob::getSize",
     "Error retrieving data from Blob to populate the Dependency Manager. "},
    {"DataUnreadable", nullptr, "IBlob::readData",
     "Error retrieving data from Blob to populate the Dependency Manager. "},
    {"BlobLookupFails", nullptr, "IContainer::findBlob",
     "Error retrieving data from Blob to populate the Dependency Manager. "},
};

void PrintTo(const BadGraphCase& bad, std::ostream* out) {
    *out << bad.name;
}

class BadGraphTest : public ModelsTest, public ::testing::WithParamInterface<BadGraphCase> {};

TEST_P(BadGraphTest, IsRefusedAndLeavesTheStoredProjectAsItWas) {
    const auto& bad = GetParam();
    writeWingModel(file);
    if (bad.spoil)
        editStoredModel(file, "Wing", [&](const QuorSmartPointer<IPersistentObject>& model) {
            const auto name = std::string("Wing") + graphBlobSuffix;
            replaceBlob(model, name, bad.spoil(blobBytes(model, name).value()));
        });
    const auto before = fileBytes(file);

    ProjectSession s(file, false);
    const auto wing = s.storedModel("Wing");
    std::string error;
    {
        std::optional<Host::ScopedFault> fault;
        if (bad.fault)
            fault.emplace(bad.fault, 1);
        error = userErrorOf([&] { s.announce(wing, ModelState::Open); });
    }
    EXPECT_EQ(error.rfind(bad.error, 0), 0u) << error;
    // The model stays current until it is closed, but the empty graph it holds is never saved.
    EXPECT_TRUE(s.project->getModel());
    EXPECT_EQ(s.graph->getAllNodes().size(), 0u);
    EXPECT_EQ(userErrorOf([&] { s.announce(wing, ModelState::Save); }),
              "Cannot save a model whose creation or opening did not complete.");
    s.announce(wing, ModelState::Close);
    EXPECT_FALSE(s.project->getModel());
    s.commit();
    EXPECT_EQ(fileBytes(file), before);
}

INSTANTIATE_TEST_SUITE_P(StoredGraph, BadGraphTest, ::testing::ValuesIn(badGraphCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModelsTest, AProjectFileThatIsNoProjectIsRefusedAndLeftAsItWas) {
    const auto path = directory.write("notes.qtp", "These are notes, not a project.\n");
    const auto before = fileBytes(path);
    ProjectSession s(file, true);
    Store other;
    const auto result = other.store->openProject(u(path));
    EXPECT_EQ(result.getCode(), Host::storeFileRefusedCode);
    EXPECT_NE(result.toString().find("is refused"), std::string::npos) << result.toString();
    EXPECT_EQ(fileBytes(path), before);
}

/// The older blob a model holds, and what opening it must leave.
struct LegacyCase {
    const char* name;
    std::optional<std::string> legacy; ///< the older blob's bytes; "GRAPH" stands for the saved graph text
    bool opens;
    bool graphLoaded; ///< the saved graph is in the dependency manager after the open
    bool legacyRemains;
    std::optional<std::string> newBlob; ///< the current blob's bytes after the open ("GRAPH" as above)
};

const LegacyCase legacyCases[] = {
    {"NoBlobAtAll", std::nullopt, true, false, false, std::string()},
    {"LegacyGraph", std::string("GRAPH"), true, true, false, std::string("GRAPH")},
    {"LegacyGraphEndedByZero", std::string("GRAPH\0junk", 10), true, true, false, std::string("GRAPH")},
    {"EmptyLegacy", std::string(), true, false, false, std::string()},
    {"RefusedLegacy", std::string("this is no graph"), false, false, true, std::nullopt},
};

void PrintTo(const LegacyCase& legacy, std::ostream* out) {
    *out << legacy.name;
}

class LegacyBlobTest : public ModelsTest, public ::testing::WithParamInterface<LegacyCase> {};

TEST_P(LegacyBlobTest, IsMovedToTheCurrentBlobWithoutLosingTheGraph) {
    const auto& legacy = GetParam();
    writeWingModel(file);
    std::string graphText;
    const auto expand = [&](const std::string& bytes) {
        auto expanded = bytes;
        if (const auto at = expanded.find("GRAPH"); at != std::string::npos)
            expanded.replace(at, 5, graphText);
        return expanded;
    };
    editStoredModel(file, "Wing", [&](const QuorSmartPointer<IPersistentObject>& model) {
        graphText = blobBytes(model, std::string("Wing") + graphBlobSuffix).value();
        replaceBlob(model, std::string("Wing") + graphBlobSuffix, std::nullopt);
        if (legacy.legacy)
            replaceBlob(model, std::string("Wing") + legacyBlobSuffix, expand(*legacy.legacy));
    });

    ProjectSession s(file, false);
    const auto wing = s.storedModel("Wing");
    const auto error = userErrorOf([&] { s.announce(wing, ModelState::Open); });
    const std::string expectedError =
        legacy.opens ? "no exception" : "Data retrieved from Dependency Manager Graph Blob is corrupt. ";
    EXPECT_EQ(error.substr(0, expectedError.size()), expectedError) << error;
    EXPECT_EQ(s.graph->getAllNodes().size(), legacy.graphLoaded ? 3u : 0u);
    const auto legacyAfter = blobBytes(wing, std::string("Wing") + legacyBlobSuffix);
    EXPECT_EQ(legacyAfter.has_value(), legacy.legacyRemains);
    if (legacy.legacyRemains) {
        EXPECT_EQ(legacyAfter, expand(*legacy.legacy));
    }
    const auto current = blobBytes(wing, std::string("Wing") + graphBlobSuffix);
    EXPECT_EQ(current, legacy.newBlob ? std::optional(expand(*legacy.newBlob)) : std::nullopt);
    s.announce(wing, ModelState::Close);
}

INSTANTIATE_TEST_SUITE_P(OlderGraphBlob, LegacyBlobTest, ::testing::ValuesIn(legacyCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModelsTest, AFailedLookupOfTheOlderBlobFailsTheOpenAndMakesNoEmptyCurrentBlob) {
    writeWingModel(file);
    std::string graphText;
    editStoredModel(file, "Wing", [&](const QuorSmartPointer<IPersistentObject>& model) {
        graphText = blobBytes(model, std::string("Wing") + graphBlobSuffix).value();
        replaceBlob(model, std::string("Wing") + graphBlobSuffix, std::nullopt);
        replaceBlob(model, std::string("Wing") + legacyBlobSuffix, graphText);
    });
    ProjectSession s(file, false);
    const auto wing = s.storedModel("Wing");
    std::string error;
    {
        // The first lookup, of the current blob, finds none; the second, of the older one, fails.
        const Host::ScopedFault fault("IContainer::findBlob", 2);
        error = userErrorOf([&] { s.announce(wing, ModelState::Open); });
    }
    EXPECT_EQ(error.rfind("Error retrieving data from Blob to populate the Dependency Manager. ", 0), 0u)
        << error;
    EXPECT_FALSE(blobBytes(wing, std::string("Wing") + graphBlobSuffix));
    EXPECT_EQ(blobBytes(wing, std::string("Wing") + legacyBlobSuffix), graphText);
    // The open failed with the wing current: until it is closed, another open is refused.
    EXPECT_EQ(userErrorOf([&] { s.announce(wing, ModelState::Open); }),
              "Attempt to create or open model when a current model is already open.");
    s.announce(wing, ModelState::Close);

    // With the store answering again the graph is moved and opens whole.
    s.announce(wing, ModelState::Open);
    EXPECT_EQ(s.graph->getAllNodes().size(), 3u);
    s.announce(wing, ModelState::Close);
}

TEST_F(ModelsTest, StepsOutOfTurnAreRefusedAndChangeNothing) {
    ProjectSession s(file, true);
    const auto wing = s.createModel("Wing");
    QuorSmartPointer<IModel> tailModel;
    ASSERT_OK(s.store->createModel(u("Tail"), tailModel));
    const auto tail = tailModel.cast<IPersistentObject>();

    const struct {
        QuorSmartPointer<IPersistentObject> model;
        int32_t state;
        const char* error;
    } cases[] = {
        {{}, 7, "Cannot update state of NULL model."},
        {tail, 1, "Attempt to create or open model when a current model is already open."},
        {tail, 2, "Attempt to close model that is not the current model."},
        {wing, -1, "no exception"},
        {wing, 5, "no exception"},
    };
    for (const auto& step : cases) {
        EXPECT_EQ(userErrorOf([&] { s.project->updateModelState(step.model, ModelState(step.state)); }),
                  step.error)
            << step.state;
        bool same = false;
        EXPECT_OK(s.project->getModel()->getPersistentObject()->isSameObject(wing, same));
        EXPECT_TRUE(same);
    }
    s.announce(wing, ModelState::Close);
    EXPECT_FALSE(s.project->getModel());
    EXPECT_EQ(userErrorOf([&] { static_cast<void>(s.project->getModelFilePath()); }),
              "Cannot give the model file path: no model is current.");
}

TEST_F(ModelsTest, EachStepCallsTheModelInTurnWhetherOrNotItManagesItsNames) {
    // Without name management the core registers its base names with the store, which then names a new
    // transient response process after the registered (misspelt) base name instead of after its type.
    const struct {
        bool nameManagement;
        std::vector<std::string> created;
        const char* firstProcessName;
    } cases[] = {
        {true, {"startNameManagement", "onOpen"}, "TransientResponseProcess1"},
        {false, {"onOpen"}, "TransientReponseProcess1"},
    };
    const std::string graphBlob = std::string("Wing") + graphBlobSuffix;
    for (const auto& step : cases) {
        SCOPED_TRACE(step.nameManagement);
        ResourceCopy resources;
        const std::string on = R"(<Key name="TarnNameManagement" type="bool">true</Key>)";
        ASSERT_TRUE(resources.replace(
            "TarnResources.xml", on,
            step.nameManagement ? on : R"(<Key name="TarnNameManagement" type="bool">false</Key>)"));

        // The store names the file with backslashes; the core gives the path with forward slashes.
        const std::string folder = step.nameManagement ? "on" : "off";
        ProjectSession s(directory.path() / (folder + "\\wing\\aircraft.qtp"), true, resources.path());
        QuorSmartPointer<IModel> made;
        ASSERT_OK(s.store->createModel(u("Wing"), made));
        const auto wing = made.cast<IPersistentObject>();
        // A graph blob the new model has already is kept as it is.
        blob(wing, graphBlob, "kept");
        s.announce(wing, ModelState::Create);
        EXPECT_EQ(blobBytes(wing, graphBlob), "kept");
        EXPECT_EQ(text(s.project->getModelFilePath()),
                  directory.path().string() + "/" + folder + "/wing/aircraft.qtp");

        const auto model = s.project->getModel().cast<Host::IEngineeringObject>();
        const auto lifeCalls = [&] {
            std::vector<std::string> calls;
            for (const auto& call : model->getCalls())
                if (call == "startNameManagement" || call == "storeNames" || call.rfind("on", 0) == 0)
                    calls.push_back(call);
            return calls;
        };
        EXPECT_EQ(lifeCalls(), step.created);
        EXPECT_EQ(nameOf(child(wing, "Process.TransientResponseProcess", "")), step.firstProcessName);

        // Both save and close store the names, whether or not the model manages them.
        auto expected = step.created;
        s.announce(wing, ModelState::Save);
        expected.insert(expected.end(), {"storeNames", "onSave"});
        EXPECT_EQ(lifeCalls(), expected);
        EXPECT_NE(blobBytes(wing, graphBlob), "kept");
        s.announce(wing, ModelState::Close);
        expected.insert(expected.end(), {"storeNames", "onClose"});
        EXPECT_EQ(lifeCalls(), expected);
    }
}

TEST_F(ModelsTest, WithoutNameManagementABaseNameTheStoreRefusesLeavesTheOthersRegistered) {
    ResourceCopy resources;
    ASSERT_TRUE(resources.replace("TarnResources.xml",
                                  R"(<Key name="TarnNameManagement" type="bool">true</Key>)",
                                  R"(<Key name="TarnNameManagement" type="bool">false</Key>)"));

    ProjectSession s(file, true, resources.path());
    QuorSmartPointer<IModel> made;
    ASSERT_OK(s.store->createModel(u("Wing"), made));
    const auto wing = made.cast<IPersistentObject>();
    {
        // The fourth registration, of the computational part representation, is refused; the ones after
        // it are still made, up to the last.
        const Host::ScopedFault refused("IPFW::registerBaseName", 4);
        s.announce(wing, ModelState::Create);
        EXPECT_EQ(Host::Faults::failedOperation(), "IPFW::registerBaseName");
    }
    const struct {
        const char* type;
        const char* firstName;
    } named[] = {
        {"CompPart.ComputationalPartRep", "ComputationalPartRep1"}, // refused: named after its type
        {"CmdSchedulerData.TaskQueue", "TaskQueue1"},
        {"CompPart.ComputationalAssemblyRep", "CompAssemblyRep1"},
        {"StudyManager.ZelExportPartSimulationSettings", "ZelExportSimulationSettings1"},
        {"Process.ZelSolveFrequencyResponseProcess", "ZelSolveFrequenceResponseProcess1"},
        {"Regions.ModelApplicationRegion", "ModelApplicationRegion1"},
    };
    for (const auto& row : named)
        EXPECT_EQ(nameOf(child(wing, row.type, "")), row.firstName) << row.type;
    s.announce(wing, ModelState::Close);
}

TEST_F(ModelsTest, ACreateWhoseStoreCallFailsSaysWhyAndLeavesNoModelCurrent) {
    const struct {
        const char* operation;
        const char* error; ///< the start of the error's text; the failed result's text follows
    } cases[] = {
        {"IPersistentObject::getName", ""},
        {"IContainer::createBlob", ""},
        {"IContainer::createGenericContainer",
         "Creation of Generic Container for DPOs that store Extension Data Failed. "},
    };
    for (const auto& step : cases) {
        SCOPED_TRACE(step.operation);
        ProjectSession s(file.parent_path() / (std::string(step.operation).substr(13) + ".qtp"), true);
        QuorSmartPointer<IModel> made;
        ASSERT_OK(s.store->createModel(u("Wing"), made));
        const auto wing = made.cast<IPersistentObject>();
        std::string error;
        {
            const Host::ScopedFault fault(step.operation, 1);
            error = userErrorOf([&] { s.announce(wing, ModelState::Create); });
        }
        EXPECT_EQ(error.rfind(step.error, 0), 0u) << error;
        EXPECT_NE(error.find(step.operation), std::string::npos) << error;
        EXPECT_FALSE(s.project->getModel());
        // Nothing is left that keeps the model from being created once the store answers again.
        s.announce(wing, ModelState::Create);
        EXPECT_TRUE(s.project->getModel());
        s.announce(wing, ModelState::Close);
    }
}

TEST_F(ModelsTest, ASaveDoesNotRecreateAGraphBlobThatWasRemoved) {
    ProjectSession s(file, true);
    const auto wing = s.createModel("Wing");
    s.graph->addDependency(s.part(wing, "A"), s.part(wing, "B"), true);
    ASSERT_OK(wing.cast<IContainer>()->deleteBlob(u(std::string("Wing") + graphBlobSuffix)));
    EXPECT_EQ(userErrorOf([&] {
                  s.announce(wing, ModelState::Save);
              }).rfind("Error writing data to Blob to persist the Dependency Manager. ", 0),
              0u);
    EXPECT_FALSE(blobBytes(wing, std::string("Wing") + graphBlobSuffix));
    s.announce(wing, ModelState::Close);
}

TEST_F(ModelsTest, ChangesKeptForAModelThatIsNotLoadedReachItWhenItOpens) {
    Guid a, b, c, d, e, tailGuid;
    {
        ProjectSession s(file, true);
        const auto tail = s.createModel("Tail");
        const auto pa = s.part(tail, "A"), pb = s.part(tail, "B"), pc = s.part(tail, "C"),
                   pd = s.part(tail, "D"), pe = s.part(tail, "E");
        a = pa->getGuid(), b = pb->getGuid(), c = pc->getGuid(), d = pd->getGuid(), e = pe->getGuid();
        s.graph->addDependency(pa, pb, true);
        s.graph->addDependency(pc, pb, true);
        s.graph->addDependency(pb, pd, true);
        s.graph->addDependency(pd, pe, true);
        ASSERT_OK(tail->getGuid(tailGuid));
        s.announce(tail, ModelState::Save);
        s.commit();
        s.announce(tail, ModelState::Close);

        // Recorded while Tail is not loaded: B loses its upstream dependencies, C is deleted, E's node goes
        // while E stays, and three new dependencies come, one of them to the deleted C.
        using Op = Tarn::DeferredNodeOp;
        s.accessor->recordDeferredNodeOperation(b, tailGuid, Op::RemoveUpstreamDependencies);
        ASSERT_OK(pc->getPersistentObject()->deleteObject());
        s.accessor->recordDeferredNodeOperation(e, tailGuid, Op::RemoveNode);
        s.accessor->recordDeferredNodeOperation(d, tailGuid, static_cast<Op>(7));
        s.accessor->recordDeferredDependency(a, d, tailGuid);
        s.accessor->recordDeferredDependency(d, c, tailGuid);
        s.accessor->recordDeferredDependency(a, e, tailGuid);

        testing::internal::CaptureStdout();
        s.announce(tail, ModelState::Open);
        static_cast<void>(testing::internal::GetCapturedStdout());
        EXPECT_EQ(s.graph->getUpstreamNodes(b).size(), 0u);
        EXPECT_EQ(s.graph->getDownstreamNodes(a), (QuorSequence<Guid>{d, e}))
            << "a dependency kept for E, whose object is there, was lost with its removed node";
        EXPECT_EQ(s.graph->getDownstreamNodes(d).size(), 0u) << "a dependency brought back the deleted C";
        const auto nodes = s.graph->getAllNodes();
        EXPECT_EQ(std::find(nodes.begin(), nodes.end(), c), nodes.end());
        s.announce(tail, ModelState::Close);

        // The records are replayed once: the stored graph, which the replay did not save, opens unchanged
        // but for the node of the deleted C.
        testing::internal::CaptureStdout();
        s.announce(tail, ModelState::Open);
        static_cast<void>(testing::internal::GetCapturedStdout());
        EXPECT_EQ(s.graph->getUpstreamNodes(b), (QuorSequence<Guid>{a}));
        EXPECT_EQ(s.graph->getDownstreamNodes(d), (QuorSequence<Guid>{e}));
        s.announce(tail, ModelState::Close);
    }
}

TEST_F(ModelsTest, AChangeKeptForAModelWhileItsOpenReplaysTheOthersIsKeptForItsNextOpen) {
    ProjectSession s(file, true);
    const auto tail = s.createModel("Tail");
    Guid a, b, c;
    {
        const auto pa = s.part(tail, "A"), pb = s.part(tail, "B"), pc = s.part(tail, "C");
        a = pa->getGuid(), b = pb->getGuid(), c = pc->getGuid();
    }
    const Guid tailGuid = guidOf(tail);
    s.announce(tail, ModelState::Save);
    s.announce(tail, ModelState::Close);
    s.accessor->recordDeferredDependency(a, b, tailGuid);

    // The open replays A->B and names B in the line of the new edge; when it lets go of B's wrapper, with
    // the edge made, another thread records B->C for Tail.
    bool recorded = false;
    auto behaviour = std::make_shared<Host::ObjectBehaviour>();
    behaviour->destroyed = [&](const Guid& guid) {
        if (guid != b || recorded || s.graph->getDownstreamNodes(a) != QuorSequence<Guid>{b})
            return;
        recorded = true;
        std::thread([&] { s.accessor->recordDeferredDependency(b, c, tailGuid); }).join();
    };
    s.types("Quor.Tarn.PartsAdapter", "Part::Part")->setBehaviour(behaviour);
    s.graph->setDiagnosticsLevel(1);
    testing::internal::CaptureStdout();
    s.announce(tail, ModelState::Open);
    static_cast<void>(testing::internal::GetCapturedStdout());
    s.graph->setDiagnosticsLevel(0);
    s.types("Quor.Tarn.PartsAdapter", "Part::Part")->setBehaviour(nullptr);
    ASSERT_TRUE(recorded);
    s.announce(tail, ModelState::Save);
    s.announce(tail, ModelState::Close);

    // B->C was recorded after the replay had taken the records: it reaches Tail at its next open.
    s.announce(tail, ModelState::Open);
    EXPECT_EQ(s.graph->getDownstreamNodes(a), (QuorSequence<Guid>{b}));
    EXPECT_EQ(s.graph->getDownstreamNodes(b), (QuorSequence<Guid>{c}))
        << "a dependency kept for Tail was lost";
    s.announce(tail, ModelState::Close);
}

TEST_F(ModelsTest, DeferredRemovalsOfDownstreamDependenciesTakeWhatTheirOperationSays) {
    using Op = Tarn::DeferredNodeOp;
    constexpr const char* part = "Simulation.Part";
    constexpr const char* fe = "Simulation.FEPartRep";
    constexpr const char* assembly = "Simulation.AssemblyRep";
    // The kinds of P's downstream objects in the order of their edges, and which of them P keeps.
    const struct {
        const char* name;
        Op op;
        std::vector<const char*> downstream;
        std::vector<std::size_t> kept;
    } cases[] = {
        {"Downstream", Op::RemoveDownstreamDependencies, {part, fe, assembly}, {}},
        {"FirstIsFE", Op::RemoveRepresentationDependencies, {part, fe, assembly, fe}, {0, 2, 3}},
        {"FirstIsAssembly", Op::RemoveRepresentationDependencies, {part, assembly, fe}, {0, 2}},
        {"NoRepresentation", Op::RemoveRepresentationDependencies, {part, part}, {0, 1}},
    };
    for (const auto& step : cases) {
        SCOPED_TRACE(step.name);
        ProjectSession s(directory.path() / (std::string(step.name) + ".qtp"), true);
        const auto tail = s.createModel("Tail");
        const auto p = s.part(tail, "P");
        const auto upstream = s.part(tail, "U");
        s.graph->addDependency(upstream, p, true);
        std::vector<Guid> downstream;
        for (std::size_t i = 0; i < step.downstream.size(); ++i) {
            const auto object =
                s.factory->wrapObject(child(tail, step.downstream[i], "D" + std::to_string(i)));
            s.graph->addDependency(p, object, true);
            downstream.push_back(object->getGuid());
        }
        Guid tailGuid;
        ASSERT_OK(tail->getGuid(tailGuid));
        s.announce(tail, ModelState::Save);
        s.announce(tail, ModelState::Close);

        s.accessor->recordDeferredNodeOperation(p->getGuid(), tailGuid, step.op);
        s.announce(tail, ModelState::Open);
        QuorSequence<Guid> kept;
        for (const auto index : step.kept)
            kept.push_back(downstream[index]);
        EXPECT_EQ(s.graph->getDownstreamNodes(p->getGuid()), kept);
        EXPECT_EQ(s.graph->getUpstreamNodes(p->getGuid()), QuorSequence<Guid>{upstream->getGuid()});
        s.announce(tail, ModelState::Close);
    }
}

TEST_F(ModelsTest, ADeferredRemovalOfRepresentationDependenciesPassesOverADeletedDownstreamObject) {
    ProjectSession s(file, true);
    const auto tail = s.createModel("Tail");
    const auto p = s.part(tail, "P");
    const auto deleted = s.factory->wrapObject(child(tail, "Simulation.FEPartRep", "Deleted"));
    const auto assembly = s.factory->wrapObject(child(tail, "Simulation.AssemblyRep", "Assembly"));
    const auto kept = s.factory->wrapObject(child(tail, "Simulation.FEPartRep", "Kept"));
    for (const auto& downstream : {deleted, assembly, kept})
        s.graph->addDependency(p, downstream, true);
    s.announce(tail, ModelState::Save);
    s.announce(tail, ModelState::Close);

    // Recorded first, so that its replay comes before that of the deletion.
    s.accessor->recordDeferredNodeOperation(p->getGuid(), guidOf(tail),
                                            Tarn::DeferredNodeOp::RemoveRepresentationDependencies);
    ASSERT_OK(deleted->getPersistentObject()->deleteObject());
    // The first representation that is still there loses its dependency; every later open works too.
    for (int open = 0; open < 2; ++open) {
        testing::internal::CaptureStdout();
        const auto error = userErrorOf([&] { s.announce(tail, ModelState::Open); });
        static_cast<void>(testing::internal::GetCapturedStdout());
        EXPECT_EQ(error, "no exception") << open;
        if (open == 0) {
            EXPECT_EQ(s.graph->getDownstreamNodes(p->getGuid()), QuorSequence<Guid>{kept->getGuid()});
        }
        s.announce(tail, ModelState::Close);
    }
}

/// The model "Tail" of parts A, B and C with A -> B, saved and closed.
struct ClosedTail {
    explicit ClosedTail(ProjectSession& s)
        : model(s.createModel("Tail"))
        , a(s.part(model, "A"))
        , b(s.part(model, "B"))
        , c(s.part(model, "C")) {
        s.graph->addDependency(a, b, true);
        s.announce(model, ModelState::Save);
        s.announce(model, ModelState::Close);
    }
    QuorSmartPointer<IPersistentObject> model;
    QuorSmartPointer<ITarnObject> a, b, c;
};

TEST_F(ModelsTest, ChangingAnotherModelsStoredGraphLeavesTheCurrentGraphInPlace) {
    ProjectSession s(file, true);
    const ClosedTail closed(s);
    const auto& tail = closed.model;
    const auto &ta = closed.a, &tb = closed.b, &tc = closed.c;
    const Guid tailGuid = guidOf(tail);

    const auto wing = s.createModel("Wing");
    const auto wa = s.part(wing, "A"), wb = s.part(wing, "B");
    s.graph->addDependency(wb, wa, true);
    const auto wingGraph = s.graph->getGraphText();

    const Guid replacement = tc->getGuid();
    s.accessor->recordDeferredGuidReplacement(tb->getGuid(), replacement, tailGuid);
    s.accessor->applyDeferredGraphChangesToModel(tailGuid);
    EXPECT_EQ(s.graph->getGraphText(), wingGraph);
    s.announce(wing, ModelState::Close);

    s.announce(tail, ModelState::Open);
    EXPECT_EQ(s.graph->getDownstreamNodes(ta->getGuid()), QuorSequence<Guid>{replacement});
    s.announce(tail, ModelState::Close);

    // With no model current the graph held before is put back, and a model created next starts empty.
    s.accessor->applyDeferredGraphChangesToModel(tailGuid);
    const auto fin = s.createModel("Fin");
    EXPECT_EQ(s.graph->getAllNodes().size(), 0u);
    s.announce(fin, ModelState::Close);
}

TEST_F(ModelsTest, AnUpdateOfASubgraphRunThatChangesAnotherModelsStoredGraphStoresThatGraphAndKeepsItsEdits) {
    // While the run works on its working copy of the current graph, the update records a dependency of the
    // current model and then has the change kept for the closed model made on that model's stored graph.
    ProjectSession s(file, true);
    const ClosedTail tail(s);
    const Guid tailGuid = guidOf(tail.model);
    s.accessor->recordDeferredGuidReplacement(tail.b->getGuid(), tail.c->getGuid(), tailGuid);
    const auto wing = s.createModel("Wing");
    const auto wa = s.part(wing, "A"), wb = s.part(wing, "B"), wx = s.part(wing, "X"), wy = s.part(wing, "Y");
    s.graph->addDependency(wb, wa, true);
    auto behaviour = std::make_shared<Host::ObjectBehaviour>();
    behaviour->update = [&](Host::IEngineeringObject& object, uint64_t, uint64_t, const QuorSequence<Guid>&) {
        if (QuorSmartPointer<Host::IEngineeringObject>(&object).cast<ITarnObject>()->getGuid() ==
            wa->getGuid()) {
            s.graph->addDependency(wx, wy, true);
            s.accessor->applyDeferredGraphChangesToModel(tailGuid);
        }
        return NodeState::UPTODATE;
    };
    const auto parts = s.types("Quor.Tarn.PartsAdapter", "Part::Part");
    parts->setBehaviour(behaviour);

    s.graph->bulkGenerateSubgraph({wa});

    parts->setBehaviour(nullptr);
    EXPECT_EQ(wa->getState(), NodeState::UPTODATE);
    EXPECT_EQ(s.graph->getDownstreamNodes(wb->getGuid()), QuorSequence<Guid>{wa->getGuid()});
    EXPECT_EQ(s.graph->getDownstreamNodes(wx->getGuid()), QuorSequence<Guid>{wy->getGuid()});
    s.announce(wing, ModelState::Save);
    s.announce(wing, ModelState::Close);

    s.announce(tail.model, ModelState::Open);
    EXPECT_EQ(s.graph->getDownstreamNodes(tail.a->getGuid()), QuorSequence<Guid>{tail.c->getGuid()});
    EXPECT_FALSE(s.graph->isInGraph(wx));
    s.announce(tail.model, ModelState::Close);
}

TEST_F(ModelsTest, AGraphThatCannotBePutBackAfterChangingAnotherModelIsReportedAndNeverSavedInItsPlace) {
    // The second load of a graph text, the put-back after the change, fails; then the save's put-back
    // succeeds, or fails once, or a call on the graph comes first, whose put-back fails once.
    const struct {
        const char* name;
        bool saves;
        bool callFirst;
    } cases[] = {{"PutBackFails", true, false},
                 {"PutBackAndSaveFail", false, false},
                 {"PutBackFailsThenACallComes", true, true}};
    for (const auto& step : cases) {
        SCOPED_TRACE(step.name);
        ProjectSession s(directory.path() / (std::string(step.name) + ".qtp"), true);
        const auto tail = s.createModel("Tail");
        const auto ta = s.part(tail, "A"), tb = s.part(tail, "B");
        s.graph->addDependency(ta, tb, true);
        s.announce(tail, ModelState::Save);
        s.announce(tail, ModelState::Close);
        const Guid tailGuid = guidOf(tail);
        const auto tailBlob = blobBytes(tail, std::string("Tail") + graphBlobSuffix);

        const auto wing = s.createModel("Wing");
        s.graph->addDependency(s.part(wing, "A"), s.part(wing, "B"), true);
        const auto wingGraph = s.graph->getGraphText();
        const auto wingBlob = blobBytes(wing, std::string("Wing") + graphBlobSuffix);
        s.accessor->recordDeferredNodeRemovals({tb->getGuid()}, tailGuid);
        {
            const Host::ScopedFault fault("QuorIGUIDDependencyManager::loadFromText", 2);
            EXPECT_EQ(
                userErrorOf([&] { s.accessor->applyDeferredGraphChangesToModel(tailGuid); })
                    .rfind("The dependency graph held before another model's stored graph was worked on "
                           "could not be put back.",
                           0),
                0u);
        }
        EXPECT_NE(blobBytes(tail, std::string("Tail") + graphBlobSuffix), tailBlob) << "the change is stored";
        if (step.callFirst) {
            {
                const Host::ScopedFault fault("QuorIGUIDDependencyManager::loadFromText", 1);
                EXPECT_EQ(
                    userErrorOf([&] { static_cast<void>(s.graph->getAllNodes()); })
                        .rfind("ITarnDependencyManagerInterface::getAllNodes was not made: the current "
                               "model's dependency graph, which another model's stored graph displaced, "
                               "cannot be put back. ",
                               0),
                    0u);
            }
            EXPECT_EQ(s.graph->getGraphText(), wingGraph) << "a call ran on Tail's graph";
        }
        if (step.saves) {
            s.announce(wing, ModelState::Save);
            EXPECT_EQ(blobBytes(wing, std::string("Wing") + graphBlobSuffix), wingGraph);
        } else {
            {
                const Host::ScopedFault fault("QuorIGUIDDependencyManager::loadFromText", 1);
                EXPECT_EQ(
                    userErrorOf([&] { s.announce(wing, ModelState::Save); })
                        .rfind("Cannot save the model: its dependency graph, which another model's stored "
                               "graph displaced, cannot be put back.",
                               0),
                    0u);
            }
            EXPECT_EQ(blobBytes(wing, std::string("Wing") + graphBlobSuffix), wingBlob);
            // The next save puts it back.
            s.announce(wing, ModelState::Save);
            EXPECT_EQ(blobBytes(wing, std::string("Wing") + graphBlobSuffix), wingGraph);
        }
        EXPECT_EQ(s.graph->getGraphText(), wingGraph);
        s.announce(wing, ModelState::Close);
    }
}

/// A Guid as the core's lines write it.
std::string bracketed(const Guid& guid) {
    std::ostringstream out;
    out << '[' << std::hex << guid.first << ',' << guid.second << ']';
    return out.str();
}

/// `graphText` with the edges added, through a graph of the host's own.
std::string withEdges(ProjectSession& s, const std::string& graphText,
                      const std::vector<std::pair<Guid, Guid>>& edges) {
    const auto graph =
        s.host->service<QuorIDependencyManager>("Quor.Framework.DependencyManager")->createGraph(0, 0);
    if (!graphText.empty())
        EXPECT_OK(graph->loadFromText(graphText));
    for (const auto& [upstream, downstream] : edges) {
        bool present = false;
        EXPECT_OK(graph->addEdgeBasic(upstream, downstream, present));
    }
    return graph->serializeToText();
}

/// A stored Wing graph (A -> B -> C) that another hand changed, and what its open must do.
struct ForeignGraphCase {
    const char* name;
    /// Changes the stored project; gives the Guids whose nodes the open drops.
    std::function<std::vector<Guid>(ProjectSession&, const QuorSmartPointer<IPersistentObject>& wing)> edit;
    bool opens;
};

const ForeignGraphCase foreignGraphCases[] = {
    {"ObjectDeletedElsewhere",
     [](ProjectSession& s, const QuorSmartPointer<IPersistentObject>& wing) {
         const auto c = s.find(wing, "C")->getPersistentObject();
         const Guid gone = guidOf(c);
         EXPECT_OK(c->deleteObject());
         return std::vector<Guid>{gone};
     },
     true},
    {"NodesNamingNoObject",
     [](ProjectSession& s, const QuorSmartPointer<IPersistentObject>& wing) {
         const std::string name = std::string("Wing") + graphBlobSuffix;
         const Guid none{0x77, 0x99}, zero{0, 0};
         const auto b = s.find(wing, "B")->getGuid();
         writeBlob(wing, name, withEdges(s, blobBytes(wing, name).value(), {{b, none}, {none, zero}}));
         return std::vector<Guid>{none, zero};
     },
     true},
    {"AnotherModelsGraph",
     [](ProjectSession& s, const QuorSmartPointer<IPersistentObject>& wing) {
         QuorSmartPointer<IModel> made;
         EXPECT_OK(s.store->createModel(u("Tail"), made));
         const auto tail = made.cast<IPersistentObject>();
         const Guid t1 = guidOf(child(tail, "Simulation.Part", "T1")),
                    t2 = guidOf(child(tail, "Simulation.Part", "T2"));
         writeBlob(wing, std::string("Wing") + graphBlobSuffix, withEdges(s, "", {{t1, t2}}));
         return std::vector<Guid>{};
     },
     false},
};

void PrintTo(const ForeignGraphCase& foreign, std::ostream* out) {
    *out << foreign.name;
}

class ForeignGraphTest : public ModelsTest, public ::testing::WithParamInterface<ForeignGraphCase> {};

TEST_P(ForeignGraphTest, OpensWithoutTheNodesOfObjectsThatAreGoneOrIsRefused) {
    const auto& foreign = GetParam();
    writeWingModel(file);
    std::vector<Guid> dropped;
    {
        ProjectSession s(file, false);
        dropped = foreign.edit(s, s.storedModel("Wing"));
        s.commit();
    }
    const auto before = fileBytes(file);
    ProjectSession s(file, false);
    const auto wing = s.storedModel("Wing");
    testing::internal::CaptureStdout();
    const auto error = userErrorOf([&] { s.announce(wing, ModelState::Open); });
    const std::string output = testing::internal::GetCapturedStdout();
    if (!foreign.opens) {
        EXPECT_EQ(error,
                  "Data retrieved from Dependency Manager Graph Blob is corrupt.  None of its nodes is an "
                  "object of the model.");
        EXPECT_EQ(s.graph->getAllNodes().size(), 0u);
        EXPECT_EQ(userErrorOf([&] { s.announce(wing, ModelState::Save); }),
                  "Cannot save a model whose creation or opening did not complete.");
        s.announce(wing, ModelState::Close);
        s.commit();
        EXPECT_EQ(fileBytes(file), before);
        return;
    }
    ASSERT_EQ(error, "no exception");
    std::string line =
        "Tarn: the dependency graph of model Wing names objects that the project no longer holds; "
        "their nodes are dropped:";
    for (const Guid& node : dropped)
        line += " " + bracketed(node);
    EXPECT_NE(output.find(line + "\n"), std::string::npos) << output;
    const auto a = s.find(wing, "A");
    for (const Guid& node : s.graph->getAllNodes())
        EXPECT_EQ(std::find(dropped.begin(), dropped.end(), node), dropped.end());
    // Every node generates: none names an object that cannot be found.
    for (const Guid& node : s.graph->getAllNodes())
        s.factory->getObject(node)->setState(NodeState::STALE);
    s.graph->generateAll(a->getGuid(), false);
    for (const Guid& node : s.graph->getAllNodes())
        EXPECT_EQ(s.factory->getObject(node)->getState(), NodeState::UPTODATE);
    s.announce(wing, ModelState::Close);
}

INSTANTIATE_TEST_SUITE_P(StoredGraph, ForeignGraphTest, ::testing::ValuesIn(foreignGraphCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModelsTest, AnObjectLookupThatFailsDuringTheOpenFailsItAndDropsNothing) {
    writeWingModel(file);
    Guid gone;
    {
        ProjectSession s(file, false);
        const auto c = s.find(s.storedModel("Wing"), "C")->getPersistentObject();
        gone = guidOf(c);
        EXPECT_OK(c->deleteObject());
        s.commit();
    }
    ProjectSession s(file, false);
    const auto wing = s.storedModel("Wing");
    std::string error;
    {
        const Host::ScopedFault fault("IPFW::getObjectByGuid", 1);
        error = userErrorOf([&] { s.announce(wing, ModelState::Open); });
        EXPECT_EQ(Host::Faults::failedOperation(), "IPFW::getObjectByGuid");
    }
    EXPECT_EQ(
        error.rfind("Cannot check the dependency graph against the model: an object of it cannot be looked "
                    "up. ",
                    0),
        0u)
        << error;
    EXPECT_EQ(s.graph->getAllNodes().size(), 0u);
    s.announce(wing, ModelState::Close);
    s.announce(wing, ModelState::Open);
    const auto nodes = s.graph->getAllNodes();
    EXPECT_EQ(nodes.size(), 2u);
    EXPECT_EQ(std::find(nodes.begin(), nodes.end(), gone), nodes.end());
    s.announce(wing, ModelState::Close);
}

TEST_F(ModelsTest, ARemovalKeptForAModelReachesItWhenADependencyReplayFailsAndInANewProcess) {
    Guid tailGuid, a, b, c;
    {
        ProjectSession s(file, true);
        const auto tail = s.createModel("Tail");
        const auto pa = s.part(tail, "A"), pb = s.part(tail, "B"), pc = s.part(tail, "C");
        a = pa->getGuid(), b = pb->getGuid(), c = pc->getGuid();
        s.graph->addDependency(pa, pb, true);
        s.graph->addDependency(pb, pc, true);
        tailGuid = guidOf(tail);
        s.announce(tail, ModelState::Save);
        s.commit();
        s.announce(tail, ModelState::Close);

        // While another model is current, B of Tail is deleted: Tail's graph loses it, not Wing's.
        const auto wing = s.createModel("Wing");
        const auto wb = s.part(wing, "WB");
        s.graph->addDependency(s.part(wing, "WA"), wb, true);
        ASSERT_OK(pb->getPersistentObject()->deleteObject());
        s.accessor->recordDeferredDependency(a, c, tailGuid);
        s.announce(wing, ModelState::Close);

        // The deferred dependency cannot be added at the first open; nothing is lost for the next.
        {
            const Host::ScopedFault fault("QuorIGUIDDependencyManager::addEdge", 1);
            EXPECT_THROW(s.announce(tail, ModelState::Open), QuorException_24);
        }
        s.announce(tail, ModelState::Close);
        s.announce(tail, ModelState::Open);
        EXPECT_EQ(s.graph->getAllNodes(), (QuorSequence<Guid>{a, c}));
        EXPECT_EQ(s.graph->getDownstreamNodes(a), QuorSequence<Guid>{c});
        s.announce(tail, ModelState::Close);
        s.commit();
    }
    // A new process opens the stored graph, which the replay did not save, without the deleted B.
    ProjectSession s(file, false);
    const auto tail = s.storedModel("Tail");
    testing::internal::CaptureStdout();
    s.announce(tail, ModelState::Open);
    static_cast<void>(testing::internal::GetCapturedStdout());
    EXPECT_EQ(s.graph->getAllNodes(), (QuorSequence<Guid>{a, c}));
    s.graph->generateAll(a, true);
    s.announce(tail, ModelState::Close);
}

TEST_F(ModelsTest, ACreatedModelKeepsTheDependenciesRecordedForItsObjectsButNoOtherModelsGraph) {
    ProjectSession s(file, true);
    const auto tail = s.createModel("Tail");
    s.graph->addDependency(s.part(tail, "T1"), s.part(tail, "T2"), true);
    QuorSmartPointer<IModel> made;
    ASSERT_OK(s.store->createModel(u("Wing"), made));
    const auto wing = made.cast<IPersistentObject>();
    const auto w1 = s.part(wing, "W1"), w2 = s.part(wing, "W2");
    {
        // Tail's close cannot empty the graph: Tail's nodes stay in it.
        const Host::ScopedFault fault("QuorIGUIDDependencyManager::clear", 1);
        EXPECT_THROW(s.announce(tail, ModelState::Close), QuorException_24);
    }
    s.graph->addDependency(w1, w2, false);
    s.announce(wing, ModelState::Create);
    EXPECT_EQ(s.graph->getAllNodes(), (QuorSequence<Guid>{w1->getGuid(), w2->getGuid()}));
    EXPECT_EQ(s.graph->getDownstreamNodes(w1->getGuid()), QuorSequence<Guid>{w2->getGuid()});
    s.announce(wing, ModelState::Close);
}

/// A client's handle of a stored model whose first Guid read waits until the test lets it go on, so that
/// another thread's calls run while a create or open is held inside it. The other calls an open makes of
/// it go to the model.
class HeldModel final : public RefusingPersistentObject<> {
public:
    explicit HeldModel(QuorSmartPointer<IPersistentObject> model)
        : model_(std::move(model)) {}

    QuorResult_24_8 getGuid(Guid& guid) override {
        if (!held_.exchange(true)) {
            inside.count_down();
            goOn.wait();
        }
        return model_->getGuid(guid);
    }
    QuorResult_24_8 getName(UnicodeString& name) override { return model_->getName(name); }
    QuorResult_24_8 getTypeName(UnicodeString& name) override { return model_->getTypeName(name); }
    QuorResult_24_8 getDynamicPersistentObject(
        QuorSmartPointer<PersistenceFW::CAEData::IDynamicPersistentObject>& dynamic) override {
        return model_->getDynamicPersistentObject(dynamic);
    }
    QuorResult_24_8 getAttachedService(QuorSmartPointer<QuorIService>& service) override {
        return model_->getAttachedService(service);
    }
    QuorResult_24_8 isSameObject(const QuorSmartPointer<IPersistentObject>& other, bool& same) override {
        return model_->isSameObject(other, same);
    }

    /// Reached when the first Guid read is held; the test lets it go on with `goOn`.
    std::latch inside{1};
    std::latch goOn{1};
    /// Whether the first Guid read was made, so that a thread whose open never read it does not leave the
    /// test waiting for it.
    bool held() const { return held_.load(); }

private:
    const QuorSmartPointer<IPersistentObject> model_;
    std::atomic<bool> held_{false};
};

TEST_F(ModelsTest, OfTwoOpensAtOnceTheSecondIsRefusedAndTheFirstModelIsCurrentWithItsOwnGraph) {
    Guid a, b, d, e;
    {
        ProjectSession s(file, true);
        const auto stored = [&](const char* name, const char* up, const char* down, Guid& upGuid,
                                Guid& downGuid) {
            const auto model = s.createModel(name);
            const auto upPart = s.part(model, up), downPart = s.part(model, down);
            upGuid = upPart->getGuid(), downGuid = downPart->getGuid();
            s.graph->addDependency(upPart, downPart, true);
            s.announce(model, ModelState::Save);
            s.announce(model, ModelState::Close);
        };
        stored("Wing", "A", "B", a, b);
        stored("Tail", "D", "E", d, e);
        s.commit();
    }
    const auto sorted = [](const QuorSequence<Guid>& guids) {
        std::vector<Guid> result(guids.begin(), guids.end());
        std::sort(result.begin(), result.end());
        return result;
    };

    ProjectSession s(file, false);
    const auto wing = s.storedModel("Wing");
    const auto tail = s.storedModel("Tail");
    // The wing's wrapper is attached to it, so that the held handle is wrapped as the wing.
    const auto wingWrapper = s.factory->wrapObject(wing);
    const auto heldWing = makeObject<IPersistentObject, HeldModel>(wing);
    auto& held = dynamic_cast<HeldModel&>(*heldWing);

    // The wing's open is held inside its first call of the model, with no model current yet, while the tail
    // is opened on this thread; then the wing's open goes on.
    std::string wingOpen;
    std::thread opener([&] {
        wingOpen = userErrorOf([&] { s.announce(heldWing, ModelState::Open); });
        if (!held.held())
            held.inside.count_down();
    });
    held.inside.wait();
    const std::string tailOpen = userErrorOf([&] { s.announce(tail, ModelState::Open); });
    held.goOn.count_down();
    opener.join();

    // The open that began first is the one that makes its model current, with its own graph.
    EXPECT_EQ(wingOpen, "no exception");
    EXPECT_EQ(tailOpen, "Attempt to create or open model when a current model is already open.");
    bool same = false;
    ASSERT_TRUE(s.project->getModel());
    EXPECT_OK(s.project->getModel()->getPersistentObject()->isSameObject(wing, same));
    EXPECT_TRUE(same) << "the current model is not the one whose open succeeded";
    EXPECT_EQ(sorted(s.graph->getAllNodes()), sorted(QuorSequence<Guid>{a, b}));
    s.announce(wing, ModelState::Close);

    // The refused open left nothing behind: the tail opens with its own graph once the wing is closed.
    s.announce(tail, ModelState::Open);
    EXPECT_EQ(sorted(s.graph->getAllNodes()), sorted(QuorSequence<Guid>{d, e}));
    s.announce(tail, ModelState::Close);
}

} // namespace
} // namespace Quor::Testing
