// The immutable-copy environment: which working-set object each object of the environment's copy stands
// for. Making copies, translating Guids and storing the mapping come with the copy operations.

#include "core/TarnCore.h"

namespace Quor::Tarn {

void TarnCore::clearWorkingSetToICMapping() {
    workingSetToICMap.clear();
    icToWorkingSetMap.clear();
}

void TarnCore::resetICEnvironment() {
    clearWorkingSetToICMapping();
    immutableCopyRoot.reset();
}

} // namespace Quor::Tarn
