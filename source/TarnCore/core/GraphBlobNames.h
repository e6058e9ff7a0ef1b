#pragma once

// The blobs in which a model keeps its dependency graph, their lookup and the messages of their failures.
// Their names are those of stored projects: the model's name followed by the suffix.

#include <Quor/PersistenceFW/Blob.h>
#include <Quor/PersistenceFW/Container.h>
#include <Quor/SmartPointer.h>
#include <Quor/StringUtility.h>

#include <optional>

namespace Quor::Tarn {

/// The graph blob of a model, and of the copy model of the immutable-copy environment.
inline constexpr auto graphBlobSuffix = "_DependencyManagerGraphBlob";
/// The blob that older projects keep the graph in; opening or upgrading a model reads it when there is no
/// graph blob.
inline constexpr auto legacyGraphBlobSuffix = "DependencyManagerGraph";

/// The messages of a blob of the dependency manager (the graph, or the environment's mapping) whose data
/// cannot be written, and of a graph blob whose data cannot be read.
inline constexpr auto graphBlobWriteError = "Error writing data to Blob to persist the Dependency Manager. ";
inline constexpr auto graphBlobReadError =
    "Error retrieving data from Blob to populate the Dependency Manager. ";

/// The blob `name` of `container`, or nothing when the container holds no blob of that name. A lookup that
/// fails for another reason throws `message` with its result: a blob taken for missing would be created
/// empty, or its graph left out, and the next save would store that over the graph the model has.
std::optional<QuorSmartPointer<PersistenceFW::CAEData::IBlob>>
findBlobIfAny(const QuorSmartPointer<PersistenceFW::CAEData::IContainer>& container,
              const UnicodeString& name, const char* message);

} // namespace Quor::Tarn
