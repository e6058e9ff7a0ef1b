// The objects replaced while a stored project is upgraded. The upgrade records old object -> replacement;
// when the persistence framework announces that the upgrade is complete, each replacement takes over its
// old object's revision and four persistent flags, and old objects that nothing refers to any more are
// deleted. Then the pairs are forgotten.

#include "core/TarnCore.h"

#include "generated/Exceptions.h"
#include "generated/Trace.h"

#include <TarnCore/ITarnObject.h>

#include <Quor/PersistenceFW/PFW.h>
#include <Quor/PersistenceFW/PersistentObject.h>
#include <Quor/Services/Events.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <vector>

namespace Quor::Tarn {

namespace {

/// The persistent flags that a replacement takes over from its old object.
const QuorSequence<uint8_t> transferredFlags{0, 1, 2, 3};

/// A Guid in a warning: both halves in lowercase hexadecimal, separated by a comma.
struct HexHalves {
    Guid guid;
    friend std::ostream& operator<<(std::ostream& stream, const HexHalves& text) {
        return stream << std::hex << text.guid.first << ',' << text.guid.second << std::dec;
    }
};

/// Whether nothing refers to the old object any more; its references are listed from level 3 on.
bool isUnreferenced(const QuorSmartPointer<ITarnObject>& oldObject, int64_t level) {
    const auto backlinks = oldObject->getBacklinks(UnicodeString());
    if (level > 2) {
        writeLine("TarnCore upgraded object ", oldObject->getName(), " of type ", oldObject->getTypeName(),
                  ", NumReferences = ", backlinks.size());
        for (const auto& backlink : backlinks)
            writeLine("Name: ", backlink->getName(), ", Type: ", backlink->getTypeName());
    }
    return backlinks.empty();
}

/// Deletes the old objects that nothing refers to, in turn; the outcome of each is told from level 3 on.
void deleteOldObjects(const std::vector<QuorSmartPointer<ITarnObject>>& doomed, int64_t level) {
    for (const auto& object : doomed) {
        try {
            const auto result = object->getPersistentObject()->deleteObject();
            if (level > 2) {
                if (result.failed())
                    writeLine("TarnCore deletion of the upgraded object failed. Encountered PFW error: ",
                              result.toString());
                else
                    writeLine("TarnCore upgraded object has been removed");
            }
        } catch (...) {
            // An object that went with another one before its turn has nothing left to delete.
        }
    }
}

} // namespace

void TarnCore::saveUpgradedObjectInMap(const QuorSmartPointer<ITarnObject>& oldObject,
                                       const QuorSmartPointer<ITarnObject>& newObject) {
    if (!oldObject)
        return;
    const Guid replacement = newObject ? newObject->getGuid() : Guid{};
    if (!upgradedObjects.add(oldObject->getGuid(), replacement))
        throwUserExceptionWithText(UNICODE_STRING_SIMPLE("TarnCore::saveUpgradedObjectInMap, object "),
                                   oldObject->getName(),
                                   UNICODE_STRING_SIMPLE(" has already been added to map!"));
}

QuorSmartPointer<ITarnObject> TarnCore::getUpgradedObject(const QuorSmartPointer<ITarnObject>& object) {
    if (!object)
        return {};
    const auto replacement = upgradedObjects.find(object->getGuid());
    if (!replacement || replacement->isNull())
        return {};
    return getObject(*replacement);
}

bool TarnCore::handOverToReplacement(const QuorSmartPointer<ITarnObject>& oldObject, const Guid& newGuid) {
    const uint64_t revision = oldObject->getRevision();
    uint64_t flags = 0;
    const auto read = oldObject->getPersistentObject()->getBitFlags(transferredFlags, flags);
    if (read.failed())
        writeLine("TarnCore::handleEvent(), getBitFlags call on original object failed. ",
                  "Encountered PFW error: ", read.toString());
    try {
        if (newGuid.isNull())
            return true;
        const auto newObject = getObject(newGuid);
        if (!newObject) {
            // It opened, so it is there; but nothing can take over the old object's revision and flags.
            writeLine("WARNING! An upgraded object with GUID = (", HexHalves{newGuid},
                      ") has no object-model wrapper, so its original object is kept while processing the "
                      "upgraded object map in TarnCore.");
            return false;
        }
        if (revision != 0 && revision != std::numeric_limits<uint64_t>::max()) {
            try {
                newObject->setRevision(revision);
            } catch (const QuorUserException_24& error) {
                writeLine("WARNING! The revision number could not be set for new object created to "
                          "replace ",
                          oldObject->getFullName(), ":", error.getText());
            }
        }
        // Flags that could not be read are not written: they would clear the replacement's own.
        if (read.isOK())
            if (const auto written = newObject->getPersistentObject()->setBitFlags(transferredFlags, flags);
                written.failed())
                writeLine("TarnCore::handleEvent(), setBitFlags call on updated object failed. ",
                          "Encountered PFW error: ", written.toString());
        return true;
    } catch (...) {
        writeLine("WARNING! An upgraded object with GUID = (", HexHalves{newGuid},
                  ") could not be opened while processing the upgraded object map in TarnCore.");
        return false;
    }
}

bool TarnCore::isParentReplaced(const QuorSmartPointer<ITarnObject>& oldObject, int64_t level) {
    const auto parent = oldObject->getParent();
    if (!parent)
        return false;
    trace(level, 3, "TarnCore upgraded object ", oldObject->getName(), ", parent name = ", parent->getName());
    return static_cast<bool>(getUpgradedObject(parent));
}

bool TarnCore::handleEvent(const QuorEvent& event) {
    if (event.eventId != PersistenceFW::CAEData::projectUpgradeCompletedEvent)
        return false;
    // The listener stays registered after the cleanup, which let go of the services this needs.
    if (cleanedUp.load(std::memory_order_acquire))
        return true;
    const int64_t level = settings.coreDiagnosticsLevel.load(std::memory_order_relaxed);
    trace(level, 3, "TarnCore handling event for PFW project upgrade completion");
    const auto pairs = upgradedObjects.snapshot();
    if (pairs.empty())
        return true;

    std::vector<QuorSmartPointer<ITarnObject>> doomed;
    for (const auto& [oldGuid, newGuid] : pairs) {
        try {
            const auto oldObject = getObject(oldGuid);
            if (!oldObject)
                continue;
            // An old object whose replacement cannot be opened, or has no wrapper, is kept: deleting it
            // would lose the object with nothing in its place.
            const bool replacementTookOver = handOverToReplacement(oldObject, newGuid);
            if (!isUnreferenced(oldObject, level))
                continue;
            if (!isParentReplaced(oldObject, level) && replacementTookOver)
                doomed.push_back(oldObject);
        } catch (...) {
            writeLine("WARNING! An original object with GUID = (", HexHalves{oldGuid},
                      ") could not be opened while processing the upgraded object map in TarnCore.");
        }
    }
    deleteOldObjects(doomed, level);

    trace(level, 3, "TarnCore clearing upgraded objects map");
    upgradedObjects.erase(pairs);
    return true;
}

} // namespace Quor::Tarn
