#include "generated/Common.h"

namespace Quor::Tarn::generated {

std::string tagWithServiceTable(const std::string& options) {
    if (options.empty())
        return "#=" + std::string(serviceTableName);
    return options + ",serviceTable=" + std::string(serviceTableName);
}

} // namespace Quor::Tarn::generated
