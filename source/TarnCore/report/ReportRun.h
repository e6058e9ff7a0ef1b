#pragma once

// What the contents report and the object path listing share: the state of one run, the core's services
// they use, the walk over the project's models, the classification of one object as a container, the
// source of an object's children, and the passes over the containers that no model tree reached.
//
// Both walk the same trees by the same rules: an object named "Root Assembly" is left out of its model's
// tree and walked after it; a dynamic persistent object whose base object is a container stands for that
// container; containers met only as the base objects of listed dynamic persistent objects are walked last,
// sorted by a key of each walk's own.

#include "core/TarnCore.h"
#include "report/ObjectPath.h"

#include <Quor/PersistenceFW/Container.h>
#include <Quor/PersistenceFW/PFW.h>
#include <Quor/PersistenceFW/PersistentObject.h>
#include <Quor/Result.h>
#include <Quor/Sequence.h>
#include <Quor/SmartPointer.h>
#include <Quor/StringUtility.h>

#include <absl/container/btree_map.h>
#include <absl/container/flat_hash_map.h>
#include <absl/functional/function_ref.h>

#include <cstdint>

namespace Quor::Tarn {

using PersistenceFW::CAEData::IContainer;
using PersistenceFW::CAEData::IDynamicPersistentObject;
using PersistenceFW::CAEData::IPFW;
using PersistenceFW::CAEData::ProjectInfo;

using ObjectList = QuorSequence<QuorSmartPointer<IPersistentObject>>;

/// A container met during a run; `found` once it was walked as part of a tree.
struct ContainerEntry {
    QuorSmartPointer<IContainer> container;
    bool found = false;
};

/// Every container met so far, by persistence id.
using ContainerMap = absl::btree_map<uint64_t, ContainerEntry>;
/// The objects already expanded (the report) or listed (the path listing), by persistence id.
using VisitedMap = absl::flat_hash_map<uint64_t, bool>;
/// Sort keys of the containers that no tree reached, for one pass; keys compare by UTF-16 code units.
using ContainerKeyMap = absl::btree_map<UnicodeString, uint64_t, CodeUnitLess>;
/// The dynamic persistent objects a report met, in the order met; one may be there more than once.
using DpoList = QuorSequence<QuorSmartPointer<IPersistentObject>>;

/// What the report and the path listing use of the core. The references outlive the run.
struct CoreAccess {
    IPFW& pfw;
    ITarnObjectFactoryInterface& factory;
    /// The object-model type name of a stored object; throws as the core's type-name look-up does.
    absl::FunctionRef<UnicodeString(const QuorSmartPointer<IPersistentObject>&)> typeName;
    /// The path abbreviation of a persistence type id; empty for an id without one.
    absl::FunctionRef<UnicodeString(uint32_t)> abbreviation;
};

/// The object's persistence type name without a leading "Simulation." and its name. An empty handle gives
/// "NULL" twice and the code 0x7FFFFFFF; a failed read is returned, the texts as the calls left them.
QuorResult_24_8 getTypeAndName(const QuorSmartPointer<IPersistentObject>& object, UnicodeString& typeName,
                               UnicodeString& name);

/// The object's persistence id; a failed read is returned and leaves `id` as it was.
QuorResult_24_8 getObjectId(const QuorSmartPointer<IPersistentObject>& object, uint64_t& id);

/// What the walks know of an object once it is classified.
struct ObjectClass {
    uint64_t id = 0;
    /// The object is itself a dynamic persistent object.
    bool dpo = false;
    /// The object carries a dynamic type: a dynamic persistent object with a base object of a stored type,
    /// or an object with a dynamic persistent object attached.
    bool dynamicPart = false;
    /// The container whose dynamic persistent objects and blobs belong to the object: the object itself, or
    /// the base object of a dynamic persistent object; empty when there is none.
    QuorSmartPointer<IContainer> container;
};

/// Classifies `object` (of the shortened `typeName`) and records a container in `containers` as found,
/// under the object's own id. A failed read of the id, of the container flag or, for a container, of its
/// dynamic part is returned; a dynamic persistent object whose base object cannot be read is thrown as
/// TarnException.
QuorResult_24_8 classifyObject(const QuorSmartPointer<IPersistentObject>& object,
                               const UnicodeString& typeName, ContainerMap& containers, ObjectClass& result);

/// The children that the walks descend to: those of the base object of a dynamic persistent object that
/// has one, otherwise the object's own. A failed read gives none.
ObjectList childrenOf(const QuorSmartPointer<IPersistentObject>& object);

/// One dynamic persistent object of a container, as both walks read it.
struct ContainerDpo {
    QuorSmartPointer<IPersistentObject> stored;
    UnicodeString name;
    UnicodeString dynamicTypeName;
    /// Empty when it has none.
    QuorSmartPointer<IPersistentObject> base;
    /// The base object is a container, recorded in the run's containers.
    bool baseIsContainer = false;
};

/// Reads the dynamic persistent objects of `container` (none for an empty handle) and, for each in turn,
/// its name, its dynamic type name, its base object and whether that is a container, then hands it to
/// `each`. A base object that is a container is recorded in `containers` under its own id as not found,
/// unless it is there already. The first failed read, or failed result of `each`, ends the walk and is
/// returned; a base object that cannot be read is thrown as TarnException.
QuorResult_24_8 forEachContainerDpo(const QuorSmartPointer<IContainer>& container, ContainerMap& containers,
                                    absl::FunctionRef<QuorResult_24_8(const ContainerDpo&)> each);

/// A walk of one tree: the top object, whether an object named "Root Assembly" is walked where it stands
/// (otherwise it is put in `rootHolder`, replacing one put there before), and the holder.
using TreeWalk =
    absl::FunctionRef<QuorResult_24_8(const QuorSmartPointer<IPersistentObject>& top, bool rootHere,
                                      QuorSmartPointer<IPersistentObject>& rootHolder)>;

/// Walks every model of the project held by the persistence session, in the project's order: the model's
/// tree, then the tree of the last object named "Root Assembly" that it left out. `heading` receives the
/// project's information first (as the read left it: its result is not looked at). A failed result of the
/// persistence service or of a walk is thrown as TarnException.
void walkModels(IPFW& pfw, absl::FunctionRef<void(const ProjectInfo&)> heading, TreeWalk walk);

/// Walks the containers of `containers` that no tree reached, in passes: a pass sorts those not found by
/// `sortKey` and walks each in key order; a pass that walked one is followed by another, since walking can
/// meet new containers. Each container is walked at most once over all passes, so the passes end even
/// when a walk fails to mark its container found. `walk` throws what ends the run.
void walkUnreachedContainers(ContainerMap& containers,
                             absl::FunctionRef<UnicodeString(uint64_t id, const ContainerEntry&)> sortKey,
                             absl::FunctionRef<void(const QuorSmartPointer<IPersistentObject>&)> walk);

/// The id as text, for sort keys.
UnicodeString idText(uint64_t id);

} // namespace Quor::Tarn
