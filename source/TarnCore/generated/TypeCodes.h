#pragma once

#include <Quor/Sequence.h>
#include <Quor/TypeCode.h>

namespace Quor::Tarn::generated {

/// Fills `codes` with the type codes of everything the core service's interfaces use: exactly 252 entries.
/// The dependency manager answers the same list.
void fillCoreTypeCodes(QuorSequence<QuorTypeCode_24_8>& codes);

/// Fills `codes` with the type codes of the upgrade service: exactly 6 entries.
void fillUpgradeTypeCodes(QuorSequence<QuorTypeCode_24_8>& codes);

} // namespace Quor::Tarn::generated
