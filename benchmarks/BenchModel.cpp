/*
 * Starts the loaded core once and keeps at most one model open in it, so that the benchmark cases
 * can share both. BenchCore::get sets up the host on first use, and BenchModel::of returns the
 * open model or replaces it with one of the requested shape. A model's objects and guids are
 * indexed by node number, which is also how its edges refer to them. Models reach the store and
 * the services through BenchCore, so the model has to be closed before the core is shut down.
 */
#include "BenchModel.h"

#include <objects/EngineeringObject.h>
#include <objects/TypeManager.h>

#include <Quor/Exception.h>

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace Quor::Bench {

using namespace PersistenceFW::CAEData;
using Tarn::ITarnObject;
using Tarn::ModelState;
using Tarn::NodeState;

namespace {

/// The type of every node's object.
constexpr const char* nodeType = "Part::Part";
// saveCloseOpen finds the saved model again by this name, so creating and opening must use the
// same one.
constexpr const char* modelName = "Bench";

/// The core's switches for the benchmarks: the cycle check refuses cycles (mode 0), no trace lines, no
/// metrics. Keys left out keep their defaults.
constexpr const char* benchResources = R"(<?xml version="1.0" encoding="UTF-8"?>
<Configuration>
  <Key name="CheckCirDependenciesMode" type="integer">0</Key>
  <Key name="Tarn_DIAGNOSTICS" type="string"></Key>
  <Key name="Tarn_DM_METRICS" type="integer">0</Key>
  <Key name="Tarn_DM_DIAGNOSTICS" type="integer">0</Key>
</Configuration>
)";

UnicodeString u(std::string_view text) {
    return uStringFromString(text);
}

// Turns a failed result into an exception prefixed with the call's name; inside a benchmark case,
// guarded reports that text as the case's error.
void check(const char* what, const QuorResult_24_8& result) {
    if (result.failed())
        throw std::runtime_error(std::string(what) + ": " + result.toString());
}

// mkdtemp overwrites the six X characters in place, so the pattern has to be a writable string,
// and it holds the final path afterwards.
std::filesystem::path makeDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tarn-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary directory");
    return pattern;
}

std::unique_ptr<BenchCore>& theCore() {
    static std::unique_ptr<BenchCore> core;
    return core;
}

std::unique_ptr<BenchModel>& theModel() {
    static std::unique_ptr<BenchModel> model;
    return model;
}

} // namespace

// Exceptions of other types than these two still propagate to the caller.
void guarded(benchmark::State& state, const std::function<void()>& body) {
    try {
        body();
    } catch (const QuorException_24& exception) {
        fail(state, exception.what());
    } catch (const std::exception& exception) {
        fail(state, exception.what());
    }
}

// SkipWithError does not leave the calling function, so the caller must stop by itself; the
// constant false allows `return fail(...)` in a check.
bool fail(benchmark::State& state, const std::string& message) {
    state.SkipWithError(message.c_str());
    return false;
}

uint64_t heapInUse() {
    // Blocks that malloc maps directly are counted in hblkhd and not in uordblks, so large tables
    // would be missed without the sum.
    const struct mallinfo2 info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
}

BenchCore& BenchCore::get() {
    auto& core = theCore();
    if (!core)
        core.reset(new BenchCore());
    return *core;
}

void BenchCore::shutdown() {
    // The model's destructor calls get(), which would start a second core if the first were
    // already gone, so the model goes first.
    BenchModel::closeCurrent();
    theCore().reset();
}

BenchCore::BenchCore()
    : directory_(makeDirectory()) {
    const auto resources = directory_ / "resources";
    // The run works on a copy because the next step replaces TarnResources.xml, which must not
    // change the source directory.
    std::filesystem::copy(TARN_RESOURCE_DIR, resources, std::filesystem::copy_options::recursive);
    std::ofstream(resources / "TarnResources.xml", std::ios::binary | std::ios::trunc) << benchResources;

    Host::Host::Options options;
    options.library = TARN_LIBRARY_PATH;
    options.resourceDirectories = {resources};
    host_ = std::make_unique<Host::Host>(std::move(options));
    store = host_->service<Host::IObjectStore>("Quor.PersistenceFW.CAEData.PFW");
    pfw = store.cast<IPFW>();
    check("IPFW::getPersistenceSession", pfw->getPersistenceSession(session));
    project = host_->service<Tarn::ITarnProjectInterface>("Quor.Tarn.TarnCore");
    factory = host_->service<Tarn::ITarnObjectFactoryInterface>("Quor.Tarn.TarnCore");
    manager = host_->service<Tarn::ITarnDependencyManagerInterface>("Quor.Tarn.TarnCore");

    // Asking for a type manager starts the core.
    auto* types = dynamic_cast<Host::TypeManager*>(factory->getTypeManager(u(nodeType)).get());
    if (!types)
        throw std::runtime_error(std::string("no host type manager for ") + nodeType);
    auto behaviour = std::make_shared<Host::ObjectBehaviour>();
    // The lambda holds a plain `this`, so the behaviour must not outlive this object; the
    // destructor detaches it for that reason.
    behaviour->update = [this](Host::IEngineeringObject&, uint64_t, uint64_t, const QuorSequence<Guid>&) {
        ++updates;
        return NodeState::UPTODATE;
    };
    behaviour->setupAndNotify = false;
    behaviour->recordCalls = false;
    types->setBehaviour(std::move(behaviour));
}

BenchCore::~BenchCore() {
    if (auto* types = dynamic_cast<Host::TypeManager*>(factory->getTypeManager(u(nodeType)).get()))
        types->setBehaviour(nullptr);
    // The interface pointers are released before the host that supplied them is shut down and
    // destroyed.
    store.reset();
    pfw.reset();
    session.reset();
    project.reset();
    factory.reset();
    manager.reset();
    host_->shutdown();
    host_.reset();
    // With an error code, remove_all reports a failed removal without throwing out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
}

// A reused model comes back as the last case left it, including node states and graph, so callers
// set the states they need. Asking for another shape or size destroys the old model and
// invalidates references to it.
BenchModel& BenchModel::of(ShapeKind kind, uint32_t n) {
    auto& model = theModel();
    if (model && model->shape.kind == kind && model->shape.nodeCount == n)
        return *model;
    // Closing comes first because reset would otherwise construct the new model, and create its
    // project, while the old project was still open.
    closeCurrent();
    model.reset(new BenchModel(kind, n));
    return *model;
}

void BenchModel::closeCurrent() {
    theModel().reset();
}

BenchModel::BenchModel(ShapeKind kind, uint32_t n)
    : shape(makeShape(kind, n)) {
    auto& core = BenchCore::get();
    std::string stem = shape.name();
    // The shape's name contains slashes, which would be taken for directories in the path;
    // "chain/1000" becomes "chain-1000".
    std::replace(stem.begin(), stem.end(), '/', '-');
    file_ = (core.directory() / (stem + ".qtp")).string();
    std::filesystem::remove(file_);
    check("IObjectStore::createProject", core.store->createProject(u(file_), u(modelName)));
    QuorSmartPointer<IModel> made;
    check("IObjectStore::createModel", core.store->createModel(u(modelName), made));
    model_ = made.cast<IPersistentObject>();
    core.project->updateModelState(model_, ModelState::Create);

    objects.reserve(n);
    guids.reserve(n);
    for (uint32_t node = 0; node < n; ++node) {
        objects.push_back(core.factory->createObject(u(nodeType), u("n" + std::to_string(node)), model_));
        guids.push_back(objects.back()->getGuid());
    }
    // Edges are added through guids, so this has to follow the loop that fills them.
    addEdges(shape.edges);
}

BenchModel::~BenchModel() {
    auto& core = BenchCore::get();
    // Objects go first, then the core is told of the close while model_ is still held, and the
    // project is closed last.
    objects.clear();
    core.project->updateModelState(model_, ModelState::Close);
    model_.reset();
    ignoreResult(core.store->closeProject());
    std::error_code ignored;
    std::filesystem::remove(file_, ignored);
}

void BenchModel::markStale(uint32_t from, uint32_t to) {
    for (uint32_t node = from; node < to; ++node)
        objects[node]->setState(NodeState::STALE);
}

void BenchModel::addEdges(const std::vector<Edge>& edges) {
    auto& manager = *BenchCore::get().manager;
    for (const auto& edge : edges)
        manager.addDependencyGUIDs(guids[edge.from], guids[edge.to], false);
}

// Call releaseObjects before this and fetchObjects after it. The guids stay in place throughout,
// being the keys by which the objects are found again. A failed store call throws and leaves the
// remaining steps undone.
void BenchModel::saveCloseOpen() {
    auto& core = BenchCore::get();
    core.project->updateModelState(model_, ModelState::Save);
    check("IPersistenceSession::commit", core.session->commit());
    core.project->updateModelState(model_, ModelState::Close);
    model_.reset();
    check("IObjectStore::closeProject", core.store->closeProject());

    check("IObjectStore::openProject", core.store->openProject(u(file_)));
    QuorSmartPointer<IModel> opened;
    check("IPFW::openModel", core.pfw->openModel(u(modelName), opened));
    model_ = opened.cast<IPersistentObject>();
    core.project->updateModelState(model_, ModelState::Open);
}

// Walking guids in order restores the pairing in which objects[i] and guids[i] are the same node.
void BenchModel::fetchObjects() {
    auto& factory = *BenchCore::get().factory;
    objects.clear();
    objects.reserve(guids.size());
    for (const auto& guid : guids)
        objects.push_back(factory.getObject(guid));
}

} // namespace Quor::Bench
