// The names and paths of split parts when other nodes of the scene hold paths of the form the
// parts are named by.
#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "mesh_fixtures.h"
#include "model/material.h"
#include "model/material_split.h"

namespace {

using tarnwick_test::makeMesh;

// Each row gives the material slot of each of the three triangles, how many slots the node has,
// the scene paths already in use and the part names expected.
struct PartNameRow {
    const char* label;
    std::vector<int> faceMaterials;    // of three triangles
    int slots;
    std::set<std::string> taken;       // paths other nodes hold
    std::vector<std::string> names;    // of the parts, in slot order
};

// Printing only the label makes a failing row show under its own name.
void PrintTo(const PartNameRow& row, std::ostream* os) { *os << row.label; }

class SplitPartNames : public ::testing::TestWithParam<PartNameRow> {};

// Each part keeps the node's parent path "|grp|", records "|grp|box" as its source path and never
// lands on a taken path. A number whose path is taken is passed over: in second_number_taken, slot
// 0 gets box_1, slot 1 skips box_2 for box_3, and slot 2 takes box_4.
TEST_P(SplitPartNames, PassOverNumbersWhosePathIsTaken) {
    const PartNameRow& row = GetParam();
    auto node = std::make_shared<ovo::Node>();
    node->setName("box");
    node->setPath("|grp|box");
    auto mesh = makeMesh({{0, 1, 2}, {1, 3, 2}, {2, 3, 0}}, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
    mesh->faceMaterialIds = row.faceMaterials;
    node->setMesh(mesh);
    for (int i = 0; i < row.slots; ++i) node->addMaterial(std::make_shared<ovo::Material>());

    // Only an exact path match counts, so "|box_1" and "|grp|box_1|x" in
    // same_name_elsewhere_is_no_clash leave box_1 free.
    const auto isTaken = [&](const std::string& path) { return row.taken.count(path) > 0; };
    const auto parts = ovo::splitByMaterial(node, isTaken);
    ASSERT_EQ(parts.size(), row.names.size()) << row.label;
    for (size_t i = 0; i < parts.size(); ++i) {
        EXPECT_EQ(parts[i]->getName(), row.names[i]) << row.label;
        EXPECT_EQ(parts[i]->getPath(), "|grp|" + row.names[i]) << row.label;
        EXPECT_EQ(parts[i]->getSourcePath(), "|grp|box") << row.label;
        EXPECT_EQ(row.taken.count(parts[i]->getPath()), 0u) << row.label;
    }
    // Without a test of the scene's paths the parts are numbered 1, 2, ... as always.
    if (row.slots < 2) return;
    const auto plain = ovo::splitByMaterial(node);
    // Numbers follow the parts, not the slots: slot_without_faces_uses_no_number gives the plain
    // parts box_1 and box_2.
    for (size_t i = 0; i < plain.size(); ++i) EXPECT_EQ(plain[i]->getName(), "box_" + std::to_string(i + 1));
}

// In slot_without_faces_uses_no_number, slot 1 has no triangle and gets no part, so the two parts
// are box_1 for slot 0 and box_3 for slot 2, since box_2 is taken.
INSTANTIATE_TEST_SUITE_P(
    Rows, SplitPartNames,
    ::testing::Values(
        PartNameRow{"nothing_taken", {0, 1, 1}, 2, {}, {"box_1", "box_2"}},
        PartNameRow{"first_number_taken", {0, 1, 1}, 2, {"|grp|box_1"}, {"box_2", "box_3"}},
        PartNameRow{"second_number_taken", {0, 1, 2}, 3, {"|grp|box_2"}, {"box_1", "box_3", "box_4"}},
        PartNameRow{"run_of_numbers_taken", {1, 0, 1}, 2, {"|grp|box_1", "|grp|box_2", "|grp|box_3"}, {"box_4", "box_5"}},
        PartNameRow{"same_name_elsewhere_is_no_clash", {0, 1, 1}, 2, {"|box_1", "|grp|box_1|x"}, {"box_1", "box_2"}},
        PartNameRow{"slot_without_faces_uses_no_number", {0, 2, 2}, 3, {"|grp|box_2"}, {"box_1", "box_3"}},
        PartNameRow{"one_slot_is_the_node_itself", {0, 0, 0}, 1, {"|grp|box_1"}, {"box"}}),
    [](const ::testing::TestParamInfo<PartNameRow>& info) { return std::string(info.param.label); });

}  // namespace
