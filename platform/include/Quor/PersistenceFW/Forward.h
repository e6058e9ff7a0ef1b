#pragma once

// Forward declarations of the persistence framework's interfaces and records, for headers that only pass
// them by handle or by reference.
// The identity of a stored object is the kernel's Guid.

#include "Quor/Guid.h"

namespace Quor::PersistenceFW::CAEData {

// The service and its sessions.
class IPFW;
class IPersistenceSession;
class IProject;
struct ModelDescriptor;
struct ProjectInfo;

// Stored objects.
class IPersistentObject;
class IDynamicPersistentObject;
class IInstance;
struct InstanceTarget;
struct ICObjectGroup;
struct ICCopyRequest;

// Containers, blobs and models.
class IContainer;
struct DPOQuery;
class IBlob;
struct BlobInfo;
class IModel;
struct ModelInfo;
class IObjectMap;
struct ObjectMapEntry;

// Undo and redo.
class IPFWUndoRedo;

// Listeners and callbacks.
class IPFWListenerInterface;
class IPFWRemoveListenerInterface;
class IPFWDependencyChangeURListenerInterface;
class IPFWInteractionMoveURListenerInterface;
class IPFWURListener;
class IDatabaseUpgradeCallbackV2Interface;

// Kinds that only the contents report reads.
class IMaterial;
class ISectionProperty;
class IBehaviorProperty;
class IGeometry;
class IGeomBody;
class IMesh;
class IFEMesh;
class IContinuousMesh;
class IMeshBody;
struct ElementAssociation;
class IBodyInstance;
class IFEPartRep;
class IRepresentation;
class IAssemblyRep;

} // namespace Quor::PersistenceFW::CAEData
