// Small host scenes and settings shared by the mesh, node and material reader tests.
#pragma once

#include <string>
#include <vector>

#include <host/scene.h>
#include <maya/MDagPath.h>
#include <maya/MSelectionList.h>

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

}  // namespace mesh_test
