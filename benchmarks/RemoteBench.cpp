// Remote processing through the loaded library and the host's kernel group: 64 independent nodes whose
// update takes 10 ms on a kernel, generated on groups of 1 and of 8 kernels, timed on the wall clock. The
// nodes hang off one up-to-date root, so that they are in the graph; before each run they are set STALE
// (untimed), and after it every one must have run once and be UPTODATE, or the case fails.
//
//   Remote/<kernels>   generateAll from the root: 64 remote nodes of 10 ms on a group of that many kernels

#include "BenchModel.h"

#include <objects/EngineeringObject.h>
#include <objects/TypeManager.h>

#include <TarnCore/RemoteNodeProtocol.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace Quor::Bench {

namespace {

using namespace PersistenceFW::CAEData;
using Tarn::NodeState;

constexpr uint32_t remoteNodes = 64;
constexpr std::chrono::milliseconds nodeWork{10};
/// Objects of this type may run on a kernel; the root is of the benchmarks' usual type.
constexpr const char* remoteType = "Part::FEPartRep";
constexpr const char* rootType = "Part::Part";

UnicodeString u(std::string_view text) {
    return uStringFromString(text);
}

void check(const char* what, const QuorResult_24_8& result) {
    if (result.failed())
        throw std::runtime_error(std::string(what) + ": " + result.toString());
}

/// The project of a remote case, made before its runs and closed after them: the root and its 64 remote
/// children, and the kernels' update, which takes 10 ms and counts itself.
class RemoteModel {
public:
    RemoteModel() {
        BenchModel::closeCurrent();
        auto& core = BenchCore::get();
        types_ = dynamic_cast<Host::TypeManager*>(core.factory->getTypeManager(u(remoteType)).get());
        if (!types_)
            throw std::runtime_error(std::string("no host type manager for ") + remoteType);
        auto behaviour = std::make_shared<Host::ObjectBehaviour>();
        behaviour->distributed = true;
        behaviour->setupAndNotify = false;
        behaviour->recordCalls = false;
        types_->setBehaviour(std::move(behaviour));
        core.host().remoteNodes().setUpdate([this](const Tarn::RemoteNodePayload&) {
            std::this_thread::sleep_for(nodeWork);
            ++kernelRuns;
            return Tarn::UpdateStatus::UPTODATE;
        });

        file_ = (core.directory() / "remote.qtp").string();
        std::filesystem::remove(file_);
        check("IObjectStore::createProject", core.store->createProject(u(file_), u("Remote")));
        QuorSmartPointer<IModel> made;
        check("IObjectStore::createModel", core.store->createModel(u("Remote"), made));
        model_ = made.cast<IPersistentObject>();
        core.project->updateModelState(model_, Tarn::ModelState::Create);
        root = core.factory->createObject(u(rootType), u("root"), model_);
        root->setState(NodeState::UPTODATE);
        for (uint32_t node = 0; node < remoteNodes; ++node) {
            nodes.push_back(core.factory->createObject(u(remoteType), u("r" + std::to_string(node)), model_));
            core.manager->addDependency(root, nodes.back(), false);
        }
    }
    ~RemoteModel() {
        auto& core = BenchCore::get();
        core.manager->setRemoteRunning(false);
        core.host().remoteNodes().setUpdate({});
        types_->setBehaviour(nullptr);
        nodes.clear();
        root.reset();
        core.manager->clearGraph();
        core.project->updateModelState(model_, Tarn::ModelState::Close);
        model_.reset();
        ignoreResult(core.store->closeProject());
        std::error_code ignored;
        std::filesystem::remove(file_, ignored);
    }
    RemoteModel(const RemoteModel&) = delete;
    RemoteModel& operator=(const RemoteModel&) = delete;

    std::atomic<uint64_t> kernelRuns{0};
    QuorSmartPointer<Tarn::ITarnObject> root;
    std::vector<QuorSmartPointer<Tarn::ITarnObject>> nodes;

private:
    Host::TypeManager* types_ = nullptr;
    std::string file_;
    QuorSmartPointer<IPersistentObject> model_;
};

void remote(benchmark::State& state, int32_t kernels) {
    auto& core = BenchCore::get();
    RemoteModel model;
    check("setRemoteKernelData", core.manager->setRemoteKernelData(u("Bench"), u("local"), {}, {}, {}, 0,
                                                                   {QuorAny("kernels"), QuorAny(kernels)}));
    for (auto _ : state) {
        state.PauseTiming();
        for (const auto& node : model.nodes)
            node->setState(NodeState::STALE);
        model.kernelRuns = 0;
        state.ResumeTiming();

        core.manager->generateAll(model.root->getGuid(), true);

        state.PauseTiming();
        uint32_t uptodate = 0;
        for (const auto& node : model.nodes)
            uptodate += node->getState() == NodeState::UPTODATE ? 1 : 0;
        state.ResumeTiming();
        if (model.kernelRuns != remoteNodes || uptodate != remoteNodes) {
            fail(state, std::to_string(model.kernelRuns) + " kernel runs and " + std::to_string(uptodate) +
                            " nodes up to date, expected " + std::to_string(remoteNodes));
            break;
        }
    }
    state.counters["nodes"] = remoteNodes;
}

} // namespace

void registerRemote() {
    for (const int32_t kernels : {1, 8}) {
        benchmark::RegisterBenchmark(
            ("Remote/" + std::to_string(kernels)).c_str(),
            [kernels](benchmark::State& state) { guarded(state, [&] { remote(state, kernels); }); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
}

} // namespace Quor::Bench
