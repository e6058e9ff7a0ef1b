/*
 * Wraps a parsed pugixml tree in DOM objects that are made afresh at each request. The parser
 * loads a file into an `XmlFile` and hands it to a document; the root element leads on to nodes,
 * lists and attribute maps, each holding its own share of the tree beside pugixml handles, which
 * own nothing. Calls that give an object clear that output first, then pass the fault check, then
 * read the tree. A null output with a good result means that there is nothing to give.
 */
#include "services/XmlDom.h"

#include "services/Faults.h"
#include "services/Results.h"
#include "services/XmlFile.h"

#include <Quor/Object.h>
#include <Quor/Services/XmlDom.h>

#include <memory>
#include <string>
#include <vector>

namespace Quor::Host {

namespace {

using namespace Quor::Plix;

using Tree = std::shared_ptr<const XmlFile>;

// Declared ahead, since the node and list classes call it while the classes it makes come later.
QuorSmartPointer<QuorIDOMNode> makeNode(const Tree& tree, pugi::xml_node node);

/// The node operations, shared by elements and the other kinds of node.
template <class Interface>
class TreeNode : public QuorObject<Interface> {
public:
    TreeNode(Tree tree, pugi::xml_node node)
        : tree_(std::move(tree))
        , node_(node) {}

    QuorResult_24_8 getNodeName(std::string& name) override {
        // A fault returns before `name` is touched, so the caller's string keeps what it held.
        if (auto fault = passFault("QuorIDOMNode::getNodeName"); fault.failed())
            return fault;
        // pugixml gives texts, CDATA sections and comments an empty name, so their DOM names are
        // supplied here.
        switch (node_.type()) {
        case pugi::node_pcdata:
            name = "#text";
            break;
        case pugi::node_cdata:
            name = "#cdata-section";
            break;
        case pugi::node_comment:
            name = "#comment";
            break;
        default:
            name = node_.name();
        }
        return {};
    }

    QuorResult_24_8 getNodeValue(std::string& value) override {
        if (auto fault = passFault("QuorIDOMNode::getNodeValue"); fault.failed())
            return fault;
        // Empty for an element: its text lies in child nodes, not in the element itself.
        value = node_.value();
        return {};
    }

    QuorResult_24_8 getFirstChild(QuorSmartPointer<QuorIDOMNode>& child) override {
        child = nullptr;
        if (auto fault = passFault("QuorIDOMNode::getFirstChild"); fault.failed())
            return fault;
        // A node without children gives a null handle, which `makeNode` turns into a null pointer.
        child = makeNode(tree_, node_.first_child());
        return {};
    }

    QuorResult_24_8 getNextSibling(QuorSmartPointer<QuorIDOMNode>& sibling) override {
        sibling = nullptr;
        if (auto fault = passFault("QuorIDOMNode::getNextSibling"); fault.failed())
            return fault;
        // Null after the last sibling, which is what ends a caller's loop.
        sibling = makeNode(tree_, node_.next_sibling());
        return {};
    }

    // Defined further down, where `NodeList` is complete; `getAttributes` waits for `NamedNodeMap`
    // likewise.
    QuorResult_24_8 getChildNodes(QuorSmartPointer<QuorIDOMNodeList>& children) override;

    QuorResult_24_8 getAttributes(QuorSmartPointer<QuorIDOMNamedNodeMap>& attributes) override;

protected:
    // Owns the memory that `node_` points into; without this share the handle would dangle once
    // the document lets go.
    Tree tree_;
    pugi::xml_node node_;
};

// A fixed list of handles in the order its maker found them; a node object is made only when
// `item` asks for it.
class NodeList final : public QuorObject<QuorIDOMNodeList> {
public:
    NodeList(Tree tree, std::vector<pugi::xml_node> nodes)
        : tree_(std::move(tree))
        , nodes_(std::move(nodes)) {}

    QuorResult_24_8 getLength(uint32_t& length) override {
        if (auto fault = passFault("QuorIDOMNodeList::getLength"); fault.failed())
            return fault;
        length = static_cast<uint32_t>(nodes_.size());
        return {};
    }

    QuorResult_24_8 item(uint32_t index, QuorSmartPointer<QuorIDOMNode>& node) override {
        node = nullptr;
        if (auto fault = passFault("QuorIDOMNodeList::item"); fault.failed())
            return fault;
        // With 3 nodes, indexes 0 to 2 are served, and 3 gives `domIndexCode` with the parameters
        // 3 and 3. An empty list refuses every index.
        if (index >= nodes_.size()) {
            auto result = hostResult(domIndexCode);
            result.addParam(std::to_string(index)).addParam(std::to_string(nodes_.size()));
            return result;
        }
        node = makeNode(tree_, nodes_[index]);
        return {};
    }

private:
    Tree tree_;
    std::vector<pugi::xml_node> nodes_;
};

/// An attribute as a node: its name and value, no children, no siblings.
class AttributeNode final : public QuorObject<QuorIDOMNode> {
public:
    AttributeNode(Tree tree, pugi::xml_attribute attribute)
        : tree_(std::move(tree))
        , attribute_(attribute) {}

    QuorResult_24_8 getNodeName(std::string& name) override {
        if (auto fault = passFault("QuorIDOMNode::getNodeName"); fault.failed())
            return fault;
        name = attribute_.name();
        return {};
    }
    QuorResult_24_8 getNodeValue(std::string& value) override {
        if (auto fault = passFault("QuorIDOMNode::getNodeValue"); fault.failed())
            return fault;
        value = attribute_.value();
        return {};
    }
    QuorResult_24_8 getFirstChild(QuorSmartPointer<QuorIDOMNode>& child) override {
        child = nullptr;
        // Without a fault this is a success with a null child.
        return passFault("QuorIDOMNode::getFirstChild");
    }
    QuorResult_24_8 getNextSibling(QuorSmartPointer<QuorIDOMNode>& sibling) override {
        sibling = nullptr;
        return passFault("QuorIDOMNode::getNextSibling");
    }
    QuorResult_24_8 getChildNodes(QuorSmartPointer<QuorIDOMNodeList>& children) override {
        children = nullptr;
        if (auto fault = passFault("QuorIDOMNode::getChildNodes"); fault.failed())
            return fault;
        // An empty list, not null, so that a caller can ask for its length as with other nodes.
        children = makeObject<QuorIDOMNodeList, NodeList>(tree_, std::vector<pugi::xml_node>());
        return {};
    }
    QuorResult_24_8 getAttributes(QuorSmartPointer<QuorIDOMNamedNodeMap>& attributes) override {
        attributes = nullptr;
        return passFault("QuorIDOMNode::getAttributes");
    }

private:
    Tree tree_;
    pugi::xml_attribute attribute_;
};

// A view of one element's attributes by name: nothing is copied, and each look-up searches the
// element again.
class NamedNodeMap final : public QuorObject<QuorIDOMNamedNodeMap> {
public:
    NamedNodeMap(Tree tree, pugi::xml_node element)
        : tree_(std::move(tree))
        , element_(element) {}

    QuorResult_24_8 getNamedItem(const std::string& name, QuorSmartPointer<QuorIDOMNode>& node) override {
        node = nullptr;
        if (auto fault = passFault("QuorIDOMNamedNodeMap::getNamedItem"); fault.failed())
            return fault;
        // A name that is not there is no error here: `node` stays null. `Element::getAttribute`
        // fails in the same case.
        if (const auto attribute = element_.attribute(name.c_str()))
            node = makeObject<QuorIDOMNode, AttributeNode>(tree_, attribute);
        return {};
    }

private:
    Tree tree_;
    pugi::xml_node element_;
};

template <class Interface>
QuorResult_24_8 TreeNode<Interface>::getChildNodes(QuorSmartPointer<QuorIDOMNodeList>& children) {
    children = nullptr;
    if (auto fault = passFault("QuorIDOMNode::getChildNodes"); fault.failed())
        return fault;
    std::vector<pugi::xml_node> nodes;
    // Direct children only, in document order; `getElementsByTagName` is the call that goes
    // deeper.
    for (const auto child : node_.children())
        nodes.push_back(child);
    children = makeObject<QuorIDOMNodeList, NodeList>(tree_, std::move(nodes));
    return {};
}

template <class Interface>
QuorResult_24_8 TreeNode<Interface>::getAttributes(QuorSmartPointer<QuorIDOMNamedNodeMap>& attributes) {
    attributes = nullptr;
    if (auto fault = passFault("QuorIDOMNode::getAttributes"); fault.failed())
        return fault;
    // Other kinds of node leave the null set above, while an element without attributes still gets
    // a map, in which no name is found.
    if (node_.type() == pugi::node_element)
        attributes = makeObject<QuorIDOMNamedNodeMap, NamedNodeMap>(tree_, node_);
    return {};
}

// Stands for every node that is no element, so comments and CDATA sections as well as texts.
class TextNode final : public TreeNode<QuorIDOMNode> {
public:
    using TreeNode::TreeNode;
};

class Element final : public TreeNode<QuorIDOMElement> {
public:
    using TreeNode::TreeNode;

    QuorResult_24_8 getAttribute(const std::string& name, std::string& value) override {
        // Cleared before the fault check, so a failed call leaves an empty string and not an
        // earlier value.
        value.clear();
        if (auto fault = passFault("QuorIDOMElement::getAttribute"); fault.failed())
            return fault;
        const auto attribute = node_.attribute(name.c_str());
        // Tests for the attribute, not for its value: an attribute written as x="" passes and
        // gives an empty string.
        if (!attribute) {
            // Named with the file and line, as every error of a file read is.
            auto result = hostResult(domAttributeMissingCode);
            result.addParam(node_.name())
                .addParam(name)
                .addParam(tree_->path)
                .addParam(std::to_string(tree_->lineOf(node_)));
            return result;
        }
        value = attribute.value();
        return {};
    }

    QuorResult_24_8 hasAttribute(const std::string& name, bool& present) override {
        present = false;
        if (auto fault = passFault("QuorIDOMElement::hasAttribute"); fault.failed())
            return fault;
        present = static_cast<bool>(node_.attribute(name.c_str()));
        return {};
    }

    QuorResult_24_8 getElementsByTagName(const std::string& name,
                                         QuorSmartPointer<QuorIDOMNodeList>& elements) override {
        elements = nullptr;
        if (auto fault = passFault("QuorIDOMElement::getElementsByTagName"); fault.failed())
            return fault;
        std::vector<pugi::xml_node> found;
        // Document order without recursion: descend first, then the next sibling, then up and along.
        for (auto node = node_.first_child(); node;) {
            // Names are compared whole, prefix included: "b" does not find an element written as
            // a:b. The starting element itself is never listed.
            if (node.type() == pugi::node_element && (name == "*" || name == node.name()))
                found.push_back(node);
            if (node.first_child()) {
                node = node.first_child();
                continue;
            }
            // Climbs from a leaf to the nearest node with a next sibling, or to the start. In
            // <r><a><b/></a><c/></r> searched from r, the walk visits a and b, climbs from b to a,
            // goes on to c, then climbs to r and ends.
            while (node && !node.next_sibling() && node != node_)
                node = node.parent();
            // Ending at the start keeps the walk inside its subtree; going on would list elements
            // beside or after it.
            node = node == node_ ? pugi::xml_node() : node.next_sibling();
        }
        elements = makeObject<QuorIDOMNodeList, NodeList>(tree_, std::move(found));
        return {};
    }
};

QuorSmartPointer<QuorIDOMNode> makeNode(const Tree& tree, pugi::xml_node node) {
    // The callers pass handles on unchecked and rely on this for the end of a list of children or
    // siblings.
    if (!node)
        return {};
    // An element must be made as `Element`, or the attribute calls and the search by name would be
    // missing from the node handed out.
    if (node.type() == pugi::node_element)
        return makeObject<QuorIDOMElement, Element>(tree, node);
    return makeObject<QuorIDOMNode, TextNode>(tree, node);
}

class Document final : public QuorObject<QuorIDOMDocument> {
public:
    explicit Document(Tree tree)
        : tree_(std::move(tree)) {}

    QuorResult_24_8 getDocumentElement(QuorSmartPointer<QuorIDOMElement>& element) override {
        element = nullptr;
        if (auto fault = passFault("QuorIDOMDocument::getDocumentElement"); fault.failed())
            return fault;
        // The tree is null after `release`; that case and a file without a root element both give
        // a null element and no error.
        if (tree_)
            if (const auto root = tree_->document.document_element())
                element = makeObject<QuorIDOMElement, Element>(tree_, root);
        return {};
    }

    QuorResult_24_8 release() override {
        if (auto fault = passFault("QuorIDOMDocument::release"); fault.failed())
            return fault;
        // Gives up this object's share only: the tree goes now if no node, list or map holds one,
        // otherwise with the last of them.
        tree_.reset();
        return {};
    }

private:
    Tree tree_;
};

// Keeps nothing between calls; each parse makes a tree of its own.
class DomParser final : public QuorObject<QuorIService, QuorIDOMParser> {
public:
    QuorResult_24_8 parse(const std::string& path, bool /*namespaces*/, bool dropWhitespace,
                          bool /*validate*/, QuorSmartPointer<QuorIDOMDocument>& document) override {
        document = nullptr;
        if (auto fault = passFault("QuorIDOMParser::parse"); fault.failed())
            return fault;
        auto file = std::make_shared<XmlFile>();
        // pugixml's default options leave comments out, so they are asked for by name.
        unsigned options = pugi::parse_default | pugi::parse_comments;
        // The default options already drop texts that are only blanks; keeping them is what takes
        // an extra flag.
        if (!dropWhitespace)
            options |= pugi::parse_ws_pcdata;
        if (auto result = loadXmlFile(path, options, *file); result.failed())
            return result;
        // The tree becomes const here: it is shared from now on, and no node object may change it.
        document = makeObject<QuorIDOMDocument, Document>(std::move(file));
        return {};
    }
};

} // namespace

QuorSmartPointer<QuorIService> createDomParser() {
    return makeObject<QuorIService, DomParser>();
}

} // namespace Quor::Host
