#include "maya/deformer_reader.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include <maya/MDagPath.h>
#include <maya/MDagPathArray.h>
#include <maya/MDistance.h>
#include <maya/MDoubleArray.h>
#include <maya/MFloatVectorArray.h>
#include <maya/MFnBlendShapeDeformer.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnGeometryFilter.h>
#include <maya/MFnMatrixData.h>
#include <maya/MFnMesh.h>
#include <maya/MFnSkinCluster.h>
#include <maya/MIntArray.h>
#include <maya/MItGeometry.h>
#include <maya/MMatrix.h>
#include <maya/MObjectArray.h>
#include <maya/MPlug.h>
#include <maya/MPlugArray.h>
#include <maya/MPointArray.h>

#include "maya/mesh_reader.h"
#include "model/mesh.h"

namespace {

// Host matrices are row-major for row vectors; the scene model's are column-major for column
// vectors, so the host's row i becomes column i and the translation lands in column 3. The
// translation is a length, converted to the user-interface unit as the positions and the joints'
// translations are (the linear part has no unit), so the matrix fits the skeleton it binds to.
glm::mat4 toSceneMatrix(const MMatrix& matrix)
{
    double rows[4][4];
    matrix.get(rows);
    for (int j = 0; j < 3; ++j) rows[3][j] = MDistance::internalToUI(rows[3][j]);
    glm::mat4 result(1.0f);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) result[i][j] = static_cast<float>(rows[i][j]);
    return result;
}

// Restores a blend shape's envelope however the base-shape read ends.
class EnvelopeOff {
public:
    EnvelopeOff(MFnBlendShapeDeformer& deformer, float envelope) : deformer_(deformer), envelope_(envelope)
    {
        deformer_.setEnvelope(0.0f);
    }
    ~EnvelopeOff() { deformer_.setEnvelope(envelope_); }
    EnvelopeOff(const EnvelopeOff&) = delete;
    EnvelopeOff& operator=(const EnvelopeOff&) = delete;

private:
    MFnBlendShapeDeformer& deformer_;
    float envelope_;
};

// The name a target shape is known by: its transform's partial path.
std::string targetName(const MObject& target)
{
    MDagPath path;
    MDagPath::getAPathTo(target, path);
    path.pop(1);
    return path.partialPathName().asChar();
}

// Influence paths in the order the exporter lists joints: by name, without repeats, then by
// length, so that every joint follows the joints on its own path. The length sort is stable, so
// equal lengths keep their name order however many influences there are.
std::vector<std::string> orderJointNames(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    std::stable_sort(names.begin(), names.end(),
                     [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
    return names;
}

// The shape of the cluster's first output connection: the weights are always read for it.
bool findFirstOutputPath(const MFnSkinCluster& cluster, MDagPath& outputPath)
{
    MStatus status;
    const unsigned int connections = cluster.numOutputConnections(&status);
    if (status != MStatus::kSuccess || connections == 0) return false;
    const unsigned int index = cluster.indexForOutputConnection(0, &status);
    if (status != MStatus::kSuccess) return false;
    return cluster.getPathAtIndex(index, outputPath) == MStatus::kSuccess;
}

// Gives the builder every weight of the mesh's vertices. The rows read here are let go before the
// table is made from them: with hundreds of influences they are as large as the table.
void readWeightRows(const MFnSkinCluster& cluster, const MDagPath& meshPath, const MDagPath& outputPath,
                    const std::vector<std::string>& influenceNames, size_t vertexCount,
                    ovo::VertexWeights::Builder& builder)
{
    // One call gives the rows of every vertex of the output shape (a row of influenceCount weights
    // per vertex), the same rows one call per vertex gives, without finding the influences again for
    // each vertex; a vertex of the mesh beyond those rows is asked for on its own.
    MDoubleArray allWeights;
    unsigned int allCount = 0;
    const bool haveAll = cluster.getWeights(outputPath, MObject::kNullObj, allWeights, allCount) == MStatus::kSuccess;
    const unsigned int rows = haveAll && allCount > 0 ? allWeights.length() / allCount : 0;
    builder.reserve(static_cast<size_t>(std::min(rows, static_cast<unsigned int>(vertexCount))) *
                    std::min(allCount, static_cast<unsigned int>(influenceNames.size())));
    for (MItGeometry geometry(meshPath); !geometry.isDone(); geometry.next()) {
        MDoubleArray weights;
        unsigned int influenceCount = 0;
        const int vertex = geometry.index();
        if (haveAll && vertex >= 0 && static_cast<unsigned int>(vertex) < rows) {
            const unsigned int first = static_cast<unsigned int>(vertex) * allCount;
            weights.setLength(allCount);
            for (unsigned int j = 0; j < allCount; ++j)
                weights[j] = allWeights[first + j];
            influenceCount = allCount;
        } else if (cluster.getWeights(outputPath, geometry.currentItem(), weights, influenceCount) != MStatus::kSuccess) {
            continue;
        }
        // The iterator walks the shape the mesh was read from, so a vertex beyond the mesh's
        // positions would mean the shape changed under us; such a vertex has no run to go into.
        if (vertex < 0 || static_cast<size_t>(vertex) >= vertexCount) continue;
        const unsigned int count =
            std::min({influenceCount, weights.length(), static_cast<unsigned int>(influenceNames.size())});
        for (unsigned int j = 0; j < count; ++j)
            builder.set(static_cast<size_t>(vertex), influenceNames[j], static_cast<float>(weights[j]));
    }
}

void readVertexWeights(const MFnSkinCluster& cluster, const MDagPath& meshPath, const MDagPath& outputPath,
                       const std::vector<std::string>& influenceNames, ovo::SkinWeight& skinWeight)
{
    ovo::VertexWeights::Builder builder(skinWeight.vertexWeights.size());
    readWeightRows(cluster, meshPath, outputPath, influenceNames, skinWeight.vertexWeights.size(), builder);
    skinWeight.vertexWeights = builder.build();
}

std::map<std::string, glm::mat4> readBindPreMatrices(const MFnSkinCluster& cluster, const MDagPathArray& influences)
{
    std::map<std::string, glm::mat4> matrices;
    const MPlug bindPreMatrix = cluster.findPlug("bindPreMatrix", true);
    for (unsigned int i = 0; i < influences.length(); ++i) {
        const MPlug element = bindPreMatrix.elementByLogicalIndex(cluster.indexForInfluenceObject(influences[i]));
        MObject data;
        element.getValue(data);
        const MFnMatrixData matrixData(data);
        matrices[influences[i].fullPathName().asChar()] = toSceneMatrix(matrixData.matrix());
    }
    return matrices;
}

void readShapePointsAndNormals(const MObject& shape, std::vector<glm::vec3>& positions, std::vector<glm::vec3>& normals)
{
    const MFnMesh fnMesh(shape);
    MPointArray points;
    fnMesh.getPoints(points, MSpace::kObject);
    positions.reserve(points.length());
    for (unsigned int i = 0; i < points.length(); ++i) {
        positions.emplace_back(static_cast<float>(MDistance::internalToUI(points[i].x)),
                               static_cast<float>(MDistance::internalToUI(points[i].y)),
                               static_cast<float>(MDistance::internalToUI(points[i].z)));
    }
    MFloatVectorArray shapeNormals;
    fnMesh.getNormals(shapeNormals, MSpace::kObject);
    normals.reserve(shapeNormals.length());
    for (unsigned int i = 0; i < shapeNormals.length(); ++i)
        normals.emplace_back(shapeNormals[i].x, shapeNormals[i].y, shapeNormals[i].z);
}

// The normal id of every face corner of a shape, in face order; empty when it has no normals.
std::vector<int> cornerNormalIds(const MObject& shape)
{
    MIntArray counts, ids;
    if (MFnMesh(shape).getNormalIds(counts, ids) != MStatus::kSuccess) return {};
    std::vector<int> result(ids.length());
    for (unsigned int i = 0; i < ids.length(); ++i) result[i] = ids[i];
    return result;
}

// A target's normals are written against the base's normal ids. A target whose own normals are
// laid out otherwise (its edges hard where the base's are soft, or no normals of its own) would
// pair unrelated normals, so its normals are gathered into the base's layout: each base normal
// takes the mean of the target's normals at the corners that use it; one no corner uses keeps the
// base's normal (no change).
void conformTargetNormals(ovo::MorphTarget& target, const std::vector<int>& targetIds, const std::vector<int>& baseIds,
                          const std::vector<glm::vec3>& baseNormals)
{
    std::vector<glm::vec3> sums(baseNormals.size(), glm::vec3(0.0f));
    for (size_t corner = 0; corner < baseIds.size(); ++corner) {
        const int b = baseIds[corner], t = targetIds[corner];
        if (b < 0 || static_cast<size_t>(b) >= sums.size() || t < 0 || static_cast<size_t>(t) >= target.normals.size())
            continue;
        sums[static_cast<size_t>(b)] += target.normals[static_cast<size_t>(t)];
    }
    for (size_t k = 0; k < sums.size(); ++k) {
        const float length = glm::length(sums[k]);
        sums[k] = length > 0.0f && std::isfinite(length) ? sums[k] / length : baseNormals[k];
    }
    target.normals = std::move(sums);
}

}  // namespace

MObject findDirectDeformer(const MDagPath& meshPath, const std::string& typeName)
{
    MStatus status;
    const MFnDependencyNode shape(meshPath.node(), &status);
    if (status != MStatus::kSuccess) return MObject::kNullObj;
    const MPlug inMesh = shape.findPlug("inMesh", true, &status);
    if (status != MStatus::kSuccess) return MObject::kNullObj;
    MPlugArray sources;
    inMesh.connectedTo(sources, true, false);
    if (sources.length() == 0) return MObject::kNullObj;

    const MObject source = sources[0].node();
    const MFnDependencyNode sourceNode(source, &status);
    if (status != MStatus::kSuccess || std::string(sourceNode.typeName().asChar()) != typeName) return MObject::kNullObj;
    return source;
}

std::shared_ptr<ovo::MorphTarget> createMorphTarget(const MObject& targetShape)
{
    auto target = std::make_shared<ovo::MorphTarget>();
    readShapePointsAndNormals(targetShape, target->positions, target->normals);
    return target;
}

std::shared_ptr<ovo::Mesh> createMorphTargets(std::shared_ptr<ovo::Mesh> mesh, const MDagPath& meshPath)
{
    const MObject source = findDirectDeformer(meshPath, "blendShape");
    if (source.isNull()) return mesh;

    MStatus status;
    MFnBlendShapeDeformer deformer(source, &status);
    if (status != MStatus::kSuccess) return mesh;
    MObjectArray baseObjects;
    deformer.getBaseObjects(baseObjects);
    MIntArray weightIndices;
    deformer.weightIndexList(weightIndices);
    if (baseObjects.length() == 0) return mesh;
    const MObject base = baseObjects[0];

    // The exported base is the shape as it looks with every blend shape switched off.
    const float envelope = deformer.envelope();
    {
        const EnvelopeOff off(deformer, envelope);
        readMeshPointsAndNormals(mesh, base);
    }

    const std::vector<int> baseNormalIds = cornerNormalIds(base);
    auto morphTargets = std::make_shared<ovo::MorphTargets>();
    for (unsigned int i = 0; i < weightIndices.length(); ++i) {
        const int weightIndex = weightIndices[i];
        MObjectArray targets;
        deformer.getTargets(base, weightIndex, targets);
        if (targets.length() == 0) continue;
        const float weight = deformer.weight(static_cast<unsigned int>(weightIndex)) * envelope;
        // In-between shapes each become a target of their own, with the weight of their index.
        for (unsigned int t = 0; t < targets.length(); ++t) {
            auto target = createMorphTarget(targets[t]);
            const std::vector<int> targetNormalIds = cornerNormalIds(targets[t]);
            if (!baseNormalIds.empty() && targetNormalIds.size() == baseNormalIds.size() && targetNormalIds != baseNormalIds)
                conformTargetNormals(*target, targetNormalIds, baseNormalIds, mesh->normals);
            morphTargets->targets.push_back(target);
            morphTargets->weights.push_back(weight);
            morphTargets->names.push_back(targetName(targets[t]));
        }
    }
    mesh->morphTargets = morphTargets;
    return mesh;
}

std::shared_ptr<ovo::Mesh> createSkinWeight(std::shared_ptr<ovo::Mesh> mesh, const MDagPath& meshPath)
{
    const MObject source = findDirectDeformer(meshPath, "skinCluster");
    if (source.isNull()) return mesh;

    const MFnSkinCluster cluster(source);
    auto skinWeight = std::make_shared<ovo::SkinWeight>();
    skinWeight->name = cluster.name().asChar();
    skinWeight->vertexWeights.resize(mesh->positions.size());

    MDagPathArray influences;
    cluster.influenceObjects(influences);
    std::vector<std::string> influenceNames;
    influenceNames.reserve(influences.length());
    for (unsigned int i = 0; i < influences.length(); ++i) influenceNames.push_back(influences[i].fullPathName().asChar());

    MDagPath outputPath;
    if (findFirstOutputPath(cluster, outputPath)) {
        readVertexWeights(cluster, meshPath, outputPath, influenceNames, *skinWeight);
        skinWeight->jointNames = orderJointNames(influenceNames);
    }

    const std::map<std::string, glm::mat4> bindMatrices = readBindPreMatrices(cluster, influences);
    for (const std::string& name : skinWeight->jointNames) {
        const auto found = bindMatrices.find(name);
        skinWeight->bindMatrices.push_back(found != bindMatrices.end() ? found->second : glm::mat4(1.0f));
    }
    mesh->skinWeight = skinWeight;
    return mesh;
}

namespace {

bool readRawShapeBindMatrix(const MDagPath& meshPath, MMatrix& matrix)
{
    const MObject source = findDirectDeformer(meshPath, "skinCluster");
    if (source.isNull()) return false;
    MStatus status;
    const MPlug plug = MFnDependencyNode(source).findPlug("geomMatrix", true, &status);
    if (status != MStatus::kSuccess) return false;
    MObject data;
    if (plug.getValue(data) != MStatus::kSuccess) return false;
    const MFnMatrixData matrixData(data, &status);
    if (status != MStatus::kSuccess) return false;
    matrix = matrixData.matrix();
    return true;
}

}  // namespace

bool readShapeBindMatrix(const MDagPath& meshPath, glm::mat4& matrix)
{
    MMatrix raw;
    if (!readRawShapeBindMatrix(meshPath, raw)) return false;
    matrix = toSceneMatrix(raw);
    return true;
}

bool standsWhereItWasBound(const MDagPath& meshPath)
{
    MMatrix bound;
    if (!readRawShapeBindMatrix(meshPath, bound)) return true;
    const MMatrix now = meshPath.inclusiveMatrix();
    double size = 1.0, most = 0.0;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            size = std::max(size, std::abs(bound(r, c)));
            most = std::max(most, std::abs(now(r, c) - bound(r, c)));
        }
    return most <= 1e-6 * size;
}

DeformerLeftOut findDeformerLeftOut(const MDagPath& meshPath)
{
    DeformerLeftOut result;
    MStatus status;
    const MFnDependencyNode shape(meshPath.node(), &status);
    if (status != MStatus::kSuccess) return result;
    const MPlug inMesh = shape.findPlug("inMesh", true, &status);
    if (status != MStatus::kSuccess) return result;
    MPlugArray sources;
    inMesh.connectedTo(sources, true, false);
    if (sources.length() == 0) return result;

    auto isDeformer = [](const std::string& type) { return type == "skinCluster" || type == "blendShape"; };
    MObject node = sources[0].node();
    result.directType = MFnDependencyNode(node).typeName().asChar();
    if (!isDeformer(result.directType)) return DeformerLeftOut{};
    result.direct = MFnDependencyNode(node).name().asChar();
    unsigned int index = MFnGeometryFilter(node).indexForOutputShape(meshPath.node(), &status);
    if (status != MStatus::kSuccess) return result;

    // Up the chain through deformers, each fed at the input whose index its output has; a bound on
    // the steps keeps a connection cycle from holding the export.
    for (int step = 0; step < 64; ++step) {
        const MFnGeometryFilter deformer(node, &status);
        if (status != MStatus::kSuccess) break;
        const MPlug input = deformer.findPlug("input", true, &status);
        if (status != MStatus::kSuccess) break;
        const MPlug geometry = input.elementByLogicalIndex(index, &status).child(0, &status);
        if (status != MStatus::kSuccess) break;
        MPlugArray upstream;
        geometry.connectedTo(upstream, true, false);
        if (upstream.length() == 0) break;
        node = upstream[0].node();
        const std::string type = MFnDependencyNode(node).typeName().asChar();
        if (!isDeformer(type)) break;
        if (type != result.directType) {
            result.leftOut = MFnDependencyNode(node).name().asChar();
            break;
        }
        index = upstream[0].logicalIndex(&status);
        if (status != MStatus::kSuccess) break;
    }
    return result;
}
