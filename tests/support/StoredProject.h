#pragma once

// A host with a project file open in its store, the core's interfaces that drive its models, and a fixture
// that gives each test a project file of its own: what the tests of models, immutable copies and upgrades
// share. Each session is a host of its own, so a second session on the same file reads it as a new process
// would.

#include "support/StartedCore.h"
#include "support/StoreSupport.h"
#include "support/TempDirectory.h"
#include "support/Thrown.h"

#include <TarnCore/ITarnCoreAccessor.h>
#include <TarnCore/ITarnDependencyManager.h>
#include <TarnCore/ITarnICEnvironment.h>
#include <TarnCore/ITarnObject.h>
#include <TarnCore/ITarnObjectFactory.h>
#include <TarnCore/ITarnProject.h>

#include <objects/Adapters.h>
#include <objects/TypeManager.h>
#include <persistence/StoreUpgrade.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace Quor::Testing {

using Tarn::ITarnObject;
using Tarn::ModelState;

struct ProjectSession {
    ProjectSession(const std::filesystem::path& file, bool create,
                   const std::filesystem::path& resources = defaultResourceDirectory())
        : host(resources) {
        if (create)
            EXPECT_OK(store->createProject(u(file.string()), u("Aircraft")));
        else
            EXPECT_OK(store->openProject(u(file.string())));
    }
    ~ProjectSession() { ignoreResult(store->closeProject()); }

    /// A new model of the project, announced to the core as created.
    QuorSmartPointer<IPersistentObject> createModel(std::string_view name) {
        QuorSmartPointer<IModel> model;
        EXPECT_OK(store->createModel(u(name), model));
        project->updateModelState(model.cast<IPersistentObject>(), ModelState::Create);
        return model.cast<IPersistentObject>();
    }
    /// The stored model of that name, not announced.
    QuorSmartPointer<IPersistentObject> storedModel(std::string_view name) {
        QuorSmartPointer<IModel> model;
        EXPECT_OK(pfw->openModel(u(name), model));
        return model.cast<IPersistentObject>();
    }
    /// A new part below `parent`, wrapped.
    QuorSmartPointer<ITarnObject> part(const QuorSmartPointer<IPersistentObject>& parent,
                                       std::string_view name) {
        return factory->wrapObject(child(parent, "Simulation.Part", name));
    }
    /// A new dynamic object below `parent` of the object-model type "Regions::ApplicationRegion", wrapped.
    QuorSmartPointer<ITarnObject> region(const QuorSmartPointer<IPersistentObject>& parent,
                                         std::string_view name) {
        const auto object = child(parent, "Simulation.DynamicPersistentObject", name);
        setAttribute(object, Host::StoreNames::dynamicTypeNameAttribute,
                     QuorAny(u("Regions::ApplicationRegion")));
        return factory->wrapObject(object);
    }
    /// The wrapped child of `parent` of that name; empty when it has none.
    QuorSmartPointer<ITarnObject> find(const QuorSmartPointer<IPersistentObject>& parent,
                                       std::string_view name) {
        QuorSequence<QuorSmartPointer<IPersistentObject>> children;
        EXPECT_OK(parent->getChildren(children));
        for (const auto& object : children)
            if (nameOf(object) == name)
                return factory->wrapObject(object);
        return {};
    }
    void announce(const QuorSmartPointer<IPersistentObject>& model, ModelState state) {
        project->updateModelState(model, state);
    }
    void commit() {
        QuorSmartPointer<IPersistenceSession> session;
        EXPECT_OK(pfw->getPersistenceSession(session));
        EXPECT_OK(session->commit());
    }
    /// The host's manager of an object-model type, through which a test sets what its objects do.
    QuorSmartPointer<Host::TypeManager> types(std::string_view adapter, std::string_view typeName) {
        auto* found = dynamic_cast<Host::ObjectAdapter*>(host->findService(std::string(adapter)).get());
        return found ? found->typeManager(u(typeName)) : QuorSmartPointer<Host::TypeManager>();
    }

    HostOn host;
    QuorSmartPointer<IObjectStore> store = host->service<IObjectStore>("Quor.PersistenceFW.CAEData.PFW");
    QuorSmartPointer<IPFW> pfw = store.cast<IPFW>();
    QuorSmartPointer<Host::IStoreUpgrade> upgrades = store.cast<Host::IStoreUpgrade>();
    QuorSmartPointer<Tarn::ITarnProjectInterface> project = host.core<Tarn::ITarnProjectInterface>();
    QuorSmartPointer<Tarn::ITarnDependencyManagerInterface> graph =
        host.core<Tarn::ITarnDependencyManagerInterface>();
    QuorSmartPointer<Tarn::ITarnObjectFactoryInterface> factory =
        host.core<Tarn::ITarnObjectFactoryInterface>();
    QuorSmartPointer<Tarn::ITarnCoreAccessorInterface> accessor =
        host.core<Tarn::ITarnCoreAccessorInterface>();
    QuorSmartPointer<Tarn::ITarnICEnvironmentInterface> environment =
        host.core<Tarn::ITarnICEnvironmentInterface>();
};

/// A project file's path in a temporary directory of the test's own, removed after the test: what the
/// tests of models, immutable copies and upgrades open their sessions on.
class StoredProjectTest : public ::testing::Test {
protected:
    TempDirectory directory;
    const std::filesystem::path file = directory.path() / "aircraft.qtp";
};

/// The bytes of a blob of a stored container, or nothing when it holds no blob of that name.
inline std::optional<std::string> blobBytes(const QuorSmartPointer<IPersistentObject>& container,
                                            const std::string& name) {
    QuorSmartPointer<IBlob> found;
    if (container.cast<IContainer>()->findBlob(u(name), found).failed())
        return std::nullopt;
    QuorSequence<uint8_t> data;
    EXPECT_OK(found->readData(data));
    return std::string(data.begin(), data.end());
}

/// Replaces the content of a blob of a stored container, making the blob when there is none.
inline void writeBlob(const QuorSmartPointer<IPersistentObject>& container, const std::string& name,
                      const std::string& content) {
    ignoreResult(container.cast<IContainer>()->deleteBlob(u(name)));
    blob(container, name, content);
}

inline Guid guidOf(const QuorSmartPointer<IPersistentObject>& object) {
    Guid guid;
    EXPECT_OK(object->getGuid(guid));
    return guid;
}

} // namespace Quor::Testing
