// A cantilever bracket brought up to date by the dependency manager: a steel arm clamped at one end with a
// load at its tip. The program loads the core through the reference host, makes seven objects of existing
// types whose updates compute the bracket by beam formulas, records what depends on what and generates;
// then it changes one input, breaks one object, saves the project and opens it again from its file. The
// two analyses, Solve and Modes, depend on the same inputs but not on each other, so they run side by side
// on the host's kernel group.
//
//   Arm (geometry) -> Mesh;   Arm, Mesh, Steel (material), Tip load -> Solve;   Solve, Steel -> Results
//   Arm, Mesh, Steel -> Modes
//
// Usage: bracket DIRECTORY. It leaves the project bracket.qtp and the graph as graph.dot in DIRECTORY.

#include <Host.h>
#include <objects/TypeManager.h>
#include <persistence/Persistence.h>

#include <TarnCore/ITarnDependencyManager.h>
#include <TarnCore/ITarnObject.h>
#include <TarnCore/ITarnObjectFactory.h>
#include <TarnCore/ITarnProject.h>
#include <TarnCore/ITarnUtility.h>
#include <TarnCore/RemoteNodeProtocol.h>

#include <Quor/Exception.h>
#include <Quor/PersistenceFW/PersistenceFW.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>

namespace {

using namespace Quor;
using namespace Quor::Tarn;
using namespace Quor::PersistenceFW::CAEData;

UnicodeString u(std::string_view text) {
    return uStringFromString(text);
}

void check(const QuorResult_24_8& result) {
    if (result.failed())
        throwSystemException(KernelCallFailed, result.toString());
}

/// An object's numbers as its update sees them: its own, kept in its stored record where a save keeps them
/// too, and those of the objects it depends on, found through the dependency graph. So an update can only
/// read what it depends on.
struct Numbers {
    QuorSmartPointer<ITarnObject> self;
    ITarnDependencyManagerInterface& graph;
    ITarnObjectFactoryInterface& objects;

    double operator[](std::string_view name) const {
        if (const auto own = kept(self, name))
            return *own;
        for (const Guid& upstream : graph.getUpstreamNodes(self->getGuid()))
            if (const auto value = kept(objects.getObject(upstream), name))
                return *value;
        throw std::runtime_error("nothing upstream gives the " + std::string(name));
    }
    void set(std::string_view name, double value) const {
        check(self->getPersistentObject().cast<Host::IStoredObject>()->setAttribute(u(name), value));
    }
    static std::optional<double> kept(const QuorSmartPointer<ITarnObject>& object, std::string_view name) {
        QuorAny value;
        if (object->getPersistentObject().cast<Host::IStoredObject>()->getAttribute(u(name), value).failed())
            return std::nullopt;
        return value.as<double>();
    }
};

// The updates, one per object type. Each ends the line that names its object; one that throws leaves its
// object BROKEN. Lengths are in mm, forces in N, stresses in MPa (N/mm^2).

void updateArm(const Numbers& arm) {
    arm.set("inertia", arm["width"] * std::pow(arm["height"], 3) / 12);
    std::printf("%.0f mm long, section %.0f x %.0f mm, I = %.0f mm^4\n", arm["length"], arm["width"],
                arm["height"], arm["inertia"]);
}

void updateSteel(const Numbers& steel) {
    std::printf("E = %.0f MPa, yield stress %.0f MPa\n", steel["E"], steel["yield"]);
}

void updateMesh(const Numbers& mesh) {
    if (mesh["elementSize"] <= 0)
        throw std::invalid_argument("the element size must be above 0 mm");
    mesh.set("elements", std::ceil(mesh["length"] / mesh["elementSize"]));
    std::printf("%.0f beam elements of %.0f mm\n", mesh["elements"], mesh["elementSize"]);
}

void updateLoad(const Numbers& load) {
    std::printf("%.0f N at the tip\n", load["force"]);
}

void updateSolve(const Numbers& solve) {
    // The tip deflection adds up, element by element, the curvature F * a / (E * I) at the element's middle
    // times its lever arm a to the tip. The stress is highest at the clamp: F * L * (h / 2) / I.
    const double length = solve["length"], force = solve["force"], stiffness = solve["E"] * solve["inertia"];
    const double step = length / solve["elements"];
    double deflection = 0;
    for (double middle = step / 2; middle < length; middle += step)
        deflection += force * (length - middle) / stiffness * (length - middle) * step;
    solve.set("stress", force * length * solve["height"] / 2 / solve["inertia"]);
    std::printf("tip deflection %.2f mm, stress at the clamp %.0f MPa\n", deflection, solve["stress"]);
}

void updateModes(const Numbers& modes) {
    // The first bending mode of a clamped beam: f = 1.875^2 / (2 pi) * sqrt(E * I / (m * L^3)), the mass m
    // added up element by element (density in t/mm^3, so that the frequency comes out in Hz).
    const double length = modes["length"], step = length / modes["elements"];
    double mass = 0;
    for (double at = 0; at < length; at += step)
        mass += modes["density"] * modes["width"] * modes["height"] * step;
    const double frequency = 1.875 * 1.875 / (2 * std::numbers::pi) *
                             std::sqrt(modes["E"] * modes["inertia"] / (mass * std::pow(length, 3)));
    modes.set("frequency", frequency);
    std::printf("first bending mode at %.0f Hz\n", frequency);
}

void updateResults(const Numbers& results) {
    constexpr double required = 1.5;
    results.set("safetyFactor", results["yield"] / results["stress"]);
    std::printf("safety factor %.2f, %.1f required: %s\n", results["safetyFactor"], required,
                results["safetyFactor"] >= required ? "passes" : "FAILS");
}

/// The bracket's objects: each one's name, the existing object type it is made as, its type's update, and
/// whether it runs on a kernel of the group.
struct Part {
    const char* name;
    const char* type;
    void (*update)(const Numbers&);
    bool onKernel = false;
};
constexpr Part parts[] = {
    {"Arm", "Part::Geometry", updateArm},                 // the geometry: length and section
    {"Steel", "Materials::Material", updateSteel},        // the material: stiffness, strength and density
    {"Mesh", "Part::MeshPart", updateMesh},               // the mesh: how many elements
    {"Tip load", "Load::Load", updateLoad},               // the load: a force at the tip
    {"Solve", "Part::FEPartRep", updateSolve, true},      // the solve: deflection and stress
    {"Modes", "Part::GenericPartRep", updateModes, true}, // the modes: the first natural frequency
    {"Results", "Part::Part", updateResults},             // the results: the safety factor
};
/// Who depends on whom: upstream, then downstream.
constexpr std::pair<const char*, const char*> dependencies[] = {
    {"Arm", "Mesh"},      {"Arm", "Solve"},     {"Mesh", "Solve"}, {"Steel", "Solve"}, {"Tip load", "Solve"},
    {"Solve", "Results"}, {"Steel", "Results"}, {"Arm", "Modes"},  {"Mesh", "Modes"},  {"Steel", "Modes"},
};
/// The inputs: a 200 mm arm of 20 x 10 mm steel, meshed at 10 mm, with 250 N at its tip.
constexpr std::tuple<const char*, const char*, double> inputs[] = {
    {"Arm", "length", 200},      {"Arm", "width", 20},       {"Arm", "height", 10},
    {"Steel", "E", 210000},      {"Steel", "yield", 250},    {"Steel", "density", 7.85e-9},
    {"Mesh", "elementSize", 10}, {"Tip load", "force", 250},
};

/// One host with the bracket's project open: the component loaded and started on the repository's resource
/// files, the project store, the core's interfaces, and the model with its objects by name.
struct Session {
    /// Makes the project file with the bracket in a new model, or opens the file and finds the bracket.
    Session(const std::filesystem::path& file, bool create) {
        // Each type of the bracket updates as `parts` says; those of the analyses may run on a kernel, which
        // is given only the node's task and finds the object's data through its Guid.
        for (const Part& part : parts) {
            auto behaviour = std::make_shared<Host::ObjectBehaviour>();
            behaviour->distributed = part.onKernel;
            behaviour->update = [this, &part](Host::IEngineeringObject& object, uint64_t, uint64_t,
                                              const QuorSequence<Guid>&) {
                return run(part, QuorSmartPointer(&object).cast<ITarnObject>());
            };
            dynamic_cast<Host::TypeManager&>(*factory->getTypeManager(u(part.type))).setBehaviour(behaviour);
        }
        host.remoteNodes().setUpdate([this](const RemoteNodePayload& node) {
            const auto object = factory->getObject(node.guid);
            for (const Part& part : parts)
                if (u(part.name) == object->getName())
                    return run(part, object) == NodeState::UPTODATE ? UpdateStatus::UPTODATE
                                                                    : UpdateStatus::BROKEN;
            return UpdateStatus::BROKEN;
        });
        const auto projects = store.cast<Host::IObjectStore>();
        QuorSmartPointer<IModel> opened;
        if (create) {
            check(projects->createProject(u(file.string()), u("Bracket")));
            check(projects->createModel(u("Cantilever"), opened));
        } else {
            check(projects->openProject(u(file.string())));
            check(store.cast<IPFW>()->openModel(u("Cantilever"), opened));
        }
        model = opened.cast<IPersistentObject>();
        project->updateModelState(model, create ? ModelState::Create : ModelState::Open);
        // A kernel group of two, one kernel for each analysis.
        check(graph->setRemoteKernelData(u("Analyses"), u("local"), {}, {}, {}, 0,
                                         {QuorAny("kernels"), QuorAny(2)}));
        if (create) {
            for (const Part& part : parts)
                bracket[part.name] = factory->createObject(u(part.type), u(part.name), model);
            for (const auto& [upstream, downstream] : dependencies)
                graph->addDependency(bracket[upstream], bracket[downstream], true);
            for (const auto& [object, name, value] : inputs)
                numbers(object).set(name, value);
        } else {
            QuorSequence<QuorSmartPointer<IPersistentObject>> children;
            check(model->getChildren(children));
            for (const auto& child : children) {
                const auto object = factory->wrapObject(child);
                bracket[stringFromUString(object->getName())] = object;
            }
        }
    }

    /// Runs one object's update and ends its line; an update that throws leaves the object BROKEN. The lines
    /// of the two kernels are written one at a time.
    NodeState run(const Part& part, const QuorSmartPointer<ITarnObject>& object) {
        const std::lock_guard lock(printing);
        std::printf("   %-9s ", part.name);
        try {
            part.update({object, *graph, *factory});
            return NodeState::UPTODATE;
        } catch (const std::exception& e) {
            std::printf("broken: %s\n", e.what());
            return NodeState::BROKEN;
        }
    }

    /// Changes one input as an editor would: the object keeps the new number and is STALE until it runs
    /// again. Then generates from that object and prints what ran.
    void change(const char* title, const char* object, const char* name, double value) {
        std::printf("\n%s\n", title);
        numbers(object).set(name, value);
        bracket[object]->setState(NodeState::STALE);
        graph->generate(bracket[object]->getGuid(), true, false);
        printChanges();
    }

    /// The numbers of one object of the bracket.
    Numbers numbers(const char* object) { return {bracket[object], *graph, *factory}; }

    /// Prints what the last generate brought up to date and what it left BROKEN, by name.
    void printChanges() {
        const auto names = [this](const QuorSequence<Guid>& guids) {
            std::string names;
            for (const Guid& guid : guids)
                names += (names.empty() ? "" : ", ") + stringFromUString(factory->getObject(guid)->getName());
            return names.empty() ? std::string("none") : names;
        };
        const ChangeLists changes = graph->getChangeLists();
        std::printf("   -> brought up to date: %s; left BROKEN: %s\n", names(changes.updated).c_str(),
                    names(changes.broken).c_str());
    }

    /// Writes the graph into the model, commits the store to the project file, and closes both.
    void saveAndClose() {
        project->updateModelState(model, ModelState::Save);
        check(store.cast<IPersistenceSession>()->commit());
        project->updateModelState(model, ModelState::Close);
        check(store.cast<Host::IObjectStore>()->closeProject());
    }

    // Members go in reverse order, so the handles are released before the host shuts down.
    Host::Host host{[] {
        Host::Host::Options options(TARN_LIBRARY_PATH);
        options.resourceDirectories = {TARN_RESOURCE_DIR};
        return options;
    }()};
    QuorSmartPointer<QuorIService> store = host.service<QuorIService>("Quor.PersistenceFW.CAEData.PFW");
    QuorSmartPointer<ITarnProjectInterface> project =
        host.service<ITarnProjectInterface>("Quor.Tarn.TarnCore");
    QuorSmartPointer<ITarnObjectFactoryInterface> factory = project.cast<ITarnObjectFactoryInterface>();
    QuorSmartPointer<ITarnDependencyManagerInterface> graph = project.cast<ITarnDependencyManagerInterface>();
    QuorSmartPointer<IPersistentObject> model;
    std::map<std::string, QuorSmartPointer<ITarnObject>> bracket;
    std::mutex printing;
};

} // namespace

int main(int argc, char** argv) try {
    const std::filesystem::path directory = argc > 1 ? argv[1] : ".";
    const auto file = directory / "bracket.qtp";
    std::filesystem::create_directories(directory);
    std::filesystem::remove(file); // every run makes the project anew
    {
        Session s(file, true);
        std::printf("1. Generate the whole model: each object runs once, after what it depends on.\n");
        s.graph->generateAll(Guid{}, true);
        s.printChanges();
        s.change("2. The tip load goes up to 400 N. Generating from it runs only what depends on it:",
                 "Tip load", "force", 400);
        s.change("3. An element size of 0 mm breaks the mesh, which holds back what depends on it:", "Mesh",
                 "elementSize", 0);
        s.change("4. Back at 10 mm, the mesh runs again and so does what it held back:", "Mesh",
                 "elementSize", 10);
        s.saveAndClose();
        std::printf("\nSaved %s and closed it.\n", file.filename().c_str());
    }
    Session s(file, false);
    std::printf("\n5. A new host opens the file: the graph, the states and the numbers are back.\n"
                "   Results is %s, with a safety factor of %.2f. Generating the whole model again:\n",
                s.bracket["Results"]->getState() == NodeState::UPTODATE ? "up to date" : "not up to date",
                s.numbers("Results")["safetyFactor"]);
    s.graph->generateAll(Guid{}, true);
    s.printChanges();
    s.change("6. The arm is made 13 mm high; the steel and the tip load do not run:", "Arm", "height", 13);
    std::ofstream(directory / "graph.dot") << stringFromUString(s.graph->getGraphAsDot(0));
    std::printf("\n7. What the reopened project holds, as the core reports it:\n");
    s.project.cast<ITarnUtilityInterface>()->printTOC();
    s.saveAndClose();
    std::printf("\nSaved %s again, and the graph as graph.dot.\n", file.filename().c_str());
} catch (const QuorException_24& e) {
    std::fprintf(stderr, "bracket: %s\n", e.what().c_str());
    return 1;
}
