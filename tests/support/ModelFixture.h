#pragma once

// A started core with a created model, and the graphs of its objects stated in one line of text:
// `graph("arm->mesh mesh->solve arm->solve")` makes the objects by name on their first mention and the
// edges through the dependency manager, as a client would. After each test the parts behave as by default
// again, and the model and the project are closed.

#include "support/StartedCore.h"
#include "support/StoreSupport.h"
#include "support/TempDirectory.h"

#include <objects/Adapters.h>
#include <objects/EngineeringObject.h>
#include <objects/TypeManager.h>

#include <TarnCore/ITarnDependencyManager.h>
#include <TarnCore/ITarnObject.h>
#include <TarnCore/ITarnObjectFactory.h>
#include <TarnCore/ITarnProject.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Quor::Testing {

/// The kinds of object a graph line may name after a colon, with their object-model types; a name without
/// a kind is a part.
inline constexpr std::pair<std::string_view, std::string_view> graphNodeKinds[] = {
    {"part", "Part::Part"},
    {"fepart", "Part::FEPartRep"},
    {"body", "Part::GeomBody"},
    {"instance", "Assemblies::Instance"},
    {"material", "Materials::Material"},
    {"load", "Load::Load"},
};

/// A started core with a created model of a new project in the host's store; objects are made by the core.
/// After each test the parts behave as by default again, and the model and the project are closed. The host
/// reads the default resources, or those of the directory a derived fixture gives.
class ModelTest : public ::testing::Test {
protected:
    ModelTest()
        : ModelTest(defaultResourceDirectory()) {}
    explicit ModelTest(const std::filesystem::path& resources)
        : host(resources) {}

    void SetUp() override {
        startCore(host);
        auto* adapter = dynamic_cast<Host::ObjectAdapter*>(host->findService("Quor.Tarn.PartsAdapter").get());
        parts = adapter ? adapter->typeManager(u("Part::Part")) : QuorSmartPointer<Host::TypeManager>();
        ASSERT_TRUE(parts);
        ASSERT_OK(store->createProject(u((directory.path() / "model.qtp").string()), u("G")));
        QuorSmartPointer<PersistenceFW::CAEData::IModel> made;
        ASSERT_OK(store->createModel(u(modelName()), made));
        model = made.cast<Tarn::IPersistentObject>();
        project->updateModelState(model, Tarn::ModelState::Create);
    }
    void TearDown() override {
        if (parts)
            parts->setBehaviour(nullptr);
        forgetNodes();
        project->updateModelState(model, Tarn::ModelState::Close);
        ASSERT_OK(store->closeProject());
    }

    /// The name of the model the test works in.
    virtual std::string modelName() const { return "Wing"; }

    /// A new part of that name in the model.
    QuorSmartPointer<Tarn::ITarnObject> part(std::string_view name) {
        return factory->createObject(u("Part::Part"), u(name), model);
    }

    using Object = QuorSmartPointer<Tarn::ITarnObject>;
    using Nodes = std::map<std::string, Object, std::less<>>;

    /// Makes the graph of a line of words parted by blanks, in the order of the line: `up->down` adds the
    /// edge from `up` to its downstream object `down` through the manager, not recorded in the store;
    /// `up~>down` records `down` as an object that refers to `up`, a back link of `up`; a bare name makes
    /// the object only. A name is letters, digits and '_'; at any of its mentions in the line that makes it,
    /// its kind may follow after a colon (`mesh:fepart`, one of `graphNodeKinds`; a part when none is
    /// given). The core makes an object in the model on the first mention of its name since the last
    /// `forgetNodes`, and `made` is told; a later mention is the same object and may repeat its kind, not
    /// change it. Gives every object made under a name that is not forgotten. Throws std::invalid_argument,
    /// naming the word, for a malformed word, an unknown kind or a second kind of a name, before anything of
    /// the line is made; passes on what the manager throws for an edge, with the edges before it made.
    const Nodes& graph(std::string_view line) {
        struct Word {
            std::string up, down; // down empty: a bare name
            bool backlink = false;
        };
        std::vector<Word> words;
        std::map<std::string, std::string, std::less<>> kinds; // the kinds the line gives its new names
        std::istringstream in{std::string(line)};
        for (std::string text; in >> text;) {
            const auto fail = [&](const std::string& why) {
                throw std::invalid_argument("graph \"" + std::string(line) + "\": \"" + text + "\" " + why);
            };
            // One name of the word, with its kind noted.
            const auto nameIn = [&](std::string name) {
                const auto colon = name.find(':');
                const std::string kind = colon == std::string::npos ? "" : name.substr(colon + 1);
                name.resize(std::min(colon, name.size()));
                const auto isNameCharacter = [](char c) {
                    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
                };
                if (name.empty() || !std::all_of(name.begin(), name.end(), isNameCharacter))
                    fail("is not a name, nor two names joined by -> or ~>");
                if (colon == std::string::npos)
                    return name;
                if (!typeOfKind(kind))
                    fail("has no kind of object \"" + kind + "\"");
                const auto known = kindsOf_.find(name);
                const std::string& before = known != kindsOf_.end() ? known->second : kinds[name];
                if (!before.empty() && before != kind)
                    fail("gives " + name + " the kind " + kind + ", which is " + before);
                if (known == kindsOf_.end())
                    kinds[name] = kind;
                return name;
            };
            Word word;
            const auto arrow = std::min(text.find("->"), text.find("~>"));
            if (arrow == std::string::npos) {
                word.up = nameIn(text);
            } else {
                word.backlink = text[arrow] == '~';
                word.up = nameIn(text.substr(0, arrow));
                word.down = nameIn(text.substr(arrow + 2));
            }
            words.push_back(std::move(word));
        }
        const auto objectOf = [&](const std::string& name) {
            if (const auto known = nodes_.find(name); known != nodes_.end())
                return known->second;
            const auto given = kinds.find(name);
            const std::string kind = given == kinds.end() || given->second.empty() ? "part" : given->second;
            auto object = factory->createObject(u(*typeOfKind(kind)), u(name), model);
            if (!object)
                throw std::runtime_error("graph: the core made no " + kind + " " + name);
            nodes_.emplace(name, object);
            kindsOf_.emplace(name, kind);
            names_[object->getGuid()] = name;
            made_.push_back(object);
            made(name, object);
            return object;
        };
        for (const auto& word : words) {
            const auto up = objectOf(word.up);
            if (word.down.empty())
                continue;
            const auto down = objectOf(word.down);
            if (word.backlink)
                up.cast<Host::IEngineeringObject>()->addBacklink(down);
            else
                manager->addDependency(up, down, false);
        }
        return nodes_;
    }
    /// The object `graph` made under that name; throws std::out_of_range when there is none.
    Object node(std::string_view name) const {
        const auto found = nodes_.find(name);
        if (found == nodes_.end())
            throw std::out_of_range("the graph has no object \"" + std::string(name) + "\"");
        return found->second;
    }
    /// The objects `graph` made since the last `forgetNodes`, in the order it made them.
    const std::vector<Object>& madeNodes() const { return made_; }
    /// The names `graph` gave the objects of `guids`, in their order; "?" for a Guid it made no object of.
    std::vector<std::string> names(const QuorSequence<Guid>& guids) const {
        std::vector<std::string> result;
        for (const auto& guid : guids) {
            const auto found = names_.find(guid);
            result.push_back(found == names_.end() ? "?" : found->second);
        }
        return result;
    }
    /// Forgets the names, so that the next `graph` makes its objects anew (another case of a table); the
    /// objects stay in the model, and `names` still knows them.
    void forgetNodes() {
        nodes_.clear();
        kindsOf_.clear();
        made_.clear();
    }
    /// Told of each object `graph` makes, before its edges are added: where a derived fixture gives it its
    /// starting state and what it does when called.
    virtual void made(const std::string& name, const Object& object) {
        static_cast<void>(name);
        static_cast<void>(object);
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
    /// The host's manager of the "Part::Part" type, through which a test sets what parts do when called;
    /// the parts behave as by default again once the test is over.
    QuorSmartPointer<Host::TypeManager> parts;

private:
    static std::optional<std::string_view> typeOfKind(std::string_view kind) {
        for (const auto& [word, type] : graphNodeKinds)
            if (word == kind)
                return type;
        return std::nullopt;
    }

    Nodes nodes_;
    std::map<std::string, std::string, std::less<>> kindsOf_;
    std::map<Guid, std::string> names_;
    std::vector<Object> made_;
};

} // namespace Quor::Testing
