#include "services/SystemUtils.h"

#include "services/Faults.h"
#include "services/Results.h"

#include <Quor/Object.h>
#include <Quor/Services/SystemUtils.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <fnmatch.h>
#include <unistd.h>

namespace Quor::Host {

namespace {

namespace fs = std::filesystem;
using namespace Quor::Util::SystemUtils;

fs::path toPath(const UnicodeString& text) {
    return fs::path(stringFromUString(text));
}

QuorResult_24_8 fileFailure(HostResultCode code, const UnicodeString& path, const std::string& reason) {
    auto result = hostResult(code);
    result.addParam(path).addParam(reason);
    return result;
}

// The status of a path without following a final link; a missing path is no error.
QuorResult_24_8 statusOf(const UnicodeString& path, fs::file_status& status) {
    std::error_code error;
    status = fs::status(toPath(path), error);
    if (error && status.type() != fs::file_type::not_found)
        return fileFailure(fileNotReadableCode, path, error.message());
    return {};
}

int32_t kindOf(fs::file_type type) {
    switch (type) {
    case fs::file_type::regular:
        return 1;
    case fs::file_type::directory:
        return 2;
    default:
        return 4;
    }
}

class SystemUtils final : public QuorObject<QuorIService, QuorIFileUtils, QuorIPathUtils, QuorIOSUtils> {
public:
    QuorResult_24_8 fileExists(const UnicodeString& path, bool& exists) override {
        return test("QuorIFileUtils::fileExists", path, exists,
                    [](const fs::file_status& s) { return fs::is_regular_file(s); });
    }

    QuorResult_24_8 pathExists(const UnicodeString& path, bool& exists) override {
        return test("QuorIFileUtils::pathExists", path, exists,
                    [](const fs::file_status& s) { return fs::exists(s); });
    }

    QuorResult_24_8 directoryExists(const UnicodeString& path, bool& exists) override {
        return test("QuorIFileUtils::directoryExists", path, exists,
                    [](const fs::file_status& s) { return fs::is_directory(s); });
    }

    QuorResult_24_8 checkAccess(const UnicodeString& path, int32_t mode) override {
        if (auto fault = passFault("QuorIFileUtils::checkAccess"); fault.failed())
            return fault;
        fs::file_status status;
        if (auto result = statusOf(path, status); result.failed())
            return result;
        if (!fs::is_regular_file(status))
            return fileFailure(fileNotReadableCode, path,
                               fs::exists(status) ? "it is no regular file" : "it does not exist");
        const int wanted = ((mode & 1) ? R_OK : 0) | ((mode & 2) ? W_OK : 0) | ((mode & 4) ? X_OK : 0);
        if (::access(stringFromUString(path).c_str(), wanted == 0 ? F_OK : wanted) != 0)
            return fileFailure(fileNotReadableCode, path, "access is denied");
        return {};
    }

    QuorResult_24_8 listFiles(const UnicodeString& directory, const UnicodeString& pattern, int32_t kinds,
                              int32_t depth, QuorSequence<UnicodeString>& names) override {
        names.clear();
        if (auto fault = passFault("QuorIFileUtils::listFiles"); fault.failed())
            return fault;
        const fs::path root = toPath(directory);
        const std::string glob = stringFromUString(pattern);
        std::vector<std::string> found;
        std::error_code error;
        fs::recursive_directory_iterator entries(root, error);
        for (; !error && entries != fs::recursive_directory_iterator(); entries.increment(error)) {
            const auto& entry = *entries;
            std::error_code typeError;
            const auto type = entry.status(typeError).type();
            if (type == fs::file_type::directory && entries.depth() >= depth)
                entries.disable_recursion_pending();
            const std::string name = entry.path().filename().string();
            if ((kindOf(type) & kinds) != 0 && ::fnmatch(glob.c_str(), name.c_str(), 0) == 0)
                found.push_back(entry.path().lexically_relative(root).string());
        }
        if (error)
            return fileFailure(directoryNotListedCode, directory, error.message());
        std::sort(found.begin(), found.end());
        for (const auto& name : found)
            names.push_back(uStringFromString(name));
        return {};
    }

private:
    template <class Test>
    static QuorResult_24_8 test(std::string_view operation, const UnicodeString& path, bool& answer,
                                Test&& holds) {
        answer = false;
        if (auto fault = passFault(operation); fault.failed())
            return fault;
        fs::file_status status;
        if (auto result = statusOf(path, status); result.failed())
            return result;
        answer = holds(status);
        return {};
    }
};

} // namespace

QuorSmartPointer<QuorIService> createSystemUtils() {
    return makeObject<QuorIService, SystemUtils>();
}

} // namespace Quor::Host
