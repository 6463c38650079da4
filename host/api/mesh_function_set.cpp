// MFnMesh and the mesh iterators (vertices, faces, geometry points).

#include "dag_access.h"
#include "scene/matrix_math.h"
#include "mesh_access.h"
#include "object_kinds.h"

#include <algorithm>

#include <maya/MFnMesh.h>
#include <maya/MItGeometry.h>
#include <maya/MItMeshPolygon.h>
#include <maya/MItMeshVertex.h>

namespace host {

std::shared_ptr<const MeshGeometry> geometryOf(const MObject& object)
{
    // A node yields geometry only when its type is "mesh", taken from the scene's evaluated
    // output; any other node gives null.
    if (auto node = nodeOf(object))
        return node->type() == "mesh" ? currentScene().meshOutput(node) : nullptr;
    if (auto data = std::dynamic_pointer_cast<MeshData>(object.hostObject()))
        return data->geometry ? data->geometry : std::make_shared<const MeshGeometry>();
    return nullptr;
}

namespace {
// The world matrix belongs to the path's end node, which is dereferenced without a check.
Matrix worldOf(const MDagPath& path) { return currentScene().worldMatrix(*endNode(path)); }
} // namespace

Double3 pointInSpace(const Double3& p, const MDagPath* path, MSpace::Space space)
{
    // Object space, or a missing path, returns the point unchanged.
    return space == MSpace::kWorld && path ? transformPoint(p, worldOf(*path)) : p;
}

Double3 normalInSpace(const Double3& n, const MDagPath* path, MSpace::Space space)
{
    return space == MSpace::kWorld && path ? transformNormal(n, worldOf(*path)) : n;
}

} // namespace host

namespace {

// Only one UV set is known: null, an empty name and "map1" all mean it, and callers reject any
// other name.
bool isCurrentUVSet(const MString* uvSet) { return !uvSet || uvSet->length() == 0 || *uvSet == "map1"; }

std::vector<int> componentIndices(const MObject& component, host::ComponentData::Kind kind, std::size_t count)
{
    std::vector<int> indices;
    auto c = std::dynamic_pointer_cast<host::ComponentData>(component.hostObject());
    // A component of the matching kind keeps only its in-range indices, in order and with repeats.
    // For example, {3, -1, 9, 3} with count 5 gives {3, 3}.
    if (c && c->kind == kind) {
        for (int i : c->indices)
            if (i >= 0 && static_cast<std::size_t>(i) < count)
                indices.push_back(i);
        return indices;
    }
    // A null object, a component of the other kind or a non-component walks every index from 0 to
    // count - 1.
    for (std::size_t i = 0; i < count; ++i)
        indices.push_back(static_cast<int>(i));
    return indices;
}

// What the mesh iterators share: each walks a list of vertex or face indices, read once when it is
// made, with a position in that list.

// The indices an iterator walks over a mesh: those of the component, or all for a null component.
// A missing mesh is an invalid parameter and leaves nothing to walk.
std::vector<int> indicesToWalk(const host::MeshGeometry* geometry, const MObject& component,
                               host::ComponentData::Kind kind, MStatus* ReturnStatus)
{
    if (!geometry) {
        setStatus(ReturnStatus, MStatus::kInvalidParameter);
        return {};
    }
    // Face walks are bounded by the face count, vertex walks by the point count.
    const std::size_t count =
        kind == host::ComponentData::Kind::Face ? geometry->faceCounts.size() : geometry->points.size();
    std::vector<int> indices = componentIndices(component, kind, count);
    setStatus(ReturnStatus, MStatus::kSuccess);
    return indices;
}

// Moves to the next item; fails once the walk is done.
MStatus stepOn(const std::vector<int>& indices, unsigned int& position)
{
    // The position never passes indices.size(), so after the end isDone stays true and each
    // further next fails.
    if (position >= indices.size())
        return MStatus::kFailure;
    ++position;
    return MStatus::kSuccess;
}

// The index at the position, or -1 (a failure) once the walk is done.
int indexAt(const std::vector<int>& indices, unsigned int position, MStatus* ReturnStatus)
{
    if (position >= indices.size()) {
        setStatus(ReturnStatus, MStatus::kFailure);
        return -1;
    }
    setStatus(ReturnStatus, MStatus::kSuccess);
    return indices[position];
}

// A one-index component for the item at the position, or a null object once the walk is done.
MObject componentAt(const std::vector<int>& indices, unsigned int position, host::ComponentData::Kind kind,
                    MStatus* ReturnStatus)
{
    const int index = indexAt(indices, position, ReturnStatus);
    if (index < 0)
        return MObject();
    // Each call builds a new component holding the single index.
    return MObject(std::make_shared<host::ComponentData>(kind, std::vector<int>{index}));
}

// The point of the vertex at the position. kWorld needs the DAG path the iterator was made over.
MPoint pointAt(const host::MeshGeometry* geometry, const std::vector<int>& indices, unsigned int position,
               const MDagPath* path, MSpace::Space space, MStatus* ReturnStatus)
{
    // World space needs a path; without one the call fails instead of falling back to object
    // space.
    if (position >= indices.size() || (space == MSpace::kWorld && !path)) {
        setStatus(ReturnStatus, MStatus::kFailure);
        return MPoint();
    }
    setStatus(ReturnStatus, MStatus::kSuccess);
    const host::Double3 p = host::pointInSpace(geometry->points[indices[position]], path, space);
    return MPoint(p[0], p[1], p[2]);
}

} // namespace

// ---- MFnMesh ----

MFnMesh::MFnMesh(const MObject& object, MStatus* ReturnStatus)
{
    MFnMesh::setObject(object);
    // The status reflects whether setObject attached the function set.
    setStatus(ReturnStatus, attached() ? MStatus::kSuccess : MStatus::kInvalidParameter);
}

MFnMesh::MFnMesh(const MDagPath& path, MStatus* ReturnStatus)
{
    MFnMesh::setObject(path);
    setStatus(ReturnStatus, attached() ? MStatus::kSuccess : MStatus::kInvalidParameter);
}

MStatus MFnMesh::setObject(const MObject& object)
{
    // Path state is cleared first, so a failed attach leaves no stale path or geometry.
    hasPath_ = false;
    path_ = MDagPath();
    const MStatus status = MFnBase::setObject(object);
    // A node gets a path_ here, but hasPath_ stays false, so world-space queries still need
    // setObject(MDagPath).
    if (status && host::nodeOf(object))
        path_ = host::pathTo(host::nodeOf(object));
    geometry_ = status ? host::geometryOf(object) : nullptr;
    return status;
}

MStatus MFnMesh::setObject(const MDagPath& path)
{
    // The object overload runs first and clears hasPath_; the caller's path is recorded only after
    // it succeeds.
    const MStatus status = setObject(path.node());
    if (status) {
        path_ = path;
        hasPath_ = true;
    }
    return status;
}

// MESH_OR_FAIL needs a ReturnStatus in scope. Without geometry it sets kFailure and returns value;
// otherwise it sets kSuccess and lets the method go on.
#define MESH_OR_FAIL(value)                                    \
    if (!geometry_) {                                          \
        setStatus(ReturnStatus, MStatus::kFailure);            \
        return value;                                          \
    }                                                          \
    setStatus(ReturnStatus, MStatus::kSuccess)

int MFnMesh::numVertices(MStatus* ReturnStatus) const
{
    MESH_OR_FAIL(0);
    return static_cast<int>(geometry_->points.size());
}

int MFnMesh::numPolygons(MStatus* ReturnStatus) const
{
    MESH_OR_FAIL(0);
    return static_cast<int>(geometry_->faceCounts.size());
}

int MFnMesh::numFaceVertices(MStatus* ReturnStatus) const
{
    MESH_OR_FAIL(0);
    return geometry_->numCorners();
}

int MFnMesh::numNormals(MStatus* ReturnStatus) const
{
    MESH_OR_FAIL(0);
    return static_cast<int>(geometry_->normals.size());
}

int MFnMesh::numUVs(MStatus* ReturnStatus) const
{
    MESH_OR_FAIL(0);
    return static_cast<int>(geometry_->us.size());
}

int MFnMesh::numUVs(const MString& uvSet, MStatus* ReturnStatus) const
{
    // An unknown set fails as an invalid parameter before geometry is checked.
    if (!isCurrentUVSet(&uvSet)) {
        setStatus(ReturnStatus, MStatus::kInvalidParameter);
        return 0;
    }
    return numUVs(ReturnStatus);
}

int MFnMesh::numUVSets(MStatus* ReturnStatus) const
{
    MESH_OR_FAIL(0);
    // An attached mesh always reports exactly one UV set.
    return 1;
}

MStatus MFnMesh::getPoints(MPointArray& points, MSpace::Space space) const
{
    // The output is cleared first, so any failure leaves it empty.
    points.clear();
    if (!geometry_)
        return MStatus::kFailure;
    // World space requires a path given through MDagPath; a path derived from a plain object is
    // not enough.
    if (space == MSpace::kWorld && !hasPath_)
        return MStatus::kInvalidParameter;
    // The world matrix is the same for every point, so it is evaluated once.
    const bool toWorld = space == MSpace::kWorld && hasPath_;
    // The empty Matrix is never used, because toWorld is false in that case.
    const host::Matrix world = toWorld ? host::worldOf(path_) : host::Matrix{};
    std::vector<MPoint>& out = points.items();
    out.reserve(geometry_->points.size());
    for (const host::Double3& p : geometry_->points) {
        const host::Double3 q = toWorld ? host::transformPoint(p, world) : p;
        out.emplace_back(q[0], q[1], q[2]);
    }
    return MStatus::kSuccess;
}

MStatus MFnMesh::getPoint(int vertexId, MPoint& point, MSpace::Space space) const
{
    // Without geometry, or with vertexId outside [0, vertex count), the call returns
    // kInvalidParameter.
    if (!geometry_ || vertexId < 0 || static_cast<std::size_t>(vertexId) >= geometry_->points.size())
        return MStatus::kInvalidParameter;
    if (space == MSpace::kWorld && !hasPath_)
        return MStatus::kInvalidParameter;
    const host::Double3 q = host::pointInSpace(geometry_->points[vertexId], hasPath_ ? &path_ : nullptr, space);
    point = MPoint(q[0], q[1], q[2]);
    return MStatus::kSuccess;
}

MStatus MFnMesh::getNormals(MFloatVectorArray& normals, MSpace::Space space) const
{
    normals.clear();
    // A mesh without normals fails rather than returning an empty list.
    if (!geometry_ || geometry_->normals.empty())
        return MStatus::kFailure;
    if (space == MSpace::kWorld && !hasPath_)
        return MStatus::kInvalidParameter;
    const bool toWorld = space == MSpace::kWorld && hasPath_;
    const host::Matrix world = toWorld ? host::worldOf(path_) : host::Matrix{};
    std::vector<MFloatVector>& out = normals.items();
    out.reserve(geometry_->normals.size());
    for (const host::Float3& n : geometry_->normals) {
        const host::Double3 d{n[0], n[1], n[2]};
        const host::Double3 q = toWorld ? host::transformNormal(d, world) : d;
        out.emplace_back(static_cast<float>(q[0]), static_cast<float>(q[1]), static_cast<float>(q[2]));
    }
    return MStatus::kSuccess;
}

MStatus MFnMesh::getNormalIds(MIntArray& normalIdCounts, MIntArray& normalIds) const
{
    normalIdCounts.clear();
    normalIds.clear();
    if (!geometry_ || geometry_->normals.empty())
        return MStatus::kFailure;
    // The normal ids are indexed per corner, so each face's normal count equals its vertex count.
    normalIdCounts.items().assign(geometry_->faceCounts.begin(), geometry_->faceCounts.end());
    normalIds.items().assign(geometry_->normalIds.begin(), geometry_->normalIds.end());
    return MStatus::kSuccess;
}

MStatus MFnMesh::getVertices(MIntArray& vertexCount, MIntArray& vertexList) const
{
    vertexCount.clear();
    vertexList.clear();
    if (!geometry_)
        return MStatus::kFailure;
    vertexCount.items().assign(geometry_->faceCounts.begin(), geometry_->faceCounts.end());
    vertexList.items().assign(geometry_->faceConnects.begin(), geometry_->faceConnects.end());
    return MStatus::kSuccess;
}

MStatus MFnMesh::getPolygonVertices(int polygonId, MIntArray& vertexList) const
{
    vertexList.clear();
    if (!geometry_ || polygonId < 0 || static_cast<std::size_t>(polygonId) >= geometry_->faceCounts.size())
        return MStatus::kInvalidParameter;
    std::size_t start = 0;
    // A face's first corner is the sum of the earlier face counts. With counts {4, 3, 4}, polygon
    // 2 starts at 7; the cost grows with polygonId.
    for (int f = 0; f < polygonId; ++f)
        start += static_cast<std::size_t>(geometry_->faceCounts[f]);
    for (int i = 0; i < geometry_->faceCounts[polygonId]; ++i)
        vertexList.append(geometry_->faceConnects[start + i]);
    return MStatus::kSuccess;
}

MStatus MFnMesh::getUVs(MFloatArray& uArray, MFloatArray& vArray, const MString* uvSet) const
{
    uArray.clear();
    vArray.clear();
    if (!geometry_)
        return MStatus::kFailure;
    if (!isCurrentUVSet(uvSet))
        return MStatus::kInvalidParameter;
    uArray.items().assign(geometry_->us.begin(), geometry_->us.end());
    vArray.items().assign(geometry_->vs.begin(), geometry_->vs.end());
    return MStatus::kSuccess;
}

MStatus MFnMesh::getAssignedUVs(MIntArray& uvCounts, MIntArray& uvIds, const MString* uvSet) const
{
    uvCounts.clear();
    uvIds.clear();
    if (!geometry_)
        return MStatus::kFailure;
    if (!isCurrentUVSet(uvSet))
        return MStatus::kInvalidParameter;
    // Commonly every corner is mapped, or none is: the lists are then copied whole.
    const std::vector<int>& ids = geometry_->uvIds;
    // With no UV ids, every face gets a count of 0 and the id list stays empty.
    if (ids.empty()) {
        uvCounts.items().assign(geometry_->faceCounts.size(), 0);
        return MStatus::kSuccess;
    }
    if (std::none_of(ids.begin(), ids.end(), [](int id) { return id < 0; })) {
        uvCounts.items().assign(geometry_->faceCounts.begin(), geometry_->faceCounts.end());
        uvIds.items().assign(ids.begin(), ids.end());
        return MStatus::kSuccess;
    }
    uvCounts.items().reserve(geometry_->faceCounts.size());
    uvIds.items().reserve(ids.size());
    // Corners are walked face by face, and those with negative ids are skipped. Face counts {3}
    // with ids {5, -1, 6} give counts {2} and ids {5, 6}.
    std::size_t corner = 0;
    for (int c : geometry_->faceCounts) {
        int assigned = 0;
        for (int i = 0; i < c; ++i, ++corner) {
            if (!geometry_->uvIds.empty() && geometry_->uvIds[corner] >= 0) {
                uvIds.append(geometry_->uvIds[corner]);
                ++assigned;
            }
        }
        uvCounts.append(assigned);
    }
    return MStatus::kSuccess;
}

MStatus MFnMesh::getUVSetNames(MStringArray& setNames) const
{
    setNames.clear();
    if (!geometry_)
        return MStatus::kFailure;
    setNames.append("map1");
    return MStatus::kSuccess;
}

MString MFnMesh::currentUVSetName(MStatus* ReturnStatus, int) const
{
    MESH_OR_FAIL(MString());
    return MString("map1");
}

MStatus MFnMesh::getCurrentUVSetName(MString& setName, int) const
{
    if (!geometry_)
        return MStatus::kFailure;
    setName = "map1";
    return MStatus::kSuccess;
}

MStatus MFnMesh::getConnectedShaders(unsigned int instanceNumber, MObjectArray& shaders, MIntArray& indices) const
{
    shaders.clear();
    indices.clear();
    auto node = host::nodeOf(object_);
    // Only instance 0 is served; any other instance number fails.
    if (!node || !geometry_ || instanceNumber != 0)
        return MStatus::kFailure;
    // Groups deleted since the assignment drop out; the faces that used them have none. A group
    // that later assignments took every face from is no longer the mesh's either.
    std::vector<bool> used(node->shadingGroups.size(), false);
    // Only groups referenced by faces that exist in the geometry are marked, since
    // faceShadingGroup may be shorter or longer than the face list.
    for (std::size_t f = 0; f < geometry_->faceCounts.size() && f < node->faceShadingGroup.size(); ++f) {
        const int slot = node->faceShadingGroup[f];
        if (slot >= 0 && static_cast<std::size_t>(slot) < used.size()) used[slot] = true;
    }
    // remap turns a slot into its position in shaders, and unused or expired groups stay at -1.
    // Slots {A expired, B, C} with faces {1, 1, 2, 0} give shaders {B, C} and indices {0, 0, 1,
    // -1}.
    std::vector<int> remap(node->shadingGroups.size(), -1);
    for (std::size_t i = 0; i < node->shadingGroups.size(); ++i) {
        if (!used[i]) continue;
        if (auto group = node->shadingGroups[i].lock()) {
            remap[i] = static_cast<int>(shaders.length());
            shaders.append(MObject(group));
        }
    }
    indices.items().reserve(geometry_->faceCounts.size());
    for (std::size_t f = 0; f < geometry_->faceCounts.size(); ++f) {
        // Faces beyond faceShadingGroup have no group and get -1.
        const int slot = f < node->faceShadingGroup.size() ? node->faceShadingGroup[f] : -1;
        indices.append(slot >= 0 && static_cast<std::size_t>(slot) < remap.size() ? remap[slot] : -1);
    }
    return MStatus::kSuccess;
}

MStatus MFnMesh::load(MStatus* ReturnStatus)
{
    // Nothing is loaded; the status only tells whether geometry is attached.
    setStatus(ReturnStatus, geometry_ ? MStatus::kSuccess : MStatus::kFailure);
    return geometry_ ? MStatus::kSuccess : MStatus::kFailure;
}

#undef MESH_OR_FAIL

// ---- MItMeshVertex ----

MItMeshVertex::MItMeshVertex(const MDagPath& path, MObject component, MStatus* ReturnStatus)
    : geometry_(host::geometryOf(path.node())), path_(path), hasPath_(true),
      indices_(indicesToWalk(geometry_.get(), component, host::ComponentData::Kind::Vertex, ReturnStatus))
{
}

// Without a path, position() in world space fails.
MItMeshVertex::MItMeshVertex(const MObject& mesh, MStatus* ReturnStatus)
    : geometry_(host::geometryOf(mesh)),
      indices_(indicesToWalk(geometry_.get(), MObject(), host::ComponentData::Kind::Vertex, ReturnStatus))
{
}

bool MItMeshVertex::isDone(MStatus* ReturnStatus) const
{
    setStatus(ReturnStatus, MStatus::kSuccess);
    return position_ >= indices_.size();
}

MStatus MItMeshVertex::next() { return stepOn(indices_, position_); }

MStatus MItMeshVertex::reset()
{
    position_ = 0;
    return MStatus::kSuccess;
}

// This counts every vertex of the mesh, not just those walked.
int MItMeshVertex::count(MStatus* ReturnStatus) const
{
    setStatus(ReturnStatus, geometry_ ? MStatus::kSuccess : MStatus::kFailure);
    return geometry_ ? static_cast<int>(geometry_->points.size()) : 0;
}

int MItMeshVertex::index(MStatus* ReturnStatus) const { return indexAt(indices_, position_, ReturnStatus); }

MObject MItMeshVertex::currentItem(MStatus* ReturnStatus) const
{
    return componentAt(indices_, position_, host::ComponentData::Kind::Vertex, ReturnStatus);
}

MPoint MItMeshVertex::position(MSpace::Space space, MStatus* ReturnStatus) const
{
    return pointAt(geometry_.get(), indices_, position_, hasPath_ ? &path_ : nullptr, space, ReturnStatus);
}

// ---- MItMeshPolygon ----

namespace {
// Nothing for a missing mesh.
std::vector<int> faceStarts(const host::MeshGeometry* g)
{
    // Each face's first corner, e.g. counts {3, 4, 4} give {0, 3, 7}. The list covers all faces,
    // indexed by face id, even when a component limits the walk.
    std::vector<int> starts;
    if (!g)
        return starts;
    int start = 0;
    for (int c : g->faceCounts) {
        starts.push_back(start);
        start += c;
    }
    return starts;
}
} // namespace

MItMeshPolygon::MItMeshPolygon(const MDagPath& path, MObject component, MStatus* ReturnStatus)
    : geometry_(host::geometryOf(path.node())),
      faces_(indicesToWalk(geometry_.get(), component, host::ComponentData::Kind::Face, ReturnStatus)),
      faceStart_(faceStarts(geometry_.get()))
{
}

MItMeshPolygon::MItMeshPolygon(const MObject& mesh, MStatus* ReturnStatus)
    : geometry_(host::geometryOf(mesh)),
      faces_(indicesToWalk(geometry_.get(), MObject(), host::ComponentData::Kind::Face, ReturnStatus)),
      faceStart_(faceStarts(geometry_.get()))
{
}

bool MItMeshPolygon::isDone(MStatus* ReturnStatus) const
{
    setStatus(ReturnStatus, MStatus::kSuccess);
    return position_ >= faces_.size();
}

MStatus MItMeshPolygon::next() { return stepOn(faces_, position_); }

MStatus MItMeshPolygon::reset()
{
    position_ = 0;
    return MStatus::kSuccess;
}

unsigned int MItMeshPolygon::count(MStatus* ReturnStatus) const
{
    setStatus(ReturnStatus, geometry_ ? MStatus::kSuccess : MStatus::kFailure);
    return geometry_ ? static_cast<unsigned int>(geometry_->faceCounts.size()) : 0u;
}

unsigned int MItMeshPolygon::index(MStatus* ReturnStatus) const
{
    const int face = indexAt(faces_, position_, ReturnStatus);
    return face < 0 ? 0u : static_cast<unsigned int>(face);
}

MObject MItMeshPolygon::currentItem(MStatus* ReturnStatus) const
{
    return componentAt(faces_, position_, host::ComponentData::Kind::Face, ReturnStatus);
}

unsigned int MItMeshPolygon::polygonVertexCount(MStatus* ReturnStatus) const
{
    // isDone is checked before faces_[position_] is read, so a finished walk returns 0 with
    // kFailure.
    if (isDone()) {
        setStatus(ReturnStatus, MStatus::kFailure);
        return 0;
    }
    setStatus(ReturnStatus, MStatus::kSuccess);
    return static_cast<unsigned int>(geometry_->faceCounts[faces_[position_]]);
}

namespace {
// The corner's position in the per-corner lists, or -1 for a corner outside the face.
int cornerAt(const host::MeshGeometry& g, const std::vector<int>& starts, int face, int corner)
{
    // Only corners from 0 to faceCounts[face] - 1 are accepted, e.g. 0 to 3 for a quad.
    if (corner < 0 || corner >= g.faceCounts[face])
        return -1;
    return starts[face] + corner;
}
} // namespace

unsigned int MItMeshPolygon::vertexIndex(int corner, MStatus* ReturnStatus) const
{
    // A finished walk or an out-of-range corner gives -1, which is reported as an invalid
    // parameter.
    const int at = isDone() ? -1 : cornerAt(*geometry_, faceStart_, faces_[position_], corner);
    if (at < 0) {
        setStatus(ReturnStatus, MStatus::kInvalidParameter);
        return 0;
    }
    setStatus(ReturnStatus, MStatus::kSuccess);
    return static_cast<unsigned int>(geometry_->faceConnects[at]);
}

MStatus MItMeshPolygon::getVertices(MIntArray& vertices) const
{
    vertices.clear();
    if (isDone())
        return MStatus::kFailure;
    const int face = faces_[position_];
    for (int i = 0; i < geometry_->faceCounts[face]; ++i)
        vertices.append(geometry_->faceConnects[faceStart_[face] + i]);
    return MStatus::kSuccess;
}

unsigned int MItMeshPolygon::normalIndex(int corner, MStatus* ReturnStatus) const
{
    const int at = isDone() ? -1 : cornerAt(*geometry_, faceStart_, faces_[position_], corner);
    // A mesh without normal ids fails the same way as a bad corner.
    if (at < 0 || geometry_->normalIds.empty()) {
        setStatus(ReturnStatus, MStatus::kInvalidParameter);
        return 0;
    }
    setStatus(ReturnStatus, MStatus::kSuccess);
    return static_cast<unsigned int>(geometry_->normalIds[at]);
}

bool MItMeshPolygon::hasUVs(MStatus* ReturnStatus) const
{
    if (isDone()) {
        setStatus(ReturnStatus, MStatus::kFailure);
        return false;
    }
    setStatus(ReturnStatus, MStatus::kSuccess);
    // The result is true only when every corner of the current face has a UV id.
    if (geometry_->uvIds.empty())
        return false;
    const int face = faces_[position_];
    for (int i = 0; i < geometry_->faceCounts[face]; ++i)
        if (geometry_->uvIds[faceStart_[face] + i] < 0)
            return false;
    return true;
}

MStatus MItMeshPolygon::getUVIndex(int corner, int& uvIndex, const MString* uvSet) const
{
    // The UV set is checked before the walk position.
    if (!isCurrentUVSet(uvSet))
        return MStatus::kInvalidParameter;
    const int at = isDone() ? -1 : cornerAt(*geometry_, faceStart_, faces_[position_], corner);
    if (at < 0 || geometry_->uvIds.empty() || geometry_->uvIds[at] < 0)
        return MStatus::kFailure;
    uvIndex = geometry_->uvIds[at];
    return MStatus::kSuccess;
}

MStatus MItMeshPolygon::getUV(int corner, float uv[2], const MString* uvSet) const
{
    int index = -1;
    const MStatus s = getUVIndex(corner, index, uvSet);
    if (!s)
        return s;
    // The index comes from getUVIndex, which has already rejected unmapped corners.
    uv[0] = geometry_->us[index];
    uv[1] = geometry_->vs[index];
    return MStatus::kSuccess;
}

// ---- MItGeometry ----

MItGeometry::MItGeometry(const MDagPath& path, MStatus* ReturnStatus) : path_(path), hasPath_(true)
{
    // All three constructors share init; only those given a path can answer world-space queries.
    init(host::geometryOf(path.node()), nullptr, ReturnStatus);
}

MItGeometry::MItGeometry(const MDagPath& path, MObject& component, MStatus* ReturnStatus) : path_(path), hasPath_(true)
{
    init(host::geometryOf(path.node()), &component, ReturnStatus);
}

MItGeometry::MItGeometry(MObject& shapeOrData, MStatus* ReturnStatus)
{
    init(host::geometryOf(shapeOrData), nullptr, ReturnStatus);
}

void MItGeometry::init(const std::shared_ptr<const host::MeshGeometry>& geometry, const MObject* component,
                       MStatus* ReturnStatus)
{
    geometry_ = geometry;
    // Without a component, every vertex is walked.
    indices_ = indicesToWalk(geometry_.get(), component ? *component : MObject(), host::ComponentData::Kind::Vertex,
                             ReturnStatus);
}

bool MItGeometry::isDone(MStatus* ReturnStatus) const
{
    setStatus(ReturnStatus, MStatus::kSuccess);
    return position_ >= indices_.size();
}

MStatus MItGeometry::next() { return stepOn(indices_, position_); }

MStatus MItGeometry::reset()
{
    position_ = 0;
    return MStatus::kSuccess;
}

int MItGeometry::index(MStatus* ReturnStatus) const { return indexAt(indices_, position_, ReturnStatus); }

int MItGeometry::count(MStatus* ReturnStatus) const
{
    // Unlike the vertex iterator's count, this returns the number of indices walked, which is 0
    // when there is no geometry.
    setStatus(ReturnStatus, geometry_ ? MStatus::kSuccess : MStatus::kFailure);
    return static_cast<int>(indices_.size());
}

MObject MItGeometry::currentItem(MStatus* ReturnStatus) const
{
    return componentAt(indices_, position_, host::ComponentData::Kind::Vertex, ReturnStatus);
}

MPoint MItGeometry::position(MSpace::Space space, MStatus* ReturnStatus) const
{
    return pointAt(geometry_.get(), indices_, position_, hasPath_ ? &path_ : nullptr, space, ReturnStatus);
}
