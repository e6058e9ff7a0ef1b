#pragma once

// Models, the units of a project that are opened, saved and closed, and their object maps. A model is a
// stored object that also answers IContainer; each interface is reached by cast.
//
// Every operation returns a QuorResult_24_8, code 0 on success, and hands its values back through out
// parameters. A failure leaves every out parameter as it was before the call; a sequence given as an out
// parameter is replaced, not appended to.

#include "Quor/Interface.h"
#include "Quor/PersistenceFW/Forward.h"
#include "Quor/PersistenceFW/PersistentObject.h"
#include "Quor/Result.h"
#include "Quor/Sequence.h"
#include "Quor/SmartPointer.h"
#include "Quor/StringUtility.h"

#include <cstdint>
#include <string_view>

namespace Quor::PersistenceFW::CAEData {

struct ModelInfo {
    UnicodeString name;
    UnicodeString description;
    /// The model's file, as the store names it (separators may be "\").
    UnicodeString filePath;
};

/// The result code of `IObjectMap::getEntries` when the map's index is stale and must be rebuilt first.
inline constexpr int32_t objectMapNeedsRebuildCode = 1003;

/// One entry of an object map: a key and the stored object it leads to.
struct ObjectMapEntry {
    UnicodeString key;
    QuorSmartPointer<IPersistentObject> object;
};

/// A named index from keys to stored objects, kept inside a model.
class IObjectMap : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.PersistenceFW.CAEData.IObjectMap";

    /// The map's entries, in key order; code `objectMapNeedsRebuildCode` when `rebuild` must run first.
    virtual QuorResult_24_8 getEntries(QuorSequence<ObjectMapEntry>& entries) = 0;
    /// Rebuilds the index from the objects the map holds.
    virtual QuorResult_24_8 rebuild() = 0;

protected:
    ~IObjectMap() = default;
};

/// A model of the project, reached by casting its stored object.
class IModel : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.PersistenceFW.CAEData.IModel";

    virtual QuorResult_24_8 getModelInfo(ModelInfo& info) = 0;
    /// The immutable copy of `source` that the model already holds; OK with an empty handle when it holds
    /// none.
    virtual QuorResult_24_8 findImmutableCopy(const QuorSmartPointer<IPersistentObject>& source,
                                              QuorSmartPointer<IPersistentObject>& copy) = 0;
    /// The model's object map of that name; fails when the model has none.
    virtual QuorResult_24_8 openObjectMap(const UnicodeString& name, QuorSmartPointer<IObjectMap>& map) = 0;
    /// Every coordinate system of the model, also those that are not its children.
    virtual QuorResult_24_8
    getCoordSystems(QuorSequence<QuorSmartPointer<IPersistentObject>>& coordSystems) = 0;
    /// Loads one schema definition file into the model's database; fails when the model refuses it.
    virtual QuorResult_24_8 loadSchemaFile(const UnicodeString& path) = 0;

protected:
    ~IModel() = default;
};

} // namespace Quor::PersistenceFW::CAEData
