#pragma once

// The project's SQLite file: made once, checked and read whole on open, and written by commits, each one
// transaction. Three tables: the project row, one row per stored object, one row per blob; each row carries
// the digest of its content, so that a load refuses a row that was damaged.

#include "persistence/Record.h"

#include <Quor/Result.h>

#include <cstdint>
#include <filesystem>

namespace Quor::Host::Persistence {

/// The header's application id ("QTRP") and schema version, checked before SQLite reads anything.
inline constexpr uint32_t projectApplicationId = 0x51545250;
inline constexpr uint32_t projectSchemaVersion = 1;

/// Makes a new project file holding the empty project `name`; fails, touching nothing, when `path`
/// exists. A failure leaves no file behind.
QuorResult_24_8 createProjectFile(const std::filesystem::path& path, const UnicodeString& name,
                                  LoadedProject& project);

/// Checks the file and reads it whole. A file that is no project, of another version or damaged gives
/// `storeFileRefusedCode` and is not written to; only a project with a hot journal, left by a process that
/// was killed during a commit, is rolled back to its last commit on the way, and only when the journal
/// rolled back into a copy of the file gives a sound project that the file as it stands may have come from:
/// when the file alone reads as a sound project, the copy must hold that project (by its name) at the
/// file's commit or the one before. A journal that does not fit is refused, and file and journal stay byte
/// for byte as they were.
QuorResult_24_8 loadProjectFile(const std::filesystem::path& path, LoadedProject& project);

/// Writes what changed since the last commit in one transaction and marks it committed (nothing at all
/// when nothing changed); a failure writes nothing and keeps the changes for the next commit. A hot journal
/// found beside the file is first tried as an open tries it. Called with the state's lock held.
QuorResult_24_8 commitProject(StoreState& state) ABSL_EXCLUSIVE_LOCKS_REQUIRED(state.mutex);

} // namespace Quor::Host::Persistence
