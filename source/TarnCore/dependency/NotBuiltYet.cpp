// The operations of the dependency manager that this build does not have yet. Each throws a user
// exception that names it; none pretends to succeed.

#include "dependency/DependencyManagerSS.h"

#include "generated/Exceptions.h"

namespace Quor::Tarn {

void DependencyManagerSS::checkNode(const Guid& /*guid*/) {
    throwNotBuiltYet("ITarnDependencyManagerInterface::checkNode");
}

NodeRemovalLists DependencyManagerSS::removeNode(const Guid& /*guid*/) {
    throwNotBuiltYet("ITarnDependencyManagerInterface::removeNode");
}

NodeRemovalLists DependencyManagerSS::removeNodes(const QuorSequence<Guid>& /*guids*/) {
    throwNotBuiltYet("ITarnDependencyManagerInterface::removeNodes");
}

void DependencyManagerSS::addDependency(const QuorSmartPointer<ITarnObject>& /*upstream*/,
                                        const QuorSmartPointer<ITarnObject>& /*downstream*/,
                                        bool /*recordInPersistence*/) {
    throwNotBuiltYet("ITarnDependencyManagerInterface::addDependency");
}

void DependencyManagerSS::addDependencies(const QuorSmartPointer<ITarnObject>& /*upstream*/,
                                          const QuorSequence<QuorSmartPointer<ITarnObject>>& /*downstream*/,
                                          bool /*recordInPersistence*/) {
    throwNotBuiltYet("ITarnDependencyManagerInterface::addDependencies");
}

void DependencyManagerSS::removeDependency(const QuorSmartPointer<ITarnObject>& /*upstream*/,
                                           const QuorSmartPointer<ITarnObject>& /*downstream*/,
                                           bool /*recordInPersistence*/) {
    throwNotBuiltYet("ITarnDependencyManagerInterface::removeDependency");
}

void DependencyManagerSS::removeDependencies(
    const QuorSmartPointer<ITarnObject>& /*upstream*/,
    const QuorSequence<QuorSmartPointer<ITarnObject>>& /*downstream*/, bool /*recordInPersistence*/) {
    throwNotBuiltYet("ITarnDependencyManagerInterface::removeDependencies");
}

QuorSequence<Guid> DependencyManagerSS::getUpstreamNodes(const Guid& /*guid*/) {
    throwNotBuiltYet("ITarnDependencyManagerInterface::getUpstreamNodes");
}

QuorSequence<Guid> DependencyManagerSS::getDownstreamNodes(const Guid& /*guid*/) {
    throwNotBuiltYet("ITarnDependencyManagerInterface::getDownstreamNodes");
}

QuorSequence<Guid> DependencyManagerSS::getTopologicalSort(const Guid& /*guid*/) {
    throwNotBuiltYet("ITarnDependencyManagerInterface::getTopologicalSort");
}

QuorSequence<Guid> DependencyManagerSS::getAllDownstreamNodes(const Guid& /*guid*/) {
    throwNotBuiltYet("ITarnDependencyManagerInterface::getAllDownstreamNodes");
}

void DependencyManagerSS::getSubgraph(const Guid& /*guid*/, QuorSequence<Guid>& /*subgraph*/,
                                      QuorSequence<Guid>& /*entryNodes*/) {
    throwNotBuiltYet("ITarnDependencyManagerInterface::getSubgraph");
}

QuorSequence<Guid> DependencyManagerSS::getAllUpstreamNodes(const Guid& /*guid*/) {
    throwNotBuiltYet("ITarnDependencyManagerInterface::getAllUpstreamNodes");
}

QuorResult_24_8 DependencyManagerSS::getComponentNodes(const Guid& /*guid*/, QuorSequence<Guid>& /*nodes*/) {
    throwNotBuiltYet("ITarnDependencyManagerInterface::getComponentNodes");
}

void DependencyManagerSS::bulkGenerate(const QuorSequence<QuorSmartPointer<ITarnObject>>& /*objects*/) {
    throwNotBuiltYet("ITarnDependencyManagerInterface::bulkGenerate");
}

void DependencyManagerSS::bulkGenerateGUIDs(const QuorSequence<Guid>& /*guids*/) {
    throwNotBuiltYet("ITarnDependencyManagerInterface::bulkGenerateGUIDs");
}

void DependencyManagerSS::bulkGenerateSubgraph(
    const QuorSequence<QuorSmartPointer<ITarnObject>>& /*objects*/) {
    throwNotBuiltYet("ITarnDependencyManagerInterface::bulkGenerateSubgraph");
}

void DependencyManagerSS::bulkGenerateGUIDsSubgraphs(const QuorSequence<Guid>& /*guids*/) {
    throwNotBuiltYet("ITarnDependencyManagerInterface::bulkGenerateGUIDsSubgraphs");
}

ChangeLists DependencyManagerSS::getChangeLists() {
    throwNotBuiltYet("ITarnDependencyManagerInterface::getChangeLists");
}

void DependencyManagerSS::clearGraph() {
    throwNotBuiltYet("ITarnDependencyManagerInterface::clearGraph");
}

UnicodeString DependencyManagerSS::getGraphAsDot(std::uintptr_t /*operand*/) {
    throwNotBuiltYet("ITarnDependencyManagerInterface::getGraphAsDot");
}

QuorResult_24_8 DependencyManagerSS::loadGraphFromText(std::string /*text*/) {
    throwNotBuiltYet("ITarnDependencyManagerInterface::loadGraphFromText");
}

std::string DependencyManagerSS::getGraphText() {
    throwNotBuiltYet("ITarnDependencyManagerInterface::getGraphText");
}

QuorResult_24_8 DependencyManagerSS::updateGraphWithICMap(const QuorSequence<GuidPair>& /*map*/,
                                                          const Guid& /*root*/) {
    throwNotBuiltYet("ITarnDependencyManagerInterface::updateGraphWithICMap");
}

uint64_t DependencyManagerSS::incrementRevision() {
    throwNotBuiltYet("ITarnDependencyManagerInterface::incrementRevision");
}

uint64_t DependencyManagerSS::getCurrentRevision() {
    throwNotBuiltYet("ITarnDependencyManagerInterface::getCurrentRevision");
}

void DependencyManagerSS::setRevisionByGuid(const Guid& /*guid*/, uint64_t /*revision*/) {
    throwNotBuiltYet("ITarnDependencyManagerInterface::setRevisionByGuid");
}

int64_t DependencyManagerSS::getRevisionByGuid(const Guid& /*guid*/) {
    throwNotBuiltYet("ITarnDependencyManagerInterface::getRevisionByGuid");
}

void DependencyManagerSS::reserved37() {
    throwNotBuiltYet("ITarnDependencyManagerInterface::reserved37");
}

void DependencyManagerSS::generateAll(const Guid& /*guid*/, bool /*honorUpdateMode*/) {
    throwNotBuiltYet("ITarnDependencyManagerInterface::generateAll");
}

void DependencyManagerSS::generate(const Guid& /*guid*/, bool /*honorUpdateMode*/, bool /*staleAsUptodate*/) {
    throwNotBuiltYet("ITarnDependencyManagerInterface::generate");
}

void DependencyManagerSS::pauseGenerates() {
    throwNotBuiltYet("ITarnDependencyManagerInterface::pauseGenerates");
}

void DependencyManagerSS::resumeGenerates() {
    throwNotBuiltYet("ITarnDependencyManagerInterface::resumeGenerates");
}

bool DependencyManagerSS::isInGraph(const QuorSmartPointer<ITarnObject>& /*object*/) {
    throwNotBuiltYet("ITarnDependencyManagerInterface::isInGraph");
}

void DependencyManagerSS::prepareGraphForSave() {
    throwNotBuiltYet("ITarnDependencyManagerInterface::prepareGraphForSave");
}

bool DependencyManagerSS::isGenerating() {
    throwNotBuiltYet("ITarnDependencyManagerInterface::isGenerating");
}

QuorResult_24_8 DependencyManagerSS::setRemoteKernelData(UnicodeString /*groupName*/,
                                                         UnicodeString /*kernelText*/,
                                                         RemoteKernelDataPart1 /*part1*/,
                                                         RemoteKernelDataPart2 /*part2*/, Guid /*kernelGuid*/,
                                                         uint64_t /*kernelValue*/,
                                                         QuorSequence<QuorAny> /*options*/) {
    throwNotBuiltYet("ITarnDependencyManagerInterface::setRemoteKernelData");
}

void DependencyManagerSS::setRemoteRunning(bool /*on*/) {
    throwNotBuiltYet("ITarnDependencyManagerInterface::setRemoteRunning");
}

QuorSequence<Guid> DependencyManagerSS::getAllNodes() {
    throwNotBuiltYet("ITarnDependencyManagerInterface::getAllNodes");
}

void DependencyManagerSS::printGraph() {
    throwNotBuiltYet("ITarnDependencyManagerInterface::printGraph");
}

void DependencyManagerSS::setObjectRevision(const QuorSmartPointer<ITarnObject>& /*object*/,
                                            uint64_t /*revision*/) {
    throwNotBuiltYet("ITarnDependencyManagerInterface::setObjectRevision");
}

uint64_t DependencyManagerSS::getObjectRevision(const QuorSmartPointer<ITarnObject>& /*object*/) {
    throwNotBuiltYet("ITarnDependencyManagerInterface::getObjectRevision");
}

void DependencyManagerSS::setRevisionInGraph(const Guid& /*guid*/, uint64_t /*revision*/) {
    throwNotBuiltYet("ITarnDependencyManagerInterface::setRevisionInGraph");
}

uint64_t DependencyManagerSS::getRevisionInGraph(const Guid& /*guid*/) {
    throwNotBuiltYet("ITarnDependencyManagerInterface::getRevisionInGraph");
}

void DependencyManagerSS::addDependencyGUIDs(const Guid& /*upstream*/, const Guid& /*downstream*/,
                                             bool /*recordInPersistence*/) {
    throwNotBuiltYet("ITarnDependencyManagerInterface::addDependencyGUIDs");
}

void DependencyManagerSS::addDependenciesGUIDs(const Guid& /*upstream*/,
                                               const QuorSequence<Guid>& /*downstream*/,
                                               bool /*recordInPersistence*/) {
    throwNotBuiltYet("ITarnDependencyManagerInterface::addDependenciesGUIDs");
}

void DependencyManagerSS::removeDependencyGUIDs(const Guid& /*upstream*/, const Guid& /*downstream*/,
                                                bool /*recordInPersistence*/, bool /*throwOnError*/) {
    throwNotBuiltYet("ITarnDependencyManagerInterface::removeDependencyGUIDs");
}

void DependencyManagerSS::removeDependenciesGUIDs(const Guid& /*upstream*/,
                                                  const QuorSequence<Guid>& /*downstream*/,
                                                  bool /*recordInPersistence*/, bool /*throwOnError*/) {
    throwNotBuiltYet("ITarnDependencyManagerInterface::removeDependenciesGUIDs");
}

QuorResult_24_8 DependencyManagerSS::removeDependenciesGUIDsWithResult(
    const Guid& /*upstream*/, const QuorSequence<Guid>& /*downstream*/, bool /*recordInPersistence*/) {
    throwNotBuiltYet("ITarnDependencyManagerInterface::removeDependenciesGUIDsWithResult");
}

bool DependencyManagerSS::isInOriginalGraph(const QuorSmartPointer<ITarnObject>& /*object*/) {
    throwNotBuiltYet("ITarnDependencyManagerInterface::isInOriginalGraph");
}

void DependencyManagerSS::replaceGUIDs(const Guid& /*oldGuid*/, const Guid& /*newGuid*/,
                                       bool /*throwOnError*/) {
    throwNotBuiltYet("ITarnDependencyManagerInterface::replaceGUIDs");
}

bool DependencyManagerSS::handleEvent(const QuorEvent& /*event*/) {
    throwNotBuiltYet("QuorIEventListenerInterface::handleEvent");
}
} // namespace Quor::Tarn
