#pragma once

// What the store's tests share: a store with its interfaces, a scenario project, and a text of a whole
// project written through the framework's interfaces, to compare a project with what it must hold.

#include <persistence/Persistence.h>

#include <Quor/PersistenceFW/PersistenceFW.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iomanip>
#include <numeric>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace Quor::Testing {

using namespace PersistenceFW::CAEData;
using Host::IObjectStore;
using Host::IStoredObject;
using ObjectList = QuorSequence<QuorSmartPointer<IPersistentObject>>;

inline UnicodeString u(std::string_view text) {
    return uStringFromString(text);
}

inline std::string text(const UnicodeString& value) {
    return stringFromUString(value);
}

/// Fails the test with the result's message when it is not OK.
#define EXPECT_OK(call)                                                                                      \
    do {                                                                                                     \
        const ::Quor::QuorResult_24_8 result_ = (call);                                                      \
        EXPECT_TRUE(result_.isOK()) << #call << ": " << result_.toString();                                  \
    } while (false)
#define ASSERT_OK(call)                                                                                      \
    do {                                                                                                     \
        const ::Quor::QuorResult_24_8 result_ = (call);                                                      \
        ASSERT_TRUE(result_.isOK()) << #call << ": " << result_.toString();                                  \
    } while (false)

/// A persistence service with the interfaces the tests use.
struct Store {
    Store()
        : service(Host::createPersistenceService())
        , store(service.cast<IObjectStore>())
        , pfw(service.cast<IPFW>())
        , session(service.cast<IPersistenceSession>()) {}

    QuorSmartPointer<IModel> model(std::string_view name) const {
        QuorSmartPointer<IModel> found;
        EXPECT_OK(pfw->openModel(u(name), found));
        return found;
    }

    QuorSmartPointer<QuorIService> service;
    QuorSmartPointer<IObjectStore> store;
    QuorSmartPointer<IPFW> pfw;
    QuorSmartPointer<IPersistenceSession> session;
};

inline QuorSmartPointer<IPersistentObject> child(const QuorSmartPointer<IPersistentObject>& parent,
                                                 std::string_view typeName, std::string_view name) {
    QuorSmartPointer<IPersistentObject> made;
    EXPECT_OK(parent.cast<IStoredObject>()->createChild(u(typeName), u(name), made));
    return made;
}

inline void setAttribute(const QuorSmartPointer<IPersistentObject>& object, std::string_view name,
                         QuorAny value) {
    EXPECT_OK(object.cast<IStoredObject>()->setAttribute(u(name), value));
}

inline void link(const QuorSmartPointer<IPersistentObject>& object, std::string_view role,
                 const ObjectList& targets) {
    EXPECT_OK(object.cast<IStoredObject>()->setLinks(std::string(role), targets));
}

inline QuorSmartPointer<IBlob> blob(const QuorSmartPointer<IPersistentObject>& container,
                                    std::string_view name, std::string_view content) {
    BlobInfo info;
    info.name = u(name);
    info.version = "1.0.0.0";
    QuorSmartPointer<IBlob> made;
    EXPECT_OK(container.cast<IContainer>()->createBlob(info, made));
    EXPECT_OK(made->writeData(QuorSequence<uint8_t>(std::vector<uint8_t>(content.begin(), content.end()))));
    return made;
}

/// The scenario: two models; parts, an assembly with an instance, a dynamic persistent object, a
/// coordinate system, a hidden container; values of every storable kind, links, flags, blobs.
inline void buildScenario(const Store& s) {
    QuorSmartPointer<IModel> wingModel, tailModel;
    ASSERT_OK(s.store->createModel(u("Wing"), wingModel));
    ASSERT_OK(s.store->createModel(u("Tail"), tailModel));
    const auto wing = wingModel.cast<IPersistentObject>();

    const auto spar = child(wing, "Simulation.Part", "Spar");
    setAttribute(spar, "bool", QuorAny(true));
    setAttribute(spar, "int", QuorAny(int64_t{-5}));
    setAttribute(spar, "uint", QuorAny(uint64_t{18446744073709551615u}));
    setAttribute(spar, "real", QuorAny(2.5));
    setAttribute(spar, "string", QuorAny(std::string("a\0b", 3)));
    setAttribute(spar, "text", QuorAny(u("Fl\xC3\xBCgel")));
    setAttribute(spar, "bytes", QuorAny(QuorAny::Bytes{0, 255, 7}));
    setAttribute(spar, "list",
                 QuorAny(QuorSequence<QuorAny>{QuorAny(int64_t{1}),
                                               QuorAny(QuorSequence<QuorAny>{QuorAny(u("deep"))})}));
    EXPECT_OK(spar->setBitFlags(QuorSequence<uint8_t>{0, 3, 255}, 0b111));
    EXPECT_OK(spar->setRevision(42));
    blob(spar, "geometry", std::string_view("MARKER\0bytes", 12));
    blob(spar, "empty", "");

    const auto root = child(wing, "Simulation.Assembly", "Root Assembly");
    const auto instance = child(root, "Simulation.Instance", "SparInstance");
    link(instance, Host::StoreNames::targetLink, {spar});
    setAttribute(instance, Host::StoreNames::labelAttribute, QuorAny(u("left")));
    setAttribute(instance, Host::StoreNames::transformAttribute, QuorAny(std::string("1 0 0")));
    EXPECT_OK(spar->addDependencies({instance}));

    const auto region = child(wing, "Simulation.DynamicPersistentObject", "Region");
    setAttribute(region, Host::StoreNames::dynamicTypeNameAttribute,
                 QuorAny(u("Regions::ApplicationRegion")));
    link(region, Host::StoreNames::baseObjectLink, {spar});
    child(wing, "Simulation.CoordSystem", "Global");
    QuorSmartPointer<IContainer> hidden;
    EXPECT_OK(wingModel.cast<IContainer>()->createGenericContainer(u("Extension"), true, hidden));

    blob(tailModel.cast<IPersistentObject>(), "Tail_DependencyManagerGraphBlob", "");
}

/// What the scenario must hold after a commit and a reopen.
inline constexpr std::string_view scenarioText = R"(model Wing
  Simulation.Part Spar rev=42 flags=0,3,255
    @bool = true
    @bytes = bytes:00ff07
    @int = -5
    @list = [1, [text:deep]]
    @real = 2.5
    @string = string:610062
    @text = text:Flügel
    @uint = 18446744073709551615u
    ->dependents SparInstance
    blob geometry 1.0.0.0 4d41524b4552006279746573
    blob empty 1.0.0.0 
  Simulation.Assembly Root Assembly rev=0
    Simulation.Instance SparInstance rev=0
      @label = text:left
      @transform = string:3120302030
      ->target Spar
  Simulation.DynamicPersistentObject Region rev=0
    @dynamicTypeName = text:Regions::ApplicationRegion
    ->baseObject Spar
  Simulation.CoordSystem Global rev=0
  Simulation.GenericContainer Extension rev=0
    @hidden = true
model Tail
  blob Tail_DependencyManagerGraphBlob 1.0.0.0 
)";

/// The bytes in hexadecimal; a long content as its size, its first bytes and the sum of all of them.
inline std::string hex(const std::vector<uint8_t>& bytes) {
    std::ostringstream out;
    const std::size_t shown = std::min<std::size_t>(bytes.size(), 32);
    for (std::size_t i = 0; i < shown; ++i)
        out << std::hex << std::setw(2) << std::setfill('0') << int{bytes[i]};
    if (bytes.size() > shown)
        out << std::dec << "... " << bytes.size() << " bytes, sum "
            << std::accumulate(bytes.begin(), bytes.end(), uint64_t{0});
    return out.str();
}

inline std::string valueText(const QuorAny& value) {
    std::ostringstream out;
    if (value.holds<bool>())
        out << (value.as<bool>() ? "true" : "false");
    else if (value.holds<int64_t>())
        out << value.as<int64_t>();
    else if (value.holds<uint64_t>())
        out << value.as<uint64_t>() << "u";
    else if (value.holds<double>())
        out << value.as<double>();
    else if (value.holds<std::string>())
        out << "string:" << hex({value.as<std::string>().begin(), value.as<std::string>().end()});
    else if (value.holds<UnicodeString>())
        out << "text:" << text(value.as<UnicodeString>());
    else if (value.holds<QuorAny::Bytes>())
        out << "bytes:" << hex(value.as<QuorAny::Bytes>());
    else if (value.holds<QuorSequence<QuorAny>>()) {
        out << "[";
        const char* separator = "";
        for (const auto& element : value.as<QuorSequence<QuorAny>>())
            out << std::exchange(separator, ", ") << valueText(element);
        out << "]";
    } else
        out << QuorAny::kindName(value.value());
    return out.str();
}

inline std::string nameOf(const QuorSmartPointer<IPersistentObject>& object) {
    UnicodeString name;
    EXPECT_OK(object->getName(name));
    return text(name);
}

inline void describe(const QuorSmartPointer<IPersistentObject>& object, int depth, std::ostream& out) {
    const std::string indent(2 * depth, ' ');
    const auto stored = object.cast<IStoredObject>();
    Guid guid;
    EXPECT_OK(object->getGuid(guid));
    EXPECT_NE(guid.first, 0u);
    EXPECT_NE(guid.second, 0u);
    if (depth == 0) {
        out << "model " << nameOf(object) << "\n";
    } else {
        UnicodeString typeName;
        EXPECT_OK(object->getTypeName(typeName));
        uint64_t revision = 0;
        EXPECT_OK(stored->getRevision(revision));
        out << indent << text(typeName) << " " << nameOf(object) << " rev=" << revision;
        std::string flags;
        for (int first = 0; first < 256; first += 64) {
            QuorSequence<uint8_t> indices;
            for (int i = 0; i < 64; ++i)
                indices.push_back(static_cast<uint8_t>(first + i));
            uint64_t bits = 0;
            EXPECT_OK(object->getBitFlags(indices, bits));
            for (int i = 0; i < 64; ++i)
                if ((bits >> i) & 1u)
                    flags += (flags.empty() ? "" : ",") + std::to_string(first + i);
        }
        out << (flags.empty() ? "" : " flags=" + flags) << "\n";
    }
    QuorSequence<UnicodeString> names;
    EXPECT_OK(stored->getAttributeNames(names));
    for (const auto& name : names) {
        QuorAny value;
        EXPECT_OK(stored->getAttribute(name, value));
        out << indent << "  @" << text(name) << " = " << valueText(value) << "\n";
    }
    for (const auto role : {Host::StoreNames::targetLink, Host::StoreNames::coordSystemLink,
                            Host::StoreNames::baseObjectLink, Host::StoreNames::dynamicObjectLink,
                            Host::StoreNames::dependentsLink, Host::StoreNames::appendagesLink}) {
        ObjectList targets;
        EXPECT_OK(stored->getLinks(std::string(role), targets));
        if (targets.empty())
            continue;
        out << indent << "  ->" << role;
        for (const auto& target : targets)
            out << " " << nameOf(target);
        out << "\n";
    }
    if (const auto container = object.tryCast<IContainer>()) {
        QuorSequence<QuorSmartPointer<IBlob>> blobs;
        EXPECT_OK(container->getBlobs(blobs));
        for (const auto& each : blobs) {
            BlobInfo info;
            QuorSequence<uint8_t> data;
            EXPECT_OK(each->getInfo(info));
            EXPECT_OK(each->readData(data));
            EXPECT_EQ(info.length, data.size());
            out << indent << "  blob " << text(info.name) << " " << info.version << " " << hex(data.values())
                << "\n";
        }
    }
    ObjectList children;
    EXPECT_OK(object->getChildren(children));
    for (const auto& each : children)
        describe(each, depth + 1, out);
}

/// The whole open project as text: each model in project order, each object with its children below it.
inline std::string projectText(const Store& s) {
    QuorSmartPointer<IProject> project;
    QuorSequence<ModelDescriptor> models;
    EXPECT_OK(s.session->getProject(project));
    if (!project)
        return "(no project)";
    EXPECT_OK(project->getModelDescriptors(models));
    std::ostringstream out;
    for (const auto& descriptor : models) {
        QuorSmartPointer<IModel> model;
        EXPECT_OK(s.pfw->openModel(descriptor, model));
        describe(model.cast<IPersistentObject>(), 0, out);
    }
    return out.str();
}

/// The project text of the file as a store that opens it afresh reads it.
inline std::string storedText(const std::filesystem::path& path) {
    Store reader;
    const auto result = reader.store->openProject(u(path.string()));
    if (result.failed())
        return "(refused: " + result.toString() + ")";
    return projectText(reader);
}

} // namespace Quor::Testing
