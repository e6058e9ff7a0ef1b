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

void TarnCore::saveUpgradedObjectInMap(const QuorSmartPointer<ITarnObject>& /*oldObject*/,
                                       const QuorSmartPointer<ITarnObject>& /*newObject*/) {
    throwNotBuiltYet("ITarnCoreAccessorInterface::saveUpgradedObjectInMap");
}

QuorSmartPointer<ITarnObject> TarnCore::getUpgradedObject(const QuorSmartPointer<ITarnObject>& /*object*/) {
    throwNotBuiltYet("ITarnCoreAccessorInterface::getUpgradedObject");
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

void TarnCore::loadWorkingSetToICMapping(const QuorSmartPointer<ITarnObject>& /*object*/) {
    throwNotBuiltYet("ITarnICEnvironmentInterface::loadWorkingSetToICMapping");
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
