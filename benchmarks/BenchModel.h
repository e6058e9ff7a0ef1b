#pragma once

// What the benchmarks that go through the loaded library share: one host for the whole run, on a copy of
// resources/ with diagnostics and metrics off and the cycle check on, and the model of one shape at a time,
// its objects made through the core's object factory (each with the store's random Guid) and its edges
// added through the dependency manager.
//
// The objects are of one type whose behaviour counts the updates and does nothing else, and they answer
// only the update operation: no preUpdate, postUpdate or notices, as the yardstick's one virtual call.

#include "Shapes.h"

#include <Host.h>
#include <persistence/Persistence.h>

#include <TarnCore/ITarnDependencyManager.h>
#include <TarnCore/ITarnObject.h>
#include <TarnCore/ITarnObjectFactory.h>
#include <TarnCore/ITarnProject.h>

#include <Quor/PersistenceFW/PersistenceFW.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Quor::Bench {

/// The host and the core's interfaces, for the whole run.
class BenchCore {
public:
    /// The one core, started on first use.
    static BenchCore& get();
    /// Closes any model and shuts the host down; the end of the run.
    static void shutdown();

    /// How many updates the objects have run; the benchmarks reset it before each timed run.
    uint64_t updates = 0;

    /// A directory of the run's own, removed at its end.
    const std::filesystem::path& directory() const { return directory_; }

    Host::Host& host() { return *host_; }
    QuorSmartPointer<Host::IObjectStore> store;
    QuorSmartPointer<PersistenceFW::CAEData::IPFW> pfw;
    QuorSmartPointer<PersistenceFW::CAEData::IPersistenceSession> session;
    QuorSmartPointer<Tarn::ITarnProjectInterface> project;
    QuorSmartPointer<Tarn::ITarnObjectFactoryInterface> factory;
    QuorSmartPointer<Tarn::ITarnDependencyManagerInterface> manager;

    ~BenchCore();

private:
    BenchCore();
    std::filesystem::path directory_;
    std::unique_ptr<Host::Host> host_;
};

/// The model of one shape, open in the store as the core's current model.
class BenchModel {
public:
    /// The model of `kind` with `n` nodes: the one open when it is that shape, otherwise a new project in
    /// which it is made (after closing the one open).
    static BenchModel& of(ShapeKind kind, uint32_t n);
    /// Closes the open model and its project, if any.
    static void closeCurrent();

    const Shape shape;
    /// The Guid of each node.
    std::vector<Guid> guids;
    /// The object of each node, held so that the core finds the same wrapper on every call.
    std::vector<QuorSmartPointer<Tarn::ITarnObject>> objects;

    /// Sets the nodes [from, to) STALE.
    void markStale(uint32_t from, uint32_t to);
    void markAllStale() { markStale(0, shape.nodeCount); }
    /// Adds the edges, in order, through `addDependencyGUIDs` without mirroring them in the store.
    void addEdges(const std::vector<Edge>& edges);
    /// Writes the graph into the model, commits, closes the model and the project, opens both again and
    /// makes the model current. The objects are released first and fetched again afterwards (untimed work
    /// that `saveCloseOpen` leaves to `releaseObjects` and `fetchObjects`).
    void saveCloseOpen();
    void releaseObjects() { objects.clear(); }
    /// The project file of the model.
    const std::string& file() const { return file_; }
    void fetchObjects();

    ~BenchModel();

private:
    BenchModel(ShapeKind kind, uint32_t n);
    std::string file_;
    QuorSmartPointer<PersistenceFW::CAEData::IPersistentObject> model_;
};

/// Runs the body of a case; an exception fails the case with its text instead of ending the run.
void guarded(benchmark::State& state, const std::function<void()>& body);

/// Fails the case with `message`; gives false.
bool fail(benchmark::State& state, const std::string& message);

/// The total of the heap in use, for the memory a structure takes: the bytes held by malloc in all arenas
/// and in mapped chunks.
uint64_t heapInUse();

} // namespace Quor::Bench
