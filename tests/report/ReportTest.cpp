// The contents report of a project that holds every kind it names, through the loaded library and the host.

#include "report/ReportProject.h"

#include <services/Faults.h>
#include <services/Results.h>

#include <TarnCore/TarnExceptions.h>

#include <gtest/gtest.h>

#include <string>

namespace Quor::Testing {
namespace {

using Tarn::TocOptions;

/// The report of ReportTest's project. Models come in project order, each object after its parent and
/// two blanks further in; a model's root assembly comes after the rest of the model, one step in.
const std::string expectedReport = R"(
Contents of project G
  Model Wing
    - DPO RibRep of type Part::ConcentratedPartRep
    - DPO Lookup of type Tarn_Internal::ExtensionData
    - Blob Wing_DependencyManagerGraphBlob length=0 file=
    GenericContainer Tarn_InternalExtensionDataGenericContainer
    Material Steel
    SectionProperty Shell
      -> ShapeA I200
      -> Thickness DiscreteRegion Skin
    BehaviorProperty Damping
    Part Spar
      Associated(Material) - Steel of dimension 2
      Associated(Section Property) - Shell of dimension 2
      Associated(Behavior Property) - Damping of dimension 0
      - DPO Skin of type Regions::ApplicationRegion
      - DPO I200 of type Property::BeamShapeStandard
      - DPO P1 of type Shared::GeneralizedPoint
      - DPO Mass of type Part::PointMassInertia
      - DPO Port of type Part::InterfacePoint
      - DPO Gauge of type Part::PointSensor
      - DPO Tie of type Association::Association
      - DPO Loose of type Association::Association
      - Blob geometry length=3 file=spar.step
      Geometry Face1
        -> Associated Mesh Mesh1 -> Face1(Generic)
        -> Appendage Edge1
        Associated(Material) - Steel
      Edge Edge1
      Vertex Tip
      GeomBody Body1
      MeshBody MB1  ID=7 NumNode=12 -> Body1
        Associated(Material) - Steel of dimension 3
        Has 2 element level associations
      FEM.FEMesh Mesh1  ID=3 Dim=2 NumElem=40 NumNode=4 Attr=(Surface,Explicit) -> Face1(Generic)
        -> Sub-Mesh Sub1 -> Edge1(Simulation.Edge)
        -> Appendage Body1
        FEM.FEMesh Sub1  ID=0 Dim=99 NumElem=0 NumNode=0 Attr=() -> Edge1(Simulation.Edge)
      FEM.ContinuousMesh CMesh  ID=0 Dim=1 NumElem=0 NumNode=0 Attr=(Curve,Continuous) -> No GeomRef
        -> Mesh Mesh1 -> Face1(Generic)
      FEPartRep FERep
        -> BodyInstance BI
        ---> MeshBody MB1
        ---> GeomBody Body1
        BodyInstance BI
      GenericPartRep GRep
        -> Spar
      Regions::ApplicationRegion Skin - 2D_Shell
        -> MeshBody MB1
        -> Geometry Face1
      BeamShape(Standard) I200 of type IBeam
      GeneralizedPoint P1 of type Vertex
        -> Vertex Tip
      PointMassInertia Mass
        -> Endpoint1 P1
        -> AttachmentRegion1 Skin
      InterfacePoint Port
        -> Endpoint1 P1
      PointSensor Gauge
        -> Location P1
      DynamicPersistentObject(Association::Association) Tie
        Material(Steel) -> Element(Mesh1) of Dim [2,3] for IDs (11,12,13)
      DynamicPersistentObject(Association::Association) Loose
        Undefined(None) -> Undefined(None) of Dim []
    Part Rib
      Part Bolt
        Geometry Hole
    DynamicPersistentObject(Part::ConcentratedPartRep) RibRep
      -> RibRep
      Part Bolt
        ...
    Interaction Contact
    DynamicPersistentObject(Tarn_Internal::ExtensionData) Lookup
      - Blob index length=2 file=
    Assembly Root Assembly
      - DPO Weld of type Connections::Connection
      Instance SparInstance -> /Wing/Spar
      Display Instance SparCopy -> //m:Wing/i:SparInstance
      AssemblyRep AsmRep
        -> Entry
        ---> Simulation.Instance SparCopy
        ---> Simulation.GenericPartRep GRep
        -> Entry
        ---> Simulation.Instance SparInstance
        ---> Simulation.FEPartRep FERep
      GenericAssemblyRep GAsmRep
        -> Root Assembly
      Connection Weld
        -> Connector P1
        -> Endpoint1 P1
        -> AttachmentRegion1 Skin
        -> Instance1 SparInstance
        -> Instance2 SparCopy
  Model Model Files
    - DPO Store of type Tarn_Internal::ExtensionData
    DynamicPersistentObject(Tarn_Internal::ExtensionData) Store
      - Blob archive.bin length=3 file=

The following DPO containers were not found in the model tree

Model Model Files
  GenericContainer Archive
    - Blob archive.bin length=3 file=

Model Wing
  GenericContainer Cache
    - Blob index length=2 file=
)";

// The whole text is compared, blanks and order included, so a change to build() needs the matching
// change in expectedReport.
TEST_F(ReportTest, EveryKindGetsItsLines) {
    EXPECT_EQ(report(), expectedReport);
}

TEST_F(ReportTest, LookupOptionsLeaveTheReportAndTheProjectAsTheyAre) {
    // The value 3 has no enumerator named here and is passed by a cast. The trace puts the
    // option's number into a failure message, since the compared texts are the same in each round.
    for (const auto options :
         {TocOptions::CreateObjects, TocOptions::WrapObjects, static_cast<TocOptions>(3)}) {
        SCOPED_TRACE(static_cast<uint32_t>(options));
        EXPECT_EQ(report(options), expectedReport);
    }
    // Nothing was made while the objects were asked for again.
    EXPECT_EQ(report(), expectedReport);

    // Only the creating option asks the type managers; what they throw changes nothing.
    for (const auto options : {TocOptions::None, TocOptions::CreateObjects, static_cast<TocOptions>(3)}) {
        SCOPED_TRACE(static_cast<uint32_t>(options));
        // Made anew in each round, so each option meets a fault set for the first call. The report
        // alone could not tell a swallowed exception from a call that never happened;
        // failedOperation() can, and stays empty when the fault was not reached. By that measure 3
        // does not ask for creation, although CreateObjects does.
        const Host::ScopedFault fault("ITarnObjectManager::createObjectV2", 1);
        EXPECT_EQ(report(options), expectedReport);
        EXPECT_EQ(Host::Faults::failedOperation(),
                  options == TocOptions::CreateObjects ? "ITarnObjectManager::createObjectV2" : "");
    }
}

TEST_F(ReportTest, AnObjectThatThrowsCostsOnlyItsOwnLines) {
    struct Case {
        const char* operation;
        std::string expected;
    };
    // Each expected text is derived from expectedReport, so the cases follow when that text
    // changes. The lines given to without() carry their full indentation, because it matches whole
    // lines only.
    const Case cases[] = {
        // The section property's wrap, the first of the run, throws: its sub-lines are missing.
        {"ITarnObjectManager::wrapPersistentObject",
         without(expectedReport, {"      -> ShapeA I200", "      -> Thickness DiscreteRegion Skin"})},
        // An instance whose target cannot be read names none.
        {"IInstance::getInstanceData",
         [] {
             // Part of the line stays, so without() does not fit here. The searched text starts
             // after the indentation, which is thereby kept, and includes the target, because
             // "Instance SparInstance" also occurs in an entry of AsmRep. Only the first read
             // fails, so SparCopy, which comes later, still names its target.
             std::string text = expectedReport;
             const std::string line = "Instance SparInstance -> /Wing/Spar\n";
             return text.replace(text.find(line), line.size(), "Instance SparInstance\n");
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        // The fault has to live through both checks below. The second one shows that the operation
        // was really reached, and that the missing text comes from this fault.
        const Host::ScopedFault fault(c.operation, 1);
        EXPECT_EQ(report(), c.expected);
        EXPECT_EQ(Host::Faults::failedOperation(), c.operation);
    }
}

TEST_F(ReportTest, AFailedReadEndsTheRunWithTheLinesWrittenSoFar) {
    // `call` says which call of the operation fails, counted from 1, and `lastLine` is the last
    // line that still gets written, with its indentation.
    struct Case {
        const char* operation;
        uint64_t call;
        std::string_view lastLine;
    };
    // The last lines show where each read happens. Blobs are read after the list of dynamic
    // persistent objects, so Wing's stops at Lookup. Entries are read after the representation's
    // own line. The second openModel belongs to Model Files: all of Wing is written by then, its
    // root assembly included, but not the line that names the second model.
    const Case cases[] = {
        // The model is a container whose dynamic part cannot be read: the run ends before its lines.
        {"IPersistentObject::getDynamicPersistentObject", 1, "Contents of project G"},
        {"IContainer::getBlobs", 1, "    - DPO Lookup of type Tarn_Internal::ExtensionData"},
        {"IAssemblyRep::getEntries", 1, "      AssemblyRep AsmRep"},
        {"IPFW::openModel", 2, "        -> Instance2 SparCopy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        const Host::ScopedFault fault(c.operation, c.call);
        // Zero stands for a run that did not throw, which then fails the comparison of the codes.
        uint32_t code = 0;
        // The exception is caught inside the lambda because outputOf drops the captured text when
        // one leaves it, and the lines written before the failure are what this test compares. An
        // exception of another type still passes through outputOf, which closes the capture first,
        // and fails the test.
        const std::string written = outputOf([&] {
            try {
                utility->printTOC();
            } catch (const Tarn::TarnException& error) {
                code = error.errorCode;
            }
        });
        // The code injected in the host has to arrive unchanged in the exception; the cast brings
        // it to the unsigned type of `code`.
        EXPECT_EQ(code, static_cast<uint32_t>(Host::injectedFailureCode));
        // Equality works in both directions: no line from before the failure may be lost, and none
        // may follow it, the closing list of containers included.
        EXPECT_EQ(written, linesThrough(expectedReport, c.lastLine));
    }
}

} // namespace
} // namespace Quor::Testing
