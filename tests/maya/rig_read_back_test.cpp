// Rigs laid out one step further from the usual character - props below turned and scaled joints,
// meshes beside the skeleton in turned groups, keyed character groups, skinned meshes left in
// their own space, per-mesh files of posed characters - exported and played back as a glTF
// reader plays them: node matrices from the hierarchy and the animation at the time, skinned
// vertices by the joints' world matrices times the inverse bind matrices, summed by weight, and
// normals alike. Every vertex and normal must be where the host's own evaluation of the scene
// puts it at the same time. Where the host moves a skinned mesh a second time on top of its skin
// (its transforms keyed or moved after the bind), which no glTF file can show, the export must
// say so, and the file must show the host's skin alone: the mesh where its joints carry it from
// where it was bound.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <host/scene.h>

#include "export_fixture.h"
#include "gltf_read_back.h"
#include "gltf_validator.h"

namespace {

using namespace tarnwick_test;

constexpr double kQuarterTurn = 1.5707963267948966;

host::NodePtr place(const host::NodePtr& node, const host::Double3& t, const host::Double3& r = {0, 0, 0},
                    const host::Double3& s = {1, 1, 1})
{
    host::setAttr(node->name() + ".translate", t);
    host::setAttr(node->name() + ".rotate", r);
    host::setAttr(node->name() + ".scale", s);
    return node;
}

host::NodePtr group(const std::string& name, const host::NodePtr& parent, const host::Double3& t,
                    const host::Double3& r = {0, 0, 0}, const host::Double3& s = {1, 1, 1})
{
    return place(host::createTransform(name, parent), t, r, s);
}

host::NodePtr joint(const std::string& name, const host::NodePtr& parent, const host::Double3& t,
                    const host::Double3& r = {0, 0, 0}, const host::Double3& s = {1, 1, 1})
{
    return place(host::createJoint(name, parent), t, r, s);
}

// A box from lo to hi whose corners face the way of their face, so that every corner's normal
// shows how the face turned. Each corner has a normal of its own: the host makes one skinned
// normal per normal, for all the corners that share it, where a reader skins each vertex alone.
host::MeshGeometry box(const glm::dvec3& lo, const glm::dvec3& hi)
{
    host::MeshGeometry g;
    g.points = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z},
                {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
    const std::vector<std::pair<std::vector<int>, host::Float3>> faces = {
        {{4, 5, 6, 7}, {0, 0, 1}},  {{1, 0, 3, 2}, {0, 0, -1}}, {{5, 1, 2, 6}, {1, 0, 0}},
        {{0, 4, 7, 3}, {-1, 0, 0}}, {{7, 6, 2, 3}, {0, 1, 0}},  {{0, 1, 5, 4}, {0, -1, 0}}};
    for (const auto& [corners, normal] : faces) {
        g.faceCounts.push_back(4);
        g.faceConnects.insert(g.faceConnects.end(), corners.begin(), corners.end());
        for (int k = 0; k < 4; ++k) {
            g.normalIds.push_back(static_cast<int>(g.normals.size()));
            g.normals.push_back(normal);
        }
    }
    return g;
}

// A prop: a box shape "<name>Shape" below a transform of its own.
host::NodePtr prop(const std::string& name, const host::NodePtr& parent, const host::Double3& t,
                   const host::Double3& r = {0, 0, 0}, const host::Double3& s = {1, 1, 1})
{
    host::NodePtr transform = group(name, parent, t, r, s);
    host::createMesh(name + "Shape", transform, box({-1, -2, -0.5}, {1, 2, 0.5}));
    return transform;
}

// A body: a column standing from y = 0 to 20 in its own space, its lower half on the hips, its
// upper half on the spine, each shared with the other joint unless `rigid`. (Where the mesh's
// own space is scaled unevenly, the host blends a shared vertex's normals in that space and a
// reader in scene space, which differ a little; a rigid binding keeps the normals comparable.)
void skinnedBody(const std::string& name, const host::NodePtr& transform, const host::NodePtr& hips,
                 const host::NodePtr& spine, bool rigid = false)
{
    host::MeshGeometry g = box({-2, 0, -1}, {2, 20, 1});
    host::NodePtr shape = host::createMesh(name + "Shape", transform, g);
    const std::vector<double> lower = rigid ? std::vector<double>{1, 0} : std::vector<double>{0.8, 0.2};
    const std::vector<double> upper = rigid ? std::vector<double>{0, 1} : std::vector<double>{0.1, 0.9};
    std::vector<std::vector<double>> weights;
    for (const auto& p : g.points) weights.push_back(p[1] < 10 ? lower : upper);
    host::createSkinCluster(name + "Skin", shape, {hips, spine}, weights);
}

// A joint chain Hips -> Spine -> RightHand below parent, the hips at height 10.
struct Chain {
    host::NodePtr hips, spine, hand;
};

Chain skeleton(const host::NodePtr& parent)
{
    Chain c;
    c.hips = joint("Hips", parent, {0, 10, 0});
    c.spine = joint("Spine", c.hips, {0, 10, 0});
    c.hand = joint("RightHand", c.spine, {-8, 6, 0}, {0.3, -0.4, 0.9}, {1.5, 1.5, 1.5});
    return c;
}

glm::dmat4 toGlm(const host::Matrix& m)
{
    glm::dmat4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r[i][j] = m[static_cast<size_t>(i * 4 + j)];
    return r;
}

glm::dvec3 normalMoved(const glm::dmat4& m, const glm::dvec3& n)
{
    const glm::dvec3 moved = glm::transpose(glm::inverse(glm::dmat3(m))) * n;
    return glm::length(moved) > 0 ? glm::normalize(moved) : moved;
}

// One drawn corner: where it lies and which way it faces, in scene space.
struct Corner {
    glm::dvec3 position, normal;
};

// Every corner of a mesh shape as the host draws it at the scene's current time. With
// `skinAlone`, a skinned shape is placed from where it was bound (the skin cluster's geometry
// matrix) instead of by its transforms now: the host's skin without the second move.
std::vector<Corner> hostCorners(const std::string& shapeName, bool skinAlone)
{
    host::Scene& scene = host::currentScene();
    const host::NodePtr shape = host::node(shapeName);
    glm::dmat4 world = toGlm(scene.worldMatrix(*shape));
    if (skinAlone) {
        const host::PlugRef feed = scene.sourceOf(host::plug(shapeName + ".inMesh"));
        if (feed.node && feed.node->type() == "skinCluster") {
            const host::Value bound = host::getAttr(feed.node->name() + ".geomMatrix");
            world = toGlm(std::get<host::Matrix>(bound));
        }
    }
    const auto geometry = scene.meshOutput(shape);
    std::vector<Corner> corners;
    for (size_t c = 0; c < geometry->faceConnects.size(); ++c) {
        const auto& p = geometry->points[static_cast<size_t>(geometry->faceConnects[c])];
        const auto& n = geometry->normals[static_cast<size_t>(geometry->normalIds[c])];
        corners.push_back({glm::dvec3(world * glm::dvec4(p[0], p[1], p[2], 1.0)), normalMoved(world, {n[0], n[1], n[2]})});
    }
    return corners;
}

// A written document played as a reader plays it.
class Player {
public:
    explicit Player(GlbReadBack file) : file_(std::move(file)) {}

    // The local matrix of a node, its animated channels sampled at t when `playing`.
    glm::dmat4 local(size_t node, bool playing, float t) const
    {
        const std::string name = file_.name(node);
        const picojson::value& n = file_.list("nodes").at(node);
        if (n.contains("matrix")) return glm::dmat4(file_.local(node));
        auto value = [&](const char* path, std::vector<float> otherwise) {
            if (n.contains(path)) {
                otherwise.clear();
                for (const auto& v : n.get(path).get<picojson::array>()) otherwise.push_back(static_cast<float>(v.get<double>()));
            }
            if (!playing) return otherwise;
            const GlbReadBack::Track track = file_.track(name, path);
            return track.times.empty() ? otherwise : track.at(t, std::string(path) == "rotation");
        };
        const auto tr = value("translation", {0, 0, 0}), r = value("rotation", {0, 0, 0, 1}), s = value("scale", {1, 1, 1});
        const glm::dquat q(r[3], r[0], r[1], r[2]);
        return glm::translate(glm::dmat4(1.0), glm::dvec3(tr[0], tr[1], tr[2])) * glm::mat4_cast(glm::normalize(q)) *
               glm::scale(glm::dmat4(1.0), glm::dvec3(s[0], s[1], s[2]));
    }

    // Every vertex of every mesh, by the glTF mesh's name.
    std::map<std::string, std::vector<Corner>> vertices(bool playing, float t) const
    {
        const picojson::array& nodes = file_.list("nodes");
        std::vector<glm::dmat4> worlds(nodes.size(), glm::dmat4(1.0));
        std::vector<long> parent(nodes.size(), -1);
        for (size_t i = 0; i < nodes.size(); ++i)
            for (const auto& c : file_.list(nodes[i], "children")) parent.at(static_cast<size_t>(c.get<double>())) = static_cast<long>(i);
        for (size_t i = 0; i < nodes.size(); ++i) {
            glm::dmat4 m = local(i, playing, t);
            for (long p = parent[i]; p >= 0; p = parent[static_cast<size_t>(p)]) m = local(static_cast<size_t>(p), playing, t) * m;
            worlds[i] = m;
        }
        std::map<std::string, std::vector<Corner>> result;
        for (size_t n = 0; n < nodes.size(); ++n) {
            if (!nodes[n].contains("mesh")) continue;
            const picojson::value& mesh = file_.list("meshes").at(GlbReadBack::index(nodes[n], "mesh"));
            std::vector<glm::dmat4> joints;
            if (nodes[n].contains("skin")) {
                const picojson::value& skin = file_.list("skins").at(GlbReadBack::index(nodes[n], "skin"));
                const auto inverseBinds = file_.accessor(GlbReadBack::index(skin, "inverseBindMatrices"));
                const auto& list = file_.list(skin, "joints");
                for (size_t j = 0; j < list.size(); ++j) {
                    glm::dmat4 ibm;
                    for (int k = 0; k < 16; ++k) ibm[k / 4][k % 4] = inverseBinds.at(j).at(static_cast<size_t>(k));
                    joints.push_back(worlds.at(static_cast<size_t>(list[j].get<double>())) * ibm);
                }
            }
            std::vector<Corner>& out = result[mesh.get("name").get<std::string>()];
            for (const auto& primitive : file_.list(mesh, "primitives")) {
                const picojson::value& attributes = primitive.get("attributes");
                const auto positions = file_.accessor(GlbReadBack::index(attributes, "POSITION"));
                const auto normals = file_.accessor(GlbReadBack::index(attributes, "NORMAL"));
                std::vector<std::vector<double>> jointSlots, weights;
                if (!joints.empty()) {
                    jointSlots = integers(GlbReadBack::index(attributes, "JOINTS_0"));
                    for (const auto& w : file_.accessor(GlbReadBack::index(attributes, "WEIGHTS_0")))
                        weights.emplace_back(w.begin(), w.end());
                }
                for (size_t v = 0; v < positions.size(); ++v) {
                    const glm::dvec3 p(positions[v][0], positions[v][1], positions[v][2]);
                    const glm::dvec3 nv(normals.at(v)[0], normals.at(v)[1], normals.at(v)[2]);
                    if (joints.empty()) {
                        out.push_back({glm::dvec3(worlds[n] * glm::dvec4(p, 1.0)), normalMoved(worlds[n], nv)});
                        continue;
                    }
                    glm::dvec3 position(0.0), normal(0.0);
                    for (size_t k = 0; k < 4; ++k) {
                        const glm::dmat4& m = joints.at(static_cast<size_t>(jointSlots.at(v).at(k)));
                        const double w = weights.at(v).at(k);
                        position += w * glm::dvec3(m * glm::dvec4(p, 1.0));
                        normal += w * normalMoved(m, nv);
                    }
                    out.push_back({position, glm::length(normal) > 0 ? glm::normalize(normal) : normal});
                }
            }
        }
        return result;
    }

private:
    // An accessor of unsigned bytes or shorts (joint indices), element by element.
    std::vector<std::vector<double>> integers(size_t i) const
    {
        const picojson::value& a = file_.list("accessors").at(i);
        const picojson::value& view = file_.list("bufferViews").at(GlbReadBack::index(a, "bufferView"));
        const int component = static_cast<int>(a.get("componentType").get<double>());
        const size_t size = component == 5123 ? 2 : 1;
        const size_t stride = view.contains("byteStride") ? GlbReadBack::index(view, "byteStride") : 4 * size;
        const size_t offset = (view.contains("byteOffset") ? GlbReadBack::index(view, "byteOffset") : 0) +
                              (a.contains("byteOffset") ? GlbReadBack::index(a, "byteOffset") : 0);
        std::vector<std::vector<double>> result(GlbReadBack::index(a, "count"));
        for (size_t e = 0; e < result.size(); ++e)
            for (size_t c = 0; c < 4; ++c) {
                std::uint16_t value = 0;
                std::memcpy(&value, file_.bin.data() + offset + e * stride + c * size, size);
                result[e].push_back(value);
            }
        return result;
    }

    GlbReadBack file_;
};

std::string show(const glm::dvec3& v)
{
    std::ostringstream s;
    s << "(" << v.x << ", " << v.y << ", " << v.z << ")";
    return s.str();
}

// Every drawn corner of the file is one the host draws, and every corner the host draws is in
// the file, both by place (within `tolerance`) and by normal.
void expectSameCorners(const std::vector<Corner>& file, const std::vector<Corner>& host, double tolerance,
                       const std::string& what, double normalTolerance = 1e-3)
{
    SCOPED_TRACE(what);
    ASSERT_FALSE(file.empty()) << "the file has no vertex";
    auto same = [&](const Corner& a, const Corner& b) {
        return glm::length(a.position - b.position) < tolerance && glm::length(a.normal - b.normal) < normalTolerance;
    };
    int shown = 0;
    for (const Corner& f : file) {
        if (std::any_of(host.begin(), host.end(), [&](const Corner& h) { return same(f, h); })) continue;
        const Corner* nearest = &host.front();
        for (const Corner& h : host)
            if (glm::length(h.position - f.position) < glm::length(nearest->position - f.position)) nearest = &h;
        if (++shown <= 3)
            ADD_FAILURE() << "a vertex at " << show(f.position) << " facing " << show(f.normal)
                          << ", where the host draws none; the nearest it draws is at " << show(nearest->position)
                          << " facing " << show(nearest->normal);
    }
    for (const Corner& h : host) {
        if (std::any_of(file.begin(), file.end(), [&](const Corner& f) { return same(f, h); })) continue;
        if (++shown <= 6)
            ADD_FAILURE() << "the host draws " << show(h.position) << " facing " << show(h.normal) << ", the file nothing there";
    }
}

// three.js's placement of every vertex in the file's own pose (tools/skinned_vertices.mjs), by the
// glTF mesh's name; a .vrm is read as the binary glTF it is, since these rigs are no humanoids.
std::map<std::string, std::vector<Corner>> readWithThree(const fs::path& file)
{
    fs::path readable = file;
    if (file.extension() == ".vrm") {
        readable = file.string() + ".glb";
        fs::copy_file(file, readable, fs::copy_options::overwrite_existing);
    }
    const fs::path report = readable.string() + ".three.json";
    const auto [status, output] = tarnwick_test::runCommand(
        "node " + shellQuote(std::string(TARNWICK_TOOLS_DIR) + "/skinned_vertices.mjs") + " " +
            shellQuote(readable.string()) + " " + shellQuote(report.string()) + " 2>&1 </dev/null",
        "cannot start node");
    EXPECT_EQ(status, 0) << output;
    std::map<std::string, std::vector<Corner>> result;
    if (status != 0) return result;
    auto vector = [](const picojson::value& v) {
        const auto& a = v.get<picojson::array>();
        auto at = [&](size_t i) { return a.at(i).is<double>() ? a.at(i).get<double>() : NAN; };
        return glm::dvec3(at(0), at(1), at(2));
    };
    const picojson::value json = readJson(report);
    for (const auto& mesh : json.get("meshes").get<picojson::array>())
        for (const auto& v : mesh.get("vertices").get<picojson::array>())
            result[mesh.get("mesh").get<std::string>()].push_back({vector(v.get("placed")), vector(v.get("normal"))});
    return result;
}

struct Row {
    const char* name;
    std::function<void()> build;  // the scene, at its current time
    int kind;
    const char* options;
    std::vector<const char*> shapes;  // the mesh shapes drawn, named in the file after their shape
    std::vector<double> times;        // played at, besides the file's own pose; none: a still file
    const char* warning;              // a skinned mesh moved on top of its skin: the file shows the skin alone
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

const char* const kGlb = "output_buffer=0;output_animations=1;";

const Row kRows[] = {
    // A sword below the right hand, which is turned and scaled as accessory parents are, and
    // turned further on its own; .vrm rewrites the hand and the sword as translations.
    {"VrmSwordBelowATurnedScaledHand",
     [] {
         const Chain c = skeleton(nullptr);
         skinnedBody("Body", group("Body", nullptr, {0, 0, 0}), c.hips, c.spine);
         prop("Sword", c.hand, {0, -3, 1}, {0.2, 0.5, -0.3});
     },
     kExportVrm, "", {"BodyShape", "SwordShape"}, {}, nullptr},
    // A hand scaled unevenly under a turn: the sword's place is no rotation times a scale.
    {"VrmSwordBelowAnUnevenlyScaledHand",
     [] {
         const Chain c = skeleton(nullptr);
         host::setAttr("RightHand.scale", host::Double3{1, 2.5, 0.6});
         skinnedBody("Body", group("Body", nullptr, {0, 0, 0}), c.hips, c.spine);
         prop("Sword", c.hand, {0, -3, 1}, {0.2, 0.5, -0.3});
     },
     kExportVrm, "", {"BodyShape", "SwordShape"}, {}, nullptr},
    // A shield beside the skeleton in the character's turned and scaled group, and an emblem on it.
    {"VrmShieldBesideTheSkeletonInATurnedGroup",
     [] {
         host::NodePtr character = group("Character", nullptr, {4, 0, -2}, {0, kQuarterTurn * 0.7, 0.1}, {2, 2, 2});
         const Chain c = skeleton(character);
         skinnedBody("Body", group("Body", character, {0, 0, 0}), c.hips, c.spine);
         host::NodePtr shield = prop("Shield", character, {6, 12, 1}, {0.4, 0, 0});
         prop("Emblem", shield, {0, 0, 1}, {0, 0, 0.5});
     },
     kExportVrm, "", {"BodyShape", "ShieldShape", "EmblemShape"}, {}, nullptr},
    // The same group scaled unevenly: the shield below it is sheared, and so is the emblem.
    {"VrmShieldBesideTheSkeletonInAnUnevenlyScaledGroup",
     [] {
         host::NodePtr character = group("Character", nullptr, {4, 0, -2}, {0, kQuarterTurn * 0.7, 0.1}, {1, 1.6, 0.7});
         const Chain c = skeleton(character);
         skinnedBody("Body", group("Body", character, {0, 0, 0}), c.hips, c.spine);
         host::NodePtr shield = prop("Shield", character, {6, 12, 1}, {0.4, 0, 0});
         prop("Emblem", shield, {0, 0, 1}, {0, 0, 0.5});
     },
     kExportVrm, "", {"BodyShape", "ShieldShape", "EmblemShape"}, {}, nullptr},
    // A character group keyed to walk and turn, exported at a time other than the bind: the host
    // moves the mesh with the group on top of its skin, which the export says; the file keeps
    // the mesh on its skeleton at every time.
    {"KeyedCharacterGroupExportedAwayFromTheBind",
     [] {
         host::NodePtr character = group("Character", nullptr, {0, 0, 0});
         const Chain c = skeleton(character);
         skinnedBody("Body", group("Body", character, {1, 0, 0}, {0, 0.3, 0}), c.hips, c.spine);
         host::createAnimCurve("walk", "Character.translateX", {{0, 0}, {1, 5}});
         host::createAnimCurve("turn", "Character.rotateY", {{0, 0}, {1, 0.8}});
         host::createAnimCurve("bend", "Spine.rotateZ", {{0, 0}, {1, 0.6}});
         host::currentScene().currentTime = 1;
     },
     kExportGlb, kGlb, {"BodyShape"}, {0, 0.5, 1}, "Body is skinned below the keyed Character"},
    // A skinned mesh below a keyed joint, exported at the bind.
    {"SkinnedMeshBelowAKeyedJoint",
     [] {
         const Chain c = skeleton(nullptr);
         skinnedBody("Body", group("Body", c.hips, {1, -10, 0}, {0, 0.3, 0}), c.hips, c.spine);
         host::createAnimCurve("sway", "Hips.rotateY", {{0, 0}, {1, 0.7}});
     },
     kExportGlb, kGlb, {"BodyShape"}, {0, 1}, "Body is skinned below the keyed Hips"},
    // A skinned mesh moved after it was bound.
    {"SkinnedMeshMovedAfterItsBind",
     [] {
         const Chain c = skeleton(nullptr);
         skinnedBody("Body", group("Body", nullptr, {1, 0, 2}, {0, 0.3, 0}), c.hips, c.spine);
         place(host::node("Body"), {4, 0, -1}, {0, -0.5, 0});
         host::createAnimCurve("bend", "Spine.rotateZ", {{0, 0}, {1, 0.6}});
     },
     kExportGlb, kGlb, {"BodyShape"}, {0, 1}, "Body was moved after it was skinned"},
    // Skinned meshes left in their own space, moved, turned and scaled in groups of their own.
    {"UnfrozenMeshInAMovedTurnedScaledGroup",
     [] {
         const Chain c = skeleton(nullptr);
         host::NodePtr outfit = group("Outfit", nullptr, {3, 1, -2}, {0.2, kQuarterTurn, 0}, {1.5, 0.8, 1.2});
         skinnedBody("Body", group("Body", outfit, {1, 0, 2}, {0, 0.4, 0}), c.hips, c.spine, true);
         host::createAnimCurve("sway", "Hips.rotateY", {{0, 0}, {1, 0.7}});
         host::createAnimCurve("bend", "Spine.rotateZ", {{0, 0}, {1, 0.6}});
     },
     kExportGlb, "output_buffer=0;output_animations=1;freeze_skinned_mesh_transform=0;", {"BodyShape"}, {0, 0.5, 1},
     nullptr},
    // Two meshes on one skeleton from different places, left in their own space.
    {"UnfrozenMeshesOfOneSkeletonInDifferentPlaces",
     [] {
         const Chain c = skeleton(nullptr);
         skinnedBody("Body", group("Body", nullptr, {1, 0, 2}, {0, 0.4, 0}), c.hips, c.spine);
         skinnedBody("Coat", group("Coat", nullptr, {-2, 1, 0}, {0.3, 0, 0.2}, {1.2, 1, 1.1}), c.hips, c.spine, true);
         host::createAnimCurve("bend", "Spine.rotateZ", {{0, 0}, {1, 0.6}});
     },
     kExportGltf, "output_buffer=0;output_animations=1;freeze_skinned_mesh_transform=0;", {"BodyShape", "CoatShape"}, {0, 1}, nullptr},
    // Per-mesh files of a character posed by its animation: the deformed shape at the current
    // time, each part in its own file without a skin.
    {"PerMeshFilesOfAPosedCharacter",
     [] {
         const Chain c = skeleton(nullptr);
         skinnedBody("Body", group("Body", nullptr, {1, 0, 2}, {0, 0.4, 0}), c.hips, c.spine);
         host::createAnimCurve("sway", "Hips.rotateY", {{0, 0}, {1, 0.7}});
         host::createAnimCurve("bend", "Spine.rotateZ", {{0, 0}, {1, 0.6}});
         host::currentScene().currentTime = 1;
     },
     kExportGltf, "output_buffer=0;output_onefile=0;output_animations=1;", {"BodyShape"}, {}, nullptr},
};

class RigReadBack : public ExportTest, public ::testing::WithParamInterface<Row> {
protected:
    // The documents the export wrote: the one document, or every part's file in the per-mesh mode.
    std::vector<fs::path> documents(const Row& row, const fs::path& written) const
    {
        if (row.kind != kExportGltf) return {written};
        std::vector<fs::path> found;
        for (const auto& entry : fs::recursive_directory_iterator(out))
            if (entry.path().extension() == ".gltf") found.push_back(entry.path());
        std::sort(found.begin(), found.end());
        return found;
    }
};

TEST_P(RigReadBack, EveryVertexWhereTheHostDrawsIt)
{
    const Row& row = GetParam();
    row.build();
    const double exportTime = host::currentScene().currentTime;
    const char* extension = row.kind == kExportVrm ? "vrm" : row.kind == kExportGlb ? "glb" : "gltf";
    const std::string fileName = std::string("rig.") + extension;
    ASSERT_EQ(exportScene(row.kind, fileName, row.options), MStatus::kSuccess) << errors;
    const bool moved = row.warning != nullptr;
    if (moved) {
        EXPECT_NE(errors.find(row.warning), std::string::npos) << errors;
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << "one line: " << errors;
    } else {
        EXPECT_EQ(errors.find("on top of the"), std::string::npos) << errors;
    }

    // A .vrm holds its scene turned half about Y, as VRM 0.x avatars face -Z.
    auto hostDrawn = [&](const char* shape) {
        std::vector<Corner> corners = hostCorners(shape, moved);
        if (row.kind == kExportVrm)
            for (Corner& c : corners) {
                c.position = {-c.position.x, c.position.y, -c.position.z};
                c.normal = {-c.normal.x, c.normal.y, -c.normal.z};
            }
        return corners;
    };

    const fs::path written = row.kind == kExportGltf ? out / "rig" / "rig.gltf" : out / fileName;
    std::vector<Player> players;
    for (const fs::path& document : documents(row, written)) {
        SCOPED_TRACE(document.string());
        const ValidatorResult validation = validateWithKhronos(document.string());
        EXPECT_TRUE(validation.ok()) << validation.output;
        GlbReadBack file;
        ASSERT_TRUE(row.kind == kExportGltf ? file.loadGltf(document) : file.load(document));
        players.emplace_back(file);
    }
    ASSERT_FALSE(players.empty());

    // The tolerance: a thousandth of the scene's size.
    glm::dvec3 lo(1e30), hi(-1e30);
    for (const char* shape : row.shapes)
        for (const Corner& c : hostCorners(shape, moved)) {
            lo = glm::min(lo, c.position);
            hi = glm::max(hi, c.position);
        }
    const double tolerance = 1e-3 * glm::length(hi - lo);

    auto compare = [&](bool playing, double t) {
        host::currentScene().currentTime = t;
        std::map<std::string, std::vector<Corner>> drawn;
        for (const Player& player : players)
            for (auto& [mesh, corners] : player.vertices(playing, static_cast<float>(t)))
                drawn[mesh].insert(drawn[mesh].end(), corners.begin(), corners.end());
        for (const char* shape : row.shapes) {
            const std::string what = std::string(shape) + (playing ? " played at " : " as written, at ") + std::to_string(t);
            // A mesh of several materials is split into parts named after it.
            std::vector<Corner> file;
            for (const auto& [mesh, corners] : drawn)
                if (mesh == shape) file.insert(file.end(), corners.begin(), corners.end());
            expectSameCorners(file, hostDrawn(shape), tolerance, what);
        }
    };
    compare(false, exportTime);
    for (double t : row.times) compare(true, t);

    // three.js blends a shared vertex's joint matrices before it turns the normal, the host blends
    // the turned normals, so in a pose they differ a little there.
    if (row.kind == kExportGltf) return;
    host::currentScene().currentTime = exportTime;
    const auto three = readWithThree(written);
    for (const char* shape : row.shapes) {
        const auto found = three.find(shape);
        expectSameCorners(found != three.end() ? found->second : std::vector<Corner>(), hostDrawn(shape),
                          tolerance, std::string(shape) + " placed by three.js", 0.05);
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, RigReadBack, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
