#pragma once

// The configuration manager "Quor.Framework.ConfigurationManager" with its named configurations, and the
// framework environment lists.

#include "Quor/Export.h"
#include "Quor/Interface.h"
#include "Quor/Result.h"
#include "Quor/Sequence.h"
#include "Quor/SmartPointer.h"
#include "Quor/StringUtility.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace Quor {

/// One named set of typed keys, filled from configuration files. On a failed read every out value keeps
/// what it held, unless the operation says otherwise.
class QuorIConfiguration : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.Framework.QuorIConfiguration";

    /// Loads the file at `path` into this configuration; `messages` receives the loader's warnings. The
    /// component passes an empty `prefix`, 3, 2 and 1000; their meaning is the service's.
    virtual QuorResult_24_8 loadFile(const UnicodeString& path, const UnicodeString& prefix, int32_t format,
                                     int32_t mergeMode, QuorSequence<UnicodeString>& messages,
                                     int32_t limit) = 0;
    /// `value` receives the key's text. With `flags` 1 a missing key gives an empty text and OK; with 0 it
    /// fails.
    virtual QuorResult_24_8 getString(const UnicodeString& key, int32_t flags, UnicodeString& value) = 0;
    /// Replaces `values` by the key's list of texts, in the configuration's order; `flags` as for getString.
    virtual QuorResult_24_8 getStringList(const UnicodeString& key, int32_t flags,
                                          QuorSequence<UnicodeString>& values) = 0;
    /// `value` receives the key's number; fails, leaving it as it was, for a missing or non-numeric key.
    virtual QuorResult_24_8 getInteger(const UnicodeString& key, int64_t& value) = 0;
    /// `value` receives the key's truth value; fails, leaving it as it was, for a missing or non-boolean key.
    virtual QuorResult_24_8 getBoolean(const UnicodeString& key, bool& value) = 0;

protected:
    ~QuorIConfiguration() = default;
};

/// Hands out the named configurations, such as "QuorKernelConfiguration".
class QuorIConfigurationManager : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.Framework.QuorIConfigurationManager";

    /// The configuration of that name, made empty on its first request and the same one on every later
    /// request; `configuration` is empty after a failure.
    virtual QuorResult_24_8 getConfiguration(const UnicodeString& name,
                                             QuorSmartPointer<QuorIConfiguration>& configuration) = 0;

protected:
    ~QuorIConfigurationManager() = default;
};

/// The framework environment list of that name (such as "Resource"), as 8-bit texts in its order; empty when
/// there is none. May be called from any thread.
QUOR_KERNEL_API QuorSequence<std::string> getQuorEnv_24_8(const std::string& name);

/// Makes `values` the environment list `name` of the process; an empty list removes it. Set by the host.
QUOR_KERNEL_API void setQuorEnv_24_8(const std::string& name, const QuorSequence<std::string>& values);

} // namespace Quor
