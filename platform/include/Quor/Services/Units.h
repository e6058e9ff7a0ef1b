#pragma once

// The units service "Quor.Util.Units".

#include "Quor/Interface.h"

#include <string_view>

namespace Quor::Util::Units {

/// Unit conversion; the component only holds the handle and hands it on.
class QuorIUnits : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.Util.Units.QuorIUnits";

protected:
    ~QuorIUnits() = default;
};

} // namespace Quor::Util::Units
