#pragma once

#include <Quor/Interface.h>

#include <string_view>

namespace Quor::Tarn {

/// The factory of one extension, which a type manager makes when the extension is registered with it. The
/// core only hands such factories on; their operations are the type manager's business.
class ITarnExtensionFactory : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.Tarn.ITarnExtensionFactory";

protected:
    ~ITarnExtensionFactory() = default;
};

} // namespace Quor::Tarn
