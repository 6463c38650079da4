/*
 * Tests the scene-graph model: how a fresh Node starts, how its path, source path, visibility
 * property, child list and transform accessors behave, and how a Transform's two kinds of core
 * report their parts and build matrices. A Node owns a Transform whose core holds either a plain
 * matrix or translation, rotation and scale, and the tests show each core keeps its kind across
 * reset and clone. Matrices are compared entry by entry through a tolerance helper. A Bound is
 * checked to hold copies of its corners.
 */
#include <gtest/gtest.h>

#include <cfloat>

#include <glm/gtc/matrix_transform.hpp>

#include "model/node.h"
#include "model/transform.h"

namespace {

// glm matrices are indexed [column][row], so the failure message names the column first.
void expectMatrixNear(const glm::mat4& actual, const glm::mat4& expected, float tolerance = 1e-6f) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            EXPECT_NEAR(actual[c][r], expected[c][r], tolerance) << "column " << c << " row " << r;
}

// A default node starts with a matrix core, not a TRS core, so getTranslation reports zero without
// any TRS parts having been set.
TEST(Node, NewNodeIsEmptyVisibleAndHasIdentityMatrixTransform) {
    ovo::Node node;
    EXPECT_TRUE(node.isVisible());
    EXPECT_TRUE(node.properties.empty());
    ASSERT_TRUE(node.getTransform());
    EXPECT_FALSE(node.getTransform()->isTRS());
    expectMatrixNear(node.getTransform()->getMatrix(), glm::mat4(1.0f));
    EXPECT_EQ(node.getTransform()->getTranslation(), glm::vec3(0.0f));
    EXPECT_FALSE(node.getBound());
    EXPECT_FALSE(node.getMesh());
    EXPECT_TRUE(node.getName().empty());
    EXPECT_TRUE(node.getPath().empty());
    EXPECT_TRUE(node.getSourcePath().empty());
    EXPECT_TRUE(node.getChildren().empty());
}

TEST(Node, SourcePathKeepsTheFirstNonEmptyPath) {
    struct Row {
        std::vector<std::string> paths;
        std::string path, sourcePath;
    };
    // Each row applies its paths in order: the path follows the last call, while the source path
    // latches the first non-empty one, so an empty first path leaves it unset until a real one
    // arrives.
    const Row rows[] = {
        {{"|a|b"}, "|a|b", "|a|b"},
        {{"|a|b", "|c"}, "|c", "|a|b"},
        {{"", "|c"}, "|c", "|c"},
        {{"", "|c", "|d"}, "|d", "|c"},
        {{""}, "", ""},
    };
    for (const Row& row : rows) {
        ovo::Node node;
        for (const auto& p : row.paths) node.setPath(p);
        EXPECT_EQ(node.getPath(), row.path);
        EXPECT_EQ(node.getSourcePath(), row.sourcePath);
    }
    // An explicit setSourcePath also counts as the latched value, so the later setPath changes
    // only the path.
    ovo::Node node;
    node.setPath("|a");
    node.setSourcePath("|orig");
    node.setPath("|b");
    EXPECT_EQ(node.getSourcePath(), "|orig");
}

// setVisibility writes 0 or 1 under the "Visiblity" key and isVisible reads it back as nonzero;
// the size check shows no other property is added.
TEST(Node, VisibilityIsStoredUnderItsPropertyKey) {
    ovo::Node node;
    node.setVisibility(false);
    EXPECT_FALSE(node.isVisible());
    EXPECT_EQ(node.properties.at("Visiblity"), 0);
    node.setVisibility(true);
    EXPECT_TRUE(node.isVisible());
    EXPECT_EQ(node.properties.at("Visiblity"), 1);
    EXPECT_EQ(node.properties.size(), 1u);
    node.properties["Visiblity"] = 7;  // any value but 0 is visible
    EXPECT_TRUE(node.isVisible());
}

TEST(Node, ListsKeepInsertionOrderAndReferenceAccessorsChangeTheNode) {
    auto parent = std::make_shared<ovo::Node>();
    auto a = std::make_shared<ovo::Node>();
    auto b = std::make_shared<ovo::Node>();
    parent->addChild(a);
    parent->addChild(b);
    parent->addChild(a);  // duplicates are not checked
    ASSERT_EQ(parent->getChildren().size(), 3u);
    EXPECT_EQ(parent->getChildren()[1], b);
    // getChildren returns a reference to the node's own list, so popping from it removes the last
    // entry, the second a, from the node itself.
    parent->getChildren().pop_back();
    EXPECT_EQ(parent->getChildren().size(), 2u);
    parent->clearChildren();
    EXPECT_TRUE(parent->getChildren().empty());

    // getTransform reaches the same object as the public transform member, so a matrix set through
    // one is read through the other; column 3 holds the translation.
    parent->getTransform()->setMatrix(glm::translate(glm::mat4(1.0f), glm::vec3(1, 2, 3)));
    EXPECT_EQ(parent->transform->getMatrix()[3], glm::vec4(1, 2, 3, 1));
}

// A matrix core answers the part getters with identity values (zero translation, unit scale, w=1
// rotation), while getMatrix still returns the stored translation by 1, 2, 3.
TEST(Transform, MatrixCoreReportsIdentityPartsWhateverItHolds) {
    ovo::Transform t;
    t.setMatrix(glm::translate(glm::mat4(1.0f), glm::vec3(1, 2, 3)));
    EXPECT_FALSE(t.isTRS());
    EXPECT_EQ(t.getTranslation(), glm::vec3(0.0f));
    EXPECT_EQ(t.getScale(), glm::vec3(1.0f));
    const glm::quat r = t.getRotation();
    EXPECT_EQ(r.x, 0.0f);
    EXPECT_EQ(r.w, 1.0f);
    const glm::mat4 m = t.getMatrix();
    EXPECT_EQ(m[3][0], 1.0f);
    EXPECT_EQ(m[3][1], 2.0f);
    EXPECT_EQ(m[3][2], 3.0f);
}

// glm's mat4(2.0f) also puts 2 in [3][3], so column 3 is overwritten afterwards to set the
// translation and restore w to 1.
TEST(Transform, TRSMatrixAndResetKeepTheKind) {
    ovo::Transform t;
    t.setTRS(glm::vec3(1, 2, 3), glm::quat(1, 0, 0, 0), glm::vec3(2, 2, 2));
    EXPECT_TRUE(t.isTRS());
    glm::mat4 expected(2.0f);
    expected[3] = glm::vec4(1, 2, 3, 1);
    expectMatrixNear(t.getMatrix(), expected);

    // reset keeps a TRS core and sets it to identity parts instead of swapping in a matrix core.
    t.reset();
    EXPECT_TRUE(t.isTRS());
    EXPECT_EQ(t.getTranslation(), glm::vec3(0.0f));
    EXPECT_EQ(t.getScale(), glm::vec3(1.0f));
    EXPECT_EQ(t.getRotation().w, 1.0f);
    EXPECT_EQ(t.getRotation().z, 0.0f);
    expectMatrixNear(t.getMatrix(), glm::mat4(1.0f));

    // setMatrix switches the core to a matrix, and a later reset keeps that matrix kind and gives
    // an identity matrix.
    t.setMatrix(expected);
    t.reset();
    EXPECT_FALSE(t.isTRS());
    expectMatrixNear(t.getMatrix(), glm::mat4(1.0f));
}

TEST(Transform, RotationMatrixFollowsTheQuaternionAsStored) {
    struct Row {
        glm::quat q;  // glm order: w, x, y, z
        glm::vec3 column0, column1, column2;
    };
    const float h = 0.7071068f;
    // Each row lists the first three columns of the result; h is cos 45 degrees, so the first two
    // rows are quarter turns.
    const Row rows[] = {
        // 90 degrees about z maps x onto y
        {glm::quat(h, 0, 0, h), {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},
        // 90 degrees about x maps y onto z
        {glm::quat(h, h, 0, 0), {1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
        // a non-unit quaternion (x=1, w=1) is used as stored and gives no pure rotation
        {glm::quat(1, 1, 0, 0), {1, 0, 0}, {0, -1, 2}, {0, -2, -1}},
    };
    for (const Row& row : rows) {
        ovo::Transform t;
        // For w=1, x=1 the usual conversion terms give 1-2x² = -1 on the y and z diagonal and ±2wx
        // = ±2 off it, which the third row expects, so the quaternion is not normalised first.
        t.setTRS(glm::vec3(0.0f), row.q, glm::vec3(1.0f));
        const glm::mat4 m = t.getMatrix();
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(m[0][i], row.column0[i], 1e-6f);
            EXPECT_NEAR(m[1][i], row.column1[i], 1e-6f);
            EXPECT_NEAR(m[2][i], row.column2[i], 1e-6f);
        }
    }
}

TEST(Transform, TRSAppliesScaleThenRotationThenTranslation) {
    const float h = 0.7071068f;
    ovo::Transform t;
    t.setTRS(glm::vec3(10, 0, 0), glm::quat(h, 0, 0, h), glm::vec3(2, 1, 1));
    // (1,0,0) is scaled to (2,0,0), turned a quarter about z to (0,2,0), then moved 10 in x to
    // (10,2,0); any other order gives a different point.
    const glm::vec4 p = t.getMatrix() * glm::vec4(1, 0, 0, 1);
    EXPECT_NEAR(p.x, 10.0f, 1e-5f);
    EXPECT_NEAR(p.y, 2.0f, 1e-5f);
    EXPECT_NEAR(p.z, 0.0f, 1e-5f);
}

// getType reports 1 for a TRS core and 0 for a matrix core; setIdentity on each original leaves
// its clone with the old values, so the two do not share state.
TEST(TransformCore, CloneIsAnIndependentCopyOfTheSameKind) {
    ovo::TRSTransformCore trs(glm::vec3(1, 2, 3), glm::quat(1, 0, 0, 0), glm::vec3(4, 5, 6));
    auto copy = trs.clone();
    EXPECT_EQ(copy->getType(), 1);
    trs.setIdentity();
    EXPECT_EQ(copy->getMatrix()[3], glm::vec4(1, 2, 3, 1));

    ovo::MatrixTransformCore matrixCore(glm::mat4(3.0f));
    auto matrixCopy = matrixCore.clone();
    EXPECT_EQ(matrixCopy->getType(), 0);
    matrixCore.setIdentity();
    EXPECT_EQ(matrixCopy->getMatrix()[0][0], 3.0f);
    EXPECT_EQ(matrixCore.getMatrix()[0][0], 1.0f);
}

TEST(Bound, HoldsCopiesOfItsCorners) {
    glm::vec3 lo(-1, -2, -3), hi(1, 2, 3);
    ovo::Bound b(lo, hi);
    lo.x = 100.0f;
    EXPECT_EQ(b.getMin(), glm::vec3(-1, -2, -3));
    EXPECT_EQ(b.getMax(), glm::vec3(1, 2, 3));
    // A box with min at FLT_MAX and max at -FLT_MAX is stored as given, not reordered; the literal
    // is FLT_MAX.
    ovo::Bound empty(glm::vec3(FLT_MAX), glm::vec3(-FLT_MAX));
    EXPECT_EQ(empty.getMin().x, 3.4028235e38f);
}

}  // namespace
