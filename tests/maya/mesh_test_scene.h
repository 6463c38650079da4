// Small host scenes, settings and fixtures shared by the reader and mesh step tests.
#pragma once

#include <cmath>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <host/scene.h>
#include <maya/MDagPath.h>
#include <maya/MSelectionList.h>

#include "model/node.h"
#include "model/options.h"

namespace mesh_test {

// A unit square in the z = 0 plane (a quad) and a triangle beside it, with UVs on every corner.
inline host::MeshGeometry quadAndTriangle()
{
    host::MeshGeometry g;
    g.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}};
    g.faceCounts = {4, 3};
    g.faceConnects = {0, 1, 2, 3, 1, 4, 2};
    g.us = {0.0f, 1.0f, 1.0f, 0.0f, 0.25f};
    g.vs = {0.0f, 0.0f, 1.0f, 1.0f, 0.75f};
    g.uvIds = {0, 1, 2, 3, 1, 4, 2};
    return g;
}

// An axis-aligned cube of side 1 centred on its origin: six quads.
inline host::MeshGeometry unitCube()
{
    host::MeshGeometry g;
    g.points = {{-0.5, -0.5, -0.5}, {0.5, -0.5, -0.5}, {0.5, 0.5, -0.5}, {-0.5, 0.5, -0.5},
                {-0.5, -0.5, 0.5},  {0.5, -0.5, 0.5},  {0.5, 0.5, 0.5},  {-0.5, 0.5, 0.5}};
    g.faceCounts = {4, 4, 4, 4, 4, 4};
    g.faceConnects = {0, 3, 2, 1, 4, 5, 6, 7, 0, 1, 5, 4, 2, 3, 7, 6, 1, 2, 6, 5, 0, 4, 7, 3};
    return g;
}

// One triangle over the three points, its corners in point order.
inline host::MeshGeometry triangle(const std::vector<host::Double3>& points)
{
    host::MeshGeometry g;
    g.points = points;
    g.faceCounts = {3};
    g.faceConnects = {0, 1, 2};
    return g;
}

// One face of `corners` corners on the unit circle in the z = 0 plane, point i at angle 2 pi i / corners.
inline host::MeshGeometry disc(int corners)
{
    host::MeshGeometry g;
    for (int i = 0; i < corners; ++i) {
        const double a = 2 * M_PI * i / corners;
        g.points.push_back({std::cos(a), std::sin(a), 0});
        g.faceConnects.push_back(i);
    }
    g.faceCounts = {corners};
    return g;
}

inline MDagPath dagPath(const std::string& name)
{
    MSelectionList list;
    list.add(MString(name.c_str()));
    MDagPath path;
    list.getDagPath(0, path);
    return path;
}

// Every test starts from an empty scene in centimetres and an empty settings store.
inline void resetHostAndSettings()
{
    host::resetScene();
    auto options = ovo::Options::getGlobalOptions();
    options->intValues.clear();
    options->stringValues.clear();
}

inline void setOption(const std::string& key, int value)
{
    ovo::Options::getGlobalOptions()->setInt(key, value);
}

// Starts and ends every test with an empty scene and settings store.
class HostSceneTest : public ::testing::Test {
protected:
    void SetUp() override { resetHostAndSettings(); }
    void TearDown() override { resetHostAndSettings(); }
};

// Captures the standard error stream for one scope.
class CapturedStderr {
public:
    CapturedStderr() : previous_(std::cerr.rdbuf(buffer_.rdbuf())) {}
    ~CapturedStderr() { std::cerr.rdbuf(previous_); }
    std::string text() const { return buffer_.str(); }

private:
    std::stringstream buffer_;
    std::streambuf* previous_;
};

// The root of a scene-model tree, named "scene".
inline std::shared_ptr<ovo::Node> sceneRoot()
{
    auto root = std::make_shared<ovo::Node>();
    root->setName("scene");
    return root;
}

}  // namespace mesh_test
