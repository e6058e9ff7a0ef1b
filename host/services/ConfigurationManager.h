#pragma once

// "Quor.Framework.ConfigurationManager": named configurations of typed keys, filled from configuration
// files. A file is one <Configuration> element holding <Key name="..." type="..."> elements; the type is
// bool (true, false, 1 or 0), integer (a decimal 64-bit number), string (the text as it stands) or list
// (<Item> children, each a text). Values of bool and integer keys may have blanks around them.
//
// `loadFile` puts `prefix` before every key name; the keys of the file replace keys of the same name and
// leave the others. `format` and `mergeMode` are not looked at; `limit`, when positive, is the greatest
// number of keys one file may hold. A file that fails to load changes nothing.
//
// Reads: a key missing from the configuration leaves the out value of getBoolean and getInteger unchanged
// with an OK result; getString and getStringList give an empty value and OK with flag 1, and fail with flag
// 0. A key of another type fails, naming the key; getString also reads bool and integer keys, as written.

#include <Quor/Interface.h>
#include <Quor/Result.h>
#include <Quor/Sequence.h>
#include <Quor/SmartPointer.h>
#include <Quor/StringUtility.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Quor::Host {

/// One key of a configuration file.
struct ConfigurationValue {
    enum class Type { Bool, Integer, String, List };

    Type type = Type::String;
    /// The value as written (trimmed for bool and integer); empty for a list.
    std::string text;
    bool boolean = false;
    int64_t integer = 0;
    std::vector<std::string> items;
};

/// Keys by name (UTF-8), in name order.
using ConfigurationValues = std::map<std::string, ConfigurationValue, std::less<>>;

/// Reads a configuration file; `values` receives its keys, each name after `prefix`. A file that cannot be
/// read or breaks the syntax fails, naming the file and the line, and leaves `values` empty.
QuorResult_24_8 readConfigurationFile(const std::string& path, const std::string& prefix,
                                      ConfigurationValues& values);

/// A new configuration manager that holds the kernel configuration "QuorKernelConfiguration", whose string
/// list "Resource" is `resourceDirectories`.
QuorSmartPointer<QuorIService>
createConfigurationManager(const QuorSequence<UnicodeString>& resourceDirectories);

} // namespace Quor::Host
