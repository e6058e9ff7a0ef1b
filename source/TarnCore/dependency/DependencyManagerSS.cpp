#include "dependency/DependencyManagerSS.h"

#include "dependency/Diagnostics.h"
#include "generated/Exceptions.h"
#include "generated/Trace.h"

#include <memory>
#include <string_view>

namespace Quor::Tarn {

namespace {

constexpr char graphServiceName[] = "Quor.Framework.DependencyManager";
constexpr char serviceManagerName[] = "Quor.Framework.ServiceManager";

} // namespace

void DotNodeMatcher::create() {
    auto made = std::make_shared<Made>();
    made->matcher = std::make_unique<icu::RegexMatcher>(UnicodeString(pattern), 0, made->status);
    made_.store(std::move(made));
}

std::shared_ptr<icu::RegexMatcher> DotNodeMatcher::newMatcher() const {
    std::shared_ptr<const Made> made = made_.load();
    if (!made || !made->matcher || U_FAILURE(made->status))
        return nullptr;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(made->matcher->pattern().matcher(status));
    if (!matcher || U_FAILURE(status))
        return nullptr;
    // The new matcher reads the pattern of the one it was made from, which it keeps alive until it goes.
    return {matcher.release(), [kept = std::move(made)](icu::RegexMatcher* gone) { delete gone; }};
}

DependencyManagerSS::DependencyManagerSS(QuorIFactoryAccess* factoryAccess,
                                         QuorSmartPointer<ITarnObjectFactoryInterface>& objectFactory)
    : DependencyManagerSSBase(factoryAccess)
    , core(objectFactory) {
    backlinkTypes.store(std::make_shared<const BacklinkTypeMap>());
}

DependencyManagerSS::~DependencyManagerSS() {
    // No other thread reaches an object that is being destroyed. The task manager may serve other managers
    // too, and holds one group at a time: once another manager has made its own group there, that group is
    // the other's, and ending it would cancel the other's tasks and refuse its next ones.
    const RemoteSetup setup = remote.current();
    uint64_t group = 0;
    if (setup.taskManager && setup.taskManager->getKernelGroupId(group).isOK() &&
        group == setup.kernelGroupId)
        ignoreResult(setup.taskManager->releaseKernelGroup());
    dotNodeMatcher.reset();
}

QuorResult_24_8 DependencyManagerSS::initialize(const DependencyCheckOptions& options, int64_t flags) {
    const DiagnosticsFlags diagnostics = decodeDiagnosticsFlags(flags);
    settings.diagnosticsLevel = diagnostics.level;
    settings.metricsEnabled = diagnostics.metricsEnabled;
    settings.dependencyCheckOptions = options;

    dotNodeMatcher.create();

    // Without its back links the manager does not start: no graph is made and the core's start fails.
    if (auto result = loadBacklinksFile(); result.failed())
        return result;

    graphs.setMain(graphFactory()->createGraph(0, options.checkCircularDependenciesMode));

    QuorResult_24_8 fetched;
    const auto serviceManager = getService(serviceManagerName, "", fetched);
    {
        const auto remotingControl = serviceManager.cast<QuorIRemotingControl>();
        const MutexLock lock(remote.mutex);
        remote.remotingControl = remotingControl;
    }
    // Without a service manager the graph works; only remote processing is unavailable.
    return fetched;
}

QuorSmartPointer<QuorIDependencyManager> DependencyManagerSS::graphFactory() {
    QuorResult_24_8 fetched;
    const auto service = getService(graphServiceName, "", fetched);
    if (fetched.failed())
        throwTarnException(fetched);
    return service.cast<QuorIDependencyManager>();
}

QuorSmartPointer<QuorIGUIDDependencyManager> DependencyManagerSS::createGuidGraph() {
    return graphFactory()->createGraph(0, 0);
}

void DependencyManagerSS::setDiagnosticsLevel(int64_t level) {
    settings.diagnosticsLevel = level;
}

void DependencyManagerSS::setCallSetupOperations(bool call) {
    settings.callSetupOperations = call;
}

void DependencyManagerSS::setStopAtFirstBroken(bool stop) {
    constexpr std::string_view line =
        "Tarn DepMan: Dependency Manager will now stop the generate() process as "
        "soon as a BROKEN node is encountered.";
    if (stop)
        trace(settings.level(), 1, line);
    settings.stopAtFirstBroken = stop;
}

void DependencyManagerSS::setDependencyCheckOptions(const DependencyCheckOptions& options) {
    settings.dependencyCheckOptions = options;
    // During a bulk sub-graph run the mode reaches the stand-in now and the real graph with the run's
    // edits, so that each edit meets the mode it met on the stand-in.
    SavedEdit mode{SavedEdit::Kind::setCheckMode};
    mode.value = options.checkCircularDependenciesMode;
    ignoreResult(graphs.edit(std::move(mode), [](const GraphHandles::Graph& graph, const SavedEdit& saved) {
        graph->setCheckCircularDependenciesMode(static_cast<uint32_t>(saved.value));
        return QuorResult_24_8();
    }));
}

void DependencyManagerSS::logMessage(const QuorSmartPointer<ITarnObject>& object, const UnicodeString& text) {
    trace(settings.level(), 1, "Tarn DepMan: ", Utf8{text}, DisplayName{object});
}

void DependencyManagerSS::writeDependencyGraphToModel(const QuorSmartPointer<IModel>& /*model*/) {}

void DependencyManagerSS::readDependencyGraphFromModel(const QuorSmartPointer<IModel>& /*model*/) {}

void DependencyManagerSS::reserved32() {}

} // namespace Quor::Tarn
