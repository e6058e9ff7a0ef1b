#pragma once

// "Quor.Util.SystemUtils": file tests and directory listings on the local file system. One object answers
// QuorIFileUtils, QuorIPathUtils and QuorIOSUtils.

#include <Quor/Interface.h>
#include <Quor/SmartPointer.h>

namespace Quor::Host {

/// A new system-utilities service. Paths are UTF-8 file-system paths, used as given. In `checkAccess` the
/// mode is a sum of 1 (read), 2 (write) and 4 (execute); 0 asks only that the file exists. `listFiles`
/// matches names with shell wildcards; `kinds` is a sum of 1 (regular files), 2 (directories) and 4
/// (anything else); `depth` is how many levels below the directory are searched, their names given
/// relative to it.
QuorSmartPointer<QuorIService> createSystemUtils();

} // namespace Quor::Host
