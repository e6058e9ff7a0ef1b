#pragma once

// The default base names of new objects, one per object kind, which a client may replace.

#include "TarnCore/ObjectKind.h"

#include <Quor/Interface.h>
#include <Quor/Sequence.h>
#include <Quor/StringUtility.h>

#include <string_view>

namespace Quor::Tarn {

/// One replacement for `ITarnLocalizeBaseNamesInterface::setBaseNames`.
struct BaseNameEntry {
    ObjectKind kind = ObjectKind::Unsupported;
    UnicodeString name;
};

/// The base names that the core keeps while name management is on; while it is off the core keeps none.
/// None of the operations starts the core. Every operation may be called from any thread: one lock guards
/// the names, taken for each name on its own, so a `setBaseNames` of another thread may come between two
/// entries of one.
class ITarnLocalizeBaseNamesInterface : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.Tarn.ITarnLocalizeBaseNames";

    /// Replaces the base name of a kind the core holds; throws QuorUserException_24 naming the kind for
    /// any other kind, which is every kind before the start or while name management is off.
    virtual void setBaseName(ObjectKind kind, const UnicodeString& name) = 0;
    /// `setBaseName` for each entry in order; the first refused entry throws and leaves the entries before it
    /// replaced.
    virtual void setBaseNames(const QuorSequence<BaseNameEntry>& entries) = 0;
    /// The base name of the kind, or an empty text when the core holds none for it.
    virtual UnicodeString getBaseName(ObjectKind kind) = 0;

protected:
    ~ITarnLocalizeBaseNamesInterface() = default;
};

} // namespace Quor::Tarn
