#pragma once

// The adapter services of the host. One table says which object-model types each adapter serves and which
// persistence types map to them; one adapter class serves every row of it, under the row's service name.

#include "objects/TypeManager.h"

#include <TarnCore/ITarnObjectService.h>

#include <Quor/Object.h>
#include <Quor/ServiceAccess.h>
#include <Quor/Services/ObjectCleanup.h>

#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace Quor::Host {

class ServiceRegistry;

/// One object-model type of an adapter, with the persistence type whose objects have it (none when empty).
struct AdaptedType {
    std::string_view typeName;
    std::string_view persistenceTypeName;
};

/// One adapter service: its name and the types it serves, in the order it lists them.
struct AdapterDefinition {
    std::string_view serviceName;
    std::span<const AdaptedType> types;
};

/// Every adapter of the host, in the order the core registers them.
std::span<const AdapterDefinition> adapterDefinitions();

/// An adapter service built from one row of the table: a type manager for each of its types. When it is
/// handed the core's object factory it maps its persistence types to its object-model types there. It keeps
/// the factory only as a weak reference, so it never keeps a core alive.
class ObjectAdapter final
    : public QuorObject<QuorIService, Tarn::ITarnObjectService, QuorIObjectCleanupInterface> {
public:
    explicit ObjectAdapter(const AdapterDefinition& definition);

    void setObjectFactory(const QuorSmartPointer<Tarn::ITarnObjectFactoryInterface>& factory) override;
    QuorSequence<UnicodeString> getTypeNames() override;
    /// The manager of a type of this adapter; empty for any other type name.
    QuorSmartPointer<Tarn::ITarnObjectManager> getObjectManager(const UnicodeString& typeName) override;
    /// Forgets the object factory.
    QuorResult_24_8 cleanup() override;

    std::string_view serviceName() const noexcept { return definition_.serviceName; }
    /// The factory last handed over, while its core lives; empty otherwise.
    QuorSmartPointer<Tarn::ITarnObjectFactoryInterface> objectFactory() const;
    /// The host's own manager of a type of this adapter, or empty.
    QuorSmartPointer<TypeManager> typeManager(const UnicodeString& typeName) const;

private:
    const AdapterDefinition& definition_;
    std::vector<QuorSmartPointer<TypeManager>> managers_;
    /// Shared with the managers and their objects.
    const std::shared_ptr<FactoryLink> factory_;
};

/// Makes each adapter of the table findable by its service name.
void registerAdapters(ServiceRegistry& registry);

} // namespace Quor::Host
