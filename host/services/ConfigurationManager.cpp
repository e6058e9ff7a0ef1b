/*
 * Keeps typed settings under string keys, filled from XML files or by the host, and serves them
 * through named configurations. `ConfigurationManager` hands out the `Configuration` objects and
 * makes one at the first request for its name. A load runs from `loadFile` through
 * `readConfigurationFile` to `FileReader`, which checks the whole file and fills a separate map;
 * only then are the held values replaced under the lock, so a faulty file leaves the earlier ones
 * standing. The typed getters share `read`, which decides what a missing key or a wrong type
 * means. Manager and configuration each guard their own map with their own mutex.
 */
#include "services/ConfigurationManager.h"

#include "services/Faults.h"
#include "services/Results.h"
#include "services/XmlFile.h"

#include <Quor/Mutex.h>
#include <Quor/Object.h>
#include <Quor/Services/Configuration.h>

#include <algorithm>
#include <charconv>
#include <iterator>
#include <string_view>
#include <vector>

namespace Quor::Host {

namespace {

using Type = ConfigurationValue::Type;

// Read in both directions: `readKey` turns the `type` attribute into a `Type`, and `nameOf` gives
// the name back for messages. The match is exact, so "Bool" is unknown. A new type needs an entry
// here before a file can use it.
constexpr struct {
    std::string_view name;
    Type type;
} typeNames[] = {
    {"bool", Type::Bool}, {"integer", Type::Integer}, {"string", Type::String}, {"list", Type::List}};

// Gives an empty view for a type without an entry.
std::string_view nameOf(Type type) {
    for (const auto& entry : typeNames)
        if (entry.type == type)
            return entry.name;
    return {};
}

// The result is a view into `text` and lives no longer than it. For " 42\n" the first and last
// kept positions are 1 and 2, so 2 characters are taken: "42".
std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    // The second search cannot fail, since a character that is not blank has been found above.
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

/// Reads the <Key> elements of one parsed file.
class FileReader {
public:
    // Keeps references to both arguments, so they must outlive the reader.
    FileReader(const XmlFile& file, const std::string& prefix)
        : file_(file)
        , prefix_(prefix) {}

    // Stops at the first error and may by then have put keys into `values`; the caller therefore
    // passes a map of its own and drops it on failure.
    QuorResult_24_8 read(ConfigurationValues& values) const {
        const auto root = file_.document.document_element();
        // Without a root there is no node to point at, so the message names the end of the text.
        if (!root)
            return syntaxError(file_.text.size(), "the file holds no <Configuration> element");
        if (std::string_view(root.name()) != "Configuration")
            return syntaxError(root,
                               "the root element is <" + std::string(root.name()) + ">, not <Configuration>");
        for (const auto key : root.children()) {
            // The file is parsed with blank text kept, so the line breaks between the keys show up
            // here as text nodes.
            if (key.type() != pugi::node_element)
                continue;
            if (std::string_view(key.name()) != "Key")
                return syntaxError(key, "<" + std::string(key.name()) + "> stands where a <Key> is expected");
            ConfigurationValue value;
            std::string name;
            if (auto result = readKey(key, name, value); result.failed())
                return result;
            // `try_emplace` leaves an existing entry alone and reports it. As all names of the
            // file get the same prefix, a clash means that the file itself repeats a name.
            if (!values.try_emplace(prefix_ + name, std::move(value)).second)
                return syntaxError(key, "the key " + name + " is given twice");
        }
        return {};
    }

private:
    QuorResult_24_8 readKey(const pugi::xml_node& key, std::string& name, ConfigurationValue& value) const {
        // pugixml gives an empty string for an attribute that is not there, so a missing name and
        // an empty one fail alike. In the same way a missing type is reported as the unknown type
        // "".
        name = key.attribute("name").value();
        if (name.empty())
            return syntaxError(key, "a <Key> has no name");
        const std::string_view type = key.attribute("type").value();
        const auto known = std::find_if(std::begin(typeNames), std::end(typeNames),
                                        [&](const auto& entry) { return entry.name == type; });
        if (known == std::end(typeNames))
            return syntaxError(key,
                               "the key " + name + " has the unknown type \"" + std::string(type) + "\"");
        value.type = known->type;
        // A list keeps its content in `items` alone; the checks below are for keys that hold plain
        // text.
        if (value.type == Type::List)
            return readItems(key, name, value);
        // An element inside a plain key is an error, because `text()` reads only text and would
        // pass over its content.
        for (const auto child : key.children())
            if (child.type() == pugi::node_element)
                return syntaxError(child, "the " + std::string(type) + " key " + name + " holds an element");
        const std::string_view text = key.text().get();
        switch (value.type) {
        case Type::Bool:
            // The text is kept as written, apart from the outer blanks, for `getString`: a bool
            // key holding " 1 " reads as true through `getBoolean` and as "1" through `getString`.
            value.text = trimmed(text);
            if (value.text == "true" || value.text == "1")
                value.boolean = true;
            else if (value.text == "false" || value.text == "0")
                value.boolean = false;
            else
                return syntaxError(key, "the bool key " + name + " holds \"" + std::string(text) +
                                            "\", not true, false, 1 or 0");
            break;
        case Type::Integer: {
            // Trimmed first, because `std::from_chars` does not skip blanks.
            value.text = trimmed(text);
            // Points into `value.text`, which must not change until the comparison with `stop` is
            // done.
            const char* end = value.text.data() + value.text.size();
            const auto [stop, error] = std::from_chars(value.text.data(), end, value.integer);
            // `from_chars` stops at the first character that does not fit, so "12a" is caught by
            // `stop != end`. A number out of range is caught by `error`, and a leading plus sign
            // is refused as well.
            if (value.text.empty() || error != std::errc() || stop != end)
                return syntaxError(key, "the integer key " + name + " holds \"" + std::string(text) +
                                            "\", not a decimal 64-bit number");
            break;
        }
        // Only strings get here, lists having returned above. Their text is not trimmed, as blanks
        // may be part of the value.
        default:
            value.text = text;
        }
        return {};
    }

    // Items keep their order and their blanks, and an empty <Item> gives an empty string. A list
    // without items is valid and stays empty.
    QuorResult_24_8 readItems(const pugi::xml_node& key, const std::string& name,
                              ConfigurationValue& value) const {
        for (const auto item : key.children()) {
            if (item.type() != pugi::node_element)
                continue;
            if (std::string_view(item.name()) != "Item")
                return syntaxError(item, "the list key " + name + " holds <" + std::string(item.name()) +
                                             ">, not <Item>");
            value.items.emplace_back(item.text().get());
        }
        return {};
    }

    // The node's offset counts from the start of the parsed text, which `lineOf` turns into a line
    // number.
    QuorResult_24_8 syntaxError(const pugi::xml_node& node, const std::string& what) const {
        return syntaxError(static_cast<std::size_t>(node.offset_debug()), what);
    }
    // The parameters go in the order path, line, description; `loadFile` follows the same order
    // for its own message.
    QuorResult_24_8 syntaxError(std::size_t offset, const std::string& what) const {
        auto result = hostResult(configurationSyntaxCode);
        result.addParam(file_.path)
            .addParam(std::to_string(file_.lineOf(static_cast<std::ptrdiff_t>(offset))))
            .addParam(what);
        return result;
    }

    const XmlFile& file_;
    const std::string& prefix_;
};

QuorResult_24_8 keyMissing(const std::string& key) {
    auto result = hostResult(configurationKeyMissingCode);
    result.addParam(key);
    return result;
}

// The parameters are the key, the type it holds and the type asked for, in that order.
QuorResult_24_8 wrongType(const std::string& key, Type held, std::string_view wanted) {
    auto result = hostResult(configurationWrongTypeCode);
    result.addParam(key).addParam(nameOf(held)).addParam(wanted);
    return result;
}

class Configuration final : public QuorObject<QuorIConfiguration> {
public:
    // Reads and checks the file before taking the lock, so that getters on other threads do not
    // wait for the parsing.
    QuorResult_24_8 loadFile(const UnicodeString& path, const UnicodeString& prefix, int32_t /*format*/,
                             int32_t /*mergeMode*/, QuorSequence<UnicodeString>& messages,
                             int32_t limit) override {
        messages.clear();
        if (auto fault = passFault("QuorIConfiguration::loadFile"); fault.failed())
            return fault;
        const std::string file = stringFromUString(path);
        ConfigurationValues loaded;
        if (auto result = readConfigurationFile(file, stringFromUString(prefix), loaded); result.failed())
            return result;
        // A limit of 0 or less means no limit. With a limit of 2, a file of 2 keys loads and one
        // of 3 fails, and the values of earlier loads stay as they were.
        if (limit > 0 && loaded.size() > static_cast<std::size_t>(limit)) {
            auto result = hostResult(configurationSyntaxCode);
            result.addParam(file).addParam("1").addParam("the file holds more than " + std::to_string(limit) +
                                                         " keys");
            return result;
        }
        // Loading a file again under the same prefix replaces what it gave before: a key taken out of the
        // file is gone, so a repaired file reads as it now stands.
        const MutexLock lock(mutex_);
        // The line break keeps path and prefix apart: without it, the path "ab" with the prefix
        // "c" and the path "a" with the prefix "bc" would share one entry.
        auto& keys = keysOfFile_[file + '\n' + stringFromUString(prefix)];
        for (const auto& name : keys)
            values_.erase(name);
        keys.clear();
        for (auto& [name, value] : loaded) {
            // The name is stored with its prefix, just as `values_` has it, so that the next load
            // can erase by it.
            keys.push_back(name);
            // A key that another file or `set` gave before is overwritten: the latest load wins.
            values_.insert_or_assign(name, std::move(value));
        }
        return {};
    }

    QuorResult_24_8 getString(const UnicodeString& key, int32_t flags, UnicodeString& value) override {
        if (auto fault = passFault("QuorIConfiguration::getString"); fault.failed())
            return fault;
        return read(key, Type::String, textMissing(flags),
                    [&](const ConfigurationValue& found) { value = uStringFromString(found.text); });
    }

    QuorResult_24_8 getStringList(const UnicodeString& key, int32_t flags,
                                  QuorSequence<UnicodeString>& values) override {
        if (auto fault = passFault("QuorIConfiguration::getStringList"); fault.failed())
            return fault;
        // The list is cleared inside the callback, so a failed read leaves `values` alone, while a
        // missing key read with flag 1 empties it.
        return read(key, Type::List, textMissing(flags), [&](const ConfigurationValue& found) {
            values.clear();
            for (const auto& item : found.items)
                values.push_back(uStringFromString(item));
        });
    }

    // A missing key is no failure here or in `getBoolean`: a caller that sets `value` to 10
    // beforehand gets OK and still has 10.
    QuorResult_24_8 getInteger(const UnicodeString& key, int64_t& value) override {
        if (auto fault = passFault("QuorIConfiguration::getInteger"); fault.failed())
            return fault;
        return read(key, Type::Integer, Missing::keep,
                    [&](const ConfigurationValue& found) { value = found.integer; });
    }

    QuorResult_24_8 getBoolean(const UnicodeString& key, bool& value) override {
        if (auto fault = passFault("QuorIConfiguration::getBoolean"); fault.failed())
            return fault;
        return read(key, Type::Bool, Missing::keep,
                    [&](const ConfigurationValue& found) { value = found.boolean; });
    }

    /// Sets a key from the host's side.
    void set(const std::string& name, ConfigurationValue value) {
        const MutexLock lock(mutex_);
        values_.insert_or_assign(name, std::move(value));
    }

private:
    // The pointer leads into `values_`, so it may be used only while the lock is held.
    const ConfigurationValue* find(const std::string& name) const ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_) {
        const auto found = values_.find(name);
        return found == values_.end() ? nullptr : &found->second;
    }

    /// What a read makes of a key that is not there: the value left alone, a failure, or an empty value.
    enum class Missing { keep, fail, empty };

    /// The string reads fail on a missing key, except with flag 1.
    static Missing textMissing(int32_t flags) { return flags == 1 ? Missing::empty : Missing::fail; }

    /// Reads the key as `wanted` (a string read takes every type but a list, as written); a key of another
    /// type fails.
    template <class Assign>
    QuorResult_24_8 read(const UnicodeString& key, Type wanted, Missing missing, Assign&& assign) {
        const std::string name = stringFromUString(key);
        // Held until `assign` has run, as `found` points into the map. `assign` must therefore
        // copy what it needs and not keep the reference.
        const MutexLock lock(mutex_);
        const auto* found = find(name);
        if (!found) {
            if (missing == Missing::fail)
                return keyMissing(name);
            if (missing == Missing::empty)
                assign(ConfigurationValue());
            return {};
        }
        // For an integer key holding 7, `getString` gives "7", `getInteger` gives 7, and
        // `getBoolean` and `getStringList` fail with the wrong type.
        const bool readable = wanted == Type::String ? found->type != Type::List : found->type == wanted;
        if (!readable)
            return wrongType(name, found->type, nameOf(wanted));
        assign(*found);
        return {};
    }

    Mutex mutex_;
    ConfigurationValues values_ ABSL_GUARDED_BY(mutex_);
    /// The keys each load gave, by path and prefix.
    std::map<std::string, std::vector<std::string>, std::less<>> keysOfFile_ ABSL_GUARDED_BY(mutex_);
};

class ConfigurationManager final : public QuorObject<QuorIService, QuorIConfigurationManager> {
public:
    // Starts with one configuration in place, "QuorKernelConfiguration", whose list key "Resource"
    // holds the given directories in their order.
    explicit ConfigurationManager(const QuorSequence<UnicodeString>& resourceDirectories) {
        ConfigurationValue list;
        list.type = Type::List;
        for (const auto& directory : resourceDirectories)
            list.items.push_back(stringFromUString(directory));
        // Made as the concrete class, because `set` is not part of `QuorIConfiguration`; the map
        // then holds it by its interface.
        auto kernel = makeObject<Configuration, Configuration>();
        kernel->set("Resource", std::move(list));
        configurations_.emplace(uStringFromString("QuorKernelConfiguration"),
                                QuorSmartPointer<QuorIConfiguration>(kernel.get()));
    }

    QuorResult_24_8 getConfiguration(const UnicodeString& name,
                                     QuorSmartPointer<QuorIConfiguration>& configuration) override {
        // Emptied first, so that a failure does not leave the caller with the configuration of an
        // earlier call.
        configuration = nullptr;
        if (auto fault = passFault("QuorIConfigurationManager::getConfiguration"); fault.failed())
            return fault;
        const MutexLock lock(mutex_);
        // `operator[]` adds an empty pointer for an unknown name, which is filled right away. An
        // unknown name is thus no error but gives a new, empty configuration, and later calls with
        // that name get the same object.
        auto& held = configurations_[name];
        if (!held)
            held = makeObject<QuorIConfiguration, Configuration>();
        configuration = held;
        return {};
    }

private:
    // Guards the map of names only; the values inside a configuration are under that object's own
    // lock.
    Mutex mutex_;
    std::map<UnicodeString, QuorSmartPointer<QuorIConfiguration>> configurations_ ABSL_GUARDED_BY(mutex_);
};

} // namespace

// Either gives all keys of the file or fails and leaves `values` empty.
QuorResult_24_8 readConfigurationFile(const std::string& path, const std::string& prefix,
                                      ConfigurationValues& values) {
    values.clear();
    XmlFile file;
    // `parse_ws_pcdata` keeps text made of blanks alone, which pugixml drops by default, so a
    // string key holding two blanks reads as two blanks.
    if (auto result = loadXmlFile(path, pugi::parse_default | pugi::parse_ws_pcdata, file); result.failed())
        return result;
    // Filled apart from `values`, so that the keys read before an error do not reach the caller.
    ConfigurationValues read;
    if (auto result = FileReader(file, prefix).read(read); result.failed())
        return result;
    values = std::move(read);
    return {};
}

QuorSmartPointer<QuorIService>
createConfigurationManager(const QuorSequence<UnicodeString>& resourceDirectories) {
    return makeObject<QuorIService, ConfigurationManager>(resourceDirectories);
}

} // namespace Quor::Host
