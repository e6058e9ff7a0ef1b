// The core's dependency-manager interface: every operation but writing the graph into a model and reading it
// back goes unchanged to the dependency manager that the start created. A forwarder starts nothing, checks
// nothing else and writes no line; the one lock it takes is the handle's own, held only to copy the handle,
// so a call never waits for another thread's call, start or run. Called before the start or after the
// cleanup, when there is no manager, it throws a user exception that says so.

#include "core/TarnCore.h"

#include "generated/Exceptions.h"

#include <TarnCore/ITarnDependencyManager.h>

#include <string>
#include <string_view>
#include <utility>

namespace Quor::Tarn {

// Gives each forwarder its manager, or throws, so callers dereference the result without testing
// it. `operation` is the qualified name of the forwarded method and serves only as the opening
// words of the two failure texts; a new forwarder must pass its own name, since the compiler
// cannot notice one copied from a neighbour. The order matters: the handle is copied first, then
// tested, and only a manager that exists is handed to putDisplacedGraphBack.
QuorSmartPointer<ITarnDependencyManagerInterface>
TarnCore::startedDependencyManager(std::string_view operation) {
    // A counted copy: neither a retried start nor the cleanup on another thread can take the manager away
    // during the call.
    auto manager = dependencyManager.get();
    // The empty handle alone decides that the call fails; `initialized` only picks the wording.
    // With the flag false the text says the core has not started, with it true that the cleanup
    // has released the manager. The throw does not return, so the code below can rely on a manager
    // being there.
    if (!manager)
        throwUserExceptionWithText(
            uStringFromString(std::string(operation)),
            initialized.load(std::memory_order_acquire)
                ? u"was called after the core's cleanup, which released its dependency manager."
                : u"was called before the core has started: its dependency manager does not exist yet.");
    // A call on a graph that another model's stored graph displaced would read or change that model's graph
    // in place of the current one's.
    putDisplacedGraphBack(manager, [&] {
        // The text is put together inside the callable, so a call that needs no such message joins
        // no strings. For checkNode it reads "ITarnDependencyManagerInterface::checkNode was not
        // made: ...". The leading space of the literal separates the name from the sentence.
        return uStringFromString(std::string(operation)) +
               u" was not made: the current model's dependency graph, which another model's stored graph "
               u"displaced, cannot be put back.";
    });
    // The handle goes out by value. In a forwarder it is a temporary that lives until the end of
    // the full expression, so its count is held until the forwarded call has returned or thrown.
    // Keeping only a raw pointer or reference taken from it would lose that hold.
    return manager;
}

// The shape of every forwarder below: fetch the manager and call it in one expression. When the
// fetch throws, the manager's method is not entered and no argument has been used.
void TarnCore::checkNode(const Guid& guid) {
    startedDependencyManager("ITarnDependencyManagerInterface::checkNode")->checkNode(guid);
}

NodeRemovalLists TarnCore::removeNode(const Guid& guid) {
    return startedDependencyManager("ITarnDependencyManagerInterface::removeNode")->removeNode(guid);
}

// Code in the core that works on a graph it has just loaded, such as checkGraphAgainstModel, calls
// removeNodes on the manager directly and so does not pass through the put-back that precedes this
// call.
NodeRemovalLists TarnCore::removeNodes(const QuorSequence<Guid>& guids) {
    return startedDependencyManager("ITarnDependencyManagerInterface::removeNodes")->removeNodes(guids);
}

// Both ends have the same type, so swapped arguments compile and reverse the edge. The order is
// upstream first, then downstream, here and in the other dependency methods.
void TarnCore::addDependency(const QuorSmartPointer<ITarnObject>& upstream,
                             const QuorSmartPointer<ITarnObject>& downstream, bool recordInPersistence) {
    startedDependencyManager("ITarnDependencyManagerInterface::addDependency")
        ->addDependency(upstream, downstream, recordInPersistence);
}

void TarnCore::addDependencies(const QuorSmartPointer<ITarnObject>& upstream,
                               const QuorSequence<QuorSmartPointer<ITarnObject>>& downstream,
                               bool recordInPersistence) {
    startedDependencyManager("ITarnDependencyManagerInterface::addDependencies")
        ->addDependencies(upstream, downstream, recordInPersistence);
}

void TarnCore::removeDependency(const QuorSmartPointer<ITarnObject>& upstream,
                                const QuorSmartPointer<ITarnObject>& downstream, bool recordInPersistence) {
    startedDependencyManager("ITarnDependencyManagerInterface::removeDependency")
        ->removeDependency(upstream, downstream, recordInPersistence);
}

// One upstream object is paired with a whole sequence of downstream ones. The sequence is handed
// over as it is, so an empty one or one with duplicates is the manager's to judge.
void TarnCore::removeDependencies(const QuorSmartPointer<ITarnObject>& upstream,
                                  const QuorSequence<QuorSmartPointer<ITarnObject>>& downstream,
                                  bool recordInPersistence) {
    startedDependencyManager("ITarnDependencyManagerInterface::removeDependencies")
        ->removeDependencies(upstream, downstream, recordInPersistence);
}

QuorSequence<Guid> TarnCore::getUpstreamNodes(const Guid& guid) {
    return startedDependencyManager("ITarnDependencyManagerInterface::getUpstreamNodes")
        ->getUpstreamNodes(guid);
}

QuorSequence<Guid> TarnCore::getDownstreamNodes(const Guid& guid) {
    return startedDependencyManager("ITarnDependencyManagerInterface::getDownstreamNodes")
        ->getDownstreamNodes(guid);
}

QuorSequence<Guid> TarnCore::getTopologicalSort(const Guid& guid) {
    return startedDependencyManager("ITarnDependencyManagerInterface::getTopologicalSort")
        ->getTopologicalSort(guid);
}

QuorSequence<Guid> TarnCore::getAllDownstreamNodes(const Guid& guid) {
    return startedDependencyManager("ITarnDependencyManagerInterface::getAllDownstreamNodes")
        ->getAllDownstreamNodes(guid);
}

// The answer comes back through two references of the same type, the subgraph first and the entry
// nodes second; exchanging them compiles. Both keep their former content when there is no manager,
// because the throw comes before the call.
void TarnCore::getSubgraph(const Guid& guid, QuorSequence<Guid>& subgraph, QuorSequence<Guid>& entryNodes) {
    startedDependencyManager("ITarnDependencyManagerInterface::getSubgraph")
        ->getSubgraph(guid, subgraph, entryNodes);
}

QuorSequence<Guid> TarnCore::getAllUpstreamNodes(const Guid& guid) {
    return startedDependencyManager("ITarnDependencyManagerInterface::getAllUpstreamNodes")
        ->getAllUpstreamNodes(guid);
}

// Failure reaches the caller in two ways: the manager's own result is returned untouched, while a
// missing manager is an exception. Checking the result alone does not cover a call made before the
// start.
QuorResult_24_8 TarnCore::getComponentNodes(const Guid& guid, QuorSequence<Guid>& nodes) {
    return startedDependencyManager("ITarnDependencyManagerInterface::getComponentNodes")
        ->getComponentNodes(guid, nodes);
}

void TarnCore::bulkGenerate(const QuorSequence<QuorSmartPointer<ITarnObject>>& objects) {
    startedDependencyManager("ITarnDependencyManagerInterface::bulkGenerate")->bulkGenerate(objects);
}

void TarnCore::bulkGenerateGUIDs(const QuorSequence<Guid>& guids) {
    startedDependencyManager("ITarnDependencyManagerInterface::bulkGenerateGUIDs")->bulkGenerateGUIDs(guids);
}

void TarnCore::bulkGenerateSubgraph(const QuorSequence<QuorSmartPointer<ITarnObject>>& objects) {
    startedDependencyManager("ITarnDependencyManagerInterface::bulkGenerateSubgraph")
        ->bulkGenerateSubgraph(objects);
}

void TarnCore::bulkGenerateGUIDsSubgraphs(const QuorSequence<Guid>& guids) {
    startedDependencyManager("ITarnDependencyManagerInterface::bulkGenerateGUIDsSubgraphs")
        ->bulkGenerateGUIDsSubgraphs(guids);
}

ChangeLists TarnCore::getChangeLists() {
    return startedDependencyManager("ITarnDependencyManagerInterface::getChangeLists")->getChangeLists();
}

// The put-back runs before the clearing, so what is emptied is the current model's graph and not a
// displaced one that would later return.
void TarnCore::clearGraph() {
    startedDependencyManager("ITarnDependencyManagerInterface::clearGraph")->clearGraph();
}

UnicodeString TarnCore::getGraphAsDot(std::uintptr_t operand) {
    return startedDependencyManager("ITarnDependencyManagerInterface::getGraphAsDot")->getGraphAsDot(operand);
}

// The text is taken by value and moved on, so a caller that gives up its string pays for no copy.
// The move happens only once the manager has been obtained. A text the manager refuses shows as a
// failed result, which the caller has to check.
QuorResult_24_8 TarnCore::loadGraphFromText(std::string text) {
    return startedDependencyManager("ITarnDependencyManagerInterface::loadGraphFromText")
        ->loadGraphFromText(std::move(text));
}

// This is the same text that writeDependencyGraphToModel stores in the model's blob, and the form
// that loadGraphFromText takes back.
std::string TarnCore::getGraphText() {
    return startedDependencyManager("ITarnDependencyManagerInterface::getGraphText")->getGraphText();
}

QuorResult_24_8 TarnCore::updateGraphWithICMap(const QuorSequence<GuidPair>& map, const Guid& root) {
    return startedDependencyManager("ITarnDependencyManagerInterface::updateGraphWithICMap")
        ->updateGraphWithICMap(map, root);
}

void TarnCore::reserved32() {
    startedDependencyManager("ITarnDependencyManagerInterface::reserved32")->reserved32();
}

uint64_t TarnCore::incrementRevision() {
    return startedDependencyManager("ITarnDependencyManagerInterface::incrementRevision")
        ->incrementRevision();
}

uint64_t TarnCore::getCurrentRevision() {
    return startedDependencyManager("ITarnDependencyManagerInterface::getCurrentRevision")
        ->getCurrentRevision();
}

void TarnCore::setRevisionByGuid(const Guid& guid, uint64_t revision) {
    startedDependencyManager("ITarnDependencyManagerInterface::setRevisionByGuid")
        ->setRevisionByGuid(guid, revision);
}

// The result is signed, unlike that of getRevisionInGraph and the value setRevisionByGuid takes.
// Compared directly with a uint64_t, a result of -1 would count as 18446744073709551615, so test
// the sign first.
int64_t TarnCore::getRevisionByGuid(const Guid& guid) {
    return startedDependencyManager("ITarnDependencyManagerInterface::getRevisionByGuid")
        ->getRevisionByGuid(guid);
}

void TarnCore::reserved37() {
    startedDependencyManager("ITarnDependencyManagerInterface::reserved37")->reserved37();
}

void TarnCore::generateAll(const Guid& guid, bool honorUpdateMode) {
    startedDependencyManager("ITarnDependencyManagerInterface::generateAll")
        ->generateAll(guid, honorUpdateMode);
}

// The two flags are adjacent bools, so their order is not checked by the compiler: honorUpdateMode
// comes first, as in generateAll, then staleAsUptodate.
void TarnCore::generate(const Guid& guid, bool honorUpdateMode, bool staleAsUptodate) {
    startedDependencyManager("ITarnDependencyManagerInterface::generate")
        ->generate(guid, honorUpdateMode, staleAsUptodate);
}

void TarnCore::logMessage(const QuorSmartPointer<ITarnObject>& object, const UnicodeString& text) {
    startedDependencyManager("ITarnDependencyManagerInterface::logMessage")->logMessage(object, text);
}

void TarnCore::pauseGenerates() {
    startedDependencyManager("ITarnDependencyManagerInterface::pauseGenerates")->pauseGenerates();
}

// Each call fetches the manager anew, so this one can throw even though the matching
// pauseGenerates succeeded, for example after a cleanup in between. A destructor that resumes must
// catch that.
void TarnCore::resumeGenerates() {
    startedDependencyManager("ITarnDependencyManagerInterface::resumeGenerates")->resumeGenerates();
}

bool TarnCore::isInGraph(const QuorSmartPointer<ITarnObject>& object) {
    return startedDependencyManager("ITarnDependencyManagerInterface::isInGraph")->isInGraph(object);
}

// This stores nothing in a model; writeDependencyGraphToModel is a separate call and does not make
// this one itself.
void TarnCore::prepareGraphForSave() {
    startedDependencyManager("ITarnDependencyManagerInterface::prepareGraphForSave")->prepareGraphForSave();
}

void TarnCore::setCallSetupOperations(bool call) {
    startedDependencyManager("ITarnDependencyManagerInterface::setCallSetupOperations")
        ->setCallSetupOperations(call);
}

// Without a manager this throws instead of answering false, so code that polls it must run between
// the start and the cleanup.
bool TarnCore::isGenerating() {
    return startedDependencyManager("ITarnDependencyManagerInterface::isGenerating")->isGenerating();
}

// The arguments taken by value are moved through to avoid second copies of the texts, parts and
// options; the Guid and the number are simply copied. After the call the moved parameters must not
// be read here.
QuorResult_24_8 TarnCore::setRemoteKernelData(UnicodeString groupName, UnicodeString kernelText,
                                              RemoteKernelDataPart1 part1, RemoteKernelDataPart2 part2,
                                              Guid kernelGuid, uint64_t kernelValue,
                                              QuorSequence<QuorAny> options) {
    return startedDependencyManager("ITarnDependencyManagerInterface::setRemoteKernelData")
        ->setRemoteKernelData(std::move(groupName), std::move(kernelText), std::move(part1), std::move(part2),
                              kernelGuid, kernelValue, std::move(options));
}

void TarnCore::setRemoteRunning(bool on) {
    startedDependencyManager("ITarnDependencyManagerInterface::setRemoteRunning")->setRemoteRunning(on);
}

// This sets up the manager that already exists and does not start the core: called too early, it
// throws like the other forwarders.
QuorResult_24_8 TarnCore::initialize(const DependencyCheckOptions& options, int64_t flags) {
    return startedDependencyManager("ITarnDependencyManagerInterface::initialize")
        ->initialize(options, flags);
}

QuorSequence<Guid> TarnCore::getAllNodes() {
    return startedDependencyManager("ITarnDependencyManagerInterface::getAllNodes")->getAllNodes();
}

void TarnCore::printGraph() {
    startedDependencyManager("ITarnDependencyManagerInterface::printGraph")->printGraph();
}

void TarnCore::setObjectRevision(const QuorSmartPointer<ITarnObject>& object, uint64_t revision) {
    startedDependencyManager("ITarnDependencyManagerInterface::setObjectRevision")
        ->setObjectRevision(object, revision);
}

uint64_t TarnCore::getObjectRevision(const QuorSmartPointer<ITarnObject>& object) {
    return startedDependencyManager("ITarnDependencyManagerInterface::getObjectRevision")
        ->getObjectRevision(object);
}

void TarnCore::setRevisionInGraph(const Guid& guid, uint64_t revision) {
    startedDependencyManager("ITarnDependencyManagerInterface::setRevisionInGraph")
        ->setRevisionInGraph(guid, revision);
}

uint64_t TarnCore::getRevisionInGraph(const Guid& guid) {
    return startedDependencyManager("ITarnDependencyManagerInterface::getRevisionInGraph")
        ->getRevisionInGraph(guid);
}

void TarnCore::setStopAtFirstBroken(bool stop) {
    startedDependencyManager("ITarnDependencyManagerInterface::setStopAtFirstBroken")
        ->setStopAtFirstBroken(stop);
}

void TarnCore::setDependencyCheckOptions(const DependencyCheckOptions& options) {
    startedDependencyManager("ITarnDependencyManagerInterface::setDependencyCheckOptions")
        ->setDependencyCheckOptions(options);
}

void TarnCore::addDependencyGUIDs(const Guid& upstream, const Guid& downstream, bool recordInPersistence) {
    startedDependencyManager("ITarnDependencyManagerInterface::addDependencyGUIDs")
        ->addDependencyGUIDs(upstream, downstream, recordInPersistence);
}

void TarnCore::addDependenciesGUIDs(const Guid& upstream, const QuorSequence<Guid>& downstream,
                                    bool recordInPersistence) {
    startedDependencyManager("ITarnDependencyManagerInterface::addDependenciesGUIDs")
        ->addDependenciesGUIDs(upstream, downstream, recordInPersistence);
}

// throwOnError is only passed on to the manager. With false, a missing manager still throws,
// because that check comes first. It follows another bool, recordInPersistence, so a swapped pair
// compiles.
void TarnCore::removeDependencyGUIDs(const Guid& upstream, const Guid& downstream, bool recordInPersistence,
                                     bool throwOnError) {
    startedDependencyManager("ITarnDependencyManagerInterface::removeDependencyGUIDs")
        ->removeDependencyGUIDs(upstream, downstream, recordInPersistence, throwOnError);
}

void TarnCore::removeDependenciesGUIDs(const Guid& upstream, const QuorSequence<Guid>& downstream,
                                       bool recordInPersistence, bool throwOnError) {
    startedDependencyManager("ITarnDependencyManagerInterface::removeDependenciesGUIDs")
        ->removeDependenciesGUIDs(upstream, downstream, recordInPersistence, throwOnError);
}

// There is no throwOnError here: the manager's outcome is the returned result, and a caller that
// drops it loses the failure.
QuorResult_24_8 TarnCore::removeDependenciesGUIDsWithResult(const Guid& upstream,
                                                            const QuorSequence<Guid>& downstream,
                                                            bool recordInPersistence) {
    return startedDependencyManager("ITarnDependencyManagerInterface::removeDependenciesGUIDsWithResult")
        ->removeDependenciesGUIDsWithResult(upstream, downstream, recordInPersistence);
}

bool TarnCore::isInOriginalGraph(const QuorSmartPointer<ITarnObject>& object) {
    return startedDependencyManager("ITarnDependencyManagerInterface::isInOriginalGraph")
        ->isInOriginalGraph(object);
}

// The old Guid comes first; both have one type, so a swapped pair would ask for the opposite
// replacement.
void TarnCore::replaceGUIDs(const Guid& oldGuid, const Guid& newGuid, bool throwOnError) {
    startedDependencyManager("ITarnDependencyManagerInterface::replaceGUIDs")
        ->replaceGUIDs(oldGuid, newGuid, throwOnError);
}

} // namespace Quor::Tarn
