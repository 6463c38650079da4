// Baking a transform into a mesh: a mirroring matrix (negative determinant) must leave every face
// facing the side its normals point to, so the corners of each face run the other way round;
// any other matrix leaves the corner order as it is.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "model/mesh.h"
#include "model/skeleton.h"

namespace {

// A triangle and a quad facing +z, counter-clockwise seen from +z, each corner with its own
// normal and texture-coordinate index so that a reordering of one list alone shows.
std::shared_ptr<ovo::Mesh> facingMesh()
{
    auto mesh = std::make_shared<ovo::Mesh>();
    mesh->positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 0, 0}, {3, 0, 0}, {3, 1, 0}, {2, 1, 0}};
    mesh->normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    mesh->texcoords = {{0, 0}, {1, 0}, {0, 1}, {0, 0}, {1, 0}, {1, 1}, {0, 1}};
    mesh->faceVertexCounts = {3, 4};
    mesh->positionIndices = {0, 1, 2, 3, 4, 5, 6};
    mesh->normalIndices = {0, 1, 2, 3, 4, 5, 6};
    mesh->texcoordIndices = {0, 1, 2, 3, 4, 5, 6};
    mesh->faceMaterialIds = {0, 0};
    mesh->skinWeight = std::make_shared<ovo::SkinWeight>();
    return mesh;
}

TEST(BakeMeshTransform, MirroringReversesEveryFaceSoItStillFacesItsNormals)
{
    const struct {
        const char* name;
        glm::mat4 matrix;
        std::vector<int> corners;  // the one corner order all three index lists must have
    } rows[] = {
        {"translation", glm::translate(glm::mat4(1.0f), glm::vec3(5, 0, 0)), {0, 1, 2, 3, 4, 5, 6}},
        {"mirror in x", glm::scale(glm::mat4(1.0f), glm::vec3(-1, 1, 1)), {0, 2, 1, 3, 6, 5, 4}},
        {"mirror in z, moved and scaled", glm::scale(glm::translate(glm::mat4(1.0f), glm::vec3(1, 2, 3)), glm::vec3(2, 2, -0.5f)),
         {0, 2, 1, 3, 6, 5, 4}},
        {"two mirrors make a turn", glm::scale(glm::mat4(1.0f), glm::vec3(-1, -1, 1)), {0, 1, 2, 3, 4, 5, 6}},
        {"turn about y by 180 degrees", glm::rotate(glm::mat4(1.0f), glm::radians(180.0f), glm::vec3(0, 1, 0)),
         {0, 1, 2, 3, 4, 5, 6}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto mesh = facingMesh();
        ovo::bakeMeshTransform(mesh, row.matrix);
        EXPECT_EQ(mesh->positionIndices, row.corners);
        EXPECT_EQ(mesh->normalIndices, row.corners);
        EXPECT_EQ(mesh->texcoordIndices, row.corners);
        EXPECT_EQ(mesh->faceVertexCounts, (std::vector<std::uint8_t>{3, 4}));

        // Every face, fanned from its first corner, turns towards the normals of its corners.
        size_t offset = 0;
        for (const std::uint8_t count : mesh->faceVertexCounts) {
            for (size_t k = 1; k + 1 < count; ++k) {
                const glm::vec3 a = mesh->positions[static_cast<size_t>(mesh->positionIndices[offset])];
                const glm::vec3 b = mesh->positions[static_cast<size_t>(mesh->positionIndices[offset + k])];
                const glm::vec3 c = mesh->positions[static_cast<size_t>(mesh->positionIndices[offset + k + 1])];
                const glm::vec3 facing = glm::cross(b - a, c - a);
                for (size_t corner : {offset, offset + k, offset + k + 1})
                    EXPECT_GT(glm::dot(facing, mesh->normals[static_cast<size_t>(mesh->normalIndices[corner])]), 0.0f)
                        << "face at corner " << offset;
            }
            offset += count;
        }
    }
}

// The driver's freezing of a skinned mesh under a mirroring group goes through the same bake.
TEST(FreezeSkinnedMeshTransforms, MeshUnderAMirroringGroupKeepsFacingItsNormals)
{
    auto root = std::make_shared<ovo::Node>();
    auto group = std::make_shared<ovo::Node>();
    group->getTransform()->setTRS(glm::vec3(0, 1, 0), glm::quat(1, 0, 0, 0), glm::vec3(-1, 1, 1));
    root->addChild(group);
    auto shape = std::make_shared<ovo::Node>();
    shape->setMesh(facingMesh());
    group->addChild(shape);

    EXPECT_TRUE(ovo::freezeSkinnedMeshTransforms(root, glm::mat4(1.0f)));
    const auto& mesh = *shape->getMesh();
    EXPECT_EQ(mesh.positionIndices, (std::vector<int>{0, 2, 1, 3, 6, 5, 4}));
    EXPECT_EQ(mesh.positions[1], glm::vec3(-1, 1, 0));
    EXPECT_EQ(mesh.normals[0], glm::vec3(0, 0, 1));
    EXPECT_EQ(group->getTransform()->getMatrix(), glm::mat4(1.0f));
}

}  // namespace
