#pragma once

// The one way the host reads an XML file. The reader loads no DTD and resolves no external entity: only the
// five predefined entities and character references are expanded, and any other entity reference stays in
// the text as written. A document without an element is no error; the caller decides what it means.

#include <Quor/Result.h>

#include <pugixml.hpp>

#include <cstddef>
#include <memory>
#include <string>

namespace Quor::Host {

/// A parsed file with the bytes it was parsed from, which give the line of any node.
struct XmlFile {
    std::string path;
    std::string text;
    pugi::xml_document document;

    /// The 1-based line of a byte offset into `text`.
    std::size_t lineOf(std::ptrdiff_t offset) const;
    /// The line where `node` begins.
    std::size_t lineOf(const pugi::xml_node& node) const { return lineOf(node.offset_debug()); }
};

/// Reads and parses the file at `path` with the pugixml `options`; `file` receives it. A file that cannot be
/// read gives `fileNotReadableCode`, one that is not well-formed `xmlParseErrorCode` naming file and line.
QuorResult_24_8 loadXmlFile(const std::string& path, unsigned options, XmlFile& file);

} // namespace Quor::Host
