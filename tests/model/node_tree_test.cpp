/*
 * Checks the helpers that turn a flat list of nodes into a hierarchy. Paths are split on "|", path
 * entries are ordered, and each node is hung under the node of its parent path; buildNodeTree
 * combines these steps and also names each node and fills in missing boxes. The pre-order and
 * post-order walks and computeNodeBound are run on small trees and on a chain 300000 levels deep.
 * nodeAt and names are helpers: one builds a node that has only a path, the other reads back names
 * in order so that sibling order can be compared as one vector.
 */
#include <gtest/gtest.h>

#include <cfloat>

#include "model/node_tree.h"

namespace {

// The node gets only its path; its name, bound and children stay at Node's defaults until a test
// sets them.
std::shared_ptr<ovo::Node> nodeAt(const std::string& path) {
    auto node = std::make_shared<ovo::Node>();
    node->setPath(path);
    return node;
}

std::vector<std::string> names(const std::vector<std::shared_ptr<ovo::Node>>& nodes) {
    std::vector<std::string> out;
    for (const auto& n : nodes) out.push_back(n->getName());
    return out;
}

// Empty pieces never appear, so leading, trailing and doubled delimiters give nothing. For
// example, "a||b|" gives {"a","b"}. With "::" on "a:::b", the first match at index 1 splits the
// text, which leaves ":b" as the second piece.
TEST(SplitString, NonEmptyPiecesBetweenDelimiters) {
    struct Row {
        std::string text, delimiter;
        std::vector<std::string> pieces;
    };
    const Row rows[] = {
        {"|a|b", "|", {"a", "b"}},
        {"a||b|", "|", {"a", "b"}},
        {"abc", "|", {"abc"}},
        {"", "|", {}},
        {"|", "|", {}},
        {"|||", "|", {}},
        {"a::b", "::", {"a", "b"}},
        {"::a:b::", "::", {"a:b"}},
        {"a:::b", "::", {"a", ":b"}},
        // An empty delimiter divides nothing.
        {"abc", "", {"abc"}},
        {"", "", {}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(ovo::splitString(row.text, row.delimiter), row.pieces)
            << "'" << row.text << "' at '" << row.delimiter << "'";
    }
}

// The component count decides first, so {"z"} sorts before {"a","b"}. Equal counts compare
// component by component as signed bytes: 0xC3 is negative and sorts before 'A' (65), 'B' (66)
// sorts before 'a' (97), and a prefix sorts before a longer string. Equal paths give false, as a
// strict ordering needs.
TEST(NodePathLess, FewerComponentsFirstThenSignedBytes) {
    struct Row {
        std::vector<std::string> a, b;
        bool less;
    };
    const Row rows[] = {
        {{"z"}, {"a", "b"}, true},
        {{"a", "b"}, {"z"}, false},
        {{"B"}, {"a"}, true},
        {{"a"}, {"B"}, false},
        {{"ab"}, {"b"}, true},
        {{"a"}, {"ab"}, true},
        {{"ab"}, {"a"}, false},
        {{"\xC3\xA9"}, {"A"}, true},  // bytes of 0x80 and above sort before ASCII
        {{"A"}, {"\xC3\xA9"}, false},
        {{"x", "a"}, {"x", "b"}, true},
        {{"x", "b"}, {"x", "a"}, false},
        {{"a"}, {"a"}, false},
        {{}, {}, false},
    };
    for (const Row& row : rows) {
        // The entries carry no node, so the comparison depends only on their component vectors.
        const ovo::NodePathEntry a{nullptr, row.a}, b{nullptr, row.b};
        EXPECT_EQ(ovo::nodePathLess(a, b), row.less)
            << ::testing::PrintToString(row.a) << " < " << ::testing::PrintToString(row.b);
    }
}

// A node is added only where a node for every component but the last is already in the tree.
// {"x","y"} has no "x" node, a second node for {"a"} finds that path taken, and the empty path has
// no last component, so none of these three changes the tree.
TEST(InsertNodeByPath, InsertsWhereTheParentPathExistsAndDropsOtherwise) {
    auto root = std::make_shared<ovo::Node>();
    auto a = nodeAt("|a");
    a->setName("a");
    ovo::insertNodeByPath(root, {"a"}, a);
    ASSERT_EQ(root->getChildren().size(), 1u);

    auto b = nodeAt("|a|b");
    b->setName("b");
    ovo::insertNodeByPath(root, {"a", "b"}, b);
    ASSERT_EQ(a->getChildren().size(), 1u);
    EXPECT_EQ(a->getChildren()[0], b);

    auto orphan = nodeAt("|x|y");
    ovo::insertNodeByPath(root, {"x", "y"}, orphan);
    auto duplicate = nodeAt("|a");
    ovo::insertNodeByPath(root, {"a"}, duplicate);
    ovo::insertNodeByPath(root, {}, nodeAt(""));
    EXPECT_EQ(root->getChildren().size(), 1u);
    EXPECT_EQ(a->getChildren().size(), 1u);
}

// ab is listed before a and still ends up under a, so the nodes are ordered (fewer components
// first) before they are inserted. The root that is made has an empty name and path and is
// visible. Every node that is hung is renamed after its last path component.
TEST(BuildNodeTree, HangsNodesByPathOrderedAndNamedByTheirLastComponent) {
    auto ab = nodeAt("|a|b");
    auto c = nodeAt("|c");
    auto a = nodeAt("|a");
    auto root = ovo::buildNodeTree({ab, c, a});
    EXPECT_TRUE(root->getName().empty());
    EXPECT_TRUE(root->getPath().empty());
    EXPECT_TRUE(root->isVisible());
    // The key is spelled here exactly as the root's property map holds it.
    EXPECT_EQ(root->properties.count("Visiblity"), 1u);
    ASSERT_EQ(root->getChildren().size(), 2u);
    EXPECT_EQ(root->getChildren()[0], a);
    EXPECT_EQ(root->getChildren()[1], c);
    ASSERT_EQ(a->getChildren().size(), 1u);
    EXPECT_EQ(a->getChildren()[0], ab);
    EXPECT_EQ(ab->getName(), "b");
    EXPECT_EQ(a->getName(), "a");
    EXPECT_EQ(c->getName(), "c");
}

// The expected order follows nodePathLess: the 0xC3 byte first, then "A", "B", "a", then "ab"
// before "b".
TEST(BuildNodeTree, SiblingsAreOrderedBySignedBytes) {
    auto root = ovo::buildNodeTree(
        {nodeAt("|b"), nodeAt("|ab"), nodeAt("|a"), nodeAt("|B"), nodeAt("|\xC3\xA9"), nodeAt("|A")});
    EXPECT_EQ(names(root->getChildren()), (std::vector<std::string>{"\xC3\xA9", "A", "B", "a", "ab", "b"}));
}

// "||" splits into no components, so like "" it is left out. A node that is left out keeps the
// name it already had.
TEST(BuildNodeTree, LeavesOutOrphansDuplicatesAndNodesWithoutPath) {
    auto first = nodeAt("|a");
    auto second = nodeAt("|a");
    auto orphan = nodeAt("|x|y");
    auto pathless = nodeAt("||");
    pathless->setName("keep");
    auto root = ovo::buildNodeTree({first, orphan, second, pathless, nodeAt("")});
    ASSERT_EQ(root->getChildren().size(), 1u);
    // Of two nodes with one path, the one listed first is kept.
    EXPECT_EQ(root->getChildren()[0], first);
    EXPECT_EQ(pathless->getName(), "keep");
}

// The extra child's "|elsewhere" path does not move it. buildNodeTree only adds children and keeps
// the ones a node already holds.
TEST(BuildNodeTree, KeepsChildrenTheInputNodesAlreadyHold) {
    auto a = nodeAt("|a");
    auto extra = nodeAt("|elsewhere");
    a->addChild(extra);
    auto root = ovo::buildNodeTree({a});
    ASSERT_EQ(a->getChildren().size(), 1u);
    EXPECT_EQ(a->getChildren()[0], extra);
}

// The group's box is the union of its children: (-1,0,0)-(1,1,1) with (0,-3,0)-(0.5,0,4) gives min
// (-1,-3,0) and max (1,1,4). A childless node gets the empty box (FLT_MAX to -FLT_MAX), which
// leaves any union it joins unchanged, so the root's min equals the group's.
TEST(BuildNodeTree, NodesWithoutBoxGetTheUnionOfTheirChildren) {
    auto group = nodeAt("|g");
    auto m1 = nodeAt("|g|m1");
    m1->setBound(std::make_shared<ovo::Bound>(glm::vec3(-1, 0, 0), glm::vec3(1, 1, 1)));
    auto m2 = nodeAt("|g|m2");
    m2->setBound(std::make_shared<ovo::Bound>(glm::vec3(0, -3, 0), glm::vec3(0.5f, 0, 4)));
    auto leaf = nodeAt("|leaf");
    auto root = ovo::buildNodeTree({group, m1, m2, leaf});
    ASSERT_TRUE(group->getBound());
    EXPECT_EQ(group->getBound()->getMin(), glm::vec3(-1, -3, 0));
    EXPECT_EQ(group->getBound()->getMax(), glm::vec3(1, 1, 4));
    ASSERT_TRUE(leaf->getBound());
    EXPECT_EQ(leaf->getBound()->getMin(), glm::vec3(FLT_MAX));
    EXPECT_EQ(leaf->getBound()->getMax(), glm::vec3(-FLT_MAX));
    EXPECT_EQ(root->getBound()->getMin(), glm::vec3(-1, -3, 0));
}

// A box that is already set is returned as the same pointer. The child's bound stays null, which
// shows the child was never visited.
TEST(ComputeNodeBound, ExistingBoxIsReturnedWithoutVisitingChildren) {
    auto node = std::make_shared<ovo::Node>();
    auto box = std::make_shared<ovo::Bound>(glm::vec3(0), glm::vec3(1));
    node->setBound(box);
    auto child = std::make_shared<ovo::Node>();
    node->addChild(child);
    EXPECT_EQ(ovo::computeNodeBound(node), box);
    EXPECT_FALSE(child->getBound());
}

// Both walks append after what the vector already holds. Pre-order puts a parent before its
// children; post-order puts the children first. Siblings keep their child order in both.
TEST(CollectNodes, PreOrderAndPostOrderAppend) {
    auto root = std::make_shared<ovo::Node>();
    root->setName("root");
    auto c1 = std::make_shared<ovo::Node>();
    c1->setName("c1");
    auto d = std::make_shared<ovo::Node>();
    d->setName("d");
    auto c2 = std::make_shared<ovo::Node>();
    c2->setName("c2");
    root->addChild(c1);
    c1->addChild(d);
    root->addChild(c2);

    auto start = std::make_shared<ovo::Node>();
    start->setName("kept");
    std::vector<std::shared_ptr<ovo::Node>> pre{start}, post{start};
    ovo::collectNodesPreOrder(pre, root);
    ovo::collectNodesPostOrder(post, root);
    EXPECT_EQ(names(pre), (std::vector<std::string>{"kept", "root", "c1", "d", "c2"}));
    EXPECT_EQ(names(post), (std::vector<std::string>{"kept", "d", "c1", "c2", "root"}));
}

// A hierarchy far deeper than a thread's stack has frames for: the walks, the box of the subtree
// and the chain's own end take no stack frame per level. (Each level held one frame or more, so
// a chain this deep overflowed the stack.)
TEST(DeepChain, IsWalkedMeasuredAndEndedWithoutAFramePerLevel) {
    constexpr std::size_t kDepth = 300000;
    auto root = std::make_shared<ovo::Node>();
    ovo::Node* at = root.get();
    for (std::size_t i = 1; i < kDepth; ++i) {
        auto child = std::make_shared<ovo::Node>();
        at->addChild(child);
        at = child.get();
    }
    // Only the deepest node has a box, so computeNodeBound must go through 299999 nodes without
    // boxes to reach it.
    at->setBound(std::make_shared<ovo::Bound>(glm::vec3(-1.0f), glm::vec3(2.0f)));
    const ovo::Node* deepest = at;

    std::vector<std::shared_ptr<ovo::Node>> pre, post;
    ovo::collectNodesPreOrder(pre, root);
    ovo::collectNodesPostOrder(post, root);
    ASSERT_EQ(pre.size(), kDepth);
    ASSERT_EQ(post.size(), kDepth);
    EXPECT_EQ(pre.front(), root);
    EXPECT_EQ(pre.back().get(), deepest);
    EXPECT_EQ(post.front().get(), deepest);
    EXPECT_EQ(post.back(), root);
    // Clearing these vectors leaves root as the only owner of the chain, so the reset below is
    // what has to free every level.
    pre.clear();
    post.clear();

    const auto box = ovo::computeNodeBound(root);
    EXPECT_EQ(box->min, glm::vec3(-1.0f));
    EXPECT_EQ(box->max, glm::vec3(2.0f));

    // The weak pointer expires only if dropping root releases the first child, and with it the
    // rest of the chain.
    std::weak_ptr<ovo::Node> last = root->getChildren().front();
    root.reset();
    EXPECT_TRUE(last.expired());
}

}  // namespace
