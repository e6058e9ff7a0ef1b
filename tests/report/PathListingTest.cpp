// The object path listing of the report's project, and the way back from a listed path to its object.

#include "report/ReportProject.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quor::Testing {
namespace {

/// The paths of ReportTest's project: each object once, before its children, a container's blobs after its
/// subtree, a model's root assembly after the rest of the model and the unreached containers last (by name).
/// Types without an abbreviation give an empty prefix; "Root Assembly" gives no token below it.
const std::vector<std::string> expectedPaths = {
    "//m:Wing",
    "//m:Wing/gc:Tarn_InternalExtensionDataGenericContainer",
    "//m:Wing/mt:Steel",
    "//m:Wing/sp:Shell",
    "//m:Wing/bp:Damping",
    "//m:Wing/p:Spar",
    "//m:Wing/p:Spar/geo:Face1",
    "//m:Wing/p:Spar/:Edge1",
    "//m:Wing/p:Spar/:Tip",
    "//m:Wing/p:Spar/gb:Body1",
    "//m:Wing/p:Spar/mb:MB1",
    "//m:Wing/p:Spar/:Mesh1",
    "//m:Wing/p:Spar/:Mesh1/:Sub1",
    "//m:Wing/p:Spar/:CMesh",
    "//m:Wing/p:Spar/fe:FERep",
    "//m:Wing/p:Spar/fe:FERep/bi:BI",
    "//m:Wing/p:Spar/gpr:GRep",
    "//m:Wing/p:Spar/dpo:Skin",
    "//m:Wing/p:Spar/dpo:I200",
    "//m:Wing/p:Spar/dpo:P1",
    "//m:Wing/p:Spar/dpo:Mass",
    "//m:Wing/p:Spar/dpo:Port",
    "//m:Wing/p:Spar/dpo:Gauge",
    "//m:Wing/p:Spar/dpo:Tie",
    "//m:Wing/p:Spar/dpo:Loose",
    "//m:Wing/p:Spar/b:geometry",
    "//m:Wing/p:Rib",
    "//m:Wing/p:Rib/p:Bolt",
    "//m:Wing/p:Rib/p:Bolt/geo:Hole",
    "//m:Wing/dpo:RibRep",
    "//m:Wing/in:Contact",
    "//m:Wing/dpo:Lookup",
    "//m:Wing/dpo:Lookup/gc:Cache/b:index",
    "//m:Wing/b:Wing_DependencyManagerGraphBlob",
    "//m:Wing/a:Root Assembly",
    "//m:Wing/i:SparInstance",
    "//m:Wing/i:SparCopy",
    "//m:Wing/ar:AsmRep",
    "//m:Wing/gar:GAsmRep",
    "//m:Wing/dpo:Weld",
    "//m:Model Files",
    "//m:Model Files/dpo:Store",
    "//m:Model Files/dpo:Store/gc:Archive/b:archive.bin",
    "//m:Model Files/dpo:Store/gc:Archive",
    "//m:Wing/dpo:Lookup/gc:Cache",
};

class PathListingTest : public ReportTest {
protected:
    std::vector<std::string> listed() {
        QuorSequence<UnicodeString> paths;
        utility->listObjectPaths(paths);
        std::vector<std::string> texts;
        for (const auto& path : paths)
            texts.push_back(text(path));
        return texts;
    }

    static Guid guidOf(const QuorSmartPointer<IPersistentObject>& object) {
        Guid guid;
        if (object)
            ignoreResult(object->getGuid(guid));
        return guid;
    }

    /// The object named `name` of the fixture, or the model's child of that name.
    QuorSmartPointer<IPersistentObject> named(const std::string& name) {
        if (const auto found = objects.find(name); found != objects.end())
            return found->second;
        ObjectList children;
        EXPECT_OK(model->getChildren(children));
        for (const auto& each : children)
            if (nameOf(each) == name)
                return each;
        return nullptr;
    }
};

TEST_F(PathListingTest, EveryObjectIsListedOnce) {
    EXPECT_THAT(listed(), ::testing::ElementsAreArray(expectedPaths));
    // The listing leaves the project as it was: a second one gives the same paths.
    EXPECT_THAT(listed(), ::testing::ElementsAreArray(expectedPaths));
}

TEST_F(PathListingTest, APathThatTheLookupCanFollowLeadsBackToItsObject) {
    // The paths whose tokens the lookup resolves: typed children all the way down, an instance of an
    // instance right below the model, a dynamic persistent object's base object, another model. Tokens of
    // types without an abbreviation, blobs, objects below the root assembly other than instances of
    // instances, and the model alone name nothing it can follow.
    const std::pair<const char*, const char*> reachable[] = {
        {"//m:Wing/gc:Tarn_InternalExtensionDataGenericContainer",
         "Tarn_InternalExtensionDataGenericContainer"},
        {"//m:Wing/mt:Steel", "Steel"},
        {"//m:Wing/sp:Shell", "Shell"},
        {"//m:Wing/bp:Damping", "Damping"},
        {"//m:Wing/p:Spar", "Spar"},
        {"//m:Wing/p:Spar/geo:Face1", "Face1"},
        {"//m:Wing/p:Spar/gb:Body1", "Body1"},
        {"//m:Wing/p:Spar/mb:MB1", "MB1"},
        {"//m:Wing/p:Spar/fe:FERep", "FERep"},
        {"//m:Wing/p:Spar/fe:FERep/bi:BI", "BI"},
        {"//m:Wing/p:Spar/gpr:GRep", "GRep"},
        {"//m:Wing/p:Spar/dpo:Skin", "Skin"},
        {"//m:Wing/p:Spar/dpo:Tie", "Tie"},
        {"//m:Wing/p:Spar/dpo:Loose", "Loose"},
        {"//m:Wing/p:Rib/p:Bolt/geo:Hole", "Hole"},
        {"//m:Wing/dpo:RibRep", "RibRep"},
        {"//m:Wing/in:Contact", "Contact"},
        {"//m:Wing/dpo:Lookup/gc:Cache", "Cache"},
        {"//m:Wing/a:Root Assembly", "Root Assembly"},
        {"//m:Wing/i:SparCopy", "SparCopy"},
        {"//m:Model Files/dpo:Store", "Store"},
        {"//m:Model Files/dpo:Store/gc:Archive", "Archive"},
    };
    const auto paths = listed();
    for (const auto& [path, name] : reachable) {
        SCOPED_TRACE(path);
        EXPECT_THAT(paths, ::testing::Contains(std::string(path)));
        const auto found = factory->findObjectByPath(u(path));
        ASSERT_TRUE(found);
        EXPECT_EQ(guidOf(found->getPersistentObject()), guidOf(named(name)));
    }
}

} // namespace
} // namespace Quor::Testing
