/*
 * Reads a whole file into memory, parses it and then checks for a second root, giving each failure
 * as a host result that carries the path and a reason. The bytes stay beside the document, since
 * line numbers are counted in them.
 */
#include "services/XmlFile.h"

#include "services/Results.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace Quor::Host {

std::size_t XmlFile::lineOf(std::ptrdiff_t offset) const {
    const auto end =
        text.begin() + std::clamp<std::ptrdiff_t>(offset, 0, static_cast<std::ptrdiff_t>(text.size()));
    return 1 + static_cast<std::size_t>(std::count(text.begin(), end, '\n'));
}

QuorResult_24_8 loadXmlFile(const std::string& path, unsigned options, XmlFile& file) {
    // Clears what an earlier load left, so that a failure cannot leave an old tree behind.
    file.path = path;
    file.text.clear();
    file.document.reset();
    auto unreadable = [&](const char* reason) {
        auto result = hostResult(fileNotReadableCode);
        result.addParam(path).addParam(reason);
        return result;
    };
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return unreadable(std::filesystem::exists(path, error) ? "it is no regular file"
                                                               : "it does not exist");
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return unreadable(std::strerror(errno));
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad())
        return unreadable(std::strerror(errno));
    file.text = std::move(bytes).str();
    // Parsing a copy keeps `text` as the bytes that node offsets count in. The DOCTYPE is skipped, never
    // read: pugixml loads no DTD and expands no entity it does not know.
    const auto parsed = file.document.load_buffer(file.text.data(), file.text.size(),
                                                  options & ~pugi::parse_doctype, pugi::encoding_auto);
    auto notWellFormed = [&](std::ptrdiff_t offset, const char* what) {
        // Drops what was parsed before the error; `text` must stay, as `lineOf` counts in it next.
        file.document.reset();
        auto result = hostResult(xmlParseErrorCode);
        result.addParam(path).addParam(std::to_string(file.lineOf(offset))).addParam(what);
        return result;
    };
    if (parsed.status != pugi::status_ok && parsed.status != pugi::status_no_document_element)
        return notWellFormed(parsed.offset, parsed.description());
    // pugixml also reads fragments; a document has one root element.
    const auto root = file.document.document_element();
    // `document_element` gives the first element, so a second can only follow it. Comments after
    // the root are accepted, and a null root skips the loop.
    for (auto node = root.next_sibling(); node; node = node.next_sibling())
        if (node.type() == pugi::node_element)
            return notWellFormed(node.offset_debug(), "A second root element");
    return {};
}

} // namespace Quor::Host
