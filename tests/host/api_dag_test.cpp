// DAG iteration orders, path names, selection lists.

#include "db_test_scenes.h"

#include <maya/MDagPath.h>
#include <maya/MFnDagNode.h>
#include <maya/MItDag.h>
#include <maya/MItSelectionList.h>
#include <maya/MSelectionList.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The fixture builds two transforms named b under different parents, so "b" alone is ambiguous.
// The lone mesh under |a|b is the only shape in the scene.
class ApiDag : public host_test::SceneTest {
protected:
    // |a (|a|b (|a|b|meshShape), |a|c), |d (|d|b)
    void SetUp() override
    {
        // gtest runs the base class setup only when an overriding SetUp calls it, so it is called
        // before any node is made here.
        SceneTest::SetUp();
        auto a = host::createTransform("a");
        auto b = host::createTransform("b", a);
        host::createMesh("meshShape", b, host_test::quadAndTriangle());
        host::createTransform("c", a);
        auto d = host::createTransform("d");
        host::createTransform("b", d);
    }

    // walk drains the iterator, so it is done afterwards. It records each item's full path name,
    // and the world root gives the empty string. A failed getPath still records whatever the path
    // then names.
    static std::vector<std::string> walk(MItDag& it)
    {
        std::vector<std::string> names;
        for (; !it.isDone(); it.next()) {
            MDagPath p;
            EXPECT_TRUE(it.getPath(p));
            names.push_back(p.fullPathName().asChar());
        }
        return names;
    }
};

TEST_F(ApiDag, DepthFirstIsPreOrderFromTheWorld)
{
    MStatus status;
    MItDag it(MItDag::kDepthFirst, MFn::kInvalid, &status);
    ASSERT_TRUE(status);
    // The world root comes first as "". The order is pre-order, so each parent precedes its
    // children and siblings keep their creation order.
    EXPECT_EQ(walk(it), (std::vector<std::string>{"", "|a", "|a|b", "|a|b|meshShape", "|a|c", "|d", "|d|b"}));
}

TEST_F(ApiDag, BreadthFirstGoesLevelByLevel)
{
    MItDag it(MItDag::kBreadthFirst, MFn::kInvalid);
    // Depth 0 is the world and depth 1 is a, d. Depth 2 is |a|b, |a|c, |d|b, and meshShape is last
    // at depth 3.
    EXPECT_EQ(walk(it), (std::vector<std::string>{"", "|a", "|d", "|a|b", "|a|c", "|d|b", "|a|b|meshShape"}));
}

TEST_F(ApiDag, FilterAndResetToANode)
{
    MItDag meshes(MItDag::kDepthFirst, MFn::kMesh);
    // The kMesh filter drops the world and every transform, leaving the one shape.
    EXPECT_EQ(walk(meshes), (std::vector<std::string>{"|a|b|meshShape"}));

    MItDag it;
    MDagPath d;
    ASSERT_TRUE(MDagPath::getAPathTo(MObject(host::node("|d")), d));
    // Resetting to a node walks just that node's subtree, the node included.
    it.reset(d.node(), MItDag::kDepthFirst, MFn::kInvalid);
    EXPECT_EQ(walk(it), (std::vector<std::string>{"|d", "|d|b"}));
    EXPECT_FALSE(it.reset(MObject(host::createNode("lambert", "l1")), MItDag::kDepthFirst, MFn::kInvalid))
        << "a dependency node is no DAG root";
    // After the refused reset the iterator is done, so a walk from here would give nothing.
    EXPECT_TRUE(it.isDone());
}

TEST_F(ApiDag, PruneSkipsTheSubtree)
{
    // A default MItDag starts at the world, depth first.
    MItDag it;
    std::vector<std::string> names;
    for (; !it.isDone(); it.next()) {
        names.push_back(it.fullPathName().asChar());
        if (names.back() == "|a")
            it.prune();
    }
    EXPECT_EQ(names, (std::vector<std::string>{"", "|a", "|d", "|d|b"}));
}

TEST_F(ApiDag, PartialPathIsTheShortestUniqueName)
{
    struct Row {
        const char* full;
        const char* partial;
    };
    // "b" alone would match both |a|b and |d|b, so those two paths keep their parent. Names like
    // "c" and "meshShape" are unique on their own.
    const Row rows[] = {{"|a", "a"}, {"|a|b", "a|b"}, {"|d|b", "d|b"}, {"|a|c", "c"}, {"|a|b|meshShape", "meshShape"}};
    for (const Row& r : rows) {
        MDagPath p;
        ASSERT_TRUE(MDagPath::getAPathTo(MObject(host::node(r.full)), p)) << r.full;
        EXPECT_STREQ(p.fullPathName().asChar(), r.full);
        EXPECT_STREQ(p.partialPathName().asChar(), r.partial);
    }
}

TEST_F(ApiDag, PopExtendAndTransform)
{
    MDagPath p;
    ASSERT_TRUE(MDagPath::getAPathTo(MObject(host::node("meshShape")), p));
    // The length counts a, b and meshShape; the world is not counted.
    EXPECT_EQ(p.length(), 3u);
    EXPECT_TRUE(p.hasFn(MFn::kMesh));
    // Popping leaves the transform |a|b. extendToShape then steps back down to its one shape.
    EXPECT_TRUE(p.pop());
    EXPECT_STREQ(p.fullPathName().asChar(), "|a|b");
    EXPECT_TRUE(p.extendToShape());
    EXPECT_STREQ(p.fullPathName().asChar(), "|a|b|meshShape");
    MDagPath c;
    MDagPath::getAPathTo(MObject(host::node("|a|c")), c);
    EXPECT_FALSE(c.extendToShape()) << "no shape below";
    // The path has three elements, so popping nine fails.
    EXPECT_FALSE(p.pop(9));
}
// A path names what the DAG holds now: one asked for after a move is the moved node's new path,
// and one kept from before the move is no longer valid.
TEST_F(ApiDag, PathsFollowTheNodesTheyName)
{
    const auto b = host::node("|a|b");
    const MDagPath before = MDagPath::getAPathTo(MObject(host::node("meshShape")));
    EXPECT_STREQ(before.fullPathName().asChar(), "|a|b|meshShape");
    // |a|b is moved under |a|c, so the shape gains a level and its path has length 4.
    host::currentScene().reparent(b, host::node("c"));
    const MDagPath after = MDagPath::getAPathTo(MObject(host::node("meshShape")));
    EXPECT_STREQ(after.fullPathName().asChar(), "|a|c|b|meshShape");
    EXPECT_EQ(after.length(), 4u);
    EXPECT_TRUE(after.isValid());
    EXPECT_FALSE(before.isValid());
    EXPECT_NE(before, after);
    MDagPath parent(after);
    // Popping meshShape and b leaves |a|c, which must equal a fresh path to c.
    ASSERT_TRUE(parent.pop(2));
    EXPECT_EQ(parent, MDagPath::getAPathTo(MObject(host::node("c"))));
}

// A hierarchy far deeper than a thread's stack has frames for: its paths are had, copied and cut,
// and the scene is let go, without a stack frame per level. (Letting go of the scene ended each
// node inside its parent's end, which overflowed the stack.)
TEST_F(ApiDag, DeepHierarchyIsLetGoWithoutAFramePerLevel)
{
    constexpr unsigned int kDepth = 200000;
    host::NodePtr at;
    for (unsigned int i = 0; i < kDepth; ++i) at = host::createTransform("n" + std::to_string(i), at);
    // The weak pointer watches the deepest node without keeping it alive. expired() at the end
    // shows the whole chain was freed.
    std::weak_ptr<host::Node> deepest = at;
    MDagPath path = MDagPath::getAPathTo(MObject(at));
    ASSERT_EQ(path.length(), kDepth);
    MDagPath copy(path);
    // Popping all but one element leaves only the top node.
    ASSERT_TRUE(copy.pop(kDepth - 1));
    EXPECT_STREQ(copy.fullPathName().asChar(), "|n0");
    EXPECT_EQ(MDagPath::getAPathTo(MObject(at)), path);
    // The test drops every handle it holds before resetting the scene. expired() can then pass
    // only when the scene's release frees all 200000 levels.
    at.reset();
    path = MDagPath();
    copy = MDagPath();
    host::resetScene();
    EXPECT_TRUE(deepest.expired());
}

TEST_F(ApiDag, ExtendToShapeIgnoresIntermediateShapes)
{
    auto j = host::createJoint("j");
    // There is one weight row per vertex of the five-vertex mesh, each giving full weight to j.
    // The skin binding leaves |a|b with a second shape, meshShapeOrig, beside meshShape.
    host::createSkinCluster("skinCluster1", host::node("meshShape"), {j}, {{1}, {1}, {1}, {1}, {1}});
    MDagPath p;
    MDagPath::getAPathTo(MObject(host::node("|a|b")), p);
    ASSERT_TRUE(p.extendToShape()) << "meshShapeOrig is an intermediate object";
    // extendToShape picks the non-intermediate meshShape even though |a|b now holds two shapes.
    EXPECT_STREQ(p.partialPathName().asChar(), "meshShape");
    MDagPath orig;
    MDagPath::getAPathTo(MObject(host::node("meshShapeOrig")), orig);
    EXPECT_TRUE(MFnDagNode(orig).isIntermediateObject());
    EXPECT_FALSE(MFnDagNode(p).isIntermediateObject());
}

TEST_F(ApiDag, SelectionListAddsByNameAndPathAndFiltersDagNodes)
{
    MSelectionList list;
    EXPECT_TRUE(list.add("|a"));
    EXPECT_TRUE(list.add("|a|b"));
    // A partial path works when it names one node.
    EXPECT_TRUE(list.add("a|b|meshShape"));
    EXPECT_FALSE(list.add("b")) << "two nodes are named b";
    EXPECT_FALSE(list.add("|nowhere"));
    host::createNode("lambert", "lambert1");
    EXPECT_TRUE(list.add("lambert1"));
    // Adding an item already in the list still reports success but does not grow the list. The
    // four items are |a, |a|b, the mesh and lambert1.
    EXPECT_TRUE(list.add("|a")) << "an item already there is not added twice";
    EXPECT_EQ(list.length(), 4u);

    std::vector<std::string> paths;
    // The kDagNode filter skips lambert1 and keeps the order of adding.
    for (MItSelectionList it(list, MFn::kDagNode); !it.isDone(); it.next()) {
        MDagPath p;
        EXPECT_TRUE(it.getDagPath(p));
        paths.push_back(p.fullPathName().asChar());
    }
    EXPECT_EQ(paths, (std::vector<std::string>{"|a", "|a|b", "|a|b|meshShape"}));

    MItSelectionList all(list);
    // Three steps from the first item land on the fourth, lambert1.
    for (int i = 0; i < 3; ++i)
        all.next();
    MDagPath p;
    EXPECT_FALSE(all.getDagPath(p)) << "lambert1 is no DAG node";
    MObject node;
    EXPECT_TRUE(all.getDependNode(node));
    EXPECT_TRUE(node.hasFn(MFn::kLambert));
}

// A node is listed once however it is added (by name, as a node, by its path), also after an item
// was removed and the node added again, and the list keeps the order of first adding.
TEST_F(ApiDag, SelectionListListsEachNodeOnceWhicheverWayItComes)
{
    host::createNode("lambert", "lambert1");
    MDagPath b;
    MDagPath::getAPathTo(MObject(host::node("|a|b")), b);
    MSelectionList list;
    EXPECT_TRUE(list.add("|a|b"));
    // |a|b comes by name, as a node and as a path, yet counts once. lambert1 comes twice and
    // counts once. With |a, the list holds three items.
    EXPECT_TRUE(list.add(MObject(host::node("|a|b"))));
    EXPECT_TRUE(list.add(b));
    EXPECT_TRUE(list.add("lambert1"));
    EXPECT_TRUE(list.add(MObject(host::node("lambert1"))));
    EXPECT_TRUE(list.add("|a"));
    EXPECT_EQ(list.length(), 3u);
    // Removing index 0 drops |a|b. Adding it twice more puts it once at the end, after lambert1
    // and |a.
    EXPECT_TRUE(list.remove(0));
    EXPECT_TRUE(list.add(b));
    EXPECT_TRUE(list.add("|a|b"));
    MStringArray names;
    list.getSelectionStrings(names);
    ASSERT_EQ(names.length(), 3u);
    EXPECT_STREQ(names[0].asChar(), "lambert1");
    // Selection strings use partial names, so |a reads "a" and |a|b reads "a|b".
    EXPECT_STREQ(names[1].asChar(), "a");
    EXPECT_STREQ(names[2].asChar(), "a|b");
    EXPECT_TRUE(list.clear());
    EXPECT_TRUE(list.add("|a|b"));
    EXPECT_EQ(list.length(), 1u);
}

TEST_F(ApiDag, SelectionPatternMatchesNames)
{
    MSelectionList list;
    // Only meshShape starts with "mesh", giving one item. A pattern matching nothing fails.
    EXPECT_TRUE(list.add("mesh*"));
    EXPECT_EQ(list.length(), 1u);
    EXPECT_FALSE(list.add("zz*"));
}

} // namespace
