// The operations of the core service that this build does not have yet. Each throws a user exception
// that names it; none pretends to succeed.

#include "core/TarnCore.h"

#include "generated/Exceptions.h"

namespace Quor::Tarn {

void TarnCore::printTOC() {
    throwNotBuiltYet("ITarnUtilityInterface::printTOC");
}

void TarnCore::printDPOAttributes() {
    throwNotBuiltYet("ITarnUtilityInterface::printDPOAttributes");
}

void TarnCore::listObjectPaths(QuorSequence<UnicodeString>& /*paths*/) {
    throwNotBuiltYet("ITarnUtilityInterface::listObjectPaths");
}

void TarnCore::printTOCWithOptions(TocOptions /*options*/) {
    throwNotBuiltYet("ITarnUtilityInterface::printTOCWithOptions");
}

QuorSmartPointer<ITarnObject> TarnCore::createObject(const UnicodeString& /*typeName*/,
                                                     const UnicodeString& /*name*/,
                                                     const QuorSmartPointer<IPersistentObject>& /*parent*/) {
    throwNotBuiltYet("ITarnObjectFactoryInterface::createObject");
}

QuorSmartPointer<ITarnObject>
TarnCore::wrapObject(const QuorSmartPointer<QuorIServiceInterface>& /*object*/) {
    throwNotBuiltYet("ITarnObjectFactoryInterface::wrapObject");
}

QuorSmartPointer<ITarnObject>
TarnCore::createObjectV2(const UnicodeString& /*typeName*/, const UnicodeString& /*name*/,
                         const QuorSmartPointer<IPersistentObject>& /*parent*/) {
    throwNotBuiltYet("ITarnObjectFactoryInterface::createObjectV2");
}

QuorSmartPointer<ITarnObject> TarnCore::getObject(const Guid& /*guid*/) {
    throwNotBuiltYet("ITarnObjectFactoryInterface::getObject");
}

QuorSmartPointer<ITarnObject> TarnCore::findObjectByPath(const UnicodeString& /*path*/) {
    throwNotBuiltYet("ITarnObjectFactoryInterface::findObjectByPath");
}

QuorSmartPointer<ITarnObject>
TarnCore::tryWrapObject(const QuorSmartPointer<QuorIServiceInterface>& /*object*/) {
    throwNotBuiltYet("ITarnObjectCollectionInterface::tryWrapObject");
}

UnicodeString TarnCore::makeValidPartName(const UnicodeString& /*name*/) {
    throwNotBuiltYet("IZelPartNameInterface::makeValidPartName");
}

UnicodeString TarnCore::getPartName(const QuorSmartPointer<ITarnObject>& /*object*/) {
    throwNotBuiltYet("IZelPartNameInterface::getPartName");
}

QuorSmartPointer<ITarnObject> TarnCore::getObjectByPartName(const UnicodeString& /*partName*/) {
    throwNotBuiltYet("IZelPartNameInterface::getObjectByPartName");
}

void TarnCore::setReplaceDotsInPartNames(bool /*replace*/) {
    throwNotBuiltYet("IZelPartNameInterface::setReplaceDotsInPartNames");
}

QuorSmartPointer<ITarnModel> TarnCore::getModel() {
    throwNotBuiltYet("ITarnProjectInterface::getModel");
}

void TarnCore::updateModelState(const QuorSmartPointer<IPersistentObject>& /*model*/, ModelState /*state*/) {
    throwNotBuiltYet("ITarnProjectInterface::updateModelState");
}

UnicodeString TarnCore::getModelFilePath() {
    throwNotBuiltYet("ITarnProjectInterface::getModelFilePath");
}

void TarnCore::addObject(const QuorSmartPointer<ITarnObject>& /*object*/) {
    throwNotBuiltYet("ITarnProxyCacheInterface::addObject");
}

QuorSmartPointer<ITarnObject> TarnCore::findObject(const Guid& /*guid*/) {
    throwNotBuiltYet("ITarnProxyCacheInterface::findObject");
}

void TarnCore::cleanupPass() {
    throwNotBuiltYet("ITarnProxyCacheInterface::cleanupPass");
}

void TarnCore::removeObject(const Guid& /*guid*/) {
    throwNotBuiltYet("ITarnProxyCacheInterface::removeObject");
}

void TarnCore::setCleanupTriggerCount(uint64_t /*count*/) {
    throwNotBuiltYet("ITarnProxyCacheInterface::setCleanupTriggerCount");
}

void TarnCore::flushCache() {
    throwNotBuiltYet("ITarnProxyCacheInterface::flushCache");
}

void TarnCore::recordWrap(int32_t /*kind*/) {
    throwNotBuiltYet("ITarnProxyCacheInterface::recordWrap");
}

void TarnCore::printStatistics() {
    throwNotBuiltYet("ITarnProxyCacheInterface::printStatistics");
}

void TarnCore::resetStatistics() {
    throwNotBuiltYet("ITarnProxyCacheInterface::resetStatistics");
}

void TarnCore::reserved14() {
    throwNotBuiltYet("ITarnProxyCacheInterface::reserved14");
}

void TarnCore::checkNode(const Guid& /*guid*/) {
    throwNotBuiltYet("ITarnDependencyManagerInterface::checkNode");
}

NodeRemovalLists TarnCore::removeNode(const Guid& /*guid*/) {
    throwNotBuiltYet("ITarnDependencyManagerInterface::removeNode");
}

NodeRemovalLists TarnCore::removeNodes(const QuorSequence<Guid>& /*guids*/) {
    throwNotBuiltYet("ITarnDependencyManagerInterface::removeNodes");
}

void TarnCore::addDependency(const QuorSmartPointer<ITarnObject>& /*upstream*/,
                             const QuorSmartPointer<ITarnObject>& /*downstream*/,
                             bool /*recordInPersistence*/) {
    throwNotBuiltYet("ITarnDependencyManagerInterface::addDependency");
}

void TarnCore::addDependencies(const QuorSmartPointer<ITarnObject>& /*upstream*/,
                               const QuorSequence<QuorSmartPointer<ITarnObject>>& /*downstream*/,
                               bool /*recordInPersistence*/) {
    throwNotBuiltYet("ITarnDependencyManagerInterface::addDependencies");
}

void TarnCore::removeDependency(const QuorSmartPointer<ITarnObject>& /*upstream*/,
                                const QuorSmartPointer<ITarnObject>& /*downstream*/,
                                bool /*recordInPersistence*/) {
    throwNotBuiltYet("ITarnDependencyManagerInterface::removeDependency");
}

void TarnCore::removeDependencies(const QuorSmartPointer<ITarnObject>& /*upstream*/,
                                  const QuorSequence<QuorSmartPointer<ITarnObject>>& /*downstream*/,
                                  bool /*recordInPersistence*/) {
    throwNotBuiltYet("ITarnDependencyManagerInterface::removeDependencies");
}

QuorSequence<Guid> TarnCore::getUpstreamNodes(const Guid& /*guid*/) {
    throwNotBuiltYet("ITarnDependencyManagerInterface::getUpstreamNodes");
}

QuorSequence<Guid> TarnCore::getDownstreamNodes(const Guid& /*guid*/) {
    throwNotBuiltYet("ITarnDependencyManagerInterface::getDownstreamNodes");
}

QuorSequence<Guid> TarnCore::getTopologicalSort(const Guid& /*guid*/) {
    throwNotBuiltYet("ITarnDependencyManagerInterface::getTopologicalSort");
}

QuorSequence<Guid> TarnCore::getAllDownstreamNodes(const Guid& /*guid*/) {
    throwNotBuiltYet("ITarnDependencyManagerInterface::getAllDownstreamNodes");
}

void TarnCore::getSubgraph(const Guid& /*guid*/, QuorSequence<Guid>& /*subgraph*/,
                           QuorSequence<Guid>& /*entryNodes*/) {
    throwNotBuiltYet("ITarnDependencyManagerInterface::getSubgraph");
}

QuorSequence<Guid> TarnCore::getAllUpstreamNodes(const Guid& /*guid*/) {
    throwNotBuiltYet("ITarnDependencyManagerInterface::getAllUpstreamNodes");
}

QuorResult_24_8 TarnCore::getComponentNodes(const Guid& /*guid*/, QuorSequence<Guid>& /*nodes*/) {
    throwNotBuiltYet("ITarnDependencyManagerInterface::getComponentNodes");
}

void TarnCore::bulkGenerate(const QuorSequence<QuorSmartPointer<ITarnObject>>& /*objects*/) {
    throwNotBuiltYet("ITarnDependencyManagerInterface::bulkGenerate");
}

void TarnCore::bulkGenerateGUIDs(const QuorSequence<Guid>& /*guids*/) {
    throwNotBuiltYet("ITarnDependencyManagerInterface::bulkGenerateGUIDs");
}

void TarnCore::bulkGenerateSubgraph(const QuorSequence<QuorSmartPointer<ITarnObject>>& /*objects*/) {
    throwNotBuiltYet("ITarnDependencyManagerInterface::bulkGenerateSubgraph");
}

void TarnCore::bulkGenerateGUIDsSubgraphs(const QuorSequence<Guid>& /*guids*/) {
    throwNotBuiltYet("ITarnDependencyManagerInterface::bulkGenerateGUIDsSubgraphs");
}

ChangeLists TarnCore::getChangeLists() {
    throwNotBuiltYet("ITarnDependencyManagerInterface::getChangeLists");
}

void TarnCore::clearGraph() {
    throwNotBuiltYet("ITarnDependencyManagerInterface::clearGraph");
}

UnicodeString TarnCore::getGraphAsDot(std::uintptr_t /*operand*/) {
    throwNotBuiltYet("ITarnDependencyManagerInterface::getGraphAsDot");
}

void TarnCore::writeDependencyGraphToModel(const QuorSmartPointer<IModel>& /*model*/) {
    throwNotBuiltYet("ITarnDependencyManagerInterface::writeDependencyGraphToModel");
}

void TarnCore::readDependencyGraphFromModel(const QuorSmartPointer<IModel>& /*model*/) {
    throwNotBuiltYet("ITarnDependencyManagerInterface::readDependencyGraphFromModel");
}

QuorResult_24_8 TarnCore::loadGraphFromText(std::string /*text*/) {
    throwNotBuiltYet("ITarnDependencyManagerInterface::loadGraphFromText");
}

std::string TarnCore::getGraphText() {
    throwNotBuiltYet("ITarnDependencyManagerInterface::getGraphText");
}

QuorResult_24_8 TarnCore::updateGraphWithICMap(const QuorSequence<GuidPair>& /*map*/, const Guid& /*root*/) {
    throwNotBuiltYet("ITarnDependencyManagerInterface::updateGraphWithICMap");
}

void TarnCore::reserved32() {
    throwNotBuiltYet("ITarnDependencyManagerInterface::reserved32");
}

uint64_t TarnCore::incrementRevision() {
    throwNotBuiltYet("ITarnDependencyManagerInterface::incrementRevision");
}

uint64_t TarnCore::getCurrentRevision() {
    throwNotBuiltYet("ITarnDependencyManagerInterface::getCurrentRevision");
}

void TarnCore::setRevisionByGuid(const Guid& /*guid*/, uint64_t /*revision*/) {
    throwNotBuiltYet("ITarnDependencyManagerInterface::setRevisionByGuid");
}

int64_t TarnCore::getRevisionByGuid(const Guid& /*guid*/) {
    throwNotBuiltYet("ITarnDependencyManagerInterface::getRevisionByGuid");
}

void TarnCore::reserved37() {
    throwNotBuiltYet("ITarnDependencyManagerInterface::reserved37");
}

void TarnCore::generateAll(const Guid& /*guid*/, bool /*honorUpdateMode*/) {
    throwNotBuiltYet("ITarnDependencyManagerInterface::generateAll");
}

void TarnCore::generate(const Guid& /*guid*/, bool /*honorUpdateMode*/, bool /*staleAsUptodate*/) {
    throwNotBuiltYet("ITarnDependencyManagerInterface::generate");
}

void TarnCore::logMessage(const QuorSmartPointer<ITarnObject>& /*object*/, const UnicodeString& /*text*/) {
    throwNotBuiltYet("ITarnDependencyManagerInterface::logMessage");
}

void TarnCore::pauseGenerates() {
    throwNotBuiltYet("ITarnDependencyManagerInterface::pauseGenerates");
}

void TarnCore::resumeGenerates() {
    throwNotBuiltYet("ITarnDependencyManagerInterface::resumeGenerates");
}

bool TarnCore::isInGraph(const QuorSmartPointer<ITarnObject>& /*object*/) {
    throwNotBuiltYet("ITarnDependencyManagerInterface::isInGraph");
}

void TarnCore::prepareGraphForSave() {
    throwNotBuiltYet("ITarnDependencyManagerInterface::prepareGraphForSave");
}

void TarnCore::setCallSetupOperations(bool /*call*/) {
    throwNotBuiltYet("ITarnDependencyManagerInterface::setCallSetupOperations");
}

bool TarnCore::isGenerating() {
    throwNotBuiltYet("ITarnDependencyManagerInterface::isGenerating");
}

QuorResult_24_8 TarnCore::setRemoteKernelData(UnicodeString /*groupName*/, UnicodeString /*kernelText*/,
                                              RemoteKernelDataPart1 /*part1*/,
                                              RemoteKernelDataPart2 /*part2*/, Guid /*kernelGuid*/,
                                              uint64_t /*kernelValue*/, QuorSequence<QuorAny> /*options*/) {
    throwNotBuiltYet("ITarnDependencyManagerInterface::setRemoteKernelData");
}

void TarnCore::setRemoteRunning(bool /*on*/) {
    throwNotBuiltYet("ITarnDependencyManagerInterface::setRemoteRunning");
}

QuorResult_24_8 TarnCore::initialize(const DependencyCheckOptions& /*options*/, int64_t /*flags*/) {
    throwNotBuiltYet("ITarnDependencyManagerInterface::initialize");
}

QuorSequence<Guid> TarnCore::getAllNodes() {
    throwNotBuiltYet("ITarnDependencyManagerInterface::getAllNodes");
}

void TarnCore::printGraph() {
    throwNotBuiltYet("ITarnDependencyManagerInterface::printGraph");
}

void TarnCore::setObjectRevision(const QuorSmartPointer<ITarnObject>& /*object*/, uint64_t /*revision*/) {
    throwNotBuiltYet("ITarnDependencyManagerInterface::setObjectRevision");
}

uint64_t TarnCore::getObjectRevision(const QuorSmartPointer<ITarnObject>& /*object*/) {
    throwNotBuiltYet("ITarnDependencyManagerInterface::getObjectRevision");
}

void TarnCore::setRevisionInGraph(const Guid& /*guid*/, uint64_t /*revision*/) {
    throwNotBuiltYet("ITarnDependencyManagerInterface::setRevisionInGraph");
}

uint64_t TarnCore::getRevisionInGraph(const Guid& /*guid*/) {
    throwNotBuiltYet("ITarnDependencyManagerInterface::getRevisionInGraph");
}

void TarnCore::setStopAtFirstBroken(bool /*stop*/) {
    throwNotBuiltYet("ITarnDependencyManagerInterface::setStopAtFirstBroken");
}

void TarnCore::setDependencyCheckOptions(const DependencyCheckOptions& /*options*/) {
    throwNotBuiltYet("ITarnDependencyManagerInterface::setDependencyCheckOptions");
}

void TarnCore::addDependencyGUIDs(const Guid& /*upstream*/, const Guid& /*downstream*/,
                                  bool /*recordInPersistence*/) {
    throwNotBuiltYet("ITarnDependencyManagerInterface::addDependencyGUIDs");
}

void TarnCore::addDependenciesGUIDs(const Guid& /*upstream*/, const QuorSequence<Guid>& /*downstream*/,
                                    bool /*recordInPersistence*/) {
    throwNotBuiltYet("ITarnDependencyManagerInterface::addDependenciesGUIDs");
}

void TarnCore::removeDependencyGUIDs(const Guid& /*upstream*/, const Guid& /*downstream*/,
                                     bool /*recordInPersistence*/, bool /*throwOnError*/) {
    throwNotBuiltYet("ITarnDependencyManagerInterface::removeDependencyGUIDs");
}

void TarnCore::removeDependenciesGUIDs(const Guid& /*upstream*/, const QuorSequence<Guid>& /*downstream*/,
                                       bool /*recordInPersistence*/, bool /*throwOnError*/) {
    throwNotBuiltYet("ITarnDependencyManagerInterface::removeDependenciesGUIDs");
}

QuorResult_24_8 TarnCore::removeDependenciesGUIDsWithResult(const Guid& /*upstream*/,
                                                            const QuorSequence<Guid>& /*downstream*/,
                                                            bool /*recordInPersistence*/) {
    throwNotBuiltYet("ITarnDependencyManagerInterface::removeDependenciesGUIDsWithResult");
}

bool TarnCore::isInOriginalGraph(const QuorSmartPointer<ITarnObject>& /*object*/) {
    throwNotBuiltYet("ITarnDependencyManagerInterface::isInOriginalGraph");
}

void TarnCore::replaceGUIDs(const Guid& /*oldGuid*/, const Guid& /*newGuid*/, bool /*throwOnError*/) {
    throwNotBuiltYet("ITarnDependencyManagerInterface::replaceGUIDs");
}

void TarnCore::saveUpgradedObjectInMap(const QuorSmartPointer<ITarnObject>& /*oldObject*/,
                                       const QuorSmartPointer<ITarnObject>& /*newObject*/) {
    throwNotBuiltYet("ITarnCoreAccessorInterface::saveUpgradedObjectInMap");
}

QuorSmartPointer<ITarnObject> TarnCore::getUpgradedObject(const QuorSmartPointer<ITarnObject>& /*object*/) {
    throwNotBuiltYet("ITarnCoreAccessorInterface::getUpgradedObject");
}

void TarnCore::recordDeferredNodeOperation(const Guid& /*object*/, const Guid& /*model*/,
                                           DeferredNodeOp /*op*/) {
    throwNotBuiltYet("ITarnCoreAccessorInterface::recordDeferredNodeOperation");
}

void TarnCore::recordDeferredDependency(const Guid& /*upstream*/, const Guid& /*downstream*/,
                                        const Guid& /*model*/) {
    throwNotBuiltYet("ITarnCoreAccessorInterface::recordDeferredDependency");
}

void TarnCore::recordDeferredGuidReplacement(const Guid& /*oldGuid*/, const Guid& /*newGuid*/,
                                             const Guid& /*model*/) {
    throwNotBuiltYet("ITarnCoreAccessorInterface::recordDeferredGuidReplacement");
}

void TarnCore::recordDeferredNodeRemovals(const QuorSequence<Guid>& /*nodes*/, const Guid& /*model*/) {
    throwNotBuiltYet("ITarnCoreAccessorInterface::recordDeferredNodeRemovals");
}

void TarnCore::applyDeferredGraphChangesToModel(const Guid& /*model*/) {
    throwNotBuiltYet("ITarnCoreAccessorInterface::applyDeferredGraphChangesToModel");
}

QuorResult_24_8 TarnCore::onPreRemove(const QuorSmartPointer<IPersistentObject>& /*object*/,
                                      const QuorResult_24_8& /*status*/) {
    throwNotBuiltYet("IPFWRemoveListenerInterface::onPreRemove");
}

QuorResult_24_8 TarnCore::onPreRemoveVariant(const QuorSmartPointer<IPersistentObject>& /*object*/,
                                             const QuorResult_24_8& /*status*/) {
    throwNotBuiltYet("IPFWRemoveListenerInterface::onPreRemoveVariant");
}

QuorResult_24_8 TarnCore::onRemoveNotice(const QuorSmartPointer<IPersistentObject>& /*object*/,
                                         const QuorResult_24_8& /*status*/) {
    throwNotBuiltYet("IPFWRemoveListenerInterface::onRemoveNotice");
}

QuorResult_24_8 TarnCore::onRemoveNoticeVariant(const QuorSmartPointer<IPersistentObject>& /*object*/,
                                                const QuorResult_24_8& /*status*/) {
    throwNotBuiltYet("IPFWRemoveListenerInterface::onRemoveNoticeVariant");
}

QuorResult_24_8 TarnCore::onModelUpgradeV2(const std::string& /*versionIndex*/, uint32_t /*localVersion*/,
                                           const QuorSmartPointer<IModel>& /*model*/) {
    throwNotBuiltYet("IDatabaseUpgradeCallbackV2Interface::onModelUpgradeV2");
}

QuorResult_24_8 TarnCore::onObjectUpgradeV2(const std::string& /*versionIndex*/, uint32_t /*localVersion*/,
                                            const QuorSmartPointer<IPersistentObject>& /*oldObject*/,
                                            const QuorSmartPointer<IPersistentObject>& /*newObject*/) {
    throwNotBuiltYet("IDatabaseUpgradeCallbackV2Interface::onObjectUpgradeV2");
}

QuorSmartPointer<ITarnObject> TarnCore::createImmutableCopy(const QuorSmartPointer<ITarnObject>& /*object*/,
                                                            bool /*environment*/, bool& /*reused*/) {
    throwNotBuiltYet("ITarnICEnvironmentInterface::createImmutableCopy");
}

void TarnCore::clearWorkingSetToICMapping() {
    throwNotBuiltYet("ITarnICEnvironmentInterface::clearWorkingSetToICMapping");
}

void TarnCore::loadWorkingSetToICMapping(const QuorSmartPointer<ITarnObject>& /*object*/) {
    throwNotBuiltYet("ITarnICEnvironmentInterface::loadWorkingSetToICMapping");
}

void TarnCore::resetICEnvironment() {
    throwNotBuiltYet("ITarnICEnvironmentInterface::resetICEnvironment");
}

void TarnCore::setWorkingSetToICMapping(const QuorSequence<GuidPair>& /*pairs*/) {
    throwNotBuiltYet("ITarnICEnvironmentInterface::setWorkingSetToICMapping");
}

void TarnCore::saveICEnvironment() {
    throwNotBuiltYet("ITarnICEnvironmentInterface::saveICEnvironment");
}

void TarnCore::resetICEnvironmentAndReloadGraph() {
    throwNotBuiltYet("ITarnICEnvironmentInterface::resetICEnvironmentAndReloadGraph");
}

Guid TarnCore::toICGuid(const Guid& /*guid*/) {
    throwNotBuiltYet("ITarnICEnvironmentInterface::toICGuid");
}

Guid TarnCore::fromICGuid(const Guid& /*guid*/) {
    throwNotBuiltYet("ITarnICEnvironmentInterface::fromICGuid");
}

QuorSmartPointer<ITarnObject> TarnCore::toICObject(const QuorSmartPointer<ITarnObject>& /*object*/) {
    throwNotBuiltYet("ITarnICEnvironmentInterface::toICObject");
}

QuorSmartPointer<ITarnObject> TarnCore::fromICObject(const QuorSmartPointer<ITarnObject>& /*object*/) {
    throwNotBuiltYet("ITarnICEnvironmentInterface::fromICObject");
}

QuorSmartPointer<ITarnObject>
TarnCore::createImmutableCopyV2(const QuorSmartPointer<ITarnObject>& /*object*/, bool /*environment*/,
                                const QuorSequence<QuorSmartPointer<ITarnObject>>& /*related*/,
                                bool& /*reused*/) {
    throwNotBuiltYet("ITarnICEnvironmentInterface::createImmutableCopyV2");
}

QuorSmartPointer<ITarnObject>
TarnCore::createImmutableCopyWithRename(const QuorSmartPointer<ITarnObject>& /*object*/, bool /*environment*/,
                                        const QuorSequence<QuorSmartPointer<ITarnObject>>& /*related*/,
                                        bool& /*reused*/) {
    throwNotBuiltYet("ITarnICEnvironmentInterface::createImmutableCopyWithRename");
}

bool TarnCore::handleEvent(const QuorEvent& /*event*/) {
    throwNotBuiltYet("QuorIEventListenerInterface::handleEvent");
}

void TarnCore::passUndoRedoValue(uint64_t /*value*/) {
    throwNotBuiltYet("ITarnUndoRedoInterface::passUndoRedoValue");
}

uint64_t TarnCore::readUndoRedoValueA() {
    throwNotBuiltYet("ITarnUndoRedoInterface::readUndoRedoValueA");
}

uint64_t TarnCore::readUndoRedoValueB() {
    throwNotBuiltYet("ITarnUndoRedoInterface::readUndoRedoValueB");
}

void TarnCore::passUndoRedoFlag(bool /*flag*/) {
    throwNotBuiltYet("ITarnUndoRedoInterface::passUndoRedoFlag");
}

void TarnCore::runUndoRedoCommandA() {
    throwNotBuiltYet("ITarnUndoRedoInterface::runUndoRedoCommandA");
}

void TarnCore::undo() {
    throwNotBuiltYet("ITarnUndoRedoInterface::undo");
}

void TarnCore::redo() {
    throwNotBuiltYet("ITarnUndoRedoInterface::redo");
}

void TarnCore::runUndoRedoCommandB() {
    throwNotBuiltYet("ITarnUndoRedoInterface::runUndoRedoCommandB");
}

uint64_t TarnCore::readUndoRedoValueC() {
    throwNotBuiltYet("ITarnUndoRedoInterface::readUndoRedoValueC");
}

uint64_t TarnCore::readUndoRedoValueD() {
    throwNotBuiltYet("ITarnUndoRedoInterface::readUndoRedoValueD");
}

void TarnCore::passUndoRedoValuePair(uint64_t /*first*/, uint64_t /*second*/) {
    throwNotBuiltYet("ITarnUndoRedoInterface::passUndoRedoValuePair");
}

void TarnCore::runUndoRedoCommandC() {
    throwNotBuiltYet("ITarnUndoRedoInterface::runUndoRedoCommandC");
}

void TarnCore::runUndoRedoCommandD() {
    throwNotBuiltYet("ITarnUndoRedoInterface::runUndoRedoCommandD");
}

void TarnCore::runUndoRedoCommandE() {
    throwNotBuiltYet("ITarnUndoRedoInterface::runUndoRedoCommandE");
}

bool TarnCore::testUndoRedoFlag() {
    throwNotBuiltYet("ITarnUndoRedoInterface::testUndoRedoFlag");
}

void TarnCore::getUndoRedoObjects(QuorSequence<QuorSmartPointer<ITarnObject>>& /*objects*/) {
    throwNotBuiltYet("ITarnUndoRedoInterface::getUndoRedoObjects");
}

bool TarnCore::readUndoRedoFlagA() {
    throwNotBuiltYet("ITarnUndoRedoInterface::readUndoRedoFlagA");
}

QuorResult_24_8 TarnCore::requestUndoRedoResultA(uint64_t /*value*/) {
    throwNotBuiltYet("ITarnUndoRedoInterface::requestUndoRedoResultA");
}

QuorResult_24_8 TarnCore::requestUndoRedoResultB() {
    throwNotBuiltYet("ITarnUndoRedoInterface::requestUndoRedoResultB");
}

QuorResult_24_8 TarnCore::requestUndoRedoResultC() {
    throwNotBuiltYet("ITarnUndoRedoInterface::requestUndoRedoResultC");
}

QuorResult_24_8 TarnCore::requestUndoRedoResultD() {
    throwNotBuiltYet("ITarnUndoRedoInterface::requestUndoRedoResultD");
}

void TarnCore::runUndoRedoCommandF() {
    throwNotBuiltYet("ITarnUndoRedoInterface::runUndoRedoCommandF");
}

void TarnCore::runUndoRedoCommandG() {
    throwNotBuiltYet("ITarnUndoRedoInterface::runUndoRedoCommandG");
}

bool TarnCore::readUndoRedoFlagB() {
    throwNotBuiltYet("ITarnUndoRedoInterface::readUndoRedoFlagB");
}

QuorResult_24_8 TarnCore::onUndoAddDependency(const QuorSmartPointer<IPersistentObject>& /*upstream*/,
                                              const QuorSequence<Guid>& /*downstream*/) {
    throwNotBuiltYet("IPFWDependencyChangeURListenerInterface::onUndoAddDependency");
}

QuorResult_24_8 TarnCore::onRedoAddDependency(const QuorSmartPointer<IPersistentObject>& /*upstream*/,
                                              const QuorSequence<Guid>& /*downstream*/) {
    throwNotBuiltYet("IPFWDependencyChangeURListenerInterface::onRedoAddDependency");
}

QuorResult_24_8 TarnCore::onUndoRemoveDependency(const QuorSmartPointer<IPersistentObject>& /*upstream*/,
                                                 const QuorSequence<Guid>& /*downstream*/) {
    throwNotBuiltYet("IPFWDependencyChangeURListenerInterface::onUndoRemoveDependency");
}

QuorResult_24_8 TarnCore::onRedoRemoveDependency(const QuorSmartPointer<IPersistentObject>& /*upstream*/,
                                                 const QuorSequence<Guid>& /*downstream*/) {
    throwNotBuiltYet("IPFWDependencyChangeURListenerInterface::onRedoRemoveDependency");
}

QuorResult_24_8
TarnCore::onUndoInteractionMove(const QuorSmartPointer<QuorIServiceInterface>& /*interaction*/,
                                const QuorSmartPointer<QuorIServiceInterface>& /*first*/,
                                const QuorSmartPointer<QuorIServiceInterface>& /*second*/) {
    throwNotBuiltYet("IPFWInteractionMoveURListenerInterface::onUndoInteractionMove");
}

QuorResult_24_8
TarnCore::onRedoInteractionMove(const QuorSmartPointer<QuorIServiceInterface>& /*interaction*/,
                                const QuorSmartPointer<QuorIServiceInterface>& /*first*/,
                                const QuorSmartPointer<QuorIServiceInterface>& /*second*/) {
    throwNotBuiltYet("IPFWInteractionMoveURListenerInterface::onRedoInteractionMove");
}
} // namespace Quor::Tarn
