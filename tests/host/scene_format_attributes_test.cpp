// docs/scene-format.md lists every attribute of every node type, so that a scene can be written
// without reading the host's code: each top-level attribute a node is made with is named in its
// type's row (or a row that row builds on, "as `lambert`").
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "host/scene.h"

namespace {

namespace fs = std::filesystem;

// The rows of the attribute table, by each type named in the first cell.
std::map<std::string, std::string> attributeRows()
{
    std::ifstream in(fs::path(TARNWICK_SOURCE_DIR) / "docs" / "scene-format.md");
    std::map<std::string, std::string> rows;
    bool inTable = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("### Node types and their attributes", 0) == 0) inTable = true;
        else if (line.rfind("### ", 0) == 0) inTable = false;
        if (!inTable || line.rfind("| ", 0) != 0) continue;
        const size_t cellEnd = line.find(" |", 2);
        const std::string first = line.substr(2, cellEnd - 2);
        for (size_t at = first.find('`'); at != std::string::npos; at = first.find('`', first.find('`', at + 1) + 1))
            rows[first.substr(at + 1, first.find('`', at + 1) - at - 1)] = line.substr(cellEnd);
        if (first == "every type") rows["every type"] = line.substr(cellEnd);
    }
    return rows;
}

// A row's text with the rows it builds on.
std::string rowWithBases(const std::map<std::string, std::string>& rows, const std::string& type, std::set<std::string>& seen)
{
    if (!seen.insert(type).second || !rows.count(type)) return "";
    std::string text = rows.at(type);
    for (size_t at = text.find("as `"); at != std::string::npos; at = text.find("as `", at + 4)) {
        const std::string base = text.substr(at + 4, text.find('`', at + 4) - at - 4);
        text += rowWithBases(rows, base, seen);
    }
    return text;
}

TEST(SceneFormatDocument, ListsEveryAttributeOfEveryNodeType)
{
    const std::map<std::string, std::string> rows = attributeRows();
    ASSERT_TRUE(rows.count("every type")) << "the attribute table was not found";
    host::resetScene();
    host::NodePtr parent = host::createNode("transform", "holder");
    for (const std::string& type : host::knownNodeTypes()) {
        SCOPED_TRACE(type);
        ASSERT_TRUE(rows.count(type)) << "no row for the type";
        std::set<std::string> seen;
        const std::string text = rowWithBases(rows, type, seen) + rows.at("every type");
        const host::NodePtr node = host::createNode(type, "probe_" + type, type == "mesh" ? parent : nullptr);
        for (const host::AttributeInfo& attribute : node->attributes()) {
            if (attribute.parent < 0) {
                EXPECT_NE(text.find("`" + attribute.name + "`"), std::string::npos) << attribute.name;
            }
        }
    }
    host::resetScene();
}

}  // namespace
