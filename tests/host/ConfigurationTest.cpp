// The configuration files and the configurations they fill.

#include "support/HostFixture.h"
#include "support/TempDirectory.h"

#include <services/ConfigurationManager.h>
#include <services/MessageDispatcher.h>
#include <services/Results.h>

#include <Quor/Services/Configuration.h>

namespace Quor::Testing {
namespace {

using Host::ConfigurationValue;
using Host::ConfigurationValues;
using Type = ConfigurationValue::Type;

// The reader needs no service; the host's message table makes its results readable.
class ConfigurationFileTest : public ::testing::Test {
protected:
    void SetUp() override { Host::installMessageTexts(); }
    void TearDown() override { Host::removeMessageTexts(); }
};

std::string wrap(const std::string& keys) {
    return "<Configuration>\n" + keys + "</Configuration>\n";
}

TEST_F(ConfigurationFileTest, ReadsEveryTypeOfKey) {
    TempDirectory files;
    const auto path = files.write("good.xml", wrap(R"(<!-- a comment -->
<Key name="TarnProxyCache" type="bool">true</Key>
<Key name="UseICM" type="bool"> 0 </Key>
<Key name="One" type="bool">1</Key>
<Key name="CheckCirDependenciesMode" type="integer">0</Key>
<Key name="Low" type="integer"> -9223372036854775808 </Key>
<Key name="Tarn_DIAGNOSTICS" type="string">2,101</Key>
<Key name="Blanks" type="string"> a b </Key>
<Key name="Empty" type="string"></Key>
<Key name="Resource" type="list"><Item>dir</Item>
  <Item> other dir/ </Item></Key>
<Key name="None" type="list"/>
)"));
    ConfigurationValues values;
    ASSERT_TRUE(Host::readConfigurationFile(path, "", values).isOK());

    const struct {
        const char* key;
        Type type;
        bool boolean;
        int64_t integer;
        const char* text;
    } scalars[] = {
        {"TarnProxyCache", Type::Bool, true, 0, "true"},
        {"UseICM", Type::Bool, false, 0, "0"},
        {"One", Type::Bool, true, 0, "1"},
        {"CheckCirDependenciesMode", Type::Integer, false, 0, "0"},
        {"Low", Type::Integer, false, INT64_MIN, "-9223372036854775808"},
        {"Tarn_DIAGNOSTICS", Type::String, false, 0, "2,101"},
        {"Blanks", Type::String, false, 0, " a b "},
        {"Empty", Type::String, false, 0, ""},
    };
    for (const auto& c : scalars) {
        ASSERT_TRUE(values.contains(c.key)) << c.key;
        const auto& value = values.at(c.key);
        EXPECT_EQ(value.type, c.type) << c.key;
        EXPECT_EQ(value.boolean, c.boolean) << c.key;
        EXPECT_EQ(value.integer, c.integer) << c.key;
        EXPECT_EQ(value.text, c.text) << c.key;
    }
    EXPECT_EQ(values.at("Resource").items, (std::vector<std::string>{"dir", " other dir/ "}));
    EXPECT_TRUE(values.at("None").items.empty());
    EXPECT_EQ(values.size(), std::size(scalars) + 2);
}

TEST_F(ConfigurationFileTest, RefusesABadFileNamingFileAndLine) {
    const struct {
        const char* content;
        int32_t code;
        int line;
        const char* what;
    } cases[] = {
        {"", Host::configurationSyntaxCode, 1, "no <Configuration>"},
        {"<!-- only a comment -->\n", Host::configurationSyntaxCode, 2, "no <Configuration>"},
        {"<?xml version=\"1.0\"?>\n<Settings/>\n", Host::configurationSyntaxCode, 2, "<Settings>"},
        {"<Configuration>\n<Key name=\"A\" type=\"bool\">true</Key>\n<Key name=\"B\"",
         Host::xmlParseErrorCode, 3, ""},
        {"<Configuration>\n<Key name=\"A\" type=\"bool\">true</Wrong>\n</Configuration>",
         Host::xmlParseErrorCode, 2, ""},
        {"<Configuration>\n\n<Key name=\"Flag\" type=\"bool\">yes</Key>\n</Configuration>",
         Host::configurationSyntaxCode, 3, "Flag"},
        {"<Configuration>\n<Key name=\"Flag\" type=\"bool\">True</Key>\n</Configuration>",
         Host::configurationSyntaxCode, 2, "Flag"},
        {"<Configuration>\n<Key name=\"N\" type=\"integer\">12a</Key>\n</Configuration>",
         Host::configurationSyntaxCode, 2, "N"},
        {"<Configuration>\n<Key name=\"N\" type=\"integer\">9223372036854775808</Key>\n</Configuration>",
         Host::configurationSyntaxCode, 2, "N"},
        {"<Configuration>\n<Key name=\"N\" type=\"integer\"></Key>\n</Configuration>",
         Host::configurationSyntaxCode, 2, "N"},
        {"<Configuration>\n<Key name=\"N\" type=\"integer\">0x10</Key>\n</Configuration>",
         Host::configurationSyntaxCode, 2, "N"},
        {"<Configuration>\n<Key name=\"F\" type=\"float\">1.5</Key>\n</Configuration>",
         Host::configurationSyntaxCode, 2, "float"},
        {"<Configuration>\n<Key name=\"F\">1</Key>\n</Configuration>", Host::configurationSyntaxCode, 2, "F"},
        {"<Configuration>\n<Key type=\"bool\">true</Key>\n</Configuration>", Host::configurationSyntaxCode, 2,
         "no name"},
        {"<Configuration>\n<Value name=\"A\" type=\"bool\">true</Value>\n</Configuration>",
         Host::configurationSyntaxCode, 2, "<Value>"},
        {"<Configuration>\n<Key name=\"L\" type=\"list\">\n<Entry>x</Entry></Key>\n</Configuration>",
         Host::configurationSyntaxCode, 3, "<Entry>"},
        {"<Configuration>\n<Key name=\"S\" type=\"string\">a<b/></Key>\n</Configuration>",
         Host::configurationSyntaxCode, 2, "S"},
        {"<Configuration>\n<Key name=\"A\" type=\"bool\">1</Key>\n<Key name=\"A\" type=\"bool\">0</Key>\n"
         "</Configuration>",
         Host::configurationSyntaxCode, 3, "twice"},
    };
    TempDirectory files;
    for (const auto& c : cases) {
        const auto path = files.write("bad.xml", c.content);
        ConfigurationValues values{{"stale", {}}};
        const auto result = Host::readConfigurationFile(path, "", values);
        EXPECT_EQ(result.getCode(), c.code) << c.content;
        EXPECT_EQ(result.getModuleId(), Host::hostModuleId);
        const auto text = result.toString();
        EXPECT_NE(text.find(path + ", line " + std::to_string(c.line) + ":"), std::string::npos)
            << c.content << "\n"
            << text;
        EXPECT_NE(text.find(c.what), std::string::npos) << c.content << "\n" << text;
        EXPECT_TRUE(values.empty());
    }
}

TEST_F(ConfigurationFileTest, AMissingFileIsUnreadable) {
    TempDirectory files;
    ConfigurationValues values;
    const auto path = (files.path() / "missing.xml").string();
    const auto result = Host::readConfigurationFile(path, "", values);
    EXPECT_EQ(result.getCode(), Host::fileNotReadableCode);
    EXPECT_NE(result.toString().find(path), std::string::npos);
}

class ConfigurationTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        const auto manager = host->service<QuorIConfigurationManager>("Quor.Framework.ConfigurationManager");
        ASSERT_TRUE(manager->getConfiguration(u("TarnResources"), configuration).isOK());
    }

    static UnicodeString u(const std::string& text) { return uStringFromString(text); }

    QuorResult_24_8 load(const std::string& content, const std::string& prefix = "") {
        QuorSequence<UnicodeString> messages;
        return configuration->loadFile(u(files.write("TarnResources.xml", content)), u(prefix), 3, 2,
                                       messages, 1000);
    }

    TempDirectory files;
    QuorSmartPointer<QuorIConfiguration> configuration;
};

TEST_F(ConfigurationTest, MissingKeysKeepTheirValueAndWrongTypesNameTheKey) {
    ASSERT_TRUE(load(wrap(R"(<Key name="Flag" type="bool">true</Key>
<Key name="Mode" type="integer">2</Key>
<Key name="Text" type="string">2,101</Key>
<Key name="Dirs" type="list"><Item>a</Item><Item>b</Item></Key>
)"))
                    .isOK());

    bool flag = false;
    int64_t number = 7;
    ASSERT_TRUE(configuration->getBoolean(u("Flag"), flag).isOK());
    ASSERT_TRUE(configuration->getInteger(u("Mode"), number).isOK());
    EXPECT_TRUE(flag);
    EXPECT_EQ(number, 2);

    bool keptFlag = true;
    int64_t keptNumber = 7;
    EXPECT_TRUE(configuration->getBoolean(u("Absent"), keptFlag).isOK());
    EXPECT_TRUE(configuration->getInteger(u("Absent"), keptNumber).isOK());
    EXPECT_TRUE(keptFlag);
    EXPECT_EQ(keptNumber, 7);

    // A key of another type fails, naming the key, and leaves the value alone.
    const auto wrongBool = configuration->getBoolean(u("Mode"), keptFlag);
    const auto wrongInteger = configuration->getInteger(u("Text"), keptNumber);
    EXPECT_EQ(wrongBool.getCode(), Host::configurationWrongTypeCode);
    EXPECT_EQ(wrongInteger.getCode(), Host::configurationWrongTypeCode);
    EXPECT_NE(wrongBool.toString().find("Mode"), std::string::npos) << wrongBool.toString();
    EXPECT_NE(wrongInteger.toString().find("Text"), std::string::npos) << wrongInteger.toString();
    EXPECT_TRUE(keptFlag);
    EXPECT_EQ(keptNumber, 7);

    UnicodeString text = u("stale");
    ASSERT_TRUE(configuration->getString(u("Text"), 0, text).isOK());
    EXPECT_EQ(text, u("2,101"));
    ASSERT_TRUE(configuration->getString(u("Mode"), 0, text).isOK()) << "a number reads as its text";
    EXPECT_EQ(text, u("2"));
    ASSERT_TRUE(configuration->getString(u("Absent"), 1, text).isOK());
    EXPECT_TRUE(text.isEmpty());
    text = u("stale");
    const auto missing = configuration->getString(u("Absent"), 0, text);
    EXPECT_EQ(missing.getCode(), Host::configurationKeyMissingCode);
    EXPECT_NE(missing.toString().find("Absent"), std::string::npos);
    EXPECT_EQ(text, u("stale"));
    EXPECT_EQ(configuration->getString(u("Dirs"), 0, text).getCode(), Host::configurationWrongTypeCode);

    QuorSequence<UnicodeString> list{u("stale")};
    ASSERT_TRUE(configuration->getStringList(u("Dirs"), 0, list).isOK());
    EXPECT_EQ(list, (QuorSequence<UnicodeString>{u("a"), u("b")}));
    ASSERT_TRUE(configuration->getStringList(u("Absent"), 1, list).isOK());
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(configuration->getStringList(u("Absent"), 0, list).getCode(),
              Host::configurationKeyMissingCode);
    EXPECT_EQ(configuration->getStringList(u("Text"), 0, list).getCode(), Host::configurationWrongTypeCode);
}

TEST_F(ConfigurationTest, ALoadReplacesWhatTheSameFileGaveAndAFailedLoadChangesNothing) {
    ASSERT_TRUE(
        load(wrap(R"(<Key name="A" type="integer">1</Key><Key name="B" type="integer">2</Key>)")).isOK());
    ASSERT_TRUE(
        load(wrap(R"(<Key name="B" type="integer">20</Key><Key name="C" type="integer">30</Key>)")).isOK());
    EXPECT_TRUE(load(wrap(R"(<Key name="A" type="integer">100</Key><Key name="D" type="bool">maybe</Key>)"))
                    .failed());
    ASSERT_TRUE(load(wrap(R"(<Key name="A" type="integer">5</Key>)"), "Other.").isOK());

    // A is gone with the file's second content; the prefixed load of the same file stands beside it.
    const std::pair<const char*, int64_t> expected[] = {{"A", -1}, {"B", 20}, {"C", 30}, {"Other.A", 5}};
    for (const auto& [key, value] : expected) {
        int64_t read = -1;
        ASSERT_TRUE(configuration->getInteger(u(key), read).isOK());
        EXPECT_EQ(read, value) << key;
    }
    bool untouched = true;
    ASSERT_TRUE(configuration->getBoolean(u("D"), untouched).isOK());
    EXPECT_TRUE(untouched) << "the failed load added no key";
}

TEST_F(ConfigurationTest, TheSameNameGivesTheSameConfiguration) {
    const auto manager = host->service<QuorIConfigurationManager>("Quor.Framework.ConfigurationManager");
    QuorSmartPointer<QuorIConfiguration> again;
    ASSERT_TRUE(manager->getConfiguration(u("TarnResources"), again).isOK());
    EXPECT_EQ(again, configuration);
    QuorSmartPointer<QuorIConfiguration> other;
    ASSERT_TRUE(manager->getConfiguration(u("Other"), other).isOK());
    EXPECT_NE(other, configuration);
}

} // namespace
} // namespace Quor::Testing
