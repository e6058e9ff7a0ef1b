#pragma once

// The system-utilities service "Quor.Util.SystemUtils": file tests and listings. One service object
// answers all three interfaces; the path and operating-system utilities are reached by cast.

#include "Quor/Interface.h"
#include "Quor/Result.h"
#include "Quor/Sequence.h"
#include "Quor/StringUtility.h"

#include <cstdint>
#include <string_view>

namespace Quor::Util::SystemUtils {

/// File tests and directory listings. Paths are used as given: nothing is trimmed or normalised.
class QuorIFileUtils : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.Util.SystemUtils.QuorIFileUtils";

    /// `exists` is true when `path` names a regular file; it is false after a failed result.
    virtual QuorResult_24_8 fileExists(const UnicodeString& path, bool& exists) = 0;
    /// `exists` is true when `path` names anything at all (file or directory); false after a failure.
    virtual QuorResult_24_8 pathExists(const UnicodeString& path, bool& exists) = 0;
    /// `exists` is true when `path` names a directory; false after a failure.
    virtual QuorResult_24_8 directoryExists(const UnicodeString& path, bool& exists) = 0;
    /// OK when `path` is a file that allows the access `mode` asks for (1: reading); fails otherwise.
    virtual QuorResult_24_8 checkAccess(const UnicodeString& path, int32_t mode) = 0;
    /// Replaces `names` by the sorted names (no directory) of the files in `directory` that match `pattern`;
    /// `kinds` 7 and `depth` 0 ask for every kind of file and none below. Empty after a failure.
    virtual QuorResult_24_8 listFiles(const UnicodeString& directory, const UnicodeString& pattern,
                                      int32_t kinds, int32_t depth, QuorSequence<UnicodeString>& names) = 0;

protected:
    ~QuorIFileUtils() = default;
};

/// Path utilities of the same service; the component only holds the handle and hands it on.
class QuorIPathUtils : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.Util.SystemUtils.QuorIPathUtils";

protected:
    ~QuorIPathUtils() = default;
};

/// Operating-system utilities of the same service; the component only holds the handle and hands it on.
class QuorIOSUtils : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.Util.SystemUtils.QuorIOSUtils";

protected:
    ~QuorIOSUtils() = default;
};

} // namespace Quor::Util::SystemUtils
