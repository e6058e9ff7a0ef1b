// Type-list files: plain lists of object type names in one shared shape. "DMTimeStampTypes.xml" names the
// types whose objects the dependency manager time-stamps, "UndoRedoUnsupportedTypes.xml" those whose changes
// cannot, or can only partly, be undone. Both are read once by the start; the queries answer from the tables
// as they stand and do not run the start themselves.

#include "core/TarnCore.h"

#include "generated/Exceptions.h"
#include "generated/Trace.h"

#include <shared_mutex>
#include <sstream>

namespace Quor::Tarn {

void TarnCore::readObjTypeList(const UnicodeString& fileName, QuorSequence<UnicodeString>& names) {
    QuorSmartPointer<Plix::QuorIDOMDocument> document;
    loadResourceXml(fileName, document);
    QuorSequence<QuorSmartPointer<Plix::QuorIDOMElement>> elements;
    parseObjTypeList(fileName, document, elements);
    appendObjTypeNames(elements, names);
}

void TarnCore::registerTimeStampTypes() {
    QuorSequence<UnicodeString> names;
    readObjTypeList(u"DMTimeStampTypes.xml", names);

    TypeNameSet types(names.begin(), names.end());
    if (settings.coreDiagnosticsLevel.load(std::memory_order_relaxed) >= 2) {
        // One line: the header, then every name followed by ", ", the last one too.
        std::ostringstream line;
        line << "Registering types for time stamping by Dependency Manager:";
        for (const auto& name : names)
            line << name << ", ";
        writeLine(line.str());
    }

    const WriterLock lock(typeTables.mutex);
    typeTables.timeStampTypes = std::move(types);
}

void TarnCore::loadUndoRedoUnsupportedTypes() {
    const UnicodeString fileName = u"UndoRedoUnsupportedTypes.xml";
    QuorSmartPointer<Plix::QuorIDOMDocument> document;
    loadResourceXml(fileName, document);
    QuorSequence<QuorSmartPointer<Plix::QuorIDOMElement>> elements;
    parseObjTypeList(fileName, document, elements);
    auto table = readUndoSupportTable(elements);

    const WriterLock lock(typeTables.mutex);
    typeTables.undoRedoUnsupportedTypes = std::move(table);
}

bool TarnCore::isTimeStampType(const UnicodeString& typeName) {
    const ReaderLock lock(typeTables.mutex);
    return typeTables.timeStampTypes.contains(typeName);
}

void TarnCore::getUndoSupport(const UnicodeString& typeName, bool& creationUndoable, bool& changesUndoable) {
    creationUndoable = true;
    changesUndoable = true;
    const ReaderLock lock(typeTables.mutex);
    const auto entry = typeTables.undoRedoUnsupportedTypes.find(typeName);
    if (entry == typeTables.undoRedoUnsupportedTypes.end())
        return;
    creationUndoable = entry->second == UndoSupportMode::CreateOnly;
    changesUndoable = false;
}

bool TarnCore::isUndoSupported(const UnicodeString& typeName) {
    const ReaderLock lock(typeTables.mutex);
    return !typeTables.undoRedoUnsupportedTypes.contains(typeName);
}

} // namespace Quor::Tarn
