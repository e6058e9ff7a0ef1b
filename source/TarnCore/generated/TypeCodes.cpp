/*
 * Fills a caller's sequence with the type codes of a service's interfaces and of the types their
 * operations use. Two compile-time tables hold the lists in run-length form, one row for a type
 * and the number of entries it takes. A shared routine sizes the sequence from the sum of a
 * table's counts and expands the rows in table order. The sums are checked at compile time.
 */
#include "generated/TypeCodes.h"

#include <array>
#include <cstddef>
#include <span>

namespace Quor::Tarn::generated {

namespace {

using Accessor = QuorTypeCode_24_8 (*)();

/// One accessor and how many entries of the list it fills, one after the other.
struct TypeUse {
    // A function pointer rather than a code, so that the tables can be compile-time constants
    // while the codes are fetched only when a list is filled.
    Accessor accessor;
    // A count of 0 would drop the type from the list without any error.
    std::size_t entries;
};

// The interfaces the core declares, by dotted name; then the generic service; then one entry for each use
// of a named type as a parameter or result of their operations, by dotted name, equal types together.
constexpr std::array coreTypeUses = std::to_array<TypeUse>({
    {&typeCode<"Quor.Framework.QuorIEventListener">, 1},
    {&typeCode<"Quor.Framework.QuorIObjectCleanup">, 1},
    {&typeCode<"Quor.Framework.Scripting.QuorITypeProvider">, 1},
    {&typeCode<"Quor.PersistenceFW.CAEData.IDatabaseUpgradeCallbackV2">, 1},
    {&typeCode<"Quor.PersistenceFW.CAEData.IPFWDependencyChangeURListener">, 1},
    {&typeCode<"Quor.PersistenceFW.CAEData.IPFWInteractionMoveURListener">, 1},
    {&typeCode<"Quor.PersistenceFW.CAEData.IPFWRemoveListener">, 1},
    {&typeCode<"Quor.Tarn.ITarnCoreAccessor">, 1},
    {&typeCode<"Quor.Tarn.ITarnDependencyManager">, 1},
    {&typeCode<"Quor.Tarn.ITarnExtensionManager">, 1},
    {&typeCode<"Quor.Tarn.ITarnICEnvironment">, 1},
    {&typeCode<"Quor.Tarn.ITarnLocalize">, 1},
    {&typeCode<"Quor.Tarn.ITarnLocalizeBaseNames">, 1},
    {&typeCode<"Quor.Tarn.ITarnObjectCollection">, 1},
    {&typeCode<"Quor.Tarn.ITarnProject">, 1},
    {&typeCode<"Quor.Tarn.ITarnProxyCache">, 1},
    {&typeCode<"Quor.Tarn.ITarnResultResources">, 1},
    {&typeCode<"Quor.Tarn.ITarnStatus">, 1},
    {&typeCode<"Quor.Tarn.ITarnUndoRedo">, 1},
    {&typeCode<"Quor.Tarn.ITarnUtility">, 1},
    {&typeCode<"Quor.Tarn.IZelPartName">, 1},
    {&quorIServiceTypeCode, 1},
    {&typeCode<"Quor.Framework.QuorIConfiguration">, 3},
    {&typeCode<"Quor.Framework.QuorIEventManager">, 1},
    {&typeCode<"Quor.Framework.QuorUUIDSequence">, 4},
    {&typeCode<"Quor.PersistenceFW.CAEData.IInstance">, 4},
    {&typeCode<"Quor.PersistenceFW.CAEData.IModel">, 7},
    {&typeCode<"Quor.PersistenceFW.CAEData.IPFW">, 1},
    {&typeCode<"Quor.PersistenceFW.CAEData.IPFWURListener">, 1},
    {&typeCode<"Quor.PersistenceFW.CAEData.IPFWUndoRedo">, 1},
    {&typeCode<"Quor.PersistenceFW.CAEData.IPersistentObject">, 12},
    {&anySequenceTypeCode, 2},
    {&unicodeStringSequenceTypeCode, 5},
    {&typeCode<"Quor.Services.TypeRegistry.ITypeRegistry">, 1},
    {&typeCode<"Quor.Tarn.BaseNameSequence">, 1},
    {&typeCode<"Quor.Tarn.ChangeLists">, 1},
    {&typeCode<"Quor.Tarn.DeferredNodeOperation">, 1},
    {&typeCode<"Quor.Tarn.DependencyCheckOptions">, 2},
    {&typeCode<"Quor.Tarn.Guid">, 68},
    {&typeCode<"Quor.Tarn.GuidPairSequence">, 2},
    {&typeCode<"Quor.Tarn.GuidSequence">, 35},
    {&typeCode<"Quor.Tarn.ITarnExtensionFactory">, 1},
    {&typeCode<"Quor.Tarn.ITarnModel">, 1},
    {&typeCode<"Quor.Tarn.ITarnObject">, 42},
    {&typeCode<"Quor.Tarn.ITarnObjectManager">, 3},
    {&typeCode<"Quor.Tarn.ITarnObjectSequence">, 11},
    {&typeCode<"Quor.Tarn.ITarnObjectService">, 1},
    {&typeCode<"Quor.Tarn.NodeRemovalLists">, 3},
    {&typeCode<"Quor.Tarn.NodeState">, 4},
    {&typeCode<"Quor.Tarn.ObjectKind">, 3},
    {&typeCode<"Quor.Tarn.OrphaningRuleSequence">, 2},
    {&typeCode<"Quor.Tarn.RemoteKernelDataPart1">, 2},
    {&typeCode<"Quor.Tarn.RemoteKernelDataPart2">, 1},
    {&typeCode<"Quor.Tarn.UndoSupportMode">, 1},
    {&typeCode<"Quor.Tarn.UpdateMode">, 1},
    {&typeCode<"Quor.Util.SystemUtils.QuorIFileUtils">, 1},
    {&typeCode<"Quor.Util.Units.QuorIUnits">, 1},
});

// Five rows give six entries, since the last row counts twice: 1 + 1 + 1 + 1 + 2.
constexpr std::array upgradeTypeUses = std::to_array<TypeUse>({
    {&typeCode<"Quor.Framework.Scripting.QuorITypeProvider">, 1},
    {&typeCode<"Quor.PersistenceFW.CAEData.IDatabaseUpgradeCallbackV2">, 1},
    {&quorIServiceTypeCode, 1},
    {&typeCode<"Quor.PersistenceFW.CAEData.IModel">, 1},
    {&typeCode<"Quor.PersistenceFW.CAEData.IPersistentObject">, 2},
});

// Runs at compile time for the checks below and at run time to size the sequence, so both rest on
// the same sum.
constexpr std::size_t entryCount(std::span<const TypeUse> uses) {
    std::size_t count = 0;
    for (const auto& use : uses)
        count += use.entries;
    return count;
}

// 21 declared interfaces, 1 generic service and 230 uses make 252. A row added, removed or
// recounted breaks the build until the total is changed with it; two errors that cancel out, or
// rows in the wrong order, still pass.
static_assert(entryCount(coreTypeUses) == 252);
static_assert(entryCount(upgradeTypeUses) == 6);

// Replaces the contents of `codes` with the expanded table; entries from an earlier call do not
// survive, as each position is set anew.
void fill(QuorSequence<QuorTypeCode_24_8>& codes, std::span<const TypeUse> uses) {
    codes.detach();
    // The full length must be set before the loop, which assigns by position and does not append.
    codes.resize(entryCount(uses));
    // Runs on across the rows and ends equal to the length set above. For the upgrade table the
    // first four rows fill positions 0 to 3 and the last row fills 4 and 5 with the same type.
    std::size_t index = 0;
    for (const auto& use : uses)
        for (std::size_t i = 0; i < use.entries; ++i)
            codes.set(index++, use.accessor());
}

} // namespace

// The dependency manager gives this list too, through the shared type provider, so a type listed
// here is not necessarily one that its own `getInterface` table answers.
void fillCoreTypeCodes(QuorSequence<QuorTypeCode_24_8>& codes) {
    fill(codes, coreTypeUses);
}

void fillUpgradeTypeCodes(QuorSequence<QuorTypeCode_24_8>& codes) {
    fill(codes, upgradeTypeUses);
}

} // namespace Quor::Tarn::generated
