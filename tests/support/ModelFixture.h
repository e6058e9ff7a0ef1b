#pragma once

#include "support/StartedCore.h"
#include "support/StoreSupport.h"
#include "support/TempDirectory.h"

#include <objects/Adapters.h>
#include <objects/TypeManager.h>

#include <TarnCore/ITarnDependencyManager.h>
#include <TarnCore/ITarnObject.h>
#include <TarnCore/ITarnObjectFactory.h>
#include <TarnCore/ITarnProject.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace Quor::Testing {

/// A started core with a created model of a new project in the host's store; objects are made by the core.
/// The model is closed and the project closed after each test. The host reads the default resources, or
/// those of the directory a derived fixture gives.
class ModelTest : public ::testing::Test {
protected:
    ModelTest()
        : ModelTest(defaultResourceDirectory()) {}
    explicit ModelTest(const std::filesystem::path& resources)
        : host(resources) {}

    void SetUp() override {
        startCore(host);
        ASSERT_OK(store->createProject(u((directory.path() / "model.qtp").string()), u("G")));
        QuorSmartPointer<PersistenceFW::CAEData::IModel> made;
        ASSERT_OK(store->createModel(u(modelName()), made));
        model = made.cast<Tarn::IPersistentObject>();
        project->updateModelState(model, Tarn::ModelState::Create);
    }
    void TearDown() override {
        project->updateModelState(model, Tarn::ModelState::Close);
        ASSERT_OK(store->closeProject());
    }

    /// The name of the model the test works in.
    virtual std::string modelName() const { return "Wing"; }

    /// The host's manager of the "Part::Part" type, through which a test sets what parts do when called.
    QuorSmartPointer<Host::TypeManager> partTypes() const {
        auto* adapter = dynamic_cast<Host::ObjectAdapter*>(host->findService("Quor.Tarn.PartsAdapter").get());
        return adapter ? adapter->typeManager(u("Part::Part")) : QuorSmartPointer<Host::TypeManager>();
    }

    /// A new part of that name in the model.
    QuorSmartPointer<Tarn::ITarnObject> part(std::string_view name) {
        return factory->createObject(u("Part::Part"), u(name), model);
    }

    TempDirectory directory;
    HostOn host;
    QuorSmartPointer<Host::IObjectStore> store =
        host->service<Host::IObjectStore>("Quor.PersistenceFW.CAEData.PFW");
    QuorSmartPointer<Tarn::ITarnProjectInterface> project = host.core<Tarn::ITarnProjectInterface>();
    QuorSmartPointer<Tarn::ITarnObjectFactoryInterface> factory =
        host.core<Tarn::ITarnObjectFactoryInterface>();
    QuorSmartPointer<Tarn::ITarnDependencyManagerInterface> manager =
        host.core<Tarn::ITarnDependencyManagerInterface>();
    QuorSmartPointer<Tarn::IPersistentObject> model;
};

} // namespace Quor::Testing
