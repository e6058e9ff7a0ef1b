#pragma once

// The core's configuration, schema loading and path abbreviations, and the plain-text contents report of
// the whole project on standard output. The report and the path listing leave the models they open to the
// persistence service.

#include <Quor/Interface.h>
#include <Quor/Sequence.h>
#include <Quor/SmartPointer.h>
#include <Quor/StringUtility.h>

#include <cstdint>
#include <string_view>

namespace Quor {
class QuorIConfiguration;
} // namespace Quor

namespace Quor::PersistenceFW::CAEData {
class IModel;
} // namespace Quor::PersistenceFW::CAEData

namespace Quor::Tarn {

using PersistenceFW::CAEData::IModel;

/// What the contents report does with each object, blob and base object it meets besides printing it; the
/// lines are the same whatever it does. Any other value acts as `None`.
enum class TocOptions : uint32_t {
    None = 0,
    /// Asks the object factory's `createObjectV2` for it by type name, name and parent, ignoring failures.
    CreateObjects = 1,
    /// Wraps it with the object factory's `wrapObject`, ignoring failures.
    WrapObjects = 2,
};

class ITarnUtilityInterface : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.Tarn.ITarnUtility";

    /// Sets the core's diagnostics level (0 writes no trace lines), at once and also before the start.
    virtual void setDiagnosticsLevel(int64_t level) = 0;
    /// Loads the schema definition files of every resource directory into the model's database, in order;
    /// throws TarnException at the first that fails, leaving those before it loaded.
    virtual void loadSchemaDefinitions(const QuorSmartPointer<IModel>& model) = 0;
    /// Writes the contents report of the whole project; throws TarnException when the persistence service
    /// fails, leaving the lines already written.
    virtual void printTOC() = 0;
    /// The abbreviation that object paths use for a persistence type id ("m" for a model); empty when none.
    virtual UnicodeString getTypeAbbreviation(uint32_t typeId) = 0;
    /// The contents report, then the attributes of each dynamic persistent object in it, once each; throws as
    /// `printTOC` does and when such an object cannot be wrapped.
    virtual void printDPOAttributes() = 0;
    /// Loads the configuration file and its diagnostics settings before the start; gives the configuration.
    /// Throws QuorUserException_24 once the core has started, TarnException when loading fails.
    virtual QuorSmartPointer<QuorIConfiguration> initializeConfiguration() = 0;
    /// Appends the path of every object of the project to `paths`, once each, as `findObjectByPath` reads it;
    /// throws TarnException when the persistence service fails, keeping the paths appended.
    virtual void listObjectPaths(QuorSequence<UnicodeString>& paths) = 0;
    /// `printTOC`, with each object also looked up as `options` selects.
    virtual void printTOCWithOptions(TocOptions options) = 0;
    /// The core's configuration, loaded through `initializeConfiguration` first when there is none yet, and
    /// throwing what that throws; empty when none could be had.
    virtual QuorSmartPointer<QuorIConfiguration> getConfiguration() = 0;

protected:
    ~ITarnUtilityInterface() = default;
};

} // namespace Quor::Tarn
