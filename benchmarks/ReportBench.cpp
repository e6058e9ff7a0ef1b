// The contents report and the object path listing through the loaded library and the host, on a model of n
// stored objects: n/10 parts, each with nine children of the kinds the report names (two geometries, a
// geometry body, a mesh body, a finite-element mesh, a body instance, an application region, an association
// and a coordinate system). The report's lines are counted and thrown away.
//
//   Report/<n>     printTOC of the whole project
//   ListPaths/<n>  listObjectPaths of the whole project

#include "BenchModel.h"

#include <objects/ObjectKinds.h>
#include <persistence/DescriptiveKinds.h>

#include <TarnCore/ITarnUtility.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <streambuf>
#include <string>

namespace Quor::Bench {

namespace {

using namespace PersistenceFW::CAEData;

/// Objects a part stands for: itself and its children.
constexpr uint32_t objectsPerPart = 10;
/// The lines of one part: its headline, the lines of its two dynamic persistent objects, one line per
/// child and a second line for the region and the association.
constexpr uint64_t linesPerPart = 1 + 2 + 9 + 2;
/// The lines of the model itself: an empty line, the project's, the model's, its graph blob's and its
/// extension-data container's.
constexpr uint64_t modelLines = 5;
/// The paths of the model itself, its graph blob and its extension-data container.
constexpr uint64_t modelPaths = 3;

UnicodeString u(std::string_view text) {
    return uStringFromString(text);
}

void check(const char* what, const QuorResult_24_8& result) {
    if (result.failed())
        throw std::runtime_error(std::string(what) + ": " + result.toString());
}

/// Counts the lines written to it and keeps nothing.
class LineCounter final : public std::streambuf {
public:
    uint64_t lines = 0;

protected:
    int overflow(int c) override {
        lines += c == '\n';
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        for (std::streamsize i = 0; i < count; ++i)
            lines += text[i] == '\n';
        return count;
    }
};

/// Standard output goes to `buffer` for the object's lifetime.
class RedirectedOutput {
public:
    explicit RedirectedOutput(std::streambuf& buffer)
        : previous_(std::cout.rdbuf(&buffer)) {}
    ~RedirectedOutput() { std::cout.rdbuf(previous_); }
    RedirectedOutput(const RedirectedOutput&) = delete;
    RedirectedOutput& operator=(const RedirectedOutput&) = delete;

private:
    std::streambuf* previous_;
};

/// A project whose one model holds `parts` parts, current in the core, closed with the object.
class ReportModel {
public:
    explicit ReportModel(uint32_t parts) {
        BenchModel::closeCurrent();
        auto& core = BenchCore::get();
        file_ = (core.directory() / ("report-" + std::to_string(parts) + ".qtp")).string();
        std::filesystem::remove(file_);
        check("IObjectStore::createProject", core.store->createProject(u(file_), u("Report")));
        QuorSmartPointer<IModel> made;
        check("IObjectStore::createModel", core.store->createModel(u("Bench"), made));
        model_ = made.cast<IPersistentObject>();
        core.project->updateModelState(model_, Tarn::ModelState::Create);
        for (uint32_t part = 0; part < parts; ++part)
            addPart(part);
    }

    ~ReportModel() {
        auto& core = BenchCore::get();
        core.project->updateModelState(model_, Tarn::ModelState::Close);
        model_.reset();
        ignoreResult(core.store->closeProject());
        std::error_code ignored;
        std::filesystem::remove(file_, ignored);
    }

private:
    static QuorSmartPointer<IPersistentObject> child(const QuorSmartPointer<IPersistentObject>& parent,
                                                     std::string_view typeName, std::string_view name) {
        QuorSmartPointer<IPersistentObject> made;
        check("IStoredObject::createChild",
              parent.cast<Host::IStoredObject>()->createChild(u(typeName), u(name), made));
        return made;
    }
    static void set(const QuorSmartPointer<IPersistentObject>& object, std::string_view name, QuorAny value) {
        check("IStoredObject::setAttribute",
              object.cast<Host::IStoredObject>()->setAttribute(u(name), value));
    }
    static void link(const QuorSmartPointer<IPersistentObject>& object, std::string_view role,
                     const QuorSmartPointer<IPersistentObject>& target) {
        check("IStoredObject::setLinks",
              object.cast<Host::IStoredObject>()->setLinks(std::string(role), {target}));
    }
    static QuorSmartPointer<IPersistentObject> dynamic(const QuorSmartPointer<IPersistentObject>& parent,
                                                       std::string_view dynamicType, std::string_view name) {
        auto made = child(parent, "Simulation.DynamicPersistentObject", name);
        set(made, Host::StoreNames::dynamicTypeNameAttribute, QuorAny(u(dynamicType)));
        return made;
    }

    void addPart(uint32_t index) {
        namespace StoreNames = Host::StoreNames;
        namespace ObjectNames = Host::ObjectNames;
        const auto part = child(model_, "Simulation.Part", "part" + std::to_string(index));
        const auto face = child(part, "Simulation.Geometry", "face");
        child(part, "Simulation.Edge", "edge");
        const auto body = child(part, "Simulation.GeomBody", "body");
        const auto meshBody = child(part, "Simulation.MeshBody", "meshBody");
        link(meshBody, StoreNames::geomBodyLink, body);
        const auto mesh = child(part, "FEM.FEMesh", "mesh");
        link(mesh, StoreNames::geometryLink, face);
        set(mesh, StoreNames::dimensionAttribute, QuorAny(int64_t{2}));
        const auto bodies = child(part, "Simulation.BodyInstance", "bodies");
        link(bodies, StoreNames::meshBodiesLink, meshBody);
        const auto region = dynamic(part, "Regions::ApplicationRegion", "region");
        set(region, ObjectNames::regionTypeAttribute, QuorAny(int64_t{5}));
        link(region, ObjectNames::meshBodyLink, meshBody);
        const auto association = dynamic(part, "Association::Association", "association");
        set(association, ObjectNames::entityTypeAttribute, QuorAny(int64_t{1}));
        child(part, "Simulation.CoordSystem", "frame");
    }

    std::string file_;
    QuorSmartPointer<IPersistentObject> model_;
};

void report(benchmark::State& state, uint32_t n) {
    const uint32_t parts = n / objectsPerPart;
    const ReportModel model(parts);
    const auto utility = BenchCore::get().host().service<Tarn::ITarnUtilityInterface>("Quor.Tarn.TarnCore");
    LineCounter output;
    uint64_t runs = 0;
    {
        const RedirectedOutput redirected(output);
        for (auto _ : state) {
            utility->printTOC();
            ++runs;
        }
    }
    const uint64_t expected = modelLines + linesPerPart * parts;
    if (output.lines != expected * runs)
        fail(state, "the report wrote " + std::to_string(output.lines / std::max<uint64_t>(runs, 1)) +
                        " lines a run, expected " + std::to_string(expected));
}

void listPaths(benchmark::State& state, uint32_t n) {
    const uint32_t parts = n / objectsPerPart;
    const ReportModel model(parts);
    const auto utility = BenchCore::get().host().service<Tarn::ITarnUtilityInterface>("Quor.Tarn.TarnCore");
    std::size_t listed = 0;
    for (auto _ : state) {
        QuorSequence<UnicodeString> paths;
        utility->listObjectPaths(paths);
        listed = paths.size();
        benchmark::DoNotOptimize(listed);
    }
    const uint64_t expected = modelPaths + uint64_t{objectsPerPart} * parts;
    if (listed != expected)
        fail(state,
             "the listing gave " + std::to_string(listed) + " paths, expected " + std::to_string(expected));
}

} // namespace

void registerReport(uint32_t n) {
    benchmark::RegisterBenchmark(("Report/" + std::to_string(n)).c_str(), [n](benchmark::State& state) {
        guarded(state, [&] { report(state, n); });
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("ListPaths/" + std::to_string(n)).c_str(), [n](benchmark::State& state) {
        guarded(state, [&] { listPaths(state, n); });
    })->Unit(benchmark::kMillisecond);
}

} // namespace Quor::Bench
