// The scene database: node creation rules, plug addresses, connections, element indices, geometry checks.

#include "db_test_scenes.h"

#include <host/scene.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using host_test::SceneTest;

// Each test starts and ends with an empty current scene through SceneTest's SetUp and TearDown, so
// names such as "file1" or "t" can be reused from test to test.
class DbScene : public SceneTest {};

// One refused construction: a label for failure output, the calls that must throw
// host::SceneError, and a piece of text the error message must contain.
struct BadBuild {
    const char* what;
    std::function<void()> build;
    const char* messagePart;
};

TEST_F(DbScene, RejectsBadNodesWithOneLineMessages)
{
    // Several cases build more than one node and only the last call is meant to throw; the earlier
    // calls set up the clash, such as a first lambert2 that a later blinn named lambert2 collides
    // with.
    const BadBuild cases[] = {
        {"unknown type", [] { host::createNode("teapot", "t1"); }, "unknown node type"},
        {"empty name", [] { host::createTransform(""); }, "not a valid node name"},
        {"digit first", [] { host::createTransform("1abc"); }, "not a valid node name"},
        {"path in name", [] { host::createTransform("a|b"); }, "not a valid node name"},
        {"mesh at top", [] { host::createMesh("m", nullptr, host_test::quadAndTriangle()); }, "needs a transform"},
        {"duplicate dependency node",
         [] {
             // Dependency node names are checked across node types: a blinn cannot take a name a
             // lambert already has.
             host::createNode("lambert", "lambert2");
             host::createNode("blinn", "lambert2");
         },
         "already exists"},
        {"duplicate sibling",
         [] {
             // Two top-level transforms named "a" are siblings under the world, which is refused;
             // the same name under different parents is allowed, as the next test shows.
             host::createTransform("a");
             host::createTransform("a");
         },
         "already exists"},
        {"DAG node named like a dependency node",
         [] {
             // A top-level transform may not take a name that a dependency node already has.
             host::createNode("file", "file1");
             host::createTransform("file1");
         },
         "already exists"},
        {"dependency node with a parent", [] { host::createNode("file", "file1", host::createTransform("t")); },
         "cannot have a DAG parent"},
        {"face with two corners",
         [] {
             // Two corners make a degenerate face; each face needs at least three.
             host::MeshGeometry g;
             g.points = {{0, 0, 0}, {1, 0, 0}};
             g.faceCounts = {2};
             g.faceConnects = {0, 1};
             host::createMesh("m", host::createTransform("t"), g);
         },
         "at least 3"},
        {"vertex index out of range",
         [] {
             // quadAndTriangle's faceConnects are {0,1,2,3,1,4,2}, so index 3 is the quad's fourth
             // corner; 9 lies past the five points (0 to 4), and the message must name the bad
             // vertex.
             host::MeshGeometry g = host_test::quadAndTriangle();
             g.faceConnects[3] = 9;
             host::createMesh("m", host::createTransform("t"), g);
         },
         "names vertex 9"},
        {"uv ids of the wrong length",
         [] {
             // Dropping the last UV id leaves six ids for seven face corners, so the list no
             // longer has one entry per corner.
             host::MeshGeometry g = host_test::quadAndTriangle();
             g.uvIds.pop_back();
             host::createMesh("m", host::createTransform("t"), g);
         },
         "UV ids"},
    };
    // Each case runs in a fresh scene because cases reuse names such as "t" and "file1"; without
    // resetScene a later case could throw "already exists" for the wrong reason.
    for (const BadBuild& c : cases) {
        host::resetScene();
        try {
            c.build();
            // Reached only when build returned normally; an exception of a type other than
            // SceneError is not caught here and fails the whole test.
            ADD_FAILURE() << c.what << ": no error";
        } catch (const host::SceneError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(c.messagePart), std::string::npos) << c.what << ": " << message;
            // The message must fit on one line, so a newline anywhere in it fails the case.
            EXPECT_EQ(message.find('\n'), std::string::npos) << c.what;
        }
    }
}

TEST_F(DbScene, SameNameUnderDifferentParentsIsAllowedAndFoundByPath)
{
    auto a = host::createTransform("a");
    auto b = host::createTransform("b");
    auto ax = host::createTransform("x", a);
    auto bx = host::createTransform("x", b);
    const host::Scene& s = host::currentScene();
    // A leading '|' anchors the path at the world, so "|a|x" is only the x under the top-level a.
    EXPECT_EQ(s.findNode("|a|x"), ax);
    // Without the leading bar, "b|x" still finds the x under b.
    EXPECT_EQ(s.findNode("b|x"), bx);
    EXPECT_EQ(s.findNode("x"), nullptr) << "an ambiguous short name finds nothing";
    // No x sits directly under the world, so the anchored "|x" finds nothing even though two x
    // nodes exist.
    EXPECT_EQ(s.findNode("|x"), nullptr);
    // A short name that only one node carries is found without a path.
    EXPECT_EQ(s.findNode("a"), a);
}

// Each row parses an address into a PlugKey and names it back; the round trip may shorten the
// text, as "color.colorG" comes back as just "colorG".
TEST_F(DbScene, PlugAddressesParseAndNameBack)
{
    host::createNode("skinCluster", "skinCluster1");
    host::createNode("blendShape", "blendShape1");
    host::createNode("lambert", "lambert1");
    struct Row {
        const char* node;
        const char* address;
        const char* name;  // as the host names the plug
    };
    const Row rows[] = {
        {"lambert1", "color", "color"},
        {"lambert1", "colorR", "colorR"},
        {"lambert1", "color.colorG", "colorG"},
        {"skinCluster1", "bindPreMatrix[3]", "bindPreMatrix[3]"},
        {"skinCluster1", "bindPreMatrix", "bindPreMatrix"},
        {"skinCluster1", "weightList[2].weights[7]", "weightList[2].weights[7]"},
        {"skinCluster1", "input[0].inputGeometry", "input[0].inputGeometry"},
        {"blendShape1", "inputTarget[0].inputTargetGroup[1].inputTargetItem[6000].inputGeomTarget",
         "inputTarget[0].inputTargetGroup[1].inputTargetItem[6000].inputGeomTarget"},
    };
    const host::Scene& s = host::currentScene();
    for (const Row& r : rows) {
        const host::NodePtr n = host::node(r.node);
        // parsePlug throws host::SceneError on an address the node cannot resolve, which the bad
        // list below relies on.
        const host::PlugKey key = s.parsePlug(*n, r.address);
        EXPECT_EQ(s.plugName(*n, key), r.name) << r.address;
    }
    // Each of these must throw on skinCluster1, whether for a name it does not have, a missing or
    // non-numeric element index, or a child under the wrong parent.
    const char* bad[] = {"nothing", "colorR[0]", "weights[1]", "weightList.weights[0]", "input[x]", "color.weights"};
    for (const char* address : bad)
        EXPECT_THROW(s.parsePlug(*host::node("skinCluster1"), address), host::SceneError) << address;
}

// A destination plug has one source: connecting file2 after file1 replaces the first connection
// instead of adding a second, so the scene holds a single connection.
TEST_F(DbScene, ConnectingReplacesTheEarlierSourceAndChecksTypes)
{
    host::createNode("file", "file1");
    host::createNode("file", "file2");
    host::createNode("lambert", "lambert2");
    host::connect("file1.outColor", "lambert2.color");
    host::connect("file2.outColor", "lambert2.color");
    const host::Scene& s = host::currentScene();
    const host::PlugRef source = s.sourceOf(host::plug("lambert2.color"));
    EXPECT_EQ(source.node, host::node("file2"));
    EXPECT_EQ(s.connections().size(), 1u);
    // Each of these must be refused: fileTextureName into diffuse, the single outAlpha into the
    // compound color, and a plug into itself.
    EXPECT_THROW(host::connect("file1.fileTextureName", "lambert2.diffuse"), host::SceneError);
    EXPECT_THROW(host::connect("file1.outAlpha", "lambert2.color"), host::SceneError);
    EXPECT_THROW(host::connect("lambert2.diffuse", "lambert2.diffuse"), host::SceneError);
}

// Only the compound parents are connected, yet the child colorG reads 0.2, the second of file1's
// outColor values, and sourceOf on lambert2.colorB reports the matching child outColorB on file1.
TEST_F(DbScene, CompoundChildReadsThroughItsParentsConnection)
{
    host::createNode("file", "file1");
    host::createNode("lambert", "lambert2");
    // The value is set on the source before connecting; reading through the connection picks it
    // up.
    host::setAttr("file1.outColor", host::Double3{0.1, 0.2, 0.3});
    host::connect("file1.outColor", "lambert2.color");
    EXPECT_DOUBLE_EQ(host::getAttrNumber("lambert2.colorG"), 0.2);
    const host::PlugRef childSource = host::currentScene().sourceOf(host::plug("lambert2.colorB"));
    EXPECT_EQ(childSource.node, host::node("file1"));
    EXPECT_EQ(host::currentScene().plugName(*childSource.node, childSource.key), "outColorB");
}

// a.value feeds b.value and b.value feeds a.value, so following sources would loop without end;
// getAttr must return an empty std::monostate value instead.
TEST_F(DbScene, ConnectionCycleEvaluatesToNothingInsteadOfOverflowing)
{
    auto a = host::createNode("network", "a");
    auto b = host::createNode("network", "b");
    // Each node gets a Double attribute named value with its own default, 1.0 on a and 2.0 on b,
    // so the two ends of the loop are told apart.
    a->addAttribute("value", host::AttributeType::Double, "", false, 1.0);
    b->addAttribute("value", host::AttributeType::Double, "", false, 2.0);
    host::connect("a.value", "b.value");
    host::connect("b.value", "a.value");
    const host::Value v = host::getAttr("a.value");
    EXPECT_TRUE(std::holds_alternative<std::monostate>(v));
}

namespace {
// Collects attribute names in the order node.attributes() lists them, so the comparisons below
// also check order.
std::vector<std::string> attributeNames(const host::Node& node)
{
    std::vector<std::string> names;
    for (const host::AttributeInfo& a : node.attributes())
        names.push_back(a.name);
    return names;
}
} // namespace

// Nodes of one type start from the same attributes; one that gets an attribute of its own keeps it
// to itself, after the standard ones, and neither the others nor nodes made later see it.
TEST_F(DbScene, AnAttributeAddedToOneNodeStaysOnThatNode)
{
    // before exists when rigged gains its attributes and after is made later; both must keep only
    // the standard list.
    auto before = host::createTransform("before");
    auto rigged = host::createTransform("rigged");
    // Taken before any addAttribute call, this is the type's standard list that all three
    // transforms should share.
    const std::vector<std::string> standard = attributeNames(*rigged);
    rigged->addAttribute("blink", host::AttributeType::Double, "", false, 0.25);
    rigged->addAttribute("tint", host::AttributeType::Compound);
    // tintR names "tint" as its parent, so it becomes tint's only child, which the children check
    // below confirms.
    rigged->addAttribute("tintR", host::AttributeType::Double, "tint", false, 0.5);
    auto after = host::createTransform("after");
    host::setAttr("before.translateX", 3.0);
    host::setAttr("rigged.translateX", 4.0);
    host::setAttr("rigged.blink", 0.75);

    // Added attributes go after the standard ones, in the order they were added.
    std::vector<std::string> extended = standard;
    extended.insert(extended.end(), {"blink", "tint", "tintR"});
    EXPECT_EQ(attributeNames(*rigged), extended);
    EXPECT_EQ(attributeNames(*before), standard);
    EXPECT_EQ(attributeNames(*after), standard);
    for (const auto& other : {before, after}) {
        EXPECT_EQ(other->findAttribute("blink"), -1);
        EXPECT_EQ(other->findAttribute("tint"), -1);
        // Standard attributes keep the same index on every transform, so findAttribute returns
        // equal numbers on each node.
        EXPECT_EQ(other->findAttribute("translateX"), rigged->findAttribute("translateX"));
    }
    const int tint = rigged->findAttribute("tint");
    ASSERT_GE(tint, 0);
    EXPECT_EQ(rigged->attributes()[tint].children, (std::vector<int>{rigged->findAttribute("tintR")}));
    EXPECT_DOUBLE_EQ(host::getAttrNumber("rigged.blink"), 0.75);
    EXPECT_DOUBLE_EQ(host::getAttrNumber("rigged.tintR"), 0.5);
    EXPECT_DOUBLE_EQ(host::getAttrNumber("before.translateX"), 3.0);
    EXPECT_DOUBLE_EQ(host::getAttrNumber("rigged.translateX"), 4.0);
    // Values are per node: before holds 3.0 and rigged 4.0, while after, never set, reads the
    // default 0.0.
    EXPECT_DOUBLE_EQ(host::getAttrNumber("after.translateX"), 0.0);
    // after has no blink yet, so setting it is refused.
    EXPECT_THROW(host::setAttr("after.blink", 1.0), host::SceneError);
    // The same name again is refused on the node that has it, and still free on another.
    EXPECT_THROW(rigged->addAttribute("blink", host::AttributeType::Double), host::SceneError);
    // Once added on after, blink reads after's own default 0.1, and before still lacks it.
    EXPECT_NO_THROW(after->addAttribute("blink", host::AttributeType::Double, "", false, 0.1));
    EXPECT_DOUBLE_EQ(host::getAttrNumber("after.blink"), 0.1);
    EXPECT_EQ(before->findAttribute("blink"), -1);
}

// elementIndices lists the indices in use under an array plug in ascending order, whether a value
// was set there or a connection arrives there.
TEST_F(DbScene, ElementIndicesCountValuesAndConnectionsBelowAnElement)
{
    host::createNode("skinCluster", "skinCluster1");
    // Set out of order, index 5 before 2, yet the result below is {2, 5}.
    host::setAttr("skinCluster1.weightList[5].weights[0]", 0.5);
    host::setAttr("skinCluster1.weightList[2].weights[3]", 0.25);
    auto joint = host::createJoint("j");
    // matrix[4] gets only a connection, no set value, and still counts as an index in use.
    host::connect("j.worldMatrix[0]", "skinCluster1.matrix[4]");
    (void)joint;
    const host::Scene& s = host::currentScene();
    const host::NodePtr n = host::node("skinCluster1");
    EXPECT_EQ(s.elementIndices(*n, s.parsePlug(*n, "weightList")), (std::vector<unsigned>{2, 5}));
    EXPECT_EQ(s.elementIndices(*n, s.parsePlug(*n, "weightList[2].weights")), (std::vector<unsigned>{3}));
    EXPECT_EQ(s.elementIndices(*n, s.parsePlug(*n, "matrix")), (std::vector<unsigned>{4}));
    // bindPreMatrix got neither values nor connections, so its list is empty.
    EXPECT_TRUE(s.elementIndices(*n, s.parsePlug(*n, "bindPreMatrix")).empty());
}

// setAttr converts to the attribute's type: 3.7 on the integer uvTilingMode is stored as 3.0, not
// rounded to 4, and 5.0 on wrapU reads back as 1.0; a number into a string, text into filter, or
// one number into a compound is refused.
TEST_F(DbScene, ValuesTakeTheAttributesType)
{
    host::createNode("file", "file1");
    host::setAttr("file1.uvTilingMode", 3.7);
    EXPECT_DOUBLE_EQ(host::getAttrNumber("file1.uvTilingMode"), 3.0) << "an integer attribute keeps whole numbers";
    host::setAttr("file1.wrapU", 5.0);
    EXPECT_DOUBLE_EQ(host::getAttrNumber("file1.wrapU"), 1.0);
    EXPECT_THROW(host::setAttr("file1.fileTextureName", 1.0), host::SceneError);
    EXPECT_THROW(host::setAttr("file1.filter", "text"), host::SceneError);
    EXPECT_THROW(host::setAttr("file1.outColor", 1.0), host::SceneError) << "a compound takes its children";
}

// All five points have z = 0 and both faces wind counter-clockwise seen from +z, so every smooth
// vertex normal is (0, 0, 1).
TEST_F(DbScene, MeshWithoutNormalsGetsOneSmoothNormalPerVertex)
{
    auto shape = host::createMesh("m", host::createTransform("t"), host_test::quadAndTriangle());
    const auto g = host::currentScene().meshOutput(shape);
    ASSERT_EQ(g->normals.size(), g->points.size());
    // One normal per vertex makes the normal ids equal the vertex ids corner for corner:
    // {0,1,2,3,1,4,2}.
    EXPECT_EQ(g->normalIds, g->faceConnects);
    for (const auto& n : g->normals)
        EXPECT_FLOAT_EQ(n[2], 1.0f);
}

// resetScene clears the nodes and puts linearUnit back to Centimeters, even after it was changed
// to Meters.
TEST_F(DbScene, ResetGivesAnEmptySceneWithDefaultUnits)
{
    host::createTransform("a");
    host::currentScene().linearUnit = host::LinearUnit::Meters;
    host::resetScene();
    EXPECT_TRUE(host::currentScene().nodes().empty());
    EXPECT_EQ(host::currentScene().linearUnit, host::LinearUnit::Centimeters);
    // The world node itself survives the reset, with no children left under it.
    EXPECT_TRUE(host::currentScene().world()->children().empty());
}

} // namespace
