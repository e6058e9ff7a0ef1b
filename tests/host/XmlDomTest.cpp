// The DOM parser: the tree it gives, its parse errors and what it refuses to read.

#include "support/HostFixture.h"
#include "support/TempDirectory.h"

#include <services/Results.h>

#include <Quor/Services/XmlDom.h>

namespace Quor::Testing {
namespace {

using namespace Quor::Plix;

class XmlDomTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        parser = host->service<QuorIDOMParser>("Quor.Plix.PlixDOMParser");
    }

    QuorSmartPointer<QuorIDOMElement> root(const std::string& content, bool dropWhitespace = true) {
        QuorSmartPointer<QuorIDOMDocument> document;
        EXPECT_TRUE(
            parser->parse(files.write("doc.xml", content), true, dropWhitespace, false, document).isOK());
        QuorSmartPointer<QuorIDOMElement> element;
        EXPECT_TRUE(document->getDocumentElement(element).isOK());
        return element;
    }

    static std::string name(const QuorSmartPointer<QuorIDOMNode>& node) {
        std::string text;
        EXPECT_TRUE(node->getNodeName(text).isOK());
        return text;
    }
    static std::string value(const QuorSmartPointer<QuorIDOMNode>& node) {
        std::string text;
        EXPECT_TRUE(node->getNodeValue(text).isOK());
        return text;
    }
    /// The names of a node's children, in order, joined by blanks.
    static std::string childNames(const QuorSmartPointer<QuorIDOMNode>& node) {
        std::string names;
        QuorSmartPointer<QuorIDOMNode> child;
        EXPECT_TRUE(node->getFirstChild(child).isOK());
        while (child) {
            names += (names.empty() ? "" : " ") + name(child);
            QuorSmartPointer<QuorIDOMNode> next;
            EXPECT_TRUE(child->getNextSibling(next).isOK());
            child = next;
        }
        return names;
    }

    TempDirectory files;
    QuorSmartPointer<QuorIDOMParser> parser;
};

TEST_F(XmlDomTest, GivesElementsTextsCommentsAndAttributes) {
    const auto tarn = root(R"(<?xml version="1.0"?>
<Tarn version="2"><!-- note --><List><ObjType Name="Simulation.Part" CreateOnly="true"/>text &amp; more<![CDATA[<raw>]]></List>
<ObjType Name="outer"><ObjType Name="inner"/></ObjType></Tarn>)");
    ASSERT_TRUE(tarn);
    EXPECT_EQ(name(tarn), "Tarn");
    EXPECT_EQ(value(tarn), "");
    EXPECT_EQ(childNames(tarn), "#comment List ObjType");

    QuorSmartPointer<QuorIDOMNodeList> children;
    ASSERT_TRUE(tarn->getChildNodes(children).isOK());
    uint32_t length = 0;
    ASSERT_TRUE(children->getLength(length).isOK());
    ASSERT_EQ(length, 3u);
    QuorSmartPointer<QuorIDOMNode> comment, list, beyond = tarn;
    ASSERT_TRUE(children->item(0, comment).isOK());
    ASSERT_TRUE(children->item(1, list).isOK());
    EXPECT_EQ(children->item(3, beyond).getCode(), Host::domIndexCode);
    EXPECT_FALSE(beyond);
    EXPECT_EQ(value(comment), " note ");
    EXPECT_FALSE(comment.tryCast<QuorIDOMElement>()) << "only elements are elements";
    EXPECT_EQ(childNames(list), "ObjType #text #cdata-section");

    QuorSmartPointer<QuorIDOMNode> objType, text;
    ASSERT_TRUE(list->getFirstChild(objType).isOK());
    ASSERT_TRUE(objType->getNextSibling(text).isOK());
    EXPECT_EQ(value(text), "text & more");

    const auto element = objType.cast<QuorIDOMElement>();
    std::string attribute = "stale";
    ASSERT_TRUE(element->getAttribute("Name", attribute).isOK());
    EXPECT_EQ(attribute, "Simulation.Part");
    const auto missing = element->getAttribute("name", attribute);
    EXPECT_EQ(missing.getCode(), Host::domAttributeMissingCode);
    EXPECT_NE(missing.toString().find(", line 2: the element ObjType has no attribute name."),
              std::string::npos)
        << missing.toString();
    EXPECT_EQ(attribute, "");
    bool present = false;
    ASSERT_TRUE(element->hasAttribute("CreateOnly", present).isOK());
    EXPECT_TRUE(present);
    ASSERT_TRUE(element->hasAttribute("createonly", present).isOK());
    EXPECT_FALSE(present);

    QuorSmartPointer<QuorIDOMNamedNodeMap> attributes;
    ASSERT_TRUE(element->getAttributes(attributes).isOK());
    QuorSmartPointer<QuorIDOMNode> id, none = objType;
    ASSERT_TRUE(attributes->getNamedItem("CreateOnly", id).isOK());
    EXPECT_EQ(name(id), "CreateOnly");
    EXPECT_EQ(value(id), "true");
    ASSERT_TRUE(attributes->getNamedItem("Other", none).isOK());
    EXPECT_FALSE(none);
    QuorSmartPointer<QuorIDOMNamedNodeMap> ofText = attributes;
    ASSERT_TRUE(text->getAttributes(ofText).isOK());
    EXPECT_FALSE(ofText);

    // Every ObjType below the root, at any depth, in document order.
    QuorSmartPointer<QuorIDOMNodeList> found;
    ASSERT_TRUE(tarn->getElementsByTagName("ObjType", found).isOK());
    ASSERT_TRUE(found->getLength(length).isOK());
    std::string names;
    for (uint32_t i = 0; i < length; ++i) {
        QuorSmartPointer<QuorIDOMNode> node;
        ASSERT_TRUE(found->item(i, node).isOK());
        ASSERT_TRUE(node.cast<QuorIDOMElement>()->getAttribute("Name", attribute).isOK());
        names += attribute + ";";
    }
    EXPECT_EQ(names, "Simulation.Part;outer;inner;");
}

TEST_F(XmlDomTest, KeepsOrDropsBlankTextsAsAsked) {
    const std::string content = "<Tarn>\n  <A/>\n  <B/>\n</Tarn>\n";
    EXPECT_EQ(childNames(root(content, true)), "A B");
    EXPECT_EQ(childNames(root(content, false)), "#text A #text B #text");
}

TEST_F(XmlDomTest, NodesOutliveTheirDocument) {
    QuorSmartPointer<QuorIDOMDocument> document;
    ASSERT_TRUE(
        parser->parse(files.write("doc.xml", "<Tarn><A/></Tarn>"), true, true, false, document).isOK());
    QuorSmartPointer<QuorIDOMElement> element;
    ASSERT_TRUE(document->getDocumentElement(element).isOK());
    ASSERT_TRUE(document->release().isOK());
    document = nullptr;
    EXPECT_EQ(childNames(element), "A");
}

TEST_F(XmlDomTest, ADocumentWithoutElementIsNoError) {
    for (const char* content : {"", "<?xml version=\"1.0\"?>\n<!-- nothing -->\n"}) {
        QuorSmartPointer<QuorIDOMDocument> document;
        ASSERT_TRUE(parser->parse(files.write("empty.xml", content), true, true, false, document).isOK());
        QuorSmartPointer<QuorIDOMElement> element;
        ASSERT_TRUE(document->getDocumentElement(element).isOK());
        EXPECT_FALSE(element);
    }
}

TEST_F(XmlDomTest, AParseErrorNamesFileAndLine) {
    const struct {
        const char* content;
        int line;
    } cases[] = {
        {"<Tarn>\n<A>\n</Tarn>\n", 3},
        {"<Tarn>\n\n\n<A b=\"1>\n</Tarn>", 4},
        {"<Tarn/>\n<Second/>", 2},
        {"<Tarn>&unknown;</Tarn", 1},
    };
    for (const auto& c : cases) {
        const auto path = files.write("broken.xml", c.content);
        QuorSmartPointer<QuorIDOMDocument> document;
        const auto result = parser->parse(path, true, true, false, document);
        EXPECT_EQ(result.getCode(), Host::xmlParseErrorCode) << c.content;
        EXPECT_NE(result.toString().find(path + ", line " + std::to_string(c.line) + ":"), std::string::npos)
            << c.content << "\n"
            << result.toString();
        EXPECT_FALSE(document);
    }
    QuorSmartPointer<QuorIDOMDocument> document;
    const auto missing = (files.path() / "missing.xml").string();
    const auto result = parser->parse(missing, true, true, false, document);
    EXPECT_EQ(result.getCode(), Host::fileNotReadableCode);
    EXPECT_NE(result.toString().find(missing), std::string::npos);
    EXPECT_EQ(parser->parse(files.path().string(), true, true, false, document).getCode(),
              Host::fileNotReadableCode)
        << "a directory is no file";
}

TEST_F(XmlDomTest, ResolvesNoExternalEntity) {
    TempDirectory secrets;
    const auto secret = secrets.write("secret.txt", "the secret content");
    const std::string documents[] = {
        "<!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><x>&e;</x>",
        "<!DOCTYPE x [<!ENTITY e SYSTEM \"file://" + secret + "\">]><x>&e;</x>",
        "<!DOCTYPE x SYSTEM \"file://" + secret + "\"><x>&e;</x>",
        "<!DOCTYPE x [<!ENTITY % p SYSTEM \"file://" + secret + "\"> %p;]><x>&e;</x>",
    };
    for (const auto& content : documents) {
        QuorSmartPointer<QuorIDOMDocument> document;
        const auto result = parser->parse(files.write("entity.xml", content), true, false, false, document);
        if (result.failed())
            continue; // refusing the document is as safe as leaving the reference unresolved
        QuorSmartPointer<QuorIDOMElement> x;
        ASSERT_TRUE(document->getDocumentElement(x).isOK());
        ASSERT_TRUE(x);
        QuorSmartPointer<QuorIDOMNode> child;
        ASSERT_TRUE(x->getFirstChild(child).isOK());
        const std::string text = child ? value(child) : "";
        EXPECT_EQ(text.find("root:"), std::string::npos) << content;
        EXPECT_EQ(text.find("secret"), std::string::npos) << content;
    }
}

} // namespace
} // namespace Quor::Testing
