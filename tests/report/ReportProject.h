/*
 * Fills a project in the host's store for the report and path tests, and cuts printed text into
 * the form they compare. Setup runs from the base outwards: ModelTest gives the host and the
 * model, ProjectTest keeps objects under their names, and ReportTest makes its objects and then
 * links them. The name map is the state the helpers share, so an object has to be made before a
 * link or an attribute can refer to it. Printed text is captured from standard output, and the
 * expected text is shortened for runs that stop early or lose lines.
 */
#pragma once

// A small project that holds every kind of object the contents report names, built in the host's store:
// the current model "Wing" (made current through the core, so it holds the core's graph blob and
// extension-data container first) and a second model "Model Files". Wing has a deferred root assembly, a
// part reached twice (through the dynamic persistent object that stands for its parent), and each model a
// container that no tree reaches.

#include "support/ModelFixture.h"

#include <objects/ObjectKinds.h>
#include <persistence/DescriptiveKinds.h>

#include <TarnCore/ITarnUtility.h>

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace Quor::Testing {

namespace StoreNames = Host::StoreNames;
namespace ObjectNames = Host::ObjectNames;

/// What `call` writes to standard output.
inline std::string outputOf(const std::function<void()>& call) {
    ::testing::internal::CaptureStdout();
    // The capture has to end on this path too: googletest allows one capture of standard output at
    // a time, so one left open would abort the next call of outputOf. What was written before the
    // throw is dropped; a caller that wants it has to catch inside `call`.
    try {
        call();
    } catch (...) {
        static_cast<void>(::testing::internal::GetCapturedStdout());
        throw;
    }
    return ::testing::internal::GetCapturedStdout();
}

/// The first lines of `text`, up to and with the first line equal to `last`; all of it when none is.
inline std::string linesThrough(const std::string& text, std::string_view last) {
    // Whole lines are compared, so `last` needs its leading blanks and no newline, while each line
    // of `text` has to end in one. With "\nA\nB\n" and "A", the empty first line ends at 0, A runs
    // from 1 to the newline at 2, and the result is "\nA\n".
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (std::string_view(text).substr(start, end - start) == last)
            return text.substr(0, end + 1);
        start = end + 1;
    }
    return text;
}

/// `text` without its lines equal to one of `removed`, each removed once.
inline std::string without(std::string text, std::initializer_list<std::string_view> removed) {
    // The newline in front of a line goes and the one behind it stays, so "\nA\nB\n" without "A"
    // is "\nB\n". A line at the very start of the text, with no newline before it, is not found. A
    // line that is missing is passed over without a failure, and of several equal lines the first
    // goes.
    for (const auto line : removed) {
        const auto at = text.find("\n" + std::string(line) + "\n");
        if (at != std::string::npos)
            text.erase(at, line.size() + 1);
    }
    return text;
}

/// A started core with the current model "Wing" of a new project "G", and the means to fill it.
class ProjectTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        // Entered after the base's setup, so that the helpers can reach the model by name like the
        // objects made later.
        objects["Wing"] = model;
    }
    void TearDown() override {
        // The map lets go of its references before the base starts its own teardown.
        objects.clear();
        ModelTest::TearDown();
    }

    /// A new stored object, kept by name.
    QuorSmartPointer<IPersistentObject> make(const QuorSmartPointer<IPersistentObject>& parent,
                                             std::string_view typeName, std::string_view name) {
        auto made = child(parent, typeName, name);
        // A name used a second time replaces the first entry, so the helpers that take a name then
        // reach the later object.
        objects[std::string(name)] = made;
        return made;
    }
    /// A new dynamic persistent object of `dynamicType`, kept by name.
    QuorSmartPointer<IPersistentObject> dynamic(const QuorSmartPointer<IPersistentObject>& parent,
                                                std::string_view dynamicType, std::string_view name) {
        auto made = make(parent, "Simulation.DynamicPersistentObject", name);
        // The stored type is the same for all of these objects; what tells them apart is this
        // attribute, which the report prints as in "DPO Skin of type Regions::ApplicationRegion".
        setAttribute(made, StoreNames::dynamicTypeNameAttribute, QuorAny(u(dynamicType)));
        return made;
    }
    /// Links `object` under `role` to the objects of those names.
    void links(std::string_view object, std::string_view role, std::vector<std::string_view> targets) {
        // Order and repeats of `targets` are kept, which matters where two lists are matched by
        // position. For a name that was not made yet, at() throws std::out_of_range, so a misspelt
        // name fails the test instead of leaving a link out.
        ObjectList linked;
        for (const auto target : targets)
            linked.push_back(objects.at(std::string(target)));
        link(objects.at(std::string(object)), role, linked);
    }
    void number(std::string_view object, std::string_view attribute, int64_t value) {
        setAttribute(objects.at(std::string(object)), attribute, QuorAny(value));
    }
    void numbers(std::string_view object, std::string_view attribute, std::vector<int64_t> values) {
        // Each number is wrapped by itself and the list once more, so the attribute holds one
        // value that is a sequence.
        QuorSequence<QuorAny> list;
        for (const int64_t value : values)
            list.push_back(QuorAny(value));
        setAttribute(objects.at(std::string(object)), attribute, QuorAny(std::move(list)));
    }
    void flag(std::string_view object, std::string_view attribute) {
        setAttribute(objects.at(std::string(object)), attribute, QuorAny(true));
    }
    void addBlob(std::string_view container, std::string_view name, std::string_view content,
                 std::string_view fileName = {}) {
        // `container` has to name an object that is also an IContainer. The assertions below
        // return from this helper only: the caller goes on, with the failure recorded.
        BlobInfo info;
        info.name = u(name);
        info.fileName = u(fileName);
        info.version = "1.0.0.0";
        QuorSmartPointer<IBlob> made;
        ASSERT_OK(objects.at(std::string(container)).cast<IContainer>()->createBlob(info, made));
        ASSERT_OK(
            made->writeData(QuorSequence<uint8_t>(std::vector<uint8_t>(content.begin(), content.end()))));
    }

    /// The report of the project with `options`.
    std::string report(Tarn::TocOptions options = Tarn::TocOptions::None) {
        return outputOf([&] { utility->printTOCWithOptions(options); });
    }

    // Set while the fixture is constructed, before any SetUp runs; `host` comes from the base
    // class and therefore exists by then.
    QuorSmartPointer<Tarn::ITarnUtilityInterface> utility = host.core<Tarn::ITarnUtilityInterface>();
    std::map<std::string, QuorSmartPointer<IPersistentObject>> objects;
};

/// The project of every kind.
class ReportTest : public ProjectTest {
protected:
    void SetUp() override {
        ProjectTest::SetUp();
        // A fatal assertion returns only from the function it stands in, so a failed base setup
        // has to be asked for here before anything is built on its model.
        if (!HasFatalFailure())
            build();
    }

    void build() {
        // Objects come first and links last, because some links run both ways, as between Face1
        // and Mesh1. Siblings are printed in the order they are made, so moving a line here
        // changes expectedReport and expectedPaths. Root Assembly is the exception: made before
        // Contact, it is printed after Lookup.
        make(model, "Simulation.Material", "Steel");
        make(model, "Simulation.SectionProperty", "Shell");
        make(model, "Simulation.BehaviorProperty", "Damping");
        const auto spar = make(model, "Simulation.Part", "Spar");
        const auto rib = make(model, "Simulation.Part", "Rib");
        dynamic(model, "Part::ConcentratedPartRep", "RibRep");
        const auto root = make(model, "Simulation.Assembly", "Root Assembly");
        make(model, "Simulation.Interaction", "Contact");
        const auto lookup = dynamic(model, "Tarn_Internal::ExtensionData", "Lookup");
        make(lookup, "Simulation.GenericContainer", "Cache");

        make(spar, "Simulation.Geometry", "Face1");
        make(spar, "Simulation.Edge", "Edge1");
        make(spar, "Simulation.Vertex", "Tip");
        make(spar, "Simulation.GeomBody", "Body1");
        make(spar, "Simulation.MeshBody", "MB1");
        const auto mesh = make(spar, "FEM.FEMesh", "Mesh1");
        // Sub1 is a child of Mesh1 and further down its linked sub-mesh as well, so the report
        // names it twice: in a "-> Sub-Mesh" line and as an object of its own.
        make(mesh, "FEM.FEMesh", "Sub1");
        make(spar, "FEM.ContinuousMesh", "CMesh");
        const auto feRep = make(spar, "Simulation.FEPartRep", "FERep");
        make(feRep, "Simulation.BodyInstance", "BI");
        make(spar, "Simulation.GenericPartRep", "GRep");
        dynamic(spar, "Regions::ApplicationRegion", "Skin");
        dynamic(spar, "Property::BeamShapeStandard", "I200");
        dynamic(spar, "Shared::GeneralizedPoint", "P1");
        dynamic(spar, "Part::PointMassInertia", "Mass");
        dynamic(spar, "Part::InterfacePoint", "Port");
        dynamic(spar, "Part::PointSensor", "Gauge");
        dynamic(spar, "Association::Association", "Tie");
        // Loose stays without links and attributes and shows the empty form beside Tie:
        // "Undefined(None) -> Undefined(None) of Dim []".
        dynamic(spar, "Association::Association", "Loose");

        const auto bolt = make(rib, "Simulation.Part", "Bolt");
        // Bolt needs this child: a part met again is cut to "..." only when it has a subtree.
        make(bolt, "Simulation.Geometry", "Hole");

        make(root, "Simulation.Instance", "SparInstance");
        make(root, "Simulation.Instance", "SparCopy");
        make(root, "Simulation.AssemblyRep", "AsmRep");
        make(root, "Simulation.GenericAssemblyRep", "GAsmRep");
        dynamic(root, "Connections::Connection", "Weld");

        QuorSmartPointer<IModel> files;
        ASSERT_OK(store->createModel(u("Model Files"), files));
        objects["Model Files"] = files.cast<IPersistentObject>();
        const auto archiveHolder = dynamic(objects["Model Files"], "Tarn_Internal::ExtensionData", "Store");
        make(archiveHolder, "Simulation.GenericContainer", "Archive");

        // Properties, meshes, bodies and representations.
        links("Shell", ObjectNames::shapeALink, {"I200"});
        links("Shell", ObjectNames::thicknessRegionLink, {"Skin"});
        // The number given to propertyLink is the dimension and part of the role; this one comes
        // out as "Associated(Material) - Steel of dimension 2". Face1 below uses the plain
        // material role, and its line has no dimension.
        links("Spar", StoreNames::propertyLink(StoreNames::materialLink, 2), {"Steel"});
        links("Spar", StoreNames::propertyLink(StoreNames::sectionPropertyLink, 2), {"Shell"});
        links("Spar", StoreNames::propertyLink(StoreNames::behaviorPropertyLink, 0), {"Damping"});
        addBlob("Spar", "geometry", "abc", "spar.step");
        links("Face1", StoreNames::associatedMeshesLink, {"Mesh1"});
        links("Face1", StoreNames::appendagesLink, {"Edge1"});
        links("Face1", StoreNames::materialLink, {"Steel"});
        number("MB1", StoreNames::idNumberAttribute, 7);
        number("MB1", StoreNames::nodeCountAttribute, 12);
        links("MB1", StoreNames::geomBodyLink, {"Body1"});
        links("MB1", StoreNames::propertyLink(StoreNames::materialLink, 3), {"Steel"});
        numbers("MB1", StoreNames::elementIdsAttribute, {1, 2});
        links("MB1", StoreNames::elementPropertiesLink, {"Steel", "Steel"});
        number("Mesh1", StoreNames::idNumberAttribute, 3);
        number("Mesh1", StoreNames::dimensionAttribute, 2);
        number("Mesh1", StoreNames::elementCountAttribute, 40);
        // Node 2 is given twice and counts once: five ids print as NumNode=4.
        numbers("Mesh1", StoreNames::nodeIdsAttribute, {1, 2, 3, 4, 2});
        flag("Mesh1", StoreNames::surfaceAttribute);
        flag("Mesh1", StoreNames::explicitAttribute);
        links("Mesh1", StoreNames::geometryLink, {"Face1"});
        links("Mesh1", StoreNames::subMeshesLink, {"Sub1"});
        links("Mesh1", StoreNames::appendagesLink, {"Body1"});
        // Sub1 gets nothing but its geometry, so its line shows what absent attributes print as:
        // ID=0, Dim=99, no elements, no nodes and "Attr=()".
        links("Sub1", StoreNames::geometryLink, {"Edge1"});
        number("CMesh", StoreNames::dimensionAttribute, 1);
        flag("CMesh", StoreNames::curveAttribute);
        flag("CMesh", StoreNames::continuousAttribute);
        links("CMesh", StoreNames::meshesLink, {"Mesh1"});
        links("CMesh", StoreNames::appendagesLink, {"Edge1"});
        // The three lines below FERep follow a chain of links: FERep to BI, BI to MB1, and MB1 to
        // Body1 through the link set above.
        links("FERep", StoreNames::bodyInstanceLink, {"BI"});
        links("BI", StoreNames::meshBodiesLink, {"MB1"});
        links("GRep", ObjectNames::representedObjectLink, {"Spar"});
        links("SparInstance", StoreNames::targetLink, {"Spar"});
        // The target is itself an instance, which makes this a "Display Instance" that prints an
        // object path, where SparInstance prints "/Wing/Spar".
        links("SparCopy", StoreNames::targetLink, {"SparInstance"});
        // The two lists are matched by position: SparInstance goes with FERep and SparCopy with
        // GRep. The report prints SparCopy's entry first although it is given second.
        links("AsmRep", StoreNames::entryInstancesLink, {"SparInstance", "SparCopy"});
        links("AsmRep", StoreNames::entryRepresentationsLink, {"FERep", "GRep"});
        links("GAsmRep", ObjectNames::representedObjectLink, {"Root Assembly"});

        // The object-model kinds.
        number("Skin", ObjectNames::regionTypeAttribute, 5);
        links("Skin", ObjectNames::meshBodyLink, {"MB1"});
        links("Skin", ObjectNames::geometriesLink, {"Face1"});
        number("I200", ObjectNames::shapeTypeAttribute, 4);
        number("P1", ObjectNames::representationTypeAttribute, 1);
        links("P1", ObjectNames::vertexLink, {"Tip"});
        links("Mass", ObjectNames::endpoint1Link, {"P1"});
        links("Mass", ObjectNames::attachmentRegions1Link, {"Skin"});
        links("Port", ObjectNames::endpoint1Link, {"P1"});
        links("Gauge", ObjectNames::locationLink, {"P1"});
        links("Tie", StoreNames::baseObjectLink, {"Face1"});
        // Tie's attributes and links make up one line: 3 prints as Element, 1 as Material, and the
        // two number lists follow as "of Dim [2,3] for IDs (11,12,13)".
        number("Tie", ObjectNames::entityTypeAttribute, 3);
        links("Tie", ObjectNames::entityLink, {"Mesh1"});
        number("Tie", ObjectNames::propertyTypeAttribute, 1);
        links("Tie", ObjectNames::propertyLink, {"Steel"});
        numbers("Tie", ObjectNames::dimensionsAttribute, {2, 3});
        numbers("Tie", ObjectNames::elementIdsAttribute, {11, 12, 13});
        links("Weld", ObjectNames::connectorLink, {"P1"});
        links("Weld", ObjectNames::endpoint1Link, {"P1"});
        links("Weld", ObjectNames::attachmentRegions1Link, {"Skin"});
        links("Weld", ObjectNames::instance1Link, {"SparInstance"});
        links("Weld", ObjectNames::instance2Link, {"SparCopy"});

        // Dynamic persistent objects that stand for containers: the part whose children come twice, and
        // the two containers that no tree reaches.
        links("RibRep", StoreNames::baseObjectLink, {"Rib"});
        // Cache is Lookup's child and its base object at once. The tree prints Cache's blob below
        // Lookup but no line for Cache, which is why it appears again among the containers at the
        // end.
        links("Lookup", StoreNames::baseObjectLink, {"Cache"});
        addBlob("Cache", "index", "ix");
        links("Store", StoreNames::baseObjectLink, {"Archive"});
        addBlob("Archive", "archive.bin", "xyz");
    }
};

} // namespace Quor::Testing
