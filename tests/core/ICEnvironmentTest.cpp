// Immutable copies through the host's store: a copy and its Guid pairs, the environment saved into the
// copy's model and read back by another process, the stored mapping byte for byte, reuse of an unchanged
// copy, the trace lines, and the refusals.

#include "support/StoredProject.h"
#include "support/TempDirectory.h"

#include <TarnCore/TarnExceptions.h>

#include <objects/EngineeringObject.h>
#include <services/Faults.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace Quor::Testing {
namespace {

constexpr const char* mappingBlobSuffix = "_ICEnvironmentGUIDMappingBlob";

/// The stored mapping of `pairs` as its format states it, byte by byte: one record per pair in the order
/// of the working-set Guid (first half, then second, unsigned), each record the working-set halves and
/// then the copy's, each half with its least significant byte first.
std::string mappingBytes(std::vector<GuidPair> pairs) {
    std::sort(pairs.begin(), pairs.end(), [](const GuidPair& a, const GuidPair& b) {
        return a.first.first != b.first.first ? a.first.first < b.first.first
                                              : a.first.second < b.first.second;
    });
    std::string bytes;
    for (const auto& [workingSet, copy] : pairs)
        for (const uint64_t half : {workingSet.first, workingSet.second, copy.first, copy.second})
            for (int byte = 0; byte < 8; ++byte)
                bytes.push_back(static_cast<char>((half >> (8 * byte)) & 0xFF));
    return bytes;
}

/// How often the object was told that a copy of it was made.
std::size_t copiesTold(const QuorSmartPointer<ITarnObject>& object) {
    const auto calls = object.cast<Host::IEngineeringObject>()->getCalls();
    return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), "onImmutableCopyCreated"));
}

QuorSmartPointer<IPersistentObject> ownerOf(const QuorSmartPointer<ITarnObject>& object) {
    QuorSmartPointer<IPersistentObject> owner;
    EXPECT_OK(object->getPersistentObject()->getOwner(owner));
    return owner;
}

class ICEnvironmentTest : public StoredProjectTest {};

TEST_F(ICEnvironmentTest, ACopySavedWithItsEnvironmentReopensWithTheSamePairsBothWaysAndTheStatedBlob) {
    std::vector<GuidPair> pairs;
    Guid copyGuid;
    {
        ProjectSession s(file, true);
        const auto wing = s.createModel("Wing");
        const auto spar = s.part(wing, "Spar");
        const auto region = s.region(wing, "Region");
        const auto face = s.region(region->getPersistentObject(), "Face");
        s.graph->addDependency(spar, region, false);
        s.graph->addDependency(region, face, false);
        s.announce(wing, ModelState::Save);

        // The region with its face, and the spar as a related object.
        bool reused = true;
        const auto copy = s.environment->createImmutableCopyV2(region, true, {spar}, reused);
        ASSERT_TRUE(copy);
        EXPECT_FALSE(reused);
        copyGuid = copy->getGuid();
        for (const auto& object : {region, face, spar}) {
            const Guid workingSet = object->getGuid();
            const Guid inCopy = s.environment->toICGuid(workingSet);
            EXPECT_NE(inCopy, workingSet);
            EXPECT_EQ(s.environment->fromICGuid(inCopy), workingSet);
            pairs.push_back({workingSet, inCopy});
        }
        EXPECT_EQ(copyGuid, pairs[0].second);
        EXPECT_EQ(text(copy->getName()), "Region");
        EXPECT_EQ(s.environment->toICObject(region)->getGuid(), copyGuid);
        EXPECT_EQ(s.environment->fromICObject(copy)->getGuid(), region->getGuid());
        EXPECT_EQ(copiesTold(region), 1u);
        // The graph now speaks of the copy's objects.
        EXPECT_EQ(s.graph->getUpstreamNodes(pairs[0].second), QuorSequence<Guid>{pairs[2].second});
        EXPECT_EQ(s.graph->getDownstreamNodes(pairs[0].second), QuorSequence<Guid>{pairs[1].second});

        s.environment->saveICEnvironment();
        EXPECT_EQ(blobBytes(ownerOf(copy), nameOf(ownerOf(copy)) + mappingBlobSuffix), mappingBytes(pairs));
        s.commit();
        s.environment->resetICEnvironmentAndReloadGraph();
        EXPECT_EQ(s.environment->toICGuid(pairs[0].first), pairs[0].first);
        EXPECT_EQ(s.graph->getUpstreamNodes(pairs[0].first), QuorSequence<Guid>{pairs[2].first});
        s.announce(wing, ModelState::Close);
    }

    ProjectSession s(file, false);
    const auto wing = s.storedModel("Wing");
    s.announce(wing, ModelState::Open);
    // Saving the environment left the working model's graph as it was.
    EXPECT_EQ(s.graph->getUpstreamNodes(pairs[0].first), QuorSequence<Guid>{pairs[2].first});

    const auto copy = s.factory->getObject(copyGuid);
    const auto copyModel = ownerOf(copy);
    EXPECT_EQ(blobBytes(copyModel, nameOf(copyModel) + mappingBlobSuffix), mappingBytes(pairs));
    EXPECT_EQ(s.environment->toICGuid(pairs[0].first), pairs[0].first);
    s.environment->loadWorkingSetToICMapping(copy);
    for (const auto& [workingSet, inCopy] : pairs) {
        EXPECT_EQ(s.environment->toICGuid(workingSet), inCopy);
        EXPECT_EQ(s.environment->fromICGuid(inCopy), workingSet);
    }
    // The copy's graph was stored in the copy's model.
    s.graph->readDependencyGraphFromModel(copyModel.cast<IModel>());
    EXPECT_EQ(s.graph->getUpstreamNodes(pairs[0].second), QuorSequence<Guid>{pairs[2].second});
    s.announce(wing, ModelState::Close);
}

TEST_F(ICEnvironmentTest, AnUnchangedCopyComesBackWhereTheModelReusesCopiesAndOnlyThen) {
    ProjectSession s(file, true);
    const auto wing = s.createModel("Wing");
    setAttribute(wing, Host::StoreNames::reuseImmutableCopiesAttribute, QuorAny(true));
    const auto spar = s.part(wing, "Spar");
    const auto region = s.region(wing, "Region");
    s.graph->addDependency(spar, region, false);

    bool reused = true;
    const auto first = s.environment->createImmutableCopy(region, true, reused);
    EXPECT_FALSE(reused);
    const Guid icRegion = s.environment->toICGuid(region->getGuid());
    const Guid icSpar = s.environment->toICGuid(spar->getGuid());
    s.environment->saveICEnvironment();

    // A reused copy keeps the mapping and takes its graph from the copy's model.
    s.graph->clearGraph();
    const auto second = s.environment->createImmutableCopy(region, true, reused);
    EXPECT_TRUE(reused);
    EXPECT_EQ(second->getGuid(), first->getGuid());
    EXPECT_EQ(s.environment->toICGuid(spar->getGuid()), icSpar);
    EXPECT_EQ(s.graph->getUpstreamNodes(icRegion), QuorSequence<Guid>{icSpar});
    EXPECT_EQ(copiesTold(region), 1u);

    // Without the environment flag the same copy is not reported as reused.
    const auto third = s.environment->createImmutableCopy(region, false, reused);
    EXPECT_FALSE(reused);
    EXPECT_EQ(third->getGuid(), first->getGuid());
    EXPECT_EQ(copiesTold(region), 2u);

    // A changed object is copied afresh, and so is any object of a model that does not reuse copies.
    region->setRevision(9);
    const auto fourth = s.environment->createImmutableCopy(region, true, reused);
    EXPECT_FALSE(reused);
    EXPECT_NE(fourth->getGuid(), first->getGuid());
    setAttribute(wing, Host::StoreNames::reuseImmutableCopiesAttribute, QuorAny(false));
    const auto fifth = s.environment->createImmutableCopy(region, true, reused);
    EXPECT_FALSE(reused);
    EXPECT_NE(fifth->getGuid(), fourth->getGuid());
    s.announce(wing, ModelState::Close);
}

TEST_F(ICEnvironmentTest, ACopyWithoutTheEnvironmentFlagLeavesTheEnvironmentAndTheGraphAlone) {
    ProjectSession s(file, true);
    const auto wing = s.createModel("Wing");
    const auto spar = s.part(wing, "Spar");
    const auto region = s.region(wing, "Region");
    s.graph->addDependency(spar, region, false);

    bool reused = true;
    const auto copy = s.environment->createImmutableCopyWithRename(region, false, {}, reused);
    EXPECT_FALSE(reused);
    EXPECT_EQ(text(copy->getName()), "Region_Copy");
    EXPECT_EQ(s.environment->toICGuid(region->getGuid()), copy->getGuid());
    EXPECT_EQ(copiesTold(region), 1u);
    EXPECT_EQ(s.graph->getUpstreamNodes(region->getGuid()), QuorSequence<Guid>{spar->getGuid()});
    EXPECT_EQ(userErrorOf([&] { s.environment->saveICEnvironment(); }),
              "Cannot save IC environment. An IC has not been created yet.");

    // An environment copy of an object outside the graph leaves no graph to speak of the copy.
    const auto loose = s.region(wing, "Loose");
    static_cast<void>(s.environment->createImmutableCopy(loose, true, reused));
    EXPECT_EQ(s.graph->getAllNodes().size(), 0u);

    // Closing the model ends the environment.
    s.announce(wing, ModelState::Close);
    EXPECT_EQ(s.environment->toICGuid(region->getGuid()), region->getGuid());
    EXPECT_EQ(userErrorOf([&] { s.environment->saveICEnvironment(); }),
              "Cannot save IC environment. An IC has not been created yet.");
}

TEST_F(ICEnvironmentTest, RefusedCallsSayWhy) {
    ProjectSession s(file, true);
    const auto wing = s.createModel("Wing");
    const auto spar = s.part(wing, "Spar");
    bool reused = false;
    EXPECT_EQ(userErrorOf([&] { s.environment->createImmutableCopy(spar, true, reused); }),
              "createImmutableCopyInternal: Object parameter is not a dynamic object.");
    EXPECT_EQ(userErrorOf([&] { s.environment->loadWorkingSetToICMapping(nullptr); }),
              "Working Set GUIDs to IC GUIDs data could not be initialized. The given argument is NULL.");
    EXPECT_EQ(
        userErrorOf([&] { s.environment->loadWorkingSetToICMapping(s.factory->wrapObject(wing)); }),
        "Working Set GUIDs to IC GUIDs data could not be initialized. The given argument is is not a PFW "
        "Container.");
    s.announce(wing, ModelState::Close);
    EXPECT_EQ(userErrorOf([&] { s.environment->resetICEnvironmentAndReloadGraph(); }),
              "Cannot reset the IC environment and reload the graph: no model is current.");
}

TEST_F(ICEnvironmentTest, TheMappingKeepsTheFirstPartnerOfEachGuidAndAnyOtherGuidStandsForItself) {
    ProjectSession s(file, true);
    const auto wing = s.createModel("Wing");
    const auto spar = s.part(wing, "Spar");
    const Guid a{1, 2}, b{3, 4}, x{5, 6}, y{7, 8}, unmapped{9, 10};
    s.environment->setWorkingSetToICMapping({{a, x}, {a, y}, {b, y}});
    EXPECT_EQ(s.environment->toICGuid(a), x);
    EXPECT_EQ(s.environment->toICGuid(b), y);
    EXPECT_EQ(s.environment->fromICGuid(x), a);
    EXPECT_EQ(s.environment->fromICGuid(y), a);
    EXPECT_EQ(s.environment->toICGuid(unmapped), unmapped);
    EXPECT_EQ(s.environment->fromICObject(spar)->getGuid(), spar->getGuid());
    // A model that holds no saved mapping leaves the one in memory as it is.
    s.environment->loadWorkingSetToICMapping(spar);
    EXPECT_EQ(s.environment->toICGuid(a), x);
    EXPECT_EQ(s.environment->fromICGuid(y), a);

    // A Guid translated to one that differs in a single half stands for another object, here none.
    const Guid sparGuid = spar->getGuid();
    s.environment->setWorkingSetToICMapping({{sparGuid, {sparGuid.first, sparGuid.second ^ 1}}});
    EXPECT_THROW(s.environment->toICObject(spar), QuorException_24);

    s.environment->resetICEnvironment();
    for (const Guid& guid : {a, b, x, y, sparGuid}) {
        EXPECT_EQ(s.environment->toICGuid(guid), guid);
        EXPECT_EQ(s.environment->fromICGuid(guid), guid);
    }
    EXPECT_EQ(s.environment->toICObject(spar)->getGuid(), sparGuid);
    s.announce(wing, ModelState::Close);
}

/// A Guid as the core's trace lines write it: both halves in lowercase hexadecimal, in square brackets.
std::string traced(const Guid& guid) {
    std::ostringstream out;
    out << '[' << std::hex << guid.first << ',' << guid.second << ']';
    return out.str();
}

TEST_F(ICEnvironmentTest, TheCopyTracesItsStepsAndAbove2EveryPairWithItsNames) {
    ProjectSession s(file, true);
    const auto wing = s.createModel("Wing");
    setAttribute(wing, Host::StoreNames::reuseImmutableCopiesAttribute, QuorAny(true));
    const auto spar = s.part(wing, "Spar");
    const auto region = s.region(wing, "Region");
    s.graph->addDependency(spar, region, false);
    s.factory->setDiagnosticsLevel(3);
    const std::string typeName = text(region->getTypeName());

    bool reused = false;
    ::testing::internal::CaptureStdout();
    const auto copy = s.environment->createImmutableCopyWithRename(region, true, {spar}, reused);
    const auto created = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(copy);
    const Guid icRegion = s.environment->toICGuid(region->getGuid());
    const Guid icSpar = s.environment->toICGuid(spar->getGuid());
    // A renamed copy's names differ from the working set's.
    for (const std::string& lines : {
             std::string("TarnCore::createImmutableCopyWithRename called!\n"),
             std::string("TarnCore::createImmutableCopyInternal - New IC was created\n"
                         "TarnCore::createImmutableCopyInternal - Creating new dependency graph in IC\n"),
             std::string("TarnCore::createImmutableCopy - Mapping of working set objects to IC object\n"),
             traced(region->getGuid()) + " -> " + traced(icRegion) + "   name=Region  type=" + typeName +
                 "\n  Name mismatch in previous entry - WS=Region  IC=Region_Copy\n",
             traced(spar->getGuid()) + " -> " + traced(icSpar) +
                 "   name=Spar  type=Part::Part\n  Name mismatch in previous entry - WS=Spar  IC=Spar_Copy\n",
         })
        EXPECT_NE(created.find(lines), std::string::npos) << lines << "\nin\n" << created;

    s.environment->saveICEnvironment();
    ::testing::internal::CaptureStdout();
    static_cast<void>(s.environment->createImmutableCopyWithRename(region, true, {spar}, reused));
    const auto again = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(reused);
    EXPECT_NE(again.find("TarnCore::createImmutableCopyInternal - Existing IC was reused\n"
                         "TarnCore::createImmutableCopyInternal - Reloading dependency graph from IC\n"),
              std::string::npos)
        << again;

    // The first operation traces as itself and as the one it runs; without the environment flag the graph
    // is left alone.
    ::testing::internal::CaptureStdout();
    static_cast<void>(s.environment->createImmutableCopy(region, false, reused));
    const auto plain = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(plain.find("TarnCore::createImmutableCopy called!\nTarnCore::createImmutableCopyV2 called!\n"),
              std::string::npos)
        << plain;
    EXPECT_NE(plain.find("TarnCore::createImmutableCopyInternal - New IC was created\n"), std::string::npos)
        << plain;
    EXPECT_EQ(plain.find("dependency graph"), std::string::npos) << plain;

    // Guids of no object are listed with "?" for their names and type.
    const Guid a{0x1a, 2}, x{5, 0xff};
    ::testing::internal::CaptureStdout();
    s.environment->setWorkingSetToICMapping({{a, x}});
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "TarnCore::createImmutableCopy - Mapping of working set objects to IC object\n"
              "[1a,2] -> [5,ff]   name=?  type=?\n");
    s.factory->setDiagnosticsLevel(2);
    ::testing::internal::CaptureStdout();
    s.environment->setWorkingSetToICMapping({{a, x}});
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    s.factory->setDiagnosticsLevel(0);
    s.announce(wing, ModelState::Close);
}

/// A store call that fails inside an environment operation, and the start of the refusal: the operation's
/// text, then the result's text.
struct FailedStoreCallCase {
    const char* name;
    const char* operation; ///< the host operation made to fail
    uint64_t call;         ///< which of its calls
    bool save;             ///< fails in the save; otherwise in the copy
    const char* error;     ///< the refusal's text before the result's text
};

const FailedStoreCallCase failedStoreCallCases[] = {
    // The result's text follows the copy's text directly.
    {"Copy", "IDynamicPersistentObject::createImmutableCopy", 1, false,
     "Failed in createImmutableCopy call to PFW - "},
    // The graph is written first, then the mapping; the result's text comes as a second part.
    {"MappingWrite", "IBlob::writeData", 2, true,
     "Error writing data to Blob to persist the Dependency Manager.  "},
};

void PrintTo(const FailedStoreCallCase& failed, std::ostream* out) {
    *out << failed.name;
}

class FailedStoreCallTest : public ICEnvironmentTest,
                            public ::testing::WithParamInterface<FailedStoreCallCase> {};

TEST_P(FailedStoreCallTest, IsRefusedWithTheResultsText) {
    const auto& failed = GetParam();
    ProjectSession s(file, true);
    const auto wing = s.createModel("Wing");
    const auto region = s.region(wing, "Region");
    bool reused = false;
    std::string error;
    if (failed.save) {
        const auto copy = s.environment->createImmutableCopy(region, true, reused);
        {
            const Host::ScopedFault fault(failed.operation, failed.call);
            error = userErrorOf([&] { s.environment->saveICEnvironment(); });
            EXPECT_EQ(Host::Faults::failedOperation(), failed.operation);
        }
        // The mapping blob was made for the write that failed, and holds nothing.
        const auto copyModel = ownerOf(copy);
        EXPECT_EQ(blobBytes(copyModel, nameOf(copyModel) + mappingBlobSuffix), std::string());
    } else {
        const Host::ScopedFault fault(failed.operation, failed.call);
        error = userErrorOf([&] { s.environment->createImmutableCopy(region, true, reused); });
        EXPECT_EQ(Host::Faults::failedOperation(), failed.operation);
    }
    const std::string start(failed.error);
    ASSERT_GT(error.size(), start.size()) << error;
    EXPECT_EQ(error.substr(0, start.size()), start) << error;
    EXPECT_NE(error[start.size()], ' ') << error;
    s.announce(wing, ModelState::Close);
}

INSTANTIATE_TEST_SUITE_P(Environment, FailedStoreCallTest, ::testing::ValuesIn(failedStoreCallCases),
                         [](const auto& info) { return std::string(info.param.name); });

/// A stored mapping that cannot be taken, and what loading it says; the mapping in memory stays.
struct BadMappingCase {
    const char* name;
    int extraBytes;    ///< bytes appended to the stored mapping; -1 leaves it empty
    const char* fault; ///< the host operation made to fail, or none
    const char* error; ///< the start of the refusal; empty: none
};

const BadMappingCase badMappingCases[] = {
    {"NoWholeRecord", 1, nullptr,
     "Working Set GUIDs to IC GUIDs data could not be initialized. The mapping blob holds 33 bytes, which is "
     "no "
     "whole number of 32-byte records."},
    {"SizeUnreadable", 0, "IBlob::getSize",
     "Error retrieving data from Blob to populate the Working Set GUIDs to IC GUIDs mapping. "},
    {"DataUnreadable", 0, "IBlob::readData",
     "Error retrieving data from Blob to populate the Working Set GUIDs to IC GUIDs mapping. "},
    {"Empty", -1, nullptr, ""},
};

void PrintTo(const BadMappingCase& bad, std::ostream* out) {
    *out << bad.name;
}

class BadMappingTest : public ICEnvironmentTest, public ::testing::WithParamInterface<BadMappingCase> {};

TEST_P(BadMappingTest, IsRefusedAndLeavesTheMappingAsItWas) {
    const auto& bad = GetParam();
    ProjectSession s(file, true);
    const auto wing = s.createModel("Wing");
    const auto region = s.region(wing, "Region");
    bool reused = false;
    const auto copy = s.environment->createImmutableCopy(region, true, reused);
    s.environment->saveICEnvironment();
    const auto copyModel = ownerOf(copy);
    const auto name = nameOf(copyModel) + mappingBlobSuffix;
    const auto stored = blobBytes(copyModel, name).value();
    ASSERT_EQ(stored.size(), 32u);
    writeBlob(copyModel, name,
              bad.extraBytes < 0 ? std::string() : stored + std::string(bad.extraBytes, 'x'));

    // Another mapping in memory, which a refused load must keep.
    const Guid other{11, 12}, otherCopy{13, 14};
    s.environment->clearWorkingSetToICMapping();
    s.environment->setWorkingSetToICMapping({{other, otherCopy}});
    std::string error;
    {
        std::optional<Host::ScopedFault> fault;
        if (bad.fault)
            fault.emplace(bad.fault, 1);
        error = userErrorOf([&] { s.environment->loadWorkingSetToICMapping(copy); });
    }
    if (*bad.error)
        EXPECT_EQ(error.substr(0, std::string(bad.error).size()), bad.error) << error;
    else
        EXPECT_EQ(error, "no exception");
    EXPECT_EQ(s.environment->toICGuid(other), otherCopy);
    EXPECT_EQ(s.environment->toICGuid(region->getGuid()), region->getGuid());
    s.announce(wing, ModelState::Close);
}

INSTANTIATE_TEST_SUITE_P(StoredMapping, BadMappingTest, ::testing::ValuesIn(badMappingCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace Quor::Testing
