/*
 * Tests ObjectRegister::addMesh, which turns the scene mesh of a registered node into a writer
 * Mesh, with accessors, buffer views and bytes in buffer 0. Depending on the mesh, it also writes
 * skin joints and weights, morph targets or a Draco stream. MeshFixture registers the node before
 * add() calls addMesh, which works on an existing writer node, and viewValues reads an accessor's
 * values back out of the buffer. SkinnedFixture also registers five joints and a skin before
 * add(), so the joint names in a mesh's weights can resolve. Cases cover layouts, normals, min and
 * max, choice of influences, out-of-step morph data and each compression path.
 */
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "gltf/mesh_output.h"
#include "gltf/object_register.h"
#include "vertex_weight_maps.h"
#include "writer_test_support.h"

namespace ovo::gltf {
namespace {

using writer_test::bytesAs;
using writer_test::makeNode;
using writer_test::makeTriangleMesh;

// A register holding one writer node for a scene node with the given mesh.
struct MeshFixture {
    ObjectRegister reg;
    // The scene node the mesh hangs on; setMesh is called in the constructor.
    std::shared_ptr<ovo::Node> sceneNode = makeNode("shape", "|shape");
    // The writer node made by addNode; addMesh fills its mesh and, for skinned meshes, its skin.
    std::shared_ptr<Node> writerNode;

    explicit MeshFixture(std::shared_ptr<ovo::Mesh> mesh) {
        reg.name = "scene";
        sceneNode->setMesh(mesh);
        // The node is registered before any add(), which needs its writer node.
        writerNode = reg.addNode(sceneNode);
    }

    // compress asks for Draco encoding. The mesh is read back from the writer node, so the result
    // is null when the scene node has no mesh.
    std::shared_ptr<Mesh> add(bool compress = false) {
        reg.addMesh(writerNode, sceneNode, compress);
        return writerNode->mesh;
    }

    template <typename T>
    std::vector<T> viewValues(const std::shared_ptr<Accessor>& accessor) const {
        const auto& view = accessor->bufferView;
        return bytesAs<T>(reg.buffers.at(0)->data, view->byteOffset, view->byteLength / sizeof(T));
    }
};

// A skeleton of joints |root, |root|a, |root|b registered as one skin.
struct SkinnedFixture : MeshFixture {
    explicit SkinnedFixture(std::shared_ptr<ovo::Mesh> mesh) : MeshFixture(mesh) {
        auto sceneSkin = std::make_shared<ovo::Skin>();
        sceneSkin->name = "root";
        // Registration order gives the joints indices 0 to 4 in the skin: |root 0, |root|a 1,
        // |root|b 2, |root|c 3 and |root|d 4.
        for (const char* path : {"|root", "|root|a", "|root|b", "|root|c", "|root|d"}) {
            auto joint = makeNode(path, path);
            reg.addNode(joint);
            sceneSkin->joints.push_back(joint);
            // One identity inverse bind matrix per joint keeps both lists the same length.
            sceneSkin->inverseBindMatrices.push_back(glm::mat4(1.0f));
        }
        // addSkin runs only after every joint node is registered.
        skin = reg.addSkin(sceneSkin);
    }
    std::shared_ptr<Skin> skin;
};

TEST(AddMesh, NodeWithoutMeshAddsNothing) {
    MeshFixture f(nullptr);
    EXPECT_EQ(f.add(), nullptr);
    // Nothing is registered when the node has no mesh.
    EXPECT_TRUE(f.reg.meshes.empty());
    EXPECT_TRUE(f.reg.accessors.empty());
    EXPECT_TRUE(f.reg.bufferViews.empty());
}

TEST(AddMesh, AccessorsInCreationOrderWithTheirLayouts) {
    // Runs once with texture coordinates and once without; the TEXCOORD_0 row is only checked in
    // the first pass.
    for (bool withTexcoords : {true, false}) {
        // Two triangles give six vertices and six indices, as the counts in the rows show.
        auto sceneMesh = makeTriangleMesh("shapeMesh", 2, withTexcoords);
        sceneMesh->faceMaterialIds = {3, 1};
        MeshFixture f(sceneMesh);
        auto mesh = f.add();
        ASSERT_TRUE(mesh);
        EXPECT_EQ(mesh->name, "shapeMesh");
        EXPECT_EQ(mesh->index, 0);
        EXPECT_EQ(mesh->mode, 4);
        EXPECT_EQ(mesh->material, 3);
        EXPECT_EQ(f.reg.meshes.at(0), mesh);

        const struct {
            const char* name;
            const char* type;
            int componentType;
            size_t count;
            int target;
        } rows[] = {{"indices", "SCALAR", 5125, 6, 34963},
                    {"NORMAL", "VEC3", 5126, 6, 34962},
                    {"POSITION", "VEC3", 5126, 6, 34962},
                    {"TEXCOORD_0", "VEC2", 5126, 6, 34962}};
        const size_t expected = withTexcoords ? 4 : 3;
        ASSERT_EQ(f.reg.accessors.size(), expected);
        for (size_t i = 0; i < expected; ++i) {
            const auto& row = rows[i];
            auto accessor = mesh->getAttribute(row.name);
            ASSERT_TRUE(accessor) << row.name;
            EXPECT_EQ(accessor, f.reg.accessors[i]) << row.name;
            EXPECT_EQ(accessor->index, static_cast<int>(i));
            // Names are "accessor_00" plus the index, for example "accessor_002" for POSITION.
            EXPECT_EQ(accessor->name, "accessor_00" + std::to_string(i));
            EXPECT_EQ(accessor->type, row.type);
            EXPECT_EQ(accessor->componentType, row.componentType);
            EXPECT_EQ(accessor->count, row.count);
            EXPECT_EQ(accessor->bufferView, f.reg.bufferViews[i]);
            EXPECT_EQ(accessor->bufferView->target, row.target);
        }
        EXPECT_EQ(mesh->getAttribute("TEXCOORD_0") != nullptr, withTexcoords);
        // The mesh has no skin weights, so it gets no JOINTS_0.
        EXPECT_FALSE(mesh->getAttribute("JOINTS_0"));
    }
}

TEST(AddMesh, BufferHoldsIndicesUnitNormalsPositionsAndTexcoords) {
    auto sceneMesh = makeTriangleMesh("m", 1, true);
    sceneMesh->normals[1] = {0.0f, 0.0f, 0.0f};   // zero stays zero
    // (0, 3, 4) has length sqrt(9 + 16) = 5, so each component is divided by 5.
    sceneMesh->normals[2] = {0.0f, 3.0f, 4.0f};   // rescaled to unit length
    MeshFixture f(sceneMesh);
    auto mesh = f.add();

    EXPECT_EQ(f.viewValues<uint32_t>(mesh->getIndices()), (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(f.viewValues<float>(mesh->getAttribute("NORMAL")),
              (std::vector<float>{0, 0, 1, 0, 0, 0, 0, 0.6f, 0.8f}));
    EXPECT_EQ(f.viewValues<float>(mesh->getAttribute("POSITION")),
              (std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0}));
    EXPECT_EQ(f.viewValues<float>(mesh->getAttribute("TEXCOORD_0")),
              (std::vector<float>{0, 0.25f, 0.5f, 0.25f, 1, 0.25f}));
    // Whole buffer = the four views back to back.
    EXPECT_EQ(f.reg.buffers[0]->data.size(), 12u + 36u + 36u + 24u);

    // Min and max are taken per component over all values: NORMAL's max (0, 0.6, 1) takes 0.6 from
    // the third normal and 1 from the first.
    EXPECT_EQ(mesh->getIndices()->min, std::vector<float>{0});
    EXPECT_EQ(mesh->getIndices()->max, std::vector<float>{2});
    EXPECT_EQ(mesh->getAttribute("POSITION")->min, (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(mesh->getAttribute("POSITION")->max, (std::vector<float>{1, 1, 0}));
    EXPECT_EQ(mesh->getAttribute("NORMAL")->max, (std::vector<float>{0, 0.6f, 1}));
    EXPECT_EQ(mesh->getAttribute("TEXCOORD_0")->min, (std::vector<float>{0, 0.25f}));
}

TEST(AddMesh, EmptyListsKeepTheirSentinels) {
    auto sceneMesh = std::make_shared<ovo::Mesh>();
    sceneMesh->name = "empty";
    MeshFixture f(sceneMesh);
    auto mesh = f.add();
    // With no face material ids, the material is 0.
    EXPECT_EQ(mesh->material, 0);
    auto indices = mesh->getIndices();
    EXPECT_EQ(indices->count, 0u);
    // With no entries, min and max keep their starting values: 4294967296 and 0 for indices, 1e16
    // and -1e16 for each vector component.
    EXPECT_EQ(indices->min, std::vector<float>{4294967296.0f});
    EXPECT_EQ(indices->max, std::vector<float>{0.0f});
    auto normals = mesh->getAttribute("NORMAL");
    EXPECT_EQ(normals->count, 0u);
    EXPECT_EQ(normals->min, (std::vector<float>{1e16f, 1e16f, 1e16f}));
    EXPECT_EQ(normals->max, (std::vector<float>{-1e16f, -1e16f, -1e16f}));
    // An empty list still gets an accessor and a view, of zero bytes.
    EXPECT_EQ(normals->bufferView->byteLength, 0u);
}

TEST(AddMesh, IndicesAreTheUnsignedBitsOfTheEntries) {
    auto sceneMesh = makeTriangleMesh("m", 1, false);
    // -1 is stored as its unsigned 32-bit pattern, 0xFFFFFFFF.
    sceneMesh->positionIndices = {2, -1, 0};
    MeshFixture f(sceneMesh);
    auto mesh = f.add();
    EXPECT_EQ(f.viewValues<uint32_t>(mesh->getIndices()), (std::vector<uint32_t>{2, 0xFFFFFFFFu, 0}));
    EXPECT_EQ(mesh->getIndices()->min, std::vector<float>{0});
    // 4294967295 has no exact float; the nearest float is 2^32 = 4294967296, so that is the max
    // read back.
    EXPECT_EQ(mesh->getIndices()->max, std::vector<float>{4294967296.0f});
}

TEST(SortInfluencesByWeight, GreatestFirstAndNotANumberLast) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<Influence> influences = {{0, 0.1f}, {1, nan}, {2, 0.7f}, {3, 0.2f}, {4, nan}};
    // The 40 zero weights must sort between the three positive weights and the two NaNs.
    for (int i = 0; i < 40; ++i) influences.emplace_back(10 + i, 0.0f);  // past the insertion-sort size
    sortInfluencesByWeight(influences.begin(), influences.end());
    EXPECT_EQ(influences[0], (Influence{2, 0.7f}));
    EXPECT_EQ(influences[1], (Influence{3, 0.2f}));
    EXPECT_EQ(influences[2], (Influence{0, 0.1f}));
    EXPECT_TRUE(std::isnan(influences[influences.size() - 1].second));
    EXPECT_TRUE(std::isnan(influences[influences.size() - 2].second));
}

TEST(AddMeshSkinWeights, KeepsTheFourGreatestRenormalised) {
    // One triangle, whose three vertices take the three weight maps below in order.
    auto sceneMesh = makeTriangleMesh("skinned", 1, false);
    auto weights = std::make_shared<ovo::SkinWeight>();
    // The first name, "|root", finds the skin whose joints SkinnedFixture registered.
    weights->jointNames = {"|root", "|root|a"};
    // Vertex 0 loses "|elsewhere", which names no joint, and "|root|d" at 0.05, the smallest
    // weight. The kept weights sum to 0.4 + 0.3 + 0.1 + 0.1 = 0.9, so each is multiplied by 1 /
    // 0.9, and 0.4 becomes about 0.444.
    weights->vertexWeights = tarnwick_test::weightsFromMaps({
        // 0.05 each for c and d with the two 0.1 in either order: only the first four survive.
        {{"|root", 0.4f}, {"|root|a", 0.3f}, {"|root|b", 0.1f}, {"|root|c", 0.1f}, {"|root|d", 0.05f},
         {"|elsewhere", 0.9f}},
        {{"|elsewhere", 1.0f}},  // nothing known: bound wholly to the first influence
        {},                      // no influence at all: the same
    });
    sceneMesh->skinWeight = weights;
    SkinnedFixture f(sceneMesh);
    auto mesh = f.add();

    EXPECT_EQ(f.writerNode->skin, f.skin);
    auto joints = mesh->getAttribute("JOINTS_0");
    auto weightAccessor = mesh->getAttribute("WEIGHTS_0");
    ASSERT_TRUE(joints && weightAccessor);
    EXPECT_EQ(joints->type, "VEC4");
    EXPECT_EQ(joints->componentType, 5123);
    EXPECT_EQ(joints->count, 3u);
    // Joint and weight accessors carry no min or max.
    EXPECT_TRUE(joints->min.empty() && joints->max.empty());
    EXPECT_EQ(weightAccessor->componentType, 5126);
    EXPECT_TRUE(weightAccessor->min.empty());
    EXPECT_EQ(joints->index, f.skin->attributes["inverseBindMatrices"]->index + 4);  // after indices, NORMAL, POSITION

    const auto jointValues = f.viewValues<uint16_t>(joints);
    const auto weightValues = f.viewValues<float>(weightAccessor);
    ASSERT_EQ(jointValues.size(), 12u);
    EXPECT_EQ(jointValues[0], 0);
    EXPECT_EQ(jointValues[1], 1);
    // b and c both weigh 0.1, so either may take slot 2.
    EXPECT_TRUE((jointValues[2] == 2 && jointValues[3] == 3) || (jointValues[2] == 3 && jointValues[3] == 2));
    // The factor is the reciprocal of the kept sum, taken in double and narrowed to float.
    const float factor = static_cast<float>(1.0 / static_cast<double>(0.4f + 0.3f + 0.1f + 0.1f));
    EXPECT_FLOAT_EQ(weightValues[0], 0.4f * factor);
    EXPECT_FLOAT_EQ(weightValues[1], 0.3f * factor);
    EXPECT_FLOAT_EQ(weightValues[2], 0.1f * factor);
    EXPECT_FLOAT_EQ(weightValues[3], 0.1f * factor);
    // Vertices 1 and 2 fill entries 4 to 11: each has joint 0 with weight 1 in its first slot and
    // 0 in the other three.
    for (size_t i = 4; i < 12; ++i) {
        EXPECT_EQ(jointValues[i], 0) << i;  // "|root", the first influence, is joint 0
        EXPECT_EQ(weightValues[i], i % 4 == 0 ? 1.0f : 0.0f) << i;
    }
}

// The four influences kept per vertex and their order, from weights set in an order other than
// the names' (as a skin cluster lists its influences): ties among equal weights go by name, a
// later weight for a name replaces the earlier one, a zero weight leaves its slot to joint 0 like
// any unused slot, and a not-a-number weight or no weight at all binds the vertex to the first
// influence.
TEST(AddMeshSkinWeights, KeptInfluencesFollowTheWeightsThenTheNames) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Reciprocal of a kept sum, taken in double and narrowed to float, as the expected weights
    // below are written.
    auto factor = [](float sum) { return static_cast<float>(1.0 / static_cast<double>(sum)); };
    // Traces: for "a name set twice", |root|a ends at 0.1 and |root|b at 0.3, and their sum 0.4
    // scales them to 0.25 and 0.75, with b first. For "a name of no joint", |elsewhere is dropped
    // and |root|c at 0.5 scales to 1 on joint 3. For "equal weights", the first four by name are
    // kept, joints 0 to 3, and |root|d is dropped.
    const struct Row {
        const char* what;
        std::vector<std::pair<std::string, float>> set;  // in this order
        std::vector<uint16_t> joints;
        std::vector<float> weights;
    } rows[] = {
        {"equal weights",
         {{"|root|d", 0.25f}, {"|root|c", 0.25f}, {"|root|b", 0.25f}, {"|root|a", 0.25f}, {"|root", 0.25f}},
         {0, 1, 2, 3},
         {0.25f, 0.25f, 0.25f, 0.25f}},
        {"a name set twice",
         {{"|root|a", 0.9f}, {"|root|b", 0.3f}, {"|root|a", 0.1f}},
         {2, 1, 0, 0},
         {0.3f * factor(0.4f), 0.1f * factor(0.4f), 0.0f, 0.0f}},
        {"a zero weight", {{"|root|b", 1.0f}, {"|root|a", 0.0f}}, {2, 0, 0, 0}, {1.0f, 0.0f, 0.0f, 0.0f}},
        {"zero weights among four",
         {{"|root|c", 0.0f}, {"|root|a", 0.5f}, {"|root|d", 0.0f}, {"|root|b", 0.5f}},
         {1, 2, 0, 0},
         {0.5f, 0.5f, 0.0f, 0.0f}},
        {"a NaN weight", {{"|root|a", nan}, {"|root|b", 0.5f}}, {4, 0, 0, 0}, {1.0f, 0.0f, 0.0f, 0.0f}},
        {"no weight", {}, {4, 0, 0, 0}, {1.0f, 0.0f, 0.0f, 0.0f}},
        {"a name of no joint", {{"|elsewhere", 0.9f}, {"|root|c", 0.5f}}, {3, 0, 0, 0}, {1.0f, 0.0f, 0.0f, 0.0f}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        auto sceneMesh = makeTriangleMesh("skinned", 1, false);
        auto weights = std::make_shared<ovo::SkinWeight>();
        // With |root|d as the only listed name, the skin is still found, and joint 4 becomes the
        // first influence that vertices with no weight or a NaN weight fall back to.
        weights->jointNames = {"|root|d"};  // joint 4 takes the unweighted vertices
        // The builder is sized to the vertex count, and every vertex gets the same row, set in the
        // row's order.
        ovo::VertexWeights::Builder builder(sceneMesh->positions.size());
        for (size_t v = 0; v < sceneMesh->positions.size(); ++v)
            for (const auto& [name, weight] : row.set) builder.set(v, name, weight);
        weights->vertexWeights = builder.build();
        sceneMesh->skinWeight = weights;
        SkinnedFixture f(sceneMesh);
        auto mesh = f.add();
        ASSERT_TRUE(mesh->getAttribute("JOINTS_0") && mesh->getAttribute("WEIGHTS_0"));
        const auto jointValues = f.viewValues<uint16_t>(mesh->getAttribute("JOINTS_0"));
        const auto weightValues = f.viewValues<float>(mesh->getAttribute("WEIGHTS_0"));
        // Four joint entries and four weight entries per vertex, so entry i belongs to slot i % 4.
        ASSERT_EQ(jointValues.size(), 4 * sceneMesh->positions.size());
        for (size_t i = 0; i < jointValues.size(); ++i) {
            EXPECT_EQ(jointValues[i], row.joints[i % 4]) << i;
            EXPECT_EQ(weightValues[i], row.weights[i % 4]) << i;
        }
    }
}

TEST(AddMeshSkinWeights, UnresolvedSkinWritesNoSkinData) {
    const struct {
        const char* name;
        std::vector<std::string> jointNames;
    } rows[] = {{"first path unknown", {"|nowhere", "|root"}}, {"no joint names", {}}};
    for (const auto& row : rows) {
        auto sceneMesh = makeTriangleMesh("skinned", 1, false);
        auto weights = std::make_shared<ovo::SkinWeight>();
        weights->jointNames = row.jointNames;
        weights->vertexWeights = tarnwick_test::weightsFromMaps(3, {{"|root", 1.0f}});
        sceneMesh->skinWeight = weights;
        SkinnedFixture f(sceneMesh);
        auto mesh = f.add();
        EXPECT_FALSE(mesh->getAttribute("JOINTS_0")) << row.name;
        EXPECT_FALSE(mesh->getAttribute("WEIGHTS_0")) << row.name;
        // Without a skin, the writer node stays unbound and neither attribute is written.
        EXPECT_EQ(f.writerNode->skin, nullptr) << row.name;
    }
}

TEST(AddMeshSkinWeights, FoundSkinWithoutWeightsStillBindsTheNode) {
    auto sceneMesh = makeTriangleMesh("skinned", 1, false);
    auto weights = std::make_shared<ovo::SkinWeight>();
    // vertexWeights is left as constructed, yet the first name, "|root|a", still finds the skin.
    weights->jointNames = {"|root|a"};
    sceneMesh->skinWeight = weights;
    SkinnedFixture f(sceneMesh);
    auto mesh = f.add();
    EXPECT_FALSE(mesh->getAttribute("JOINTS_0"));
    // The node is bound to the skin even though no JOINTS_0 is written.
    EXPECT_EQ(f.writerNode->skin, f.skin);
}

// Each target t moves every base position by 1 + t along z, copies the base normals with the first
// turned to (0, 0.95, 0), and has weight 0.25 * (t + 1) and name "target" + t.
std::shared_ptr<ovo::MorphTargets> twoTargets(const ovo::Mesh& base) {
    auto morph = std::make_shared<ovo::MorphTargets>();
    for (int t = 0; t < 2; ++t) {
        auto target = std::make_shared<ovo::MorphTarget>();
        for (const auto& p : base.positions) target->positions.push_back(p + glm::vec3(0, 0, 1.0f + t));
        target->normals = base.normals;
        target->normals[0] = {0.0f, 0.95f, 0.0f};
        morph->targets.push_back(target);
        morph->weights.push_back(0.25f * (t + 1));
        morph->names.push_back("target" + std::to_string(t));
    }
    return morph;
}

TEST(AddMorphTargets, DisplacementsOfPositionsAndUnitNormals) {
    auto sceneMesh = makeTriangleMesh("morphed", 1, true);
    sceneMesh->morphTargets = twoTargets(*sceneMesh);
    MeshFixture f(sceneMesh);
    auto mesh = f.add();

    ASSERT_EQ(mesh->targets.size(), 2u);
    // The targets are also listed in the register, in the same order.
    EXPECT_EQ(f.reg.morphTargets, mesh->targets);
    for (int t = 0; t < 2; ++t) {
        const auto& target = mesh->targets[t];
        EXPECT_EQ(target->index, t);
        EXPECT_EQ(target->name, "target" + std::to_string(t));
        EXPECT_FLOAT_EQ(target->weight, 0.25f * (t + 1));
        auto normal = target->getAttribute("NORMAL");
        auto position = target->getAttribute("POSITION");
        // Each target: NORMAL then POSITION, after the mesh's four accessors.
        EXPECT_EQ(normal->index, 4 + 2 * t);
        // The mesh holds accessors 0 to 3, so target 0 gets 4 and 5 and target 1 gets 6 and 7.
        EXPECT_EQ(position->index, 5 + 2 * t);
        EXPECT_EQ(normal->type, "VEC3");
        EXPECT_EQ(normal->count, 3u);
        const float dz = 1.0f + t;
        // Positions are stored as displacements from the base, (0, 0, dz) for every vertex
        // whatever its base position.
        EXPECT_EQ(f.viewValues<float>(position), (std::vector<float>{0, 0, dz, 0, 0, dz, 0, 0, dz}));
        EXPECT_EQ(position->min, (std::vector<float>{0, 0, dz}));
        // Base normal (0,0,1) turned to (0,1,0): displacement (0,1,-1); the others unchanged.
        EXPECT_EQ(f.viewValues<float>(normal), (std::vector<float>{0, 1, -1, 0, 0, 0, 0, 0, 0}));
        // Target data sits in views with the same target as the mesh's vertex attributes.
        EXPECT_EQ(position->bufferView->target, 34962);
    }
}

// Target data out of step with the mesh (never made by mesh preparation) is read within bounds:
// every target keeps its own entries, a missing base value counts as zero, a missing target
// gives empty lists, and missing names and weights read as "" and 0.
TEST(AddMorphTargets, ListsOutOfStepWithTheMeshAreReadWithinBounds) {
    auto sceneMesh = makeTriangleMesh("morphed", 1, false);  // 3 positions, 3 normals
    auto morph = std::make_shared<ovo::MorphTargets>();
    auto longer = std::make_shared<ovo::MorphTarget>();
    // The first three positions less the base positions (0,0,0), (1,0,0) and (0,1,0) give (0,0,1)
    // each; the fourth has no base, so it stays (5,6,7).
    longer->positions = {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {5, 6, 7}};
    // The first three normals equal the base normals, giving zero; the fourth, (0,2,0), is made
    // unit, giving (0,1,0), against a zero base.
    longer->normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 2, 0}};
    auto shorter = std::make_shared<ovo::MorphTarget>();
    shorter->positions = {{0, 0, 2}};
    // A null third target still produces a target, with empty lists.
    morph->targets = {longer, shorter, nullptr};
    // One weight and two names for three targets, so the second target's weight falls back to 0
    // and the third target's name to "".
    morph->weights = {0.5f};
    morph->names = {"longer", "shorter"};
    sceneMesh->morphTargets = morph;
    MeshFixture f(sceneMesh);
    auto mesh = f.add();

    const struct {
        const char* name;
        float weight;
        std::vector<float> positions, normals;
    } rows[] = {
        {"longer", 0.5f, {0, 0, 1, 0, 0, 1, 0, 0, 1, 5, 6, 7}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0}},
        {"shorter", 0.0f, {0, 0, 2}, {}},
        {"", 0.0f, {}, {}},
    };
    ASSERT_EQ(mesh->targets.size(), 3u);
    for (size_t t = 0; t < 3; ++t) {
        SCOPED_TRACE(t);
        const auto& target = mesh->targets[t];
        EXPECT_EQ(target->name, rows[t].name);
        EXPECT_EQ(target->weight, rows[t].weight);
        EXPECT_EQ(f.viewValues<float>(target->getAttribute("POSITION")), rows[t].positions);
        EXPECT_EQ(f.viewValues<float>(target->getAttribute("NORMAL")), rows[t].normals);
        // Each count follows the target's own list: 4, 1 and 0.
        EXPECT_EQ(target->getAttribute("POSITION")->count, rows[t].positions.size() / 3);
    }
}

TEST(AddMorphTargets, MeshWithTargetsIsWrittenPlainEvenWhenCompressed) {
    auto sceneMesh = makeTriangleMesh("morphed", 1, false);
    sceneMesh->morphTargets = twoTargets(*sceneMesh);
    MeshFixture f(sceneMesh);
    // Compression is asked for but ignored, because the mesh has morph targets.
    auto mesh = f.add(true);
    EXPECT_EQ(mesh->getBufferView("draco"), nullptr);
    // The mesh holds no views at all, not even a null "draco" entry.
    EXPECT_TRUE(mesh->bufferViews.empty());
    for (const auto& accessor : f.reg.accessors) {
        EXPECT_TRUE(accessor->getBufferView()) << accessor->name;
        EXPECT_FALSE(accessor->dracoBuffer) << accessor->name;
    }
}

TEST(AddMorphTargets, EmptyRecordStillForcesPlainOutput) {
    auto sceneMesh = makeTriangleMesh("m", 1, false);
    // A record with no targets at all; its presence alone forces plain output.
    sceneMesh->morphTargets = std::make_shared<ovo::MorphTargets>();
    MeshFixture f(sceneMesh);
    auto mesh = f.add(true);
    EXPECT_TRUE(mesh->targets.empty());
    // The indices still have a plain view, so nothing went to Draco.
    EXPECT_TRUE(mesh->getIndices()->getBufferView());
}

TEST(AddMeshCompressed, AttributesLiveOnlyInTheDracoStream) {
    // Four triangles give twelve indices.
    auto sceneMesh = makeTriangleMesh("packed", 4, true);
    MeshFixture f(sceneMesh);
    auto mesh = f.add(true);
    auto stream = mesh->getBufferView("draco");
    ASSERT_TRUE(stream);
    // The Draco stream is the only view registered; the accessors point at Draco buffers instead.
    ASSERT_EQ(f.reg.bufferViews.size(), 1u);
    EXPECT_EQ(f.reg.bufferViews[0], stream);
    // The buffer's length is padded to a multiple of 4.
    EXPECT_EQ(f.reg.buffers[0]->data.size() % 4, 0u);
    for (const char* name : {"indices", "NORMAL", "POSITION", "TEXCOORD_0"}) {
        auto accessor = mesh->getAttribute(name);
        ASSERT_TRUE(accessor) << name;
        EXPECT_FALSE(accessor->getBufferView()) << name;
        EXPECT_TRUE(accessor->getDracoBuffer()) << name;
        // Min and max are still set for each accessor, though its values live in the stream.
        EXPECT_FALSE(accessor->min.empty()) << name;
    }
    // The vertex copies are released once encoded; the index copy stays.
    EXPECT_TRUE(mesh->getAttribute("POSITION")->getDracoBuffer()->data.empty());
    // Twelve 32-bit indices, 48 bytes, remain after encoding.
    EXPECT_EQ(mesh->getIndices()->getDracoBuffer()->data.size(), 12u * 4u);
    // POSITION is attribute 0 within the Draco stream.
    EXPECT_EQ(mesh->dracoAttributeIds.at("POSITION"), 0);
}

// A mesh Draco cannot quantise (a quad from -1.71e38 to +1.71e38: its range is beyond the largest
// float) is never given to the encoder; it is written plain, its positions exactly as they are,
// and a warning names it.
TEST(AddMeshCompressed, PositionsTooFarApartForDracoAreWrittenPlain) {
    auto sceneMesh = makeTriangleMesh("vast", 1, true);
    // p * 2 - 1 sends 0 to -1 and 1 to 1, so x spans -1.71e38 to 1.71e38. That range of 3.42e38 is
    // beyond the largest float, about 3.40e38.
    for (glm::vec3& p : sceneMesh->positions) p = (p * 2.0f - glm::vec3(1.0f)) * 1.71e38f;
    MeshFixture f(sceneMesh);
    // The warning goes to stderr, which is captured here so its exact text can be compared.
    testing::internal::CaptureStderr();
    auto mesh = f.add(true);
    const std::string warnings = testing::internal::GetCapturedStderr();
    EXPECT_EQ(warnings, "Warning: Mesh \"vast\" is written without Draco compression: its values lie too far apart "
                        "for Draco to quantise.\n");
    EXPECT_EQ(mesh->getBufferView("draco"), nullptr);
    for (const char* name : {"indices", "NORMAL", "POSITION", "TEXCOORD_0"}) {
        auto accessor = mesh->getAttribute(name);
        ASSERT_TRUE(accessor->getBufferView()) << name;
        EXPECT_FALSE(accessor->getDracoBuffer()) << name;
    }
    std::vector<float> expected;
    for (const glm::vec3& p : sceneMesh->positions) expected.insert(expected.end(), {p.x, p.y, p.z});
    // Positions are written as they are, with no rounding from quantisation.
    EXPECT_EQ(f.viewValues<float>(mesh->getAttribute("POSITION")), expected);
    EXPECT_EQ(mesh->getAttribute("POSITION")->min.at(0), -1.71e38f);
    EXPECT_EQ(mesh->getAttribute("POSITION")->max.at(0), 1.71e38f);
}

TEST(AddMeshCompressed, RefusedEncodingKeepsTheDataInPlainViews) {
    // No normals for three positions: the encoder cannot pair every point with a normal.
    auto sceneMesh = makeTriangleMesh("refused", 1, false);
    // Without normals the encoder refuses, and the mesh falls back to plain views.
    sceneMesh->normals.clear();
    MeshFixture f(sceneMesh);
    auto mesh = f.add(true);
    // The "draco" key is present, though the view it holds is null.
    EXPECT_TRUE(mesh->bufferViews.count("draco"));
    EXPECT_EQ(mesh->getBufferView("draco"), nullptr);
    for (const char* name : {"indices", "NORMAL", "POSITION"}) {
        auto accessor = mesh->getAttribute(name);
        ASSERT_TRUE(accessor->getBufferView()) << name;
        EXPECT_FALSE(accessor->getDracoBuffer()) << name;
    }
    EXPECT_EQ(f.viewValues<uint32_t>(mesh->getIndices()), (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(f.viewValues<float>(mesh->getAttribute("POSITION")), (std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0}));
    // The index view has the same target as in an uncompressed mesh.
    EXPECT_EQ(mesh->getIndices()->bufferView->target, 34963);
}

}  // namespace
}  // namespace ovo::gltf
