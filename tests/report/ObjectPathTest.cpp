// The path of one stored object, walked up over stored objects of the test's own: the host's store keeps its
// tree whole, so chains of parents it could not hold are made here.

#include "report/ObjectPath.h"
#include "support/RefusingObject.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>

namespace Quor::Tarn {
namespace {

using PersistenceFW::CAEData::IPersistentObject;
using Testing::refused;

/// A stored object with a name, a type id, an id and a parent, which it holds by plain pointer so that a
/// test may close a cycle; reads of the name or the parent fail when told to. Nothing else is read for a
/// path.
class Node final : public Testing::RefusingPersistentObject<> {
public:
    Node(std::string name, uint32_t typeId, uint64_t id)
        : name_(std::move(name))
        , typeId_(typeId)
        , id_(id) {}

    Node* parent = nullptr;
    bool nameFails = false;
    bool parentFails = false;

    QuorResult_24_8 getName(UnicodeString& name) override {
        if (nameFails)
            return refused();
        name = uStringFromString(name_);
        return {};
    }
    QuorResult_24_8 getTypeId(uint32_t& typeId) override {
        typeId = typeId_;
        return {};
    }
    QuorResult_24_8 getParent(QuorSmartPointer<IPersistentObject>& parent) override {
        if (parentFails)
            return refused();
        parent = QuorSmartPointer<IPersistentObject>(this->parent);
        return {};
    }
    QuorResult_24_8 getId(uint64_t& id) override {
        id = id_;
        return {};
    }

private:
    const std::string name_;
    const uint32_t typeId_;
    const uint64_t id_;
};

/// Type ids 1 to 3 have abbreviations; any other has none.
UnicodeString abbreviation(uint32_t typeId) {
    static const std::map<uint32_t, std::string> abbreviations = {{1, "m"}, {2, "a"}, {3, "p"}};
    const auto found = abbreviations.find(typeId);
    return uStringFromString(found == abbreviations.end() ? "" : found->second);
}

class ObjectPathTest : public ::testing::Test {
protected:
    Node& node(std::string name, uint32_t typeId, Node* parent = nullptr) {
        auto handle = makeObject<IPersistentObject, Node>(name, typeId, ++lastId);
        auto& made = static_cast<Node&>(*handle);
        made.parent = parent;
        held.push_back(std::move(handle));
        return made;
    }
    std::string pathOf(Node& object) {
        return stringFromUString(buildObjectPath(QuorSmartPointer<IPersistentObject>(&object), abbreviation));
    }

    uint64_t lastId = 0;
    std::vector<QuorSmartPointer<IPersistentObject>> held;
};

TEST_F(ObjectPathTest, TokensRunFromTheTopAndLeaveOutTheRootAssembly) {
    auto& model = node("Wing", 1);
    auto& root = node("Root Assembly", 2, &model);
    auto& part = node("Spar", 3, &root);
    auto& unknown = node("Bolt", 9, &part);
    auto& unnamed = node("", 3, &part);
    EXPECT_EQ(pathOf(model), "//m:Wing");
    EXPECT_EQ(pathOf(root), "//m:Wing/a:Root Assembly");
    EXPECT_EQ(pathOf(unknown), "//m:Wing/p:Spar/:Bolt");
    EXPECT_EQ(pathOf(unnamed), "//");
    EXPECT_EQ(stringFromUString(buildObjectPath(nullptr, abbreviation)), "//");
}

TEST_F(ObjectPathTest, AFailedReadEndsThePathWhereItStands) {
    auto& model = node("Wing", 1);
    auto& part = node("Spar", 3, &model);
    auto& bolt = node("Bolt", 3, &part);
    part.nameFails = true;
    EXPECT_EQ(pathOf(bolt), "//p:Bolt");
    part.nameFails = false;
    part.parentFails = true;
    EXPECT_EQ(pathOf(bolt), "//p:Spar/p:Bolt");
}

TEST_F(ObjectPathTest, ACycleOfParentsEndsWhereAnObjectRepeats) {
    auto& first = node("A", 3);
    auto& second = node("B", 3, &first);
    auto& third = node("C", 3, &second);
    first.parent = &third;
    EXPECT_EQ(pathOf(third), "//p:A/p:B/p:C");
    auto& self = node("Self", 3);
    self.parent = &self;
    EXPECT_EQ(pathOf(self), "//p:Self");
}

} // namespace
} // namespace Quor::Tarn
