#pragma once

// The XML DOM parser "Quor.Plix.PlixDOMParser" and the document tree it gives. Names and values are UTF-8.
// A read that finds nothing (no child, no next sibling, no such attribute node) gives an empty handle and
// an OK result; a failed result leaves out handles empty.

#include "Quor/Interface.h"
#include "Quor/Result.h"
#include "Quor/SmartPointer.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace Quor::Plix {

class QuorIDOMNodeList;
class QuorIDOMNamedNodeMap;

/// A node of the tree: an element, a text, a comment or an attribute.
class QuorIDOMNode : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.Plix.QuorIDOMNode";

    /// The element or attribute name; "#text" for a text node, "#comment" for a comment.
    virtual QuorResult_24_8 getNodeName(std::string& name) = 0;
    /// The value of an attribute node or the content of a text node; empty for an element.
    virtual QuorResult_24_8 getNodeValue(std::string& value) = 0;
    virtual QuorResult_24_8 getFirstChild(QuorSmartPointer<QuorIDOMNode>& child) = 0;
    virtual QuorResult_24_8 getNextSibling(QuorSmartPointer<QuorIDOMNode>& sibling) = 0;
    /// The direct children, in document order.
    virtual QuorResult_24_8 getChildNodes(QuorSmartPointer<QuorIDOMNodeList>& children) = 0;
    /// The attributes of an element; an empty handle for any other node.
    virtual QuorResult_24_8 getAttributes(QuorSmartPointer<QuorIDOMNamedNodeMap>& attributes) = 0;

protected:
    ~QuorIDOMNode() = default;
};

/// An element node.
class QuorIDOMElement : public QuorIDOMNode {
public:
    static constexpr std::string_view interfaceName = "Quor.Plix.QuorIDOMElement";
    using Parent = QuorIDOMNode;

    /// `value` receives the attribute's value; a missing attribute fails and leaves `value` empty.
    virtual QuorResult_24_8 getAttribute(const std::string& name, std::string& value) = 0;
    virtual QuorResult_24_8 hasAttribute(const std::string& name, bool& present) = 0;
    /// Every element named `name` below this one, at any depth, in document order.
    virtual QuorResult_24_8 getElementsByTagName(const std::string& name,
                                                 QuorSmartPointer<QuorIDOMNodeList>& elements) = 0;

protected:
    ~QuorIDOMElement() = default;
};

/// An ordered list of nodes.
class QuorIDOMNodeList : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.Plix.QuorIDOMNodeList";

    virtual QuorResult_24_8 getLength(uint32_t& length) = 0;
    /// The node at `index`; an index beyond the list fails.
    virtual QuorResult_24_8 item(uint32_t index, QuorSmartPointer<QuorIDOMNode>& node) = 0;

protected:
    ~QuorIDOMNodeList() = default;
};

/// The attribute nodes of an element, by name.
class QuorIDOMNamedNodeMap : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.Plix.QuorIDOMNamedNodeMap";

    /// The attribute node named `name`; an empty handle and OK when there is none.
    virtual QuorResult_24_8 getNamedItem(const std::string& name, QuorSmartPointer<QuorIDOMNode>& node) = 0;

protected:
    ~QuorIDOMNamedNodeMap() = default;
};

/// A parsed document.
class QuorIDOMDocument : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.Plix.QuorIDOMDocument";

    /// The root element; an empty handle and OK for a document without one.
    virtual QuorResult_24_8 getDocumentElement(QuorSmartPointer<QuorIDOMElement>& element) = 0;
    /// Drops the document's hold on its tree ahead of the last handle; nodes still held stay valid.
    virtual QuorResult_24_8 release() = 0;

protected:
    ~QuorIDOMDocument() = default;
};

/// Reads XML files.
class QuorIDOMParser : public QuorIServiceInterface {
public:
    static constexpr std::string_view interfaceName = "Quor.Plix.QuorIDOMParser";

    /// Parses the file at `path`; fails, `document` empty, when the file is missing, unreadable or not
    /// well-formed. The flags tune the reading; readers that skip non-element nodes work with any of them.
    virtual QuorResult_24_8 parse(const std::string& path, bool namespaces, bool dropWhitespace,
                                  bool validate, QuorSmartPointer<QuorIDOMDocument>& document) = 0;

protected:
    ~QuorIDOMParser() = default;
};

} // namespace Quor::Plix
