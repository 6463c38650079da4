#pragma once
// Small scenes shared by the host-layer tests.

#include <host/scene.h>

#include <gtest/gtest.h>

namespace host_test {

// Starts every test from an empty current scene.
class SceneTest : public ::testing::Test {
protected:
    void SetUp() override { host::resetScene(); }
    void TearDown() override { host::resetScene(); }
};

// A unit quad (4 vertices) and a triangle sharing its edge 1-2 (vertex 4): two faces, seven corners.
inline host::MeshGeometry quadAndTriangle(bool withUVs = true)
{
    host::MeshGeometry g;
    g.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0.5, 0}};
    g.faceCounts = {4, 3};
    g.faceConnects = {0, 1, 2, 3, 1, 4, 2};
    if (withUVs) {
        g.us = {0.0f, 1.0f, 1.0f, 0.0f, 0.25f};
        g.vs = {0.0f, 0.0f, 1.0f, 1.0f, 0.75f};
        g.uvIds = {0, 1, 2, 3, 1, 4, 2};
    }
    return g;
}

// The same quad with every point moved by `offset` along z.
inline host::MeshGeometry liftedQuadAndTriangle(double offset)
{
    host::MeshGeometry g = quadAndTriangle();
    for (auto& p : g.points)
        p[2] += offset;
    return g;
}

} // namespace host_test
