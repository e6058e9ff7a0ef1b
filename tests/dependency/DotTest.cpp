// The graph as DOT text through the core, as a client asks for it: each node shown as its object.

#include "support/ModelFixture.h"

#include <TarnCore/ITarnDependencyManager.h>
#include <TarnCore/ITarnObject.h>
#include <TarnCore/ITarnObjectFactory.h>
#include <TarnCore/ITarnProject.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace Quor::Tarn {
namespace {

// Builds small graphs through the fixture's manager and compares the DOT text it returns, whole or
// by fragments, with what the objects' states, modes and revisions should give. dot() fetches a
// fresh dump at each call, so a test changes the graph first and asks afterwards; its default
// operand 0 gives the whole graph. The last test calls it from several threads at once.
class DotTest : public Testing::ModelTest {
protected:
    std::string modelName() const override { return "Model-1"; }
    std::string dot(std::uintptr_t operand = 0) { return Testing::text(manager->getGraphAsDot(operand)); }
};

// With no node to rewrite, the text has no CurrentRevision line either.
TEST_F(DotTest, AGraphWithoutNodesGivesTheGraphsOwnText) {
    EXPECT_EQ(dot(), "digraph G {\n}\n");
}

TEST_F(DotTest, EachNodeShowsItsObjectAndTheEdgesFollow) {
    const auto a = part("Part-1"), b = part("Say \"hi\" \\ Träger");
    manager->addDependency(a, b, false);
    a->setState(NodeState::UPTODATE);
    a->setRevision(12);
    b->setState(NodeState::BROKEN);
    b->setRevision(3);
    // The header must show the revision returned here, while the nodes keep their own 12 and 3.
    const uint64_t revision = manager->incrementRevision();

    // The mode is read back from each object because the test never sets it. In the second label
    // each quote and backslash gains a backslash, and the ä stays as it is.
    EXPECT_EQ(dot(), "digraph G {\n"
                     "graph [CurrentRevision=" +
                         std::to_string(revision) +
                         "]\n"
                         "0[label=\"<Part-1>\",state=\"UPTODATE\",mode=\"" +
                         (a->getUpdateMode() == UpdateMode::IMMEDIATE ? "IMMEDIATE" : "DEFERRED") +
                         "\",revision=\"12\"]\n"
                         "1[label=\"<Say \\\"hi\\\" \\\\ Träger>\",state=\"BROKEN\",mode=\"" +
                         (b->getUpdateMode() == UpdateMode::IMMEDIATE ? "IMMEDIATE" : "DEFERRED") +
                         "\",revision=\"3\"]\n"
                         "  0 -> 1;\n"
                         "}\n");
}

TEST_F(DotTest, NodesWithoutObjectsAndDeletedNodesAreShownAsSuch) {
    // A Guid whose first half is 0 shows as deleted; 77,78 belongs to no object and shows as
    // invalid.
    manager->addDependencyGUIDs(Guid{0, 5}, Guid{77, 78}, false);
    const std::string unknown = "<??"
                                "?>";
    const std::string fields =
        "\",state=\"" + unknown + "\",mode=\"" + unknown + "\",revision=\"" + unknown + "\"]\n";
    const std::string text = dot();
    // The leading line end ties the number to the start of a line, so that node 10 could not pass
    // for node 0.
    EXPECT_NE(text.find("\n0[label=\"<deleted-node>" + fields), std::string::npos) << text;
    EXPECT_NE(text.find("\n1[label=\"<Invalid-node. Object for node in graph doesn't exist>" + fields),
              std::string::npos)
        << text;
}

TEST_F(DotTest, TheOperandGoesToTheGraphAndPrintingWritesTheWholeDump) {
    // A is met first and so is node 1 for the operand. Its dump holds A and B, numbered from 0,
    // but not C, which lies upstream.
    graph("A->B C->A");
    // The host's graph takes the operand as the n-th node, counted from 1, whose sub-graph it gives.
    const std::string fromA = dot(1);
    EXPECT_NE(fromA.find("\n0[label=\"<A>\""), std::string::npos) << fromA;
    EXPECT_NE(fromA.find("\n1[label=\"<B>\""), std::string::npos) << fromA;
    EXPECT_EQ(fromA.find("<C>"), std::string::npos) << fromA;

    ::testing::internal::CaptureStdout();
    manager->printGraph();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), dot() + "\n");
}

// Clients may ask for the graph on several threads while a bulk run writes its own graphs: no dump may
// read another one's text.
TEST_F(DotTest, DumpsOnSeveralThreadsAtOnceEachGiveTheWholeText) {
    std::string chain = "P0";
    for (int i = 1; i < 20; ++i)
        chain += " P" + std::to_string(i - 1) + "->P" + std::to_string(i);
    graph(chain);
    // Taken before any thread starts, as the text that all 800 dumps must equal.
    const std::string expected = dot();
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i)
                if (dot() != expected)
                    ++wrong;
        });
    // The threads use locals of this test by reference, so they must end before the count is read
    // and the locals go away.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
} // namespace Quor::Tarn
