#pragma once

// The back-links file: per object type, which back links of an object count as its downstream
// dependencies when objects are brought up to date in bulk. The reader takes a parsed document, so it
// needs no service; finding and parsing the file is the caller's business.
//
//     <Tarn>
//       <Object type="Simulation.Part"/>                  every back link of a part
//       <Object type="Simulation.Mesh">
//         <Backlink type="Simulation.MeshRegion"/>        only these back links of a mesh
//       </Object>
//     </Tarn>

#include <Quor/Result.h>
#include <Quor/Services/XmlDom.h>
#include <Quor/SmartPointer.h>
#include <Quor/StringUtility.h>

#include <absl/container/btree_map.h>
#include <absl/functional/function_ref.h>

#include <cstdint>
#include <vector>

namespace Quor::Tarn {

/// The name of the file in the framework's "Resource" directories.
inline constexpr char16_t backlinksFileName[] = u"DMBacklinksToBulkGenerate.xml";

/// Object type -> the back-link types admitted for its objects, in file order. An empty list admits every
/// back link; a type that is not a key admits none. Keys compare exactly, by UTF-16 code units.
using BacklinkTypeMap = absl::btree_map<UnicodeString, std::vector<UnicodeString>>;

/// Adds to `types` an entry for each "Object" child of the root "Tarn": its "type" with the "type" of each
/// of its "Backlink" children, unless `types` has that type already. Other nodes are skipped; a missing
/// attribute reads as an empty name. At `diagnosticsLevel` 2 or more each type and back-link type is
/// traced as it is read, a repeated type included.
///
/// Gives a failed read of the root unchanged, 110 for a document without a root element and 111 for a
/// root of another name; both carry the file name and the module id that `resultModuleId` gives, which is
/// asked only then. `types` is unchanged after a failure.
QuorResult_24_8 readBacklinkTypes(const QuorSmartPointer<Plix::QuorIDOMDocument>& document,
                                  int64_t diagnosticsLevel, absl::FunctionRef<uint32_t()> resultModuleId,
                                  BacklinkTypeMap& types);

} // namespace Quor::Tarn
