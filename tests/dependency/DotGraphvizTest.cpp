// Graphviz reads the graph's DOT dump and draws every node with its object's name, whatever characters the
// name holds: a double quote would end the label, a backslash would start one of Graphviz's escapes (\n, \l
// and \r end a line, \N, \G and \E stand for the node, the graph and the edge), and letters beyond ASCII
// must arrive as UTF-8.

#include "support/ModelFixture.h"

#include <TarnCore/ITarnDependencyManager.h>
#include <TarnCore/ITarnObject.h>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace Quor::Tarn {
namespace {

/// What Graphviz makes of a DOT file as SVG: its exit status, the picture, and the texts drawn in it.
struct Drawing {
    int status = -1;
    std::string svg;
    std::vector<std::string> texts;
};

Drawing draw(const std::string& file) {
    Drawing drawing;
    FILE* output = ::popen(("'" TARN_DOT_PROGRAM "' -Tsvg '" + file + "'").c_str(), "r");
    if (!output)
        return drawing;
    char buffer[4096];
    for (std::size_t read; (read = std::fread(buffer, 1, sizeof buffer, output)) > 0;)
        drawing.svg.append(buffer, read);
    drawing.status = ::pclose(output);
    pugi::xml_document document;
    if (document.load_string(drawing.svg.c_str()))
        for (const auto& text : document.select_nodes("//text"))
            drawing.texts.push_back(text.node().child_value());
    return drawing;
}

class DotGraphvizTest : public Testing::ModelTest {};

TEST_F(DotGraphvizTest, DrawsEveryNodeByItsNameWhateverTheNameHolds) {
    const std::vector<std::string> names = {
        "Plain", "Say \"hi\"", "C:\\new\\Node", "ends in \\", "\\\"", "\\G \\l \\E \\r", "Träger Ωμέγα 梁",
    };
    QuorSmartPointer<ITarnObject> previous;
    for (const auto& name : names) {
        const auto object = part(name);
        if (previous)
            manager->addDependency(previous, object, false);
        previous = object;
    }
    const Drawing drawing = draw(directory.write("graph.dot", Testing::text(manager->getGraphAsDot(0))));

    ASSERT_EQ(drawing.status, 0) << drawing.svg;
    for (const auto& name : names)
        EXPECT_EQ(std::count(drawing.texts.begin(), drawing.texts.end(), "<" + name + ">"), 1) << name << "\n"
                                                                                               << drawing.svg;
    EXPECT_EQ(drawing.texts.size(), names.size()) << drawing.svg;
}

} // namespace
} // namespace Quor::Tarn
