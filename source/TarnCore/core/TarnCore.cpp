#include "core/TarnCore.h"

#include "generated/Exceptions.h"

namespace Quor::Tarn {

TarnCore::TarnCore(QuorIFactoryAccess* factoryAccess)
    : TarnCoreBase(factoryAccess) {}

TarnCore::~TarnCore() = default;

QuorResult_24_8 TarnCore::cleanup() {
    // Nothing is held yet that would need releasing before the framework lets go of the service.
    return {};
}

void TarnCore::setCoreDiagnosticsLevel(int64_t /*level*/) {
    throwNotBuiltYet("ITarnUtilityInterface::setDiagnosticsLevel");
}

void TarnCore::setDependencyManagerDiagnosticsLevel(int64_t /*level*/) {
    throwNotBuiltYet("ITarnDependencyManagerInterface::setDiagnosticsLevel");
}

} // namespace Quor::Tarn
