// The dependency manager's metrics: through the core, started with the metrics switched on in its
// configuration, the lines of the bulk sub-graph driver and its report, which counts every call with
// objects, those it queued or refused included; and the report's arithmetic and text, compiled in.

#include "dependency/Metrics.h"
#include "support/ModelFixture.h"
#include "support/StartedCore.h"

#include <objects/EngineeringObject.h>
#include <objects/TypeManager.h>

#include <TarnCore/ITarnDependencyManager.h>
#include <TarnCore/ITarnObject.h>
#include <TarnCore/ITarnObjectFactory.h>

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

namespace Quor::Tarn {
namespace {

using Object = QuorSmartPointer<ITarnObject>;

/// A copy of the resources whose configuration switches the dependency manager's metrics on.
class MetricsResources : public Testing::ResourceCopy {
public:
    MetricsResources() {
        if (!replace("TarnResources.xml", R"(<Key name="Tarn_DM_METRICS" type="integer">0</Key>)",
                     R"(<Key name="Tarn_DM_METRICS" type="integer">1</Key>)"))
            throw std::runtime_error("the configuration has no metrics key");
    }
};

/// A created model in a core whose metrics are on; each part's update() runs what the test gives it. The
/// resource copy is the first base, so that it is there before the model fixture's host and after it.
class MetricsTest : private MetricsResources, public Testing::ModelTest {
protected:
    MetricsTest()
        : ModelTest(MetricsResources::path()) {}

    void SetUp() override {
        ModelTest::SetUp();
        if (HasFatalFailure())
            return;
        auto behaviour = std::make_shared<Host::ObjectBehaviour>();
        behaviour->update = [this](Host::IEngineeringObject& object, uint64_t, uint64_t,
                                   const QuorSequence<Guid>&) {
            if (const auto found = updates.find(&object); found != updates.end() && found->second)
                found->second();
            return NodeState::UPTODATE;
        };
        parts->setBehaviour(behaviour);
    }
    void TearDown() override {
        updates.clear();
        ModelTest::TearDown();
    }

    /// Lets the update() of a part of the graph run `update`.
    void onUpdate(const Object& object, std::function<void()> update) {
        updates[object.cast<Host::IEngineeringObject>().get()] = std::move(update);
    }
    void subgraphs(std::initializer_list<Object> of) {
        QuorSequence<Guid> guids;
        for (const auto& object : of)
            guids.push_back(object->getGuid());
        manager->bulkGenerateGUIDsSubgraphs(guids);
    }
    /// What standard output received during `call`, every time shown as "N ms".
    static std::string outputOf(const std::function<void()>& call) {
        ::testing::internal::CaptureStdout();
        call();
        const std::string output = ::testing::internal::GetCapturedStdout();
        // Each line that ends in ": <digits> ms" or " -> <digits> ms" has its digits replaced by "N".
        std::string shown;
        std::istringstream lines(output);
        for (std::string line; std::getline(lines, line);) {
            const auto unit = line.rfind(" ms");
            auto digits = unit;
            while (digits != std::string::npos && digits > 0 &&
                   std::isdigit(static_cast<unsigned char>(line[digits - 1])))
                --digits;
            const bool timed = unit != std::string::npos && unit + 3 == line.size() && digits < unit &&
                               ((digits >= 2 && line.compare(digits - 2, 2, ": ") == 0) ||
                                (digits >= 4 && line.compare(digits - 4, 4, " -> ") == 0));
            shown += timed ? line.substr(0, digits) + "N ms\n" : line + "\n";
        }
        return shown;
    }
    /// The report after a call that ran, with the number of calls it counts and the one type updated.
    static std::string report(int calls) {
        return "Tarn DMMetrics: Finished bulkGenerateGUIDsSubgraphs metrics calculations...\n"
               "Total time spent in bulkGenerateGUIDsSubgraphs() for " +
               std::to_string(calls) +
               " calls including queued calls: N ms\n"
               "Time spent in generating subgraph and other graph related work: N ms\n"
               "Time spent in generating topological sort from graph: N ms\n"
               "Time spent in processing the topological sort including update() methods: N ms\n"
               "Total time spent in pre/update/post() and related work: N ms\n"
               "Time spent calculating changed upstreams: N ms\n"
               "Time spent in all user preUpdate() calls: N ms\n"
               "Time spent in all user update() calls: N ms\n"
               "Time spent in individual object type update methods:\n"
               "Part::Part -> N ms\n"
               "Time spent in all user potUpdate() calls: N ms\n"
               "Time spent in other potUpdate() related work: N ms\n"
               "Time spent in all user upstreamNodeInvalid() calls: N ms\n";
    }

    std::map<const Host::IEngineeringObject*, std::function<void()>> updates;
};

// The metrics lines are written at every diagnostics level; this core's level is 0.
TEST_F(MetricsTest, EachSubgraphCallThatRanReportsAndQueuedAndRefusedCallsAreCounted) {
    const std::string start = "Tarn DMMetrics: Start bulkGenerateGUIDsSubgraphs metrics calculation\n";
    const std::string queuing = "Tarn DMMetrics: bulkGenerateGUIDsSubgraphs returning after queuing\n";
    graph("A B C");
    const auto a = node("A"), b = node("B"), c = node("C");
    onUpdate(a, [&] { subgraphs({b}); });
    // C's update asks for B while a generate() runs: refused, yet counted.
    onUpdate(c, [&] { subgraphs({b}); });

    // A's call runs, and B, queued by A's update, in its second iteration: two calls.
    EXPECT_EQ(outputOf([&] { subgraphs({a}); }), start + queuing + report(2));
    EXPECT_EQ(b->getState(), NodeState::UPTODATE);

    EXPECT_EQ(outputOf([&] { manager->generate(c->getGuid(), true, false); }), queuing);
    // Neither a call without objects nor the other bulk driver counts or writes a metrics line.
    b->setState(NodeState::STALE);
    EXPECT_EQ(outputOf([&] {
                  manager->bulkGenerateGUIDsSubgraphs({});
                  manager->bulkGenerateGUIDs({b->getGuid()});
              }),
              "");
    EXPECT_EQ(b->getState(), NodeState::UPTODATE);

    b->setState(NodeState::STALE);
    EXPECT_EQ(outputOf([&] { subgraphs({b}); }), start + report(4));
}

TEST(MetricsReportTest, TicksBecomeNanosecondsExactly) {
    EXPECT_EQ(ticksToNanoseconds(3, 1'000'000'000), 3);
    EXPECT_EQ(ticksToNanoseconds(25, 10), 2'500'000'000);
    EXPECT_EQ(ticksToNanoseconds(1, 3), 333'333'333);
    // Far beyond where count x 10^9 overflows.
    EXPECT_EQ(ticksToNanoseconds(9'000'000'000'000'000'000, 1'000'000'000), 9'000'000'000'000'000'000);
    EXPECT_EQ(ticksToNanoseconds(9'000'000'000'000'007, 10'000'000), 900'000'000'000'000'700);
}

TEST(MetricsReportTest, TheReportShowsEachTotalInWholeMillisecondsInItsOrder) {
    DependencyManagerMetrics metrics;
    metrics.countBulkCall();
    metrics.countBulkCall();
    const int64_t times[] = {1'999'999, 999'999,   2'000'000, 3'000'000, 4'000'000, 5'000'000,
                             6'000'000, 7'000'000, 8'000'000, 9'000'000, 10'000'000};
    for (std::size_t i = 0; i < std::size(times); ++i)
        metrics.add(static_cast<MetricsCounter>(i), times[i]);
    metrics.add(MetricsCounter::bulkTotal, 1);
    metrics.addTypeUpdate(u"Part::Part", 1'500'000);
    metrics.addTypeUpdate(u"Mesh::Mesh", 500'000);
    metrics.addTypeUpdate(u"Part::Part", 1'500'000);

    std::ostringstream out;
    metrics.report(out);
    EXPECT_EQ(out.str(),
              "Tarn DMMetrics: Finished bulkGenerateGUIDsSubgraphs metrics calculations...\n"
              "Total time spent in bulkGenerateGUIDsSubgraphs() for 2 calls including queued calls: 2 ms\n"
              "Time spent in generating subgraph and other graph related work: 0 ms\n"
              "Time spent in generating topological sort from graph: 2 ms\n"
              "Time spent in processing the topological sort including update() methods: 3 ms\n"
              "Total time spent in pre/update/post() and related work: 4 ms\n"
              "Time spent calculating changed upstreams: 5 ms\n"
              "Time spent in all user preUpdate() calls: 6 ms\n"
              "Time spent in all user update() calls: 7 ms\n"
              "Time spent in individual object type update methods:\n"
              "Mesh::Mesh -> 0 ms\n"
              "Part::Part -> 3 ms\n"
              "Time spent in all user potUpdate() calls: 8 ms\n"
              "Time spent in other potUpdate() related work: 9 ms\n"
              "Time spent in all user upstreamNodeInvalid() calls: 10 ms\n");
}

TEST(MetricsReportTest, WithoutUpdatesThereAreNoTypeLinesAndAnOffTimerAddsNothing) {
    DependencyManagerMetrics metrics;
    { const MetricsTimer timer(metrics, MetricsCounter::update, false); }
    std::ostringstream out;
    metrics.report(out);
    EXPECT_NE(out.str().find("for 0 calls including queued calls: 0 ms\n"), std::string::npos);
    EXPECT_NE(out.str().find("Time spent in all user update() calls: 0 ms\n"
                             "Time spent in individual object type update methods:\n"
                             "Time spent in all user potUpdate() calls: 0 ms\n"),
              std::string::npos);
}

} // namespace
} // namespace Quor::Tarn
