#pragma once

// The blobs in which a model keeps its dependency graph, and the messages of their failures. Their names are
// those of stored projects: the model's name followed by the suffix.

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

} // namespace Quor::Tarn
