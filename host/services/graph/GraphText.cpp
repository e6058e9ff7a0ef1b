// The two text forms of a graph.
//
// The graph text, line by line:
//
//     QuorGuidGraph 1
//     revision <current revision>
//     nodes <count>
//     <first half> <second half> <node revision>      one line per node, in node order
//     edges <count>
//     <upstream position> <downstream position>       one line per edge, in edge order
//     checksum <CRC-32 of every byte before this line, 8 lowercase hex digits>
//
// Numbers are unsigned decimal; positions count the node lines from 0. A text is read whole before the graph
// is touched, and refused when it is foreign, of another version, cut short, or changed anywhere.
//
// The DOT text names each node by its position and carries its id as the tokens "part1:<hex>" and
// "part2:<hex>"; the four characters after the last node's second token close that node's statement, and
// the edge statements follow them.

#include "Graph.h"

#include <array>
#include <charconv>

namespace Quor::Host::graph {

namespace {

constexpr std::string_view magic = "QuorGuidGraph ";
constexpr uint64_t textVersion = 1;
constexpr std::string_view checksumTag = "checksum ";

constexpr std::array<uint32_t, 256> crcTable = [] {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t value = i;
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 1) != 0 ? 0xEDB88320u ^ (value >> 1) : value >> 1;
        table[i] = value;
    }
    return table;
}();

uint32_t crc32(std::string_view bytes) {
    uint32_t value = 0xFFFFFFFFu;
    for (const unsigned char byte : bytes)
        value = crcTable[(value ^ byte) & 0xFFu] ^ (value >> 8);
    return value ^ 0xFFFFFFFFu;
}

constexpr char hexDigits[] = "0123456789abcdef";

std::string checksumText(uint32_t value) {
    std::string text(8, '0');
    for (int i = 7; i >= 0; --i, value >>= 4)
        text[static_cast<std::size_t>(i)] = hexDigits[value & 0xFu];
    return text;
}

/// Lowercase hexadecimal without prefix.
std::string hexText(uint64_t value) {
    std::string text;
    do {
        text.insert(text.begin(), hexDigits[value & 0xFu]);
        value >>= 4;
    } while (value != 0);
    return text;
}

bool readNumber(std::string_view field, uint64_t& value) {
    if (field.empty())
        return false;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    return error == std::errc() && end == field.data() + field.size();
}

/// The lines of the text's body, each split at single blanks.
class LineReader {
public:
    explicit LineReader(std::string_view text)
        : rest_(text) {}

    bool atEnd() const noexcept { return rest_.empty(); }

    /// The next line's fields, which must be `count` numbers, after the words of `keyword` if given.
    bool numbers(std::string_view keyword, std::size_t count, uint64_t* values) {
        const auto end = rest_.find('\n');
        if (end == std::string_view::npos)
            return false;
        std::string_view line = rest_.substr(0, end);
        rest_.remove_prefix(end + 1);
        if (!keyword.empty()) {
            if (!line.starts_with(keyword) || line.size() <= keyword.size() || line[keyword.size()] != ' ')
                return false;
            line.remove_prefix(keyword.size() + 1);
        }
        for (std::size_t i = 0; i < count; ++i) {
            const auto blank = line.find(' ');
            const bool last = i + 1 == count;
            if (last != (blank == std::string_view::npos))
                return false;
            if (!readNumber(line.substr(0, blank), values[i]))
                return false;
            line.remove_prefix(last ? line.size() : blank + 1);
        }
        return true;
    }

private:
    std::string_view rest_;
};

/// The lines between the first and the checksum line of a graph text that is of this version, whole and
/// unchanged; nothing, with `reason` saying why, for any other text.
std::optional<std::string_view> checkedBody(std::string_view text, std::string& reason) {
    if (!text.starts_with(magic)) {
        reason = "not a dependency graph text";
        return std::nullopt;
    }
    const auto headerEnd = text.find('\n');
    uint64_t version = 0;
    if (headerEnd == std::string_view::npos ||
        !readNumber(text.substr(magic.size(), headerEnd - magic.size()), version)) {
        reason = "the graph text is cut short or damaged in its first line";
        return std::nullopt;
    }
    if (version != textVersion) {
        reason = "graph text version " + std::to_string(version) + " is not supported";
        return std::nullopt;
    }
    // The checksum line is the last one; a text that does not end with it was cut short.
    const std::size_t lastLine =
        text.size() >= 2 && text.back() == '\n' ? text.rfind('\n', text.size() - 2) : std::string_view::npos;
    if (lastLine == std::string_view::npos || !text.substr(lastLine + 1).starts_with(checksumTag)) {
        reason = "the graph text is cut short";
        return std::nullopt;
    }
    const std::string_view body = text.substr(0, lastLine + 1);
    const std::string_view stored = text.substr(lastLine + 1 + checksumTag.size());
    if (stored != checksumText(crc32(body)) + "\n") {
        reason = "the graph text is damaged: its checksum does not match";
        return std::nullopt;
    }
    return body.substr(headerEnd + 1);
}

} // namespace

std::string Graph::toText() const {
    const std::vector<NodeId> order = nodesInOrder();
    walkMarks_.reset(ids_.size());
    std::string text(magic);
    text += std::to_string(textVersion) + "\nrevision " + std::to_string(currentRevision_) + "\nnodes " +
            std::to_string(order.size()) + "\n";
    for (std::size_t position = 0; position < order.size(); ++position) {
        const Guid& id = idOf(order[position]);
        walkMarks_.set(order[position], static_cast<uint32_t>(position));
        text += std::to_string(id.first) + " " + std::to_string(id.second) + " " +
                std::to_string(info_[order[position]].revision) + "\n";
    }
    const std::vector<EdgeRef> edges = edgesInOrder();
    text += "edges " + std::to_string(edges.size()) + "\n";
    for (const EdgeRef& edge : edges)
        text += std::to_string(walkMarks_.value(edge.upstream)) + " " +
                std::to_string(walkMarks_.value(edge.downstream)) + "\n";
    text += std::string(checksumTag) + checksumText(crc32(text)) + "\n";
    return text;
}

std::optional<Graph> Graph::fromText(std::string_view text, std::string& reason) {
    const std::optional<std::string_view> body = checkedBody(text, reason);
    if (!body)
        return std::nullopt;
    // From here on the text is as it was written; what still fails is a text written wrongly.
    reason = "the graph text is malformed";
    std::optional<Graph> graph = fromLines(*body, reason);
    if (graph)
        reason.clear();
    return graph;
}

std::optional<Graph> Graph::fromLines(std::string_view body, std::string& reason) {
    LineReader lines(body);
    Graph graph;
    uint64_t value = 0;
    if (!lines.numbers("revision", 1, &graph.currentRevision_) || !lines.numbers("nodes", 1, &value))
        return std::nullopt;
    const uint64_t nodeCount = value;
    std::vector<NodeId> byPosition;
    // A node takes a line of at least six characters, so a count beyond that is no reason to take room.
    const auto room = static_cast<std::size_t>(std::min<uint64_t>(nodeCount, body.size() / 6));
    byPosition.reserve(room);
    graph.reserveNodes(room);
    for (uint64_t i = 0; i < nodeCount; ++i) {
        uint64_t fields[3];
        if (!lines.numbers({}, 3, fields))
            return std::nullopt;
        const Guid id{fields[0], fields[1]};
        if (graph.find(id) != noNode) {
            reason = "the graph text lists a node twice";
            return std::nullopt;
        }
        const NodeId node = graph.addNode(id);
        graph.setNodeRevision(node, fields[2]);
        byPosition.push_back(node);
    }
    if (!lines.numbers("edges", 1, &value))
        return std::nullopt;
    const uint64_t edgeCount = value;
    for (uint64_t i = 0; i < edgeCount; ++i) {
        uint64_t fields[2];
        if (!lines.numbers({}, 2, fields) || fields[0] >= nodeCount || fields[1] >= nodeCount)
            return std::nullopt;
        const NodeId upstream = byPosition[fields[0]];
        const NodeId downstream = byPosition[fields[1]];
        if (graph.hasEdge(upstream, downstream)) {
            reason = "the graph text lists an edge twice";
            return std::nullopt;
        }
        graph.appendEdge(upstream, downstream, true);
    }
    if (!lines.atEnd())
        return std::nullopt;
    graph.rebuildOrder();
    return graph;
}

std::string Graph::toDot(uint64_t selector) const {
    std::vector<NodeId> shown = nodesInOrder();
    if (selector != 0) {
        if (selector > shown.size()) {
            shown.clear();
        } else {
            std::vector<NodeId> region;
            collectDownstream(shown[selector - 1], region);
            std::erase_if(shown, [&](NodeId node) { return !regionMarks_.has(node); });
        }
    }
    walkMarks_.reset(ids_.size());
    std::string text = "digraph G {\n";
    for (std::size_t position = 0; position < shown.size(); ++position) {
        const Guid& id = idOf(shown[position]);
        walkMarks_.set(shown[position], static_cast<uint32_t>(position));
        text += "  " + std::to_string(position) + " [label=\"part1:" + hexText(id.first) +
                " part2:" + hexText(id.second) + "\"];\n";
    }
    for (const EdgeRef& edge : edgesInOrder())
        if (walkMarks_.has(edge.upstream) && walkMarks_.has(edge.downstream))
            text += "  " + std::to_string(walkMarks_.value(edge.upstream)) + " -> " +
                    std::to_string(walkMarks_.value(edge.downstream)) + ";\n";
    text += "}\n";
    return text;
}

} // namespace Quor::Host::graph
