#include "maya/mesh_reader.h"

#include <iostream>

#include <maya/MAnimUtil.h>
#include <maya/MDistance.h>
#include <maya/MFloatArray.h>
#include <maya/MFloatVectorArray.h>
#include <maya/MFn.h>
#include <maya/MFnAnimCurve.h>
#include <maya/MFnDagNode.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnIkJoint.h>
#include <maya/MFnMesh.h>
#include <maya/MFnSkinCluster.h>
#include <maya/MFnTransform.h>
#include <maya/MIntArray.h>
#include <maya/MItMeshPolygon.h>
#include <maya/MItMeshVertex.h>
#include <maya/MItSelectionList.h>
#include <maya/MObjectArray.h>
#include <maya/MPlug.h>
#include <maya/MPlugArray.h>
#include <maya/MPoint.h>
#include <maya/MPointArray.h>
#include <maya/MQuaternion.h>
#include <maya/MSelectionList.h>
#include <maya/MVector.h>

#include "maya/deformer_reader.h"
#include "model/mesh.h"
#include "model/mesh_bound.h"
#include "model/node_tree.h"
#include "model/options.h"

namespace {

// Triangles that one stored piece of a split face holds: the piece's corners are the face's
// first corner and a run of consecutive corners, at most kMaxFaceCorners in all.
constexpr int kTrianglesPerPiece = kMaxFaceCorners - 2;

float toUIUnit(double internalValue)
{
    return static_cast<float>(MDistance::internalToUI(internalValue));
}

glm::vec3 toUIUnit(const MPoint& point)
{
    return glm::vec3(toUIUnit(point.x), toUIUnit(point.y), toUIUnit(point.z));
}

struct FaceCorner {
    int position;
    int texcoord;
    int normal;
};

void appendFace(ovo::Mesh& mesh, const std::vector<FaceCorner>& corners, size_t first, size_t end, bool withHead)
{
    size_t count = end - first + (withHead ? 1 : 0);
    mesh.faceVertexCounts.push_back(static_cast<uint8_t>(count));
    auto append = [&mesh](const FaceCorner& corner) {
        mesh.positionIndices.push_back(corner.position);
        mesh.texcoordIndices.push_back(corner.texcoord);
        mesh.normalIndices.push_back(corner.normal);
    };
    if (withHead) append(corners[0]);
    for (size_t i = first; i < end; ++i) append(corners[i]);
}

// Stores one host face: whole when its count fits the byte, otherwise as a fan of pieces that
// share the first corner, each covering up to kTrianglesPerPiece consecutive fan triangles.
void appendHostFace(ovo::Mesh& mesh, const std::vector<FaceCorner>& corners)
{
    const size_t n = corners.size();
    if (n <= static_cast<size_t>(kMaxFaceCorners)) {
        appendFace(mesh, corners, 0, n, false);
        return;
    }
    // Fan triangle i is (c0, c(i), c(i+1)) for i = 1 .. n-2.
    for (size_t i = 1; i + 1 < n; i += kTrianglesPerPiece) {
        const size_t lastTriangle = std::min(i + kTrianglesPerPiece - 1, n - 2);
        appendFace(mesh, corners, i, lastTriangle + 2, true);
    }
}

// Whether an animation curve drives the plug or one of its children through keys that differ.
bool movesOverTime(const MPlug& plug)
{
    MObjectArray curves;
    if (!MAnimUtil::findAnimation(plug, curves)) return false;
    for (unsigned int i = 0; i < curves.length(); ++i) {
        if (!curves[i].hasFn(MFn::kAnimCurve)) continue;
        const MFnAnimCurve curve(curves[i]);
        for (unsigned int k = 1; k < curve.numKeys(); ++k)
            if (curve.value(k) != curve.value(0)) return true;
    }
    return false;
}

// The channels of a transform or joint that place it.
bool isPlacingChannel(const MPlug& plug)
{
    const std::string name = plug.name().asChar();
    const std::string attribute = name.substr(name.find('.') + 1);
    for (const char* prefix : {"translate", "rotate", "scale", "jointOrient"})
        if (attribute.rfind(prefix, 0) == 0) return true;
    return false;
}

// The host's skin cluster moves a shape from where it stood when it was bound, and the shape's
// transforms then place the result again: keys on one of them (a keyed group above the character,
// a mesh parented below a keyed joint), or a shape moved after it was bound, move the mesh a
// second time. A glTF skinned mesh follows its joints alone, from where it was bound, so the file
// cannot show that; the user is told, once per mesh (by its transform, as the file's node is
// named), naming the nearest keyed ancestor.
void warnOfSkinnedMeshMovedTwice(const MDagPath& meshPath)
{
    MDagPath transform(meshPath);
    const std::string mesh =
        (transform.pop() == MStatus::kSuccess && transform.length() > 0 ? transform : meshPath).partialPathName().asChar();
    MDagPath ancestor(meshPath);
    while (ancestor.pop() == MStatus::kSuccess && ancestor.length() > 0) {
        MPlugArray plugs;
        MAnimUtil::findAnimatedPlugs(ancestor, plugs, false);
        for (unsigned int i = 0; i < plugs.length(); ++i) {
            if (!isPlacingChannel(plugs[i]) || !movesOverTime(plugs[i])) continue;
            std::cerr << "Warning: " << mesh << " is skinned below the keyed " << ancestor.partialPathName().asChar()
                      << ", which the host applies on top of the skin; the file moves the mesh by its joints only.\n";
            return;
        }
    }
    if (!standsWhereItWasBound(meshPath))
        std::cerr << "Warning: " << mesh << " was moved after it was skinned, which the host applies on top of the "
                  << "skin; the file moves the mesh by its joints only, from where it was bound.\n";
}

int indexInRange(int index, size_t count)
{
    return index >= 0 && static_cast<size_t>(index) < count ? index : -1;
}

// Only the deformer connected directly to "inMesh" is read; one further up the chain is lost, and
// the user hears of it. A skin cluster only counts when skins are being read at all.
void warnOfDeformerLeftOut(const MDagPath& meshPath, bool skinsRead)
{
    const DeformerLeftOut found = findDeformerLeftOut(meshPath);
    if (found.leftOut.empty()) return;
    const bool skinLeftOut = found.directType == "blendShape";
    if (skinLeftOut && !skinsRead) return;
    std::cerr << "Warning: " << meshPath.partialPathName().asChar() << " is deformed by both a skin cluster and a blend shape; only "
              << found.direct << ", connected directly to its inMesh, is exported, and the "
              << (skinLeftOut ? "skin cluster " : "blend shape ") << found.leftOut << " is left out.\n";
}

}  // namespace

int countFacePieces(int cornerCount)
{
    if (cornerCount <= kMaxFaceCorners) return 1;
    return (cornerCount - 2 + kTrianglesPerPiece - 1) / kTrianglesPerPiece;
}

std::vector<int> spreadOverFacePieces(const std::vector<int>& hostFaceValues, const std::vector<int>& hostCornerCounts)
{
    if (hostFaceValues.size() != hostCornerCounts.size()) return hostFaceValues;
    std::vector<int> values;
    values.reserve(hostFaceValues.size());
    for (size_t f = 0; f < hostFaceValues.size(); ++f) values.insert(values.end(), countFacePieces(hostCornerCounts[f]), hostFaceValues[f]);
    return values;
}

std::vector<int> getFaceCornerCounts(const MDagPath& meshPath)
{
    std::vector<int> counts;
    MItMeshPolygon polygons(meshPath);
    for (; !polygons.isDone(); polygons.next()) counts.push_back(static_cast<int>(polygons.polygonVertexCount()));
    return counts;
}

namespace {

// The host's lengths in the user-interface unit. In centimetres, the internal unit, the
// conversion leaves every value as it is, so it is skipped for the whole mesh.
struct LengthToUIUnit {
    bool identity = MDistance::uiUnit() == MDistance::kCentimeters;
    float operator()(double internalValue) const
    {
        return identity ? static_cast<float>(internalValue) : toUIUnit(internalValue);
    }
    glm::vec3 operator()(const MPoint& point) const
    {
        return glm::vec3((*this)(point.x), (*this)(point.y), (*this)(point.z));
    }
};

// The face corners corner by corner through the polygon iterator: the way that copes with every
// mesh (faces of more corners than a stored face holds, faces with only some corners mapped).
void readFacesByCorner(ovo::Mesh& mesh, const MDagPath& meshPath, bool hasUVs, bool hasNormals)
{
    std::vector<FaceCorner> corners;
    MItMeshPolygon polygons(meshPath);
    for (; !polygons.isDone(); polygons.next()) {
        const int count = static_cast<int>(polygons.polygonVertexCount());
        corners.clear();
        for (int i = 0; i < count; ++i) {
            FaceCorner corner{static_cast<int>(polygons.vertexIndex(i)), -1, -1};
            int uvIndex = -1;
            if (hasUVs && polygons.getUVIndex(i, uvIndex) == MStatus::kSuccess)
                corner.texcoord = indexInRange(uvIndex, mesh.texcoords.size());
            if (hasNormals) corner.normal = indexInRange(static_cast<int>(polygons.normalIndex(i)), mesh.normals.size());
            corners.push_back(corner);
        }
        appendHostFace(mesh, corners);
    }
}

// The face corners from the mesh's whole index lists, one list at a time, each copied once into
// a list of its final size. The lists are asked for into the same two arrays, which keep their
// room from one list to the next, so the memory for them is taken once. The UV and normal
// indices are kept as the host gives them; keepIndicesInRange checks them once the UVs and
// normals are read. Only for meshes whose faces are all stored whole and whose faces have either
// every corner mapped or none; false, with the mesh's face lists left empty, for any other.
bool readFacesByList(ovo::Mesh& mesh, const MFnMesh& fnMesh, bool hasUVs, bool hasNormals)
{
    auto giveUp = [&mesh] {
        mesh.faceVertexCounts.clear();
        mesh.positionIndices.clear();
        mesh.normalIndices.clear();
        mesh.texcoordIndices.clear();
        return false;
    };
    MIntArray perFace, perCorner;
    if (fnMesh.getVertices(perFace, perCorner) != MStatus::kSuccess) return false;
    const unsigned int faceCount = perFace.length();
    const unsigned int cornerCount = perCorner.length();
    unsigned int countedCorners = 0;
    for (unsigned int f = 0; f < faceCount; ++f) {
        const int count = perFace[f];
        if (count < 0 || count > kMaxFaceCorners) return false;
        countedCorners += static_cast<unsigned int>(count);
    }
    if (countedCorners != cornerCount) return false;
    mesh.faceVertexCounts.resize(faceCount);
    for (unsigned int f = 0; f < faceCount; ++f) mesh.faceVertexCounts[f] = static_cast<uint8_t>(perFace[f]);
    mesh.positionIndices.resize(cornerCount);
    perCorner.get(mesh.positionIndices.data());

    mesh.normalIndices.assign(cornerCount, -1);
    if (hasNormals) {
        if (fnMesh.getNormalIds(perFace, perCorner) != MStatus::kSuccess || perCorner.length() != cornerCount)
            return giveUp();
        perCorner.get(mesh.normalIndices.data());
    }

    mesh.texcoordIndices.assign(cornerCount, -1);
    if (hasUVs) {
        // Only the mapped corners' UV indices are listed, face by face.
        if (fnMesh.getAssignedUVs(perFace, perCorner) != MStatus::kSuccess || perFace.length() != faceCount)
            return giveUp();
        if (perCorner.length() == cornerCount) {
            // Every corner mapped: the list is the corners' own.
            perCorner.get(mesh.texcoordIndices.data());
            return true;
        }
        size_t corner = 0;
        unsigned int listed = 0;
        for (unsigned int f = 0; f < faceCount; ++f) {
            const unsigned int count = mesh.faceVertexCounts[f];
            const unsigned int mapped = static_cast<unsigned int>(perFace[f]);
            if (mapped != 0 && mapped != count) return giveUp();
            if (mapped > perCorner.length() - listed) return giveUp();
            for (unsigned int i = 0; i < mapped; ++i)
                mesh.texcoordIndices[corner + i] = perCorner[listed++];
            corner += count;
        }
    }
    return true;
}

// A UV or normal index that names none of the mesh's becomes "none".
void keepIndicesInRange(ovo::Mesh& mesh)
{
    for (int& index : mesh.normalIndices) index = indexInRange(index, mesh.normals.size());
    for (int& index : mesh.texcoordIndices) index = indexInRange(index, mesh.texcoords.size());
}

}  // namespace

std::shared_ptr<ovo::Mesh> createMesh(const MDagPath& meshPath, MSpace::Space space)
{
    auto mesh = std::make_shared<ovo::Mesh>();
    MFnMesh fnMesh(meshPath);
    const LengthToUIUnit toLength;

    // What is read lives on in the mesh, and what is only passed through on the way is let go
    // before the next list: the face lists, which pass through the most, come first and the
    // positions, which pass through nothing, last, so the most held at once is about the mesh.
    const bool hasUVs = fnMesh.numUVs() > 0;
    const bool hasNormals = fnMesh.numNormals() > 0;
    const bool facesRead = readFacesByList(*mesh, fnMesh, hasUVs, hasNormals);

    {
        MFloatVectorArray normals;
        if (fnMesh.getNormals(normals, space) == MStatus::kSuccess) {
            mesh->normals.resize(normals.length());
            for (unsigned int i = 0; i < normals.length(); ++i)
                mesh->normals[i] = glm::vec3(normals[i].x, normals[i].y, normals[i].z);
        }
    }

    {
        MFloatArray us, vs;
        fnMesh.getUVs(us, vs);
        const unsigned int uvCount = std::min(us.length(), vs.length());
        mesh->texcoords.resize(uvCount);
        for (unsigned int i = 0; i < uvCount; ++i) mesh->texcoords[i] = glm::vec2(us[i], 1.0f - vs[i]);
    }

    if (space == MSpace::kObject) {
        // Point by point: a whole array of the host's points (four doubles each) would be a
        // second, larger copy of the positions.
        const int vertexCount = fnMesh.numVertices();
        mesh->positions.resize(static_cast<size_t>(std::max(vertexCount, 0)));
        MPoint point;
        for (int i = 0; i < vertexCount; ++i) {
            fnMesh.getPoint(i, point, space);
            mesh->positions[static_cast<size_t>(i)] = toLength(point);
        }
    } else {
        // The whole array, which has the world matrix applied once for all points.
        MPointArray points;
        if (fnMesh.getPoints(points, space) == MStatus::kSuccess) {
            mesh->positions.resize(points.length());
            for (unsigned int i = 0; i < points.length(); ++i) mesh->positions[i] = toLength(points[i]);
        } else {
            MItMeshVertex vertices(meshPath);
            for (; !vertices.isDone(); vertices.next()) mesh->positions.push_back(toLength(vertices.position(space)));
        }
    }

    if (facesRead)
        keepIndicesInRange(*mesh);
    else
        readFacesByCorner(*mesh, meshPath, hasUVs, hasNormals);
    mesh->faceMaterialIds.assign(mesh->faceVertexCounts.size(), 0);
    return mesh;
}

std::vector<MDagPath> getDagPathsOfPrefixes(const std::string& fullPathName)
{
    std::vector<MDagPath> paths;
    if (fullPathName.empty()) return paths;
    const std::vector<std::string> pieces = ovo::splitString(fullPathName.substr(1), "|");

    MSelectionList list;
    std::string prefix;
    for (const std::string& piece : pieces) {
        prefix += "|" + piece;
        list.add(MString(prefix.c_str()), false);
    }
    for (MItSelectionList items(list, MFn::kDagNode); !items.isDone(); items.next()) {
        MDagPath path;
        items.getDagPath(path);
        paths.push_back(path);
    }
    return paths;
}

std::vector<MDagPath> getAncestorDagPaths(const MDagPath& path)
{
    // The paths getDagPathsOfPrefixes gives for the full path name, taken from the path itself
    // rather than by looking each leading part of the name up in the scene: a node has one path
    // in this host (no instancing), so the path of each leading part is the path cut there.
    std::vector<MDagPath> paths(path.length());
    MDagPath prefix(path);
    for (size_t k = paths.size(); k > 0; --k) {
        paths[k - 1] = prefix;
        prefix.pop();
    }
    return paths;
}

bool isDagVisible(const MDagPath& path)
{
    MStatus status;
    MFnDagNode node(path, &status);
    if (status != MStatus::kSuccess) return false;
    if (node.isIntermediateObject()) return false;
    MPlug visibility = node.findPlug("visibility", true, &status);
    if (status != MStatus::kSuccess) return false;
    bool visible = false;
    if (visibility.getValue(visible) != MStatus::kSuccess) return false;
    return visible;
}

void setNodeTransformFromDag(const MDagPath& path, const std::shared_ptr<ovo::Node>& node)
{
    MFnTransform transform(path);
    const MVector translation = transform.getTranslation(MSpace::kTransform);

    MQuaternion rotation;
    transform.getRotation(rotation, MSpace::kTransform);
    MStatus status;
    const MQuaternion rotateOrientation = transform.rotateOrientation(MSpace::kTransform, &status);
    if (status == MStatus::kSuccess) rotation = rotateOrientation * rotation;

    MFnIkJoint joint(path);
    MQuaternion jointOrientation;
    if (joint.getOrientation(jointOrientation) == MStatus::kSuccess) rotation = rotation * jointOrientation;

    double scale[3] = {1.0, 1.0, 1.0};
    transform.getScale(scale);

    // Translations are lengths like the positions, so they go to the user-interface unit too: a
    // file in one unit throughout. In centimetres the conversion leaves every value as it is.
    node->getTransform()->setTRS(
        glm::vec3(toUIUnit(translation.x), toUIUnit(translation.y), toUIUnit(translation.z)),
        glm::quat(static_cast<float>(rotation.w), static_cast<float>(rotation.x), static_cast<float>(rotation.y),
                  static_cast<float>(rotation.z)),
        glm::vec3(static_cast<float>(scale[0]), static_cast<float>(scale[1]), static_cast<float>(scale[2])));
}

std::vector<std::shared_ptr<ovo::Node>> createNodeChain(const std::vector<MDagPath>& paths)
{
    std::vector<std::shared_ptr<ovo::Node>> chain;
    for (const MDagPath& path : paths) {
        auto node = std::make_shared<ovo::Node>();
        node->setName(path.partialPathName().asChar());
        node->setPath(path.fullPathName().asChar());
        node->setVisibility(isDagVisible(path));
        setNodeTransformFromDag(path, node);
        if (!chain.empty()) chain.back()->addChild(node);
        chain.push_back(node);
    }
    return chain;
}

MObject getSkinInputGeometry(const MDagPath& meshPath)
{
    const MObject shape = meshPath.node();
    MFnDependencyNode shapeNode(shape);
    const MPlug inMesh = shapeNode.findPlug("inMesh", true);
    MPlugArray sources;
    inMesh.connectedTo(sources, true, false);
    if (sources.length() == 0) return MObject::kNullObj;

    const MObject source = sources[0].node();
    if (MFnDependencyNode(source).typeName() != "skinCluster") return MObject::kNullObj;
    MFnSkinCluster skinCluster(source);
    const MPlug input = skinCluster.findPlug("input", true);
    const MPlug element = input.elementByLogicalIndex(skinCluster.indexForOutputShape(shape));
    MObject geometry;
    element.child(0).getValue(geometry);
    return geometry;
}

std::shared_ptr<ovo::Mesh> readMeshPointsAndNormals(const std::shared_ptr<ovo::Mesh>& mesh, const MObject& object)
{
    MFnMesh fnMesh(object);
    MPointArray points;
    fnMesh.getPoints(points, MSpace::kObject);
    MFloatVectorArray normals;
    fnMesh.getNormals(normals, MSpace::kObject);

    if (points.length() == mesh->positions.size()) {
        for (unsigned int i = 0; i < points.length(); ++i) mesh->positions[i] = toUIUnit(points[i]);
    }
    if (normals.length() == mesh->normals.size()) {
        for (unsigned int i = 0; i < normals.length(); ++i) mesh->normals[i] = glm::vec3(normals[i].x, normals[i].y, normals[i].z);
    }
    return mesh;
}

std::shared_ptr<ovo::Node> createMeshNode(const MDagPath& meshPath)
{
    const auto options = ovo::Options::getGlobalOptions();
    // Only 1 takes local transforms; every other value reads the meshes in world space. Ancestor
    // nodes carrying their own transforms above world-space positions would place a mesh twice.
    const bool objectSpace = options->getInt("transform_space", 0) == 1;
    const bool outputAnimations = options->getInt("output_animations", 0) > 0;
    const bool vrmExport = options->getInt("vrm_export", 0) > 0;
    const MSpace::Space space = objectSpace ? MSpace::kObject : MSpace::kWorld;

    std::shared_ptr<ovo::Mesh> mesh = createMesh(meshPath, space);
    if (objectSpace) {
        // Only the one document carries skins; a mesh of the per-mesh mode is written as it is
        // deformed now, as without animation.
        const bool oneFile = options->getInt("output_onefile", 0) > 0;
        bool bindShape = false;
        if (outputAnimations && oneFile) {
            const MObject inputGeometry = getSkinInputGeometry(meshPath);
            if (inputGeometry.hasFn(MFn::kMesh)) {
                mesh = readMeshPointsAndNormals(mesh, inputGeometry);
                bindShape = true;
            }
        }
        if (outputAnimations || vrmExport) mesh = createSkinWeight(mesh, meshPath);
        glm::mat4 shapeBindMatrix(1.0f);
        if (bindShape && mesh->skinWeight && readShapeBindMatrix(meshPath, shapeBindMatrix)) {
            mesh->skinWeight->shapeBindMatrix = shapeBindMatrix;
            warnOfSkinnedMeshMovedTwice(meshPath);
        }
        mesh = createMorphTargets(mesh, meshPath);
        warnOfDeformerLeftOut(meshPath, outputAnimations || vrmExport);
    }
    mesh->name = meshPath.partialPathName().asChar();

    auto meshNode = std::make_shared<ovo::Node>();
    std::vector<MDagPath> chain = getAncestorDagPaths(meshPath);
    if (!chain.empty()) chain.pop_back();
    // A shape always has a parent transform; the path itself stands in should the host give none.
    const MDagPath transformPath = chain.empty() ? meshPath : chain.back();

    if (objectSpace)
        setNodeTransformFromDag(transformPath, meshNode);
    else
        meshNode->getTransform()->reset();

    meshNode->setMesh(mesh);
    meshNode->setBound(ovo::computeBound(mesh, glm::mat4(1.0f)));
    meshNode->setName(transformPath.partialPathName().asChar());
    meshNode->setPath(transformPath.fullPathName().asChar());
    if (!objectSpace) return meshNode;

    meshNode->setVisibility(isDagVisible(transformPath));
    if (!chain.empty()) chain.pop_back();
    if (chain.empty()) return meshNode;

    const std::vector<std::shared_ptr<ovo::Node>> ancestors = createNodeChain(chain);
    ancestors.back()->addChild(meshNode);
    return ancestors.front();
}
