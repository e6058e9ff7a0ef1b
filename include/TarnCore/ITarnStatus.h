#pragma once

// Switches of the core's configuration that object components consult.

#include <Quor/Interface.h>

#include <string_view>

namespace Quor::Tarn {

/// Every operation reads or writes one flag: no lock, no start. Before the core has started the getters give
/// the defaults; afterwards the configured values.
class ITarnStatusInterface : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.Tarn.ITarnStatus";

    /// A flag kept for other components; the core never reads it. False until set.
    virtual bool getStatusFlag() = 0;
    virtual void setStatusFlag(bool value) = 0;
    /// The configuration switch `UseICM`; true by default.
    virtual bool useICM() = 0;
    /// The configuration switch `UseOrphaningRules`; true by default.
    virtual bool useOrphaningRules() = 0;
    /// The configuration switch `AddUndoSupportForObjectCreation`; true by default.
    virtual bool getAddUndoSupportForObjectCreation() = 0;

protected:
    ~ITarnStatusInterface() = default;
};

} // namespace Quor::Tarn
