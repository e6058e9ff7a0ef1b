// The report's lines at the edges of its kinds: values without a name, lists at their limit, objects that
// lead back to themselves, and the attributes of the dynamic persistent objects.

#include "report/ReportProject.h"

#include <services/Faults.h>

#include <gtest/gtest.h>

#include <string>

namespace Quor::Testing {
namespace {

/// "(" + the numbers 1 to `count` separated by "," + ")".
std::string idList(int count) {
    std::string text = "(";
    for (int id = 1; id <= count; ++id)
        text += (id == 1 ? "" : ",") + std::to_string(id);
    return text + ")";
}

std::vector<int64_t> ids(int count) {
    std::vector<int64_t> numbers;
    for (int id = 1; id <= count; ++id)
        numbers.push_back(id);
    return numbers;
}

using ReportEdgesTest = ProjectTest;

TEST_F(ReportEdgesTest, ValuesWithoutANameAndListsAtTheirLimit) {
    dynamic(model, "Regions::ApplicationRegion", "Odd");
    number("Odd", ObjectNames::regionTypeAttribute, 13);
    dynamic(model, "Shared::GeneralizedPoint", "Free");
    make(model, "Simulation.Vertex", "Corner");
    links("Free", ObjectNames::vertexLink, {"Corner"});
    dynamic(model, "Property::BeamShapeStandard", "Custom");
    number("Custom", ObjectNames::shapeTypeAttribute, 99);
    for (const auto& [name, count] : {std::pair{"Many", 501}, {"Exact", 500}}) {
        dynamic(model, "Association::Association", name);
        number(name, ObjectNames::entityTypeAttribute, 3);
        numbers(name, ObjectNames::elementIdsAttribute, ids(count));
    }
    dynamic(model, "Connections::Connection", "Bare");
    make(model, "Simulation.GenericPartRep", "Empty");
    make(model, "Simulation.Instance", "Loose");
    make(model, "Simulation.", "Untyped");

    // A point not given by a vertex names none; a region, a shape or a property type without a name gets
    // "?", "???" and "Undefined"; an association lists 500 element ids at most; a representation without
    // its object says NULL; an instance without a target names none; a type name that is only the prefix
    // leaves the name alone.
    EXPECT_EQ(report(), R"(
Contents of project G
  Model Wing
    - DPO Odd of type Regions::ApplicationRegion
    - DPO Free of type Shared::GeneralizedPoint
    - DPO Custom of type Property::BeamShapeStandard
    - DPO Many of type Association::Association
    - DPO Exact of type Association::Association
    - DPO Bare of type Connections::Connection
    - Blob Wing_DependencyManagerGraphBlob length=0 file=
    GenericContainer Tarn_InternalExtensionDataGenericContainer
    Regions::ApplicationRegion Odd - ?
    GeneralizedPoint Free of type Coordinates
    Vertex Corner
    BeamShape(Standard) Custom of type ???
    DynamicPersistentObject(Association::Association) Many
      Undefined(None) -> Element(None) of Dim [] for IDs )" +
                            idList(500).insert(idList(500).size() - 1, ",...") + R"(
    DynamicPersistentObject(Association::Association) Exact
      Undefined(None) -> Element(None) of Dim [] for IDs )" +
                            idList(500) + R"(
    Connection Bare
    GenericPartRep Empty
      -> NULL
    Instance Loose
    Untyped
)");
}

TEST_F(ReportEdgesTest, AnObjectMetAgainBelowItselfIsNotExpandedAgain) {
    // A dynamic persistent object based on its own parent leads the walk back to itself.
    make(model, "Simulation.Part", "Loop");
    dynamic(objects["Loop"], "Tarn_Internal::ExtensionData", "Self");
    links("Self", StoreNames::baseObjectLink, {"Loop"});
    EXPECT_EQ(report(), R"(
Contents of project G
  Model Wing
    - Blob Wing_DependencyManagerGraphBlob length=0 file=
    GenericContainer Tarn_InternalExtensionDataGenericContainer
    Part Loop
      - DPO Self of type Tarn_Internal::ExtensionData
      DynamicPersistentObject(Tarn_Internal::ExtensionData) Self
        - DPO Self of type Tarn_Internal::ExtensionData
        DynamicPersistentObject(Tarn_Internal::ExtensionData) Self
          - DPO Self of type Tarn_Internal::ExtensionData
          ...
)");
    QuorSequence<UnicodeString> paths;
    utility->listObjectPaths(paths);
    EXPECT_EQ(paths.size(), 5u); // the model, its blob and container, Loop and Self, once each
}

TEST_F(ReportEdgesTest, ALoopThroughAPartWithChildrenEndsAtThePart) {
    // X, based on C, leads the walk back to G; the part P on the way stands for its subtree when it comes
    // again, so G is printed again in full and the loop ends one step further down.
    make(model, "Simulation.GenericContainer", "C");
    make(objects["C"], "Simulation.Material", "G");
    make(objects["G"], "Simulation.Part", "P");
    dynamic(objects["P"], "Tarn_Internal::ExtensionData", "X");
    links("X", StoreNames::baseObjectLink, {"C"});
    EXPECT_EQ(report(), R"(
Contents of project G
  Model Wing
    - Blob Wing_DependencyManagerGraphBlob length=0 file=
    GenericContainer Tarn_InternalExtensionDataGenericContainer
    GenericContainer C
      Material G
        Part P
          - DPO X of type Tarn_Internal::ExtensionData
          DynamicPersistentObject(Tarn_Internal::ExtensionData) X
            Material G
              Part P
                - DPO X of type Tarn_Internal::ExtensionData
                ...
)");
}

TEST_F(ReportEdgesTest, AnAssemblyRepresentationLeavesOutOnlyItsEntriesWithoutAnObject) {
    // A material is neither an instance nor a representation, so it stands for an empty entry of each list.
    make(model, "Simulation.Material", "M");
    make(model, "Simulation.Instance", "I1");
    make(model, "Simulation.Instance", "I2");
    make(model, "Simulation.GenericPartRep", "G1");
    make(model, "Simulation.GenericPartRep", "G2");
    make(model, "Simulation.AssemblyRep", "R");
    make(objects["R"], "Simulation.Material", "Under");
    links("R", StoreNames::entryInstancesLink, {"M", "I2", "I1", "I1"});
    links("R", StoreNames::entryRepresentationsLink, {"G1", "G2", "M", "G1"});
    EXPECT_EQ(report(), R"(
Contents of project G
  Model Wing
    - Blob Wing_DependencyManagerGraphBlob length=0 file=
    GenericContainer Tarn_InternalExtensionDataGenericContainer
    Material M
    Instance I1
    Instance I2
    GenericPartRep G1
      -> NULL
    GenericPartRep G2
      -> NULL
    AssemblyRep R
      -> Entry
      ---> Simulation.Instance I1
      ---> Simulation.GenericPartRep G1
      -> Entry
      ---> Simulation.Instance I2
      ---> Simulation.GenericPartRep G2
      Material Under
)");
}

TEST_F(ReportEdgesTest, OnlyTheLastRootAssemblyOfAModelIsPrinted) {
    make(model, "Simulation.Assembly", "Root Assembly");
    make(objects["Root Assembly"], "Simulation.Part", "First");
    make(model, "Simulation.Part", "Between");
    make(model, "Simulation.Assembly", "Root Assembly");
    make(objects["Root Assembly"], "Simulation.Part", "Second");
    EXPECT_EQ(report(), R"(
Contents of project G
  Model Wing
    - Blob Wing_DependencyManagerGraphBlob length=0 file=
    GenericContainer Tarn_InternalExtensionDataGenericContainer
    Part Between
    Assembly Root Assembly
      Part Second
)");
}

TEST_F(ReportEdgesTest, RepresentationsMetAgainAreNotExpandedAndAFailedOneLosesOnlyItsOwnLine) {
    // The part's children come twice: below the part and below the dynamic persistent object based on it.
    // A part without children has no subtree to stand for and is printed in full both times.
    make(model, "Simulation.Part", "P");
    make(objects["P"], "Simulation.FEPartRep", "F");
    make(objects["F"], "Simulation.BodyInstance", "BI");
    make(objects["P"], "Simulation.GenericPartRep", "G");
    make(objects["G"], "Simulation.Part", "Inner");
    make(objects["P"], "Simulation.Part", "Solo");
    links("F", StoreNames::bodyInstanceLink, {"BI"});
    links("G", ObjectNames::representedObjectLink, {"P"});
    dynamic(model, "Tarn_Internal::ExtensionData", "D");
    links("D", StoreNames::baseObjectLink, {"P"});
    const std::string expected = R"(
Contents of project G
  Model Wing
    - DPO D of type Tarn_Internal::ExtensionData
    - Blob Wing_DependencyManagerGraphBlob length=0 file=
    GenericContainer Tarn_InternalExtensionDataGenericContainer
    Part P
      FEPartRep F
        -> BodyInstance BI
        BodyInstance BI
      GenericPartRep G
        -> P
        Part Inner
      Part Solo
    DynamicPersistentObject(Tarn_Internal::ExtensionData) D
      FEPartRep F
        ...
      GenericPartRep G
        ...
      Part Solo
)";
    EXPECT_EQ(report(), expected);

    // The first wrap of the run is the generic representation's: its line is missing, its child is not.
    const Host::ScopedFault fault("ITarnObjectManager::wrapPersistentObject", 1);
    EXPECT_EQ(report(), without(expected, {"        -> P"}));
    EXPECT_EQ(Host::Faults::failedOperation(), "ITarnObjectManager::wrapPersistentObject");
}

TEST_F(ReportEdgesTest, TheRepositoryOwnerSortsFirstButIsNamedPlainly) {
    // Without its sort form the repository's container would come after Alpha's.
    const struct {
        const char* owner;
        const char* holder;
        const char* container;
    } models[] = {{"Tarn_CompRepRepository.v1", "HT", "CT"}, {"Alpha", "HA", "CA"}};
    for (const auto& [owner, holder, container] : models) {
        QuorSmartPointer<IModel> other;
        ASSERT_OK(store->createModel(u(owner), other));
        make(dynamic(other.cast<IPersistentObject>(), "Tarn_Internal::ExtensionData", holder),
             "Simulation.GenericContainer", container);
        links(holder, StoreNames::baseObjectLink, {container});
    }
    EXPECT_EQ(report(), R"(
Contents of project G
  Model Wing
    - Blob Wing_DependencyManagerGraphBlob length=0 file=
    GenericContainer Tarn_InternalExtensionDataGenericContainer
  Model Tarn_CompRepRepository.v1
    - DPO HT of type Tarn_Internal::ExtensionData
    DynamicPersistentObject(Tarn_Internal::ExtensionData) HT
  Model Alpha
    - DPO HA of type Tarn_Internal::ExtensionData
    DynamicPersistentObject(Tarn_Internal::ExtensionData) HA

The following DPO containers were not found in the model tree

Model Tarn_CompRepRepository.v1
  GenericContainer CT

Model Alpha
  GenericContainer CA
)");
}

TEST_F(ReportEdgesTest, EachDynamicObjectPrintsItsAttributesOnceAfterTheReport) {
    // The region is listed with its part's DPOs and met again in the part's tree.
    make(model, "Simulation.Part", "Spar");
    dynamic(objects["Spar"], "Regions::ApplicationRegion", "Skin");
    number("Skin", ObjectNames::regionTypeAttribute, 2);
    EXPECT_EQ(outputOf([&] { utility->printDPOAttributes(); }), R"(
Contents of project G
  Model Wing
    - Blob Wing_DependencyManagerGraphBlob length=0 file=
    GenericContainer Tarn_InternalExtensionDataGenericContainer
    Part Spar
      - DPO Skin of type Regions::ApplicationRegion
      Regions::ApplicationRegion Skin - 0D

Attributes of DPOs in the project 
Attributes of Regions::ApplicationRegion Skin
  dynamicTypeName = Regions::ApplicationRegion
  regionType = 2
)");
}

} // namespace
} // namespace Quor::Testing
