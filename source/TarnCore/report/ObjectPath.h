#pragma once

// The object path of one stored object, as the path listing gives it and `findObjectByPath` reads it.

#include <Quor/PersistenceFW/PersistentObject.h>
#include <Quor/SmartPointer.h>
#include <Quor/StringUtility.h>

#include <absl/functional/function_ref.h>

#include <cstdint>

namespace Quor::Tarn {

/// The name of a model's root assembly: left out of the model's tree and walked after it, and giving no
/// token in the paths of the objects below it.
const UnicodeString& rootAssemblyName();

/// The object path of `object`: "//", then the tokens of it and of its parents, top-most first, separated by
/// "/". A token is the path abbreviation of the object's persistence type id (empty for an id without one),
/// ":" and the object's name; parents named "Root Assembly" give no token. "//" alone for an empty handle
/// or an object without a name. A failed read of a parent or of its name ends the path there, and so does a
/// parent met before on the way up, so that a cycle of parents cannot hold the walk.
UnicodeString buildObjectPath(const QuorSmartPointer<PersistenceFW::CAEData::IPersistentObject>& object,
                              absl::FunctionRef<UnicodeString(uint32_t)> abbreviation);

} // namespace Quor::Tarn
