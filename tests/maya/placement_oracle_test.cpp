// Every vertex where the host has it, at every time. A layout is loaded into the host, exported
// with every option that changes where things are placed, and each written file is played by a
// glTF player (tests/support/gltf_player.h, held to three.js by its own test below); every vertex
// of every mesh is compared with the host's own evaluation of the same scene (deformers, skin
// cluster, blend shapes, transforms) at rest, at every key and between keys, within 1e-3 of the
// model's size. A file that cannot show a layout must say so in a warning line naming the mesh.
//
// The rows are small named scenes of layouts readers used to get wrong, and layouts drawn from
// seeds (tests/support/scene_layout.h). TARNWICK_ORACLE_SEEDS=N runs N seeded layouts instead of
// the few of the default run; TARNWICK_ORACLE_FIRST_SEED=S starts them at seed S.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <glm/glm.hpp>
#include <picojson.h>

#include <host/scene.h>
#include <host/scene_file.h>

#include "export_fixture.h"
#include "gltf_player.h"
#include "row_names.h"
#include "run_command.h"
#include "scene_layout.h"

namespace fs = std::filesystem;
using namespace tarnwick_test;

namespace {

const double kPi = 3.14159265358979323846;

picojson::value num(double v) { return picojson::value(v); }

// One way of exporting: every option that moves what the file places where.
struct Placement {
    int kind = kExportGlb;
    int transformSpace = 1;
    int freeze = 1;
    int onefile = 1;
    int animations = 1;
    int draco = 0;

    const char* extension() const { return kind == kExportGltf ? "gltf" : kind == kExportGlb ? "glb" : "vrm"; }
    // The options string; keys the kind fixes are left out.
    std::string options() const
    {
        std::string s = "transform_space=" + std::to_string(transformSpace) + ";";
        if (kind == kExportVrm) return s;
        s += "freeze_skinned_mesh_transform=" + std::to_string(freeze) + ";output_animations=" + std::to_string(animations) +
             ";output_buffer=" + std::to_string(draco) + ";";
        if (kind == kExportGltf) s += "output_onefile=" + std::to_string(onefile) + ";";
        return s;
    }
    std::string describe() const { return std::string(".") + extension() + " " + options(); }
    bool perMesh() const { return kind == kExportGltf && onefile == 0; }
    bool animated() const { return kind != kExportVrm && animations > 0 && !perMesh(); }
};

std::vector<Placement> everyPlacement()
{
    std::vector<Placement> all;
    for (int kind : {kExportGltf, kExportGlb, kExportVrm})
        for (int space : {1, 0})
            for (int freeze : {1, 0})
                for (int onefile : {1, 0})
                    for (int animations : {1, 0})
                        for (int draco : {0, 1}) {
                            if (kind != kExportGltf && onefile == 0) continue;
                            if (kind == kExportVrm && (freeze == 0 || animations == 1 || draco == 1)) continue;
                            all.push_back(Placement{kind, space, freeze, onefile, animations, draco});
                        }
    return all;
}

// A row: a layout, the ways it is exported, and the warnings it must give (each a list of names
// that one warning line holds together; a mesh's transform name stands for its shape's too).
struct OracleRow {
    std::string name;
    std::function<Layout()> make;
    std::vector<Placement> placements;
    std::vector<std::vector<std::string>> warnings;
};

// GoogleTest names a failing row by this rather than by its bytes.
void PrintTo(const OracleRow& row, std::ostream* out) { *out << row.name; }

// ---- The host's own evaluation ----

struct HostMesh {
    std::string transform;
    std::vector<glm::dvec3> points;  // scene space
};

// Every layout mesh as the host evaluates it at `time` (the scene's current time is put back).
std::vector<HostMesh> hostMeshes(const Layout& layout, double time)
{
    host::Scene& scene = host::currentScene();
    const double before = scene.currentTime;
    scene.currentTime = time;
    std::vector<HostMesh> out;
    for (const LayoutMesh& m : layout.meshes) {
        host::NodePtr found;
        for (const host::NodePtr& n : scene.nodes())
            if (n->type() == "mesh" && n->name() == m.transform + "Shape") found = n;
        HostMesh h{m.transform, {}};
        if (found) {
            const host::Matrix world = scene.worldMatrix(*found);
            const std::shared_ptr<const host::MeshGeometry> shown = scene.meshOutput(found);
            for (const host::Double3& p : shown->points) {
                const host::Double3 q = host::transformPoint(p, world);
                h.points.emplace_back(q[0], q[1], q[2]);
            }
        }
        out.push_back(std::move(h));
    }
    scene.currentTime = before;
    return out;
}

double modelSize(const std::vector<HostMesh>& meshes)
{
    glm::dvec3 lo(1e300), hi(-1e300);
    for (const HostMesh& m : meshes)
        for (const glm::dvec3& p : m.points) {
            lo = glm::min(lo, p);
            hi = glm::max(hi, p);
        }
    return glm::length(hi - lo);
}

// The times a played file is compared at: every key at or after 0, the middle and the quarter
// points between keys, and a while after the last.
std::vector<double> comparisonTimes(const Layout& layout)
{
    std::vector<double> keys;
    for (double t : layoutKeyTimes(layout))
        if (t >= 0.0) keys.push_back(t);
    if (keys.empty() || keys.front() > 0.0) keys.insert(keys.begin(), 0.0);
    std::vector<double> times;
    // TARNWICK_ORACLE_KEYS_ONLY=1 compares at the keys alone, to tell faults between keys apart.
    const bool keysOnly = std::getenv("TARNWICK_ORACLE_KEYS_ONLY") != nullptr;
    for (size_t i = 0; i < keys.size(); ++i) {
        times.push_back(keys[i]);
        if (i + 1 < keys.size() && !keysOnly)
            for (double f : {0.25, 0.5, 0.75}) times.push_back(keys[i] + f * (keys[i + 1] - keys[i]));
    }
    times.push_back(keys.back() + 0.5);
    return times;
}

bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == ':'; }

// Whether the line names `word` as a whole name (not as part of a longer one).
bool names(const std::string& line, const std::string& word)
{
    for (size_t at = line.find(word); at != std::string::npos; at = line.find(word, at + 1)) {
        const bool before = at == 0 || !isNameChar(line[at - 1]);
        const size_t end = at + word.size();
        const bool after = end >= line.size() || !isNameChar(line[end]);
        if (before && after) return true;
    }
    return false;
}

std::vector<std::string> warningLines(const std::string& errors)
{
    std::vector<std::string> lines;
    std::istringstream in(errors);
    for (std::string line; std::getline(in, line);)
        if (line.find("arning") != std::string::npos) lines.push_back(line);
    return lines;
}

// The files a reader opens after an export to `out`.
std::vector<fs::path> writtenDocuments(const fs::path& out, const Placement& p)
{
    std::vector<fs::path> files;
    if (p.kind != kExportGltf) {
        const fs::path file = out.string() + "." + p.extension();
        if (fs::exists(file)) files.push_back(file);
        return files;
    }
    if (!fs::exists(out)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(out))
        if (entry.path().extension() == ".gltf") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

std::string percent(double part, double whole)
{
    std::ostringstream s;
    s.precision(3);
    s << part << " (" << 100.0 * part / whole << " % of the size " << whole << ")";
    return s.str();
}

class PlacementOracle : public ExportTest, public ::testing::WithParamInterface<OracleRow> {
protected:
    // Exports the loaded layout one way and compares; returns the faults found, one line each.
    std::vector<std::string> check(const Layout& layout, const Placement& p, int number,
                                   const std::map<double, std::vector<HostMesh>>& host, double size,
                                   std::vector<std::string>& warningsSeen)
    {
        std::vector<std::string> faults;
        const std::string stem = "oracle" + std::to_string(number);
        const MStatus status = exportScene(p.kind, stem + "." + p.extension(), p.options());
        const std::string said = p.describe() + ": ";
        if (status != MStatus::kSuccess) return {said + "the export failed: " + errors};
        const std::vector<std::string> warnings = warningLines(errors);
        warningsSeen.insert(warningsSeen.end(), warnings.begin(), warnings.end());
        auto warned = [&](const std::string& transform) {
            for (const std::string& line : warnings)
                if (names(line, transform) || names(line, transform + "Shape")) return true;
            return false;
        };

        std::vector<GltfPlayer> players;
        for (const fs::path& file : writtenDocuments(out / stem, p)) {
            players.emplace_back();
            std::string why;
            if (!players.back().load(file, &why)) return {said + why};
        }
        const double tolerance = 1e-3 * size;
        // The worst fault of each mesh; a mesh the file misplaces is told once.
        std::map<int, std::string> worst;
        std::map<int, double> worstBy;
        std::set<int> shown;
        auto compare = [&](const std::vector<PlayedPrimitive>& played, const std::vector<HostMesh>& expected,
                           const std::string& when) {
            for (const PlayedPrimitive& prim : played) {
                if (prim.texcoords.size() != prim.positions.size()) {
                    faults.push_back(said + "mesh " + prim.meshName + " has no texture coordinates to tell its vertices by");
                    continue;
                }
                for (size_t v = 0; v < prim.positions.size(); ++v) {
                    int mesh = -1, point = -1;
                    if (!texcoordSlot(prim.texcoords[v], &mesh, &point) || static_cast<size_t>(mesh) >= expected.size() ||
                        static_cast<size_t>(point) >= expected[static_cast<size_t>(mesh)].points.size()) {
                        faults.push_back(said + "mesh " + prim.meshName + " vertex " + std::to_string(v) + " is no point of the layout");
                        break;
                    }
                    shown.insert(mesh);
                    const double off = glm::length(prim.positions[v] - expected[static_cast<size_t>(mesh)].points[static_cast<size_t>(point)]);
                    if (!(off <= tolerance) && !(worstBy.count(mesh) && worstBy[mesh] >= off)) {
                        worstBy[mesh] = off;
                        std::ostringstream s;
                        s << said << expected[static_cast<size_t>(mesh)].transform << " " << when << ", point " << point
                          << ": off by " << percent(off, size);
                        worst[mesh] = s.str();
                    }
                }
            }
        };
        // A .vrm holds its scene turned half about Y, as VRM 0.x avatars face -Z.
        std::vector<HostMesh> atRest = host.at(layout.currentTime);
        if (p.kind == kExportVrm)
            for (HostMesh& mesh : atRest)
                for (glm::dvec3& point : mesh.points) point = {-point.x, point.y, -point.z};
        for (const GltfPlayer& player : players) {
            compare(player.play(false, 0.0), atRest, "at rest");
            if (!p.animated()) continue;
            for (const auto& [time, meshes] : host) {
                if (time < 0.0) continue;
                std::ostringstream when;
                when << "at " << time << " s";
                compare(player.play(true, time), meshes, when.str());
            }
        }
        for (const auto& [mesh, line] : worst)
            if (!warned(layout.meshes[static_cast<size_t>(mesh)].transform)) faults.push_back(line);
        for (size_t m = 0; m < layout.meshes.size(); ++m) {
            const LayoutNode* n = findLayoutNode(layout, layout.meshes[m].transform);
            // The per-mesh mode writes only the meshes that hang below no other node of the export.
            const bool mayBeLeftOut = p.perMesh() && p.transformSpace == 1 && n && !n->parent.empty();
            if (!shown.count(static_cast<int>(m)) && !mayBeLeftOut && !warned(layout.meshes[m].transform))
                faults.push_back(said + layout.meshes[m].transform + " is not in the file");
        }
        return faults;
    }
};

TEST_P(PlacementOracle, EveryVertexWhereTheHostHasIt)
{
    const OracleRow& row = GetParam();
    const Layout layout = row.make();
    std::string error;
    ASSERT_TRUE(host::loadSceneText(layoutSceneText(layout), row.name + ".json", "", &error)) << error;

    std::map<double, std::vector<HostMesh>> host;
    host[layout.currentTime] = hostMeshes(layout, layout.currentTime);
    for (double t : comparisonTimes(layout)) host[t] = hostMeshes(layout, t);
    const double size = modelSize(host.at(layout.currentTime));
    ASSERT_GT(size, 0.0);
    std::vector<std::string> faults, warnings;
    int number = 0;
    for (const Placement& p : row.placements) {
        const std::vector<std::string> found = check(layout, p, number++, host, size, warnings);
        faults.insert(faults.end(), found.begin(), found.end());
    }
    // Every file written passes the Khronos validator (one run for the whole row).
    std::string files;
    number = 0;
    for (const Placement& p : row.placements)
        for (const fs::path& file : writtenDocuments(out / ("oracle" + std::to_string(number++)), p)) files += " " + shellQuote(file.string());
    if (!files.empty()) {
        const auto [status, output] = tarnwick_test::runCommand(
            "node " + shellQuote(std::string(TARNWICK_TOOLS_DIR) + "/validate.mjs") + files + " 2>&1", "cannot start node");
        if (status != 0) faults.push_back("the Khronos validator finds errors:\n" + output);
    }
    for (const std::vector<std::string>& words : row.warnings) {
        const bool given = std::any_of(warnings.begin(), warnings.end(), [&](const std::string& line) {
            // A mesh may be named by its transform or by its shape.
            return std::all_of(words.begin(), words.end(),
                               [&](const std::string& w) { return names(line, w) || names(line, w + "Shape"); });
        });
        std::string all;
        for (const std::string& w : words) all += " " + w;
        if (!given) faults.push_back("no warning line names" + all);
    }
    std::string report;
    for (const std::string& f : faults) report += "\n  " + f;
    EXPECT_TRUE(faults.empty()) << row.name << ": " << faults.size() << " faults:" << report
                                << "\n(the layout: " << layoutSceneText(layout).size() << " bytes; "
                                << "reproduce with TARNWICK_ORACLE_DUMP=1 to print it)";
    if (!faults.empty() && std::getenv("TARNWICK_ORACLE_DUMP")) std::cout << layoutSceneText(layout) << "\n";
}

// ---- The named layouts ----

LayoutMesh box(const std::string& transform, const glm::dvec3& centre, double size, std::uint32_t seed)
{
    LayoutMesh m;
    m.transform = transform;
    addLopsidedBox(m, centre, size, seed);
    return m;
}

// A body bound to the joints given, each point to one joint in turn and a little to the next.
LayoutMesh skinnedBox(const std::string& transform, const std::vector<std::string>& joints, double size)
{
    LayoutMesh m = box(transform, {0, 4, 0}, size, 7);
    m.influences = joints;
    for (size_t p = 0; p < m.points.size(); ++p) {
        std::vector<double> row(joints.size(), 0.0);
        row[p % joints.size()] += 0.7;
        row[(p + 1) % joints.size()] += 0.3;
        m.weights.push_back(row);
    }
    return m;
}

// A character: Rig > Hips > Spine > RightArm > RightHand, with the body skinned to the chain, in
// the group named (a moved one of its own unless it is the Rig; empty: at the top of the scene).
Layout character(const std::string& bodyParent)
{
    Layout l;
    l.nodes.push_back(LayoutNode{"Rig", "transform", "", {3, 0, -2}, {0, 0.9, 0}, {1, 1, 1}});
    l.nodes.push_back(LayoutNode{"Hips", "joint", "Rig", {0, 10, 0}});
    l.nodes.push_back(LayoutNode{"Spine", "joint", "Hips", {0, 5, 0}});
    l.nodes.push_back(LayoutNode{"RightArm", "joint", "Spine", {-4, 3, 0}, {0, 0, 0.4}});
    l.nodes.push_back(LayoutNode{"RightHand", "joint", "RightArm", {-5, 0, 0}, {0.3, 0.5, 0.2}, {1.4, 1.4, 1.4}});
    if (!bodyParent.empty() && bodyParent != "Rig")
        l.nodes.push_back(LayoutNode{bodyParent, "transform", "", {-6, 1, 4}, {0.2, -0.7, 0}, {1.2, 0.8, 1}});
    l.nodes.push_back(LayoutNode{"Body", "transform", bodyParent, {1, 2, 0}, {0, 0.3, 0}});
    l.meshes.push_back(skinnedBox("Body", {"Hips", "Spine", "RightArm", "RightHand"}, 12));
    return l;
}

void keyRotation(Layout& l, const std::string& node, const std::string& axis, double from, double to, double t0 = 0.0,
                 double t1 = 1.0)
{
    l.curves.push_back(LayoutCurve{node + ".rotate" + axis, {{t0, from}, {t1, to}}});
}

Placement glb(int space, int freeze, int animations, int draco = 0)
{
    return Placement{kExportGlb, space, freeze, 1, animations, draco};
}

std::vector<OracleRow> namedRows()
{
    const Placement vrmObject{kExportVrm, 1, 1, 1, 0, 0};
    std::vector<OracleRow> rows;
    // Unskinned props on a rig in a .vrm: a sword in a turned, scaled hand, a shield beside the
    // skeleton in the turned character group.
    rows.push_back({"vrm_prop_below_a_joint_and_beside_the_skeleton",
                    [] {
                        Layout l = character("Rig");
                        l.nodes.push_back(LayoutNode{"Sword", "transform", "RightHand", {-2, 0, 0}, {0, 0, 0.5}, {1, 1, 1}});
                        l.meshes.push_back(box("Sword", {-1, 0, 0}, 4, 11));
                        l.nodes.push_back(LayoutNode{"Shield", "transform", "Rig", {6, 8, 1}, {0, 0.4, 0}, {1, 1, 1}});
                        l.meshes.push_back(box("Shield", {0, 0, 0}, 5, 12));
                        return l;
                    },
                    {vrmObject},
                    {}});
    // The character group keyed to walk and turn, exported away from the bind: the host moves
    // the body by its group and again by its skeleton, which no file can show; the export says so.
    rows.push_back({"freezing_a_body_whose_group_walks",
                    [] {
                        Layout l = character("Rig");
                        l.curves.push_back(LayoutCurve{"Rig.translateX", {{0, 0}, {1, 5}}});
                        keyRotation(l, "Rig", "Y", 0.0, 1.2);
                        keyRotation(l, "Spine", "Z", 0.0, 0.6);
                        l.nodes.push_back(LayoutNode{"Shield", "transform", "Rig", {6, 8, 1}});
                        l.meshes.push_back(box("Shield", {0, 0, 0}, 5, 12));
                        l.currentTime = 0.5;
                        return l;
                    },
                    {glb(1, 1, 1), glb(1, 1, 0), vrmObject},
                    {{"Body", "Rig"}}});
    // Freezing off: the skinned body stays in its own moved, turned and scaled group.
    rows.push_back({"freeze_off_body_in_a_moved_group",
                    [] {
                        Layout l = character("BodyGroup");
                        keyRotation(l, "Spine", "Z", 0.0, 0.8);
                        keyRotation(l, "RightArm", "X", 0.2, -0.5, 0.0, 2.0);
                        l.currentTime = 0.5;
                        return l;
                    },
                    {glb(1, 0, 1), glb(1, 0, 1, 1), Placement{kExportGltf, 1, 0, 1, 1, 0}},
                    {}});
    // World space with animation: a crate sliding from x = 2 to 6, a lamp on a turntable.
    rows.push_back({"world_space_with_keys",
                    [] {
                        Layout l;
                        l.nodes.push_back(LayoutNode{"Crate", "transform", "", {2, 0, 0}, {0, 0.3, 0}});
                        l.meshes.push_back(box("Crate", {0, 1, 0}, 3, 21));
                        l.curves.push_back(LayoutCurve{"Crate.translateX", {{0, 2}, {1, 6}}});
                        l.nodes.push_back(LayoutNode{"Turntable", "transform", "", {0, 1, 0}});
                        l.nodes.push_back(LayoutNode{"Lamp", "transform", "Turntable", {5, 0, 0}, {0, 0, 0.2}});
                        l.meshes.push_back(box("Lamp", {0, 1, 0}, 2, 22));
                        keyRotation(l, "Turntable", "Y", 0.0, 2 * kPi, 0.0, 2.0);
                        return l;
                    },
                    {glb(0, 1, 1), Placement{kExportGltf, 0, 1, 1, 1, 0}, Placement{kExportGltf, 2, 1, 1, 1, 1}},
                    {}});
    // Between keys: an arm keyed 0 to 90 degrees on X and Y at once, an orient and a rotate
    // axis, every rotate order; a held key among ramping ones, and eased keys.
    for (int order = 0; order < 6; ++order) {
        rows.push_back({"between_keys_rotate_order_" + std::to_string(order),
                        [order] {
                            Layout l = character("Rig");
                            LayoutNode& arm = l.nodes[3];
                            arm.rotateOrder = order;
                            arm.jointOrient = {0.3, -0.4, 0.2};
                            arm.rotateAxis = {0.1, 0.2, -0.3};
                            keyRotation(l, "RightArm", "X", 0.0, kPi / 2);
                            keyRotation(l, "RightArm", "Y", 0.0, kPi / 2);
                            l.curves.push_back(LayoutCurve{"Spine.rotateZ",
                                                           {{0, 0, KeyTangent::Linear},
                                                            {0.5, 0.5, KeyTangent::Step},
                                                            {1, 0.2, KeyTangent::Flat},
                                                            {2, 1.0, KeyTangent::Linear}}});
                            l.nodes.push_back(LayoutNode{"Sword", "transform", "RightHand", {-2, 0, 0}});
                            l.meshes.push_back(box("Sword", {-1, 0, 0}, 4, 11));
                            return l;
                        },
                        {glb(1, 1, 1), glb(1, 0, 1)},
                        {}});
    }
    // Weight rows that add up to more or less than 1, and rows of zeros: the host counts each
    // row scaled to 1, and a row of zeros follows the root influence, as the file binds it.
    rows.push_back({"weight_rows_not_adding_up_to_one_and_rows_of_zeros",
                    [] {
                        Layout l = character("Rig");
                        std::vector<std::vector<double>>& w = l.meshes[0].weights;
                        for (size_t p = 0; p < w.size(); ++p)
                            for (double& x : w[p]) x *= p % 3 == 0 ? 3.0 : p % 3 == 1 ? 0.4 : 1.0;
                        w[2].assign(w[2].size(), 0.0);
                        w[5].assign(w[5].size(), 0.0);
                        l.curves.push_back(LayoutCurve{"Hips.translateX", {{0, 0}, {1, 4}}});
                        keyRotation(l, "Spine", "Z", 0.0, 0.7);
                        l.currentTime = 0.5;
                        return l;
                    },
                    {glb(1, 1, 1), glb(1, 0, 1), glb(1, 1, 0), vrmObject},
                    {}});
    // One file per mesh with animation on: the skinned body as posed now, not its bind shape.
    rows.push_back({"per_mesh_files_of_a_posed_body",
                    [] {
                        Layout l = character("");
                        keyRotation(l, "Spine", "Z", 0.0, 1.2);
                        keyRotation(l, "RightArm", "Y", 0.0, -0.9);
                        l.currentTime = 1.0;
                        return l;
                    },
                    {Placement{kExportGltf, 1, 1, 0, 1, 0}, Placement{kExportGltf, 0, 1, 0, 1, 0},
                     Placement{kExportGltf, 1, 0, 0, 1, 1}},
                    {}});
    return rows;
}

int environmentNumber(const char* name, int otherwise)
{
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : otherwise;
}

// TARNWICK_ORACLE_LEAVE_OUT=orient_keys,group_keys,held_keys,early_keys,blend_shapes generates
// the layouts without those, to tell which of them a fault comes from.
LayoutFeatures featuresFromEnvironment()
{
    LayoutFeatures f;
    const char* v = std::getenv("TARNWICK_ORACLE_LEAVE_OUT");
    const std::string out = v ? v : "";
    auto left = [&](const char* word) { return names(out, word); };
    f.orientAndAxisKeys = !left("orient_keys");
    f.groupKeys = !left("group_keys");
    f.heldAndEasedKeys = !left("held_keys");
    f.keysBeforeZero = !left("early_keys");
    f.blendShapes = !left("blend_shapes");
    return f;
}

std::vector<OracleRow> seededRows()
{
    std::vector<OracleRow> rows;
    const LayoutFeatures features = featuresFromEnvironment();
    const int count = environmentNumber("TARNWICK_ORACLE_SEEDS", 3);
    const int first = environmentNumber("TARNWICK_ORACLE_FIRST_SEED", 1);
    for (int s = first; s < first + count; ++s) {
        const std::uint32_t seed = static_cast<std::uint32_t>(s);
        rows.push_back({"seed_" + std::to_string(s), [seed, features] { return generateLayout(seed, features); }, everyPlacement(), {}});
    }
    return rows;
}

// ---- The player against three.js ----

// Where three.js places every vertex of a file (tools/played_vertices.mjs), by layout slot, in
// the file's own pose (first) and at each time.
std::vector<std::map<std::pair<int, int>, glm::dvec3>> playWithThree(const fs::path& file, const fs::path& report,
                                                                      const std::vector<double>& times)
{
    std::string command = "node " + shellQuote(std::string(TARNWICK_TOOLS_DIR) + "/played_vertices.mjs") + " " +
                          shellQuote(file.string()) + " " + shellQuote(report.string());
    for (double t : times) command += " " + std::to_string(t);
    const auto [status, output] = tarnwick_test::runCommand(command + " 2>&1 </dev/null", "cannot start node");
    EXPECT_EQ(status, 0) << output;
    std::vector<std::map<std::pair<int, int>, glm::dvec3>> poses;
    if (status != 0) return poses;
    const picojson::value json = readJson(report);
    for (const auto& pose : json.get("poses").get<picojson::array>()) {
        poses.emplace_back();
        for (const auto& mesh : pose.get("meshes").get<picojson::array>()) {
            const auto& uv = mesh.get("uv").get<picojson::array>();
            const auto& placed = mesh.get("placed").get<picojson::array>();
            for (size_t v = 0; 2 * v + 1 < uv.size() && 3 * v + 2 < placed.size(); ++v) {
                int m = -1, p = -1;
                if (!texcoordSlot({uv[2 * v].get<double>(), uv[2 * v + 1].get<double>()}, &m, &p)) continue;
                poses.back()[{m, p}] = {placed[3 * v].get<double>(), placed[3 * v + 1].get<double>(), placed[3 * v + 2].get<double>()};
            }
        }
    }
    return poses;
}

class PlayerAgainstThree : public ExportTest, public ::testing::WithParamInterface<OracleRow> {};

// The player places every vertex where three.js does, in the file's own pose and while it plays,
// for skins, morph targets, every interpolation the files use and nodes of every kind.
TEST_P(PlayerAgainstThree, PlacesEveryVertexAsThreeDoes)
{
    const OracleRow& row = GetParam();
    const Layout layout = row.make();
    std::string error;
    ASSERT_TRUE(host::loadSceneText(layoutSceneText(layout), row.name + ".json", "", &error)) << error;
    const double size = modelSize(hostMeshes(layout, layout.currentTime));
    std::vector<double> times = comparisonTimes(layout);
    int number = 0;
    for (const Placement& p : row.placements) {
        SCOPED_TRACE(p.describe());
        const std::string stem = "three" + std::to_string(number++);
        ASSERT_EQ(exportScene(p.kind, stem + "." + p.extension(), p.options()), MStatus::kSuccess) << errors;
        const fs::path file = out / (stem + "." + p.extension());
        // three.js takes a .vrm as the binary glTF it is.
        const fs::path readable = out / (stem + ".glb");
        if (p.kind == kExportVrm) fs::copy_file(file, readable);
        GltfPlayer player;
        ASSERT_TRUE(player.load(file, &error)) << error;
        const auto three = playWithThree(readable, out / (stem + ".json"), times);
        ASSERT_EQ(three.size(), times.size() + 1);
        size_t compared = 0;
        for (size_t k = 0; k < three.size(); ++k) {
            const bool animate = k > 0;
            const double time = animate ? times[k - 1] : 0.0;
            for (const PlayedPrimitive& prim : player.play(animate, time))
                for (size_t v = 0; v < prim.positions.size() && v < prim.texcoords.size(); ++v) {
                    int m = -1, pt = -1;
                    ASSERT_TRUE(texcoordSlot(prim.texcoords[v], &m, &pt));
                    const auto found = three[k].find({m, pt});
                    ASSERT_NE(found, three[k].end()) << prim.nodeName << " vertex " << v;
                    EXPECT_LT(glm::length(found->second - prim.positions[v]), 1e-4 * size)
                        << prim.nodeName << " point " << pt << (animate ? " at " + std::to_string(time) + " s" : " at rest");
                    ++compared;
                }
        }
        EXPECT_GT(compared, 0u);
    }
}

std::vector<OracleRow> threeRows()
{
    std::vector<OracleRow> rows;
    for (const OracleRow& row : namedRows())
        if (row.name.rfind("between_keys_rotate_order_", 0) != 0 || row.name == "between_keys_rotate_order_4")
            rows.push_back(row);
    for (OracleRow& row : rows) {
        std::vector<Placement> plain;
        for (Placement p : row.placements)
            if (p.kind != kExportGltf && !p.draco) plain.push_back(p);
        row.placements = plain;
    }
    // A seeded layout with everything in it: a body skinned to every joint, props, a blend shape.
    for (std::uint32_t seed : {2u, 5u})
        rows.push_back({"seed_" + std::to_string(seed), [seed] { return generateLayout(seed); },
                        {glb(1, 1, 1), glb(1, 0, 1), Placement{kExportVrm, 1, 1, 1, 0, 0}}, {}});
    rows.erase(std::remove_if(rows.begin(), rows.end(), [](const OracleRow& r) { return r.placements.empty(); }), rows.end());
    return rows;
}

// A file of what the exporter never writes, played by both: a node placed by a matrix, cubic
// spline translation and rotation, held scale, and ramping morph-target weights.
TEST(PlayerAgainstThreeByHand, SplinesStepsMatricesAndMorphWeights)
{
    std::string bin;
    auto floats = [&](std::initializer_list<float> values) {
        const size_t at = bin.size();
        for (float f : values) bin.append(reinterpret_cast<const char*>(&f), 4);
        return at;
    };
    picojson::array views, accessors;
    auto accessor = [&](size_t at, size_t count, const char* type, size_t width) {
        views.emplace_back(picojson::object{{"buffer", num(0)}, {"byteOffset", num(static_cast<double>(at))},
                                            {"byteLength", num(static_cast<double>(count * width * 4))}});
        accessors.emplace_back(picojson::object{{"bufferView", num(static_cast<double>(views.size() - 1))},
                                                {"componentType", num(5126)}, {"count", num(static_cast<double>(count))},
                                                {"type", picojson::value(type)}});
        return num(static_cast<double>(accessors.size() - 1));
    };
    const glm::dvec2 uv0 = pointTexcoord(0, 0), uv1 = pointTexcoord(0, 1), uv2 = pointTexcoord(0, 2);
    const picojson::value position = accessor(floats({0, 0, 0, 2, 0, 0, 0, 3, 1}), 3, "VEC3", 3);
    picojson::value& positionAccessor = accessors.back();
    positionAccessor.get<picojson::object>()["min"] = picojson::value(picojson::array{num(0), num(0), num(0)});
    positionAccessor.get<picojson::object>()["max"] = picojson::value(picojson::array{num(2), num(3), num(1)});
    const picojson::value texcoord = accessor(floats({float(uv0.x), float(1 - uv0.y), float(uv1.x), float(1 - uv1.y),
                                                      float(uv2.x), float(1 - uv2.y)}), 3, "VEC2", 2);
    const picojson::value target = accessor(floats({0, 1, 0, 0, 0, 2, -1, 0, 0}), 3, "VEC3", 3);
    const picojson::value times = accessor(floats({0, 0.8f, 2}), 3, "SCALAR", 1);
    const picojson::value moves = accessor(floats({0, 0, 0, 0, 0, 0, 3, 1, 0,  //
                                                   -2, 0, 1, 4, 2, 0, 0, 0, 5,  //
                                                   1, -1, 0, 1, 0, -2, 0, 0, 0}), 9, "VEC3", 3);
    const float h = 0.70710678f;
    const picojson::value turns = accessor(floats({0, 0, 0, 0, 0, 0, 0, 1, 0.5f, 0, 0, 0,  //
                                                   0, 1, 0, 0, 0, h, 0, h, 0, 0, 2, 0,  //
                                                   0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0}), 9, "VEC4", 4);
    const picojson::value scales = accessor(floats({1, 1, 1, 2, 0.5f, 1, 1, 3, 1}), 3, "VEC3", 3);
    const picojson::value weights = accessor(floats({0, 1, 0.25f}), 3, "SCALAR", 1);
    picojson::object document{
        {"asset", picojson::value(picojson::object{{"version", picojson::value("2.0")}})},
        {"scene", num(0)},
        {"scenes", picojson::value(picojson::array{picojson::value(picojson::object{{"nodes", picojson::value(picojson::array{num(0)})}})})},
        {"nodes", picojson::value(picojson::array{
                      picojson::value(picojson::object{
                          {"name", picojson::value("placed")},
                          {"matrix", picojson::value(picojson::array{num(0), num(1), num(0), num(0), num(-2), num(0), num(0), num(0),
                                                                     num(0), num(0), num(1), num(0), num(5), num(1), num(-3), num(1)})},
                          {"children", picojson::value(picojson::array{num(1)})}}),
                      picojson::value(picojson::object{{"name", picojson::value("moved")}, {"mesh", num(0)}})})},
        {"meshes", picojson::value(picojson::array{picojson::value(picojson::object{
                       {"primitives", picojson::value(picojson::array{picojson::value(picojson::object{
                                          {"attributes", picojson::value(picojson::object{{"POSITION", position}, {"TEXCOORD_0", texcoord}})},
                                          {"targets", picojson::value(picojson::array{picojson::value(picojson::object{{"POSITION", target}})})}})})},
                       {"weights", picojson::value(picojson::array{num(0.5)})}})})},
        {"animations", picojson::value(picojson::array{picojson::value(picojson::object{
                           {"samplers", picojson::value(picojson::array{
                                            picojson::value(picojson::object{{"input", times}, {"output", moves}, {"interpolation", picojson::value("CUBICSPLINE")}}),
                                            picojson::value(picojson::object{{"input", times}, {"output", turns}, {"interpolation", picojson::value("CUBICSPLINE")}}),
                                            picojson::value(picojson::object{{"input", times}, {"output", scales}, {"interpolation", picojson::value("STEP")}}),
                                            picojson::value(picojson::object{{"input", times}, {"output", weights}})})},
                           {"channels", picojson::value(picojson::array{
                                            picojson::value(picojson::object{{"sampler", num(0)}, {"target", picojson::value(picojson::object{{"node", num(1)}, {"path", picojson::value("translation")}})}}),
                                            picojson::value(picojson::object{{"sampler", num(1)}, {"target", picojson::value(picojson::object{{"node", num(1)}, {"path", picojson::value("rotation")}})}}),
                                            picojson::value(picojson::object{{"sampler", num(2)}, {"target", picojson::value(picojson::object{{"node", num(1)}, {"path", picojson::value("scale")}})}}),
                                            picojson::value(picojson::object{{"sampler", num(3)}, {"target", picojson::value(picojson::object{{"node", num(1)}, {"path", picojson::value("weights")}})}})})}})})},
        {"accessors", picojson::value(accessors)},
        {"bufferViews", picojson::value(views)},
        {"buffers", picojson::value(picojson::array{picojson::value(picojson::object{{"byteLength", num(static_cast<double>(bin.size()))}})})}};
    std::string json = picojson::value(document).serialize();
    while (json.size() % 4) json += ' ';
    while (bin.size() % 4) bin += '\0';
    auto word = [](std::string& s, std::uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); };
    std::string glb;
    word(glb, 0x46546C67u);
    word(glb, 2);
    word(glb, static_cast<std::uint32_t>(28 + json.size() + bin.size()));
    word(glb, static_cast<std::uint32_t>(json.size()));
    word(glb, 0x4E4F534Au);
    glb += json;
    word(glb, static_cast<std::uint32_t>(bin.size()));
    word(glb, 0x004E4942u);
    glb += bin;
    const fs::path folder = fs::temp_directory_path() / ("tarnwick-player-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path file = folder / "by-hand.glb";
    std::ofstream(file, std::ios::binary) << glb;

    const std::vector<double> at = {0.0, 0.1, 0.4, 0.8, 1.1, 1.5, 1.9, 2.0, 3.0};
    GltfPlayer player;
    std::string error;
    ASSERT_TRUE(player.load(file, &error)) << error;
    const auto three = playWithThree(file, folder / "by-hand.json", at);
    ASSERT_EQ(three.size(), at.size() + 1);
    for (size_t k = 0; k < three.size(); ++k) {
        const std::vector<PlayedPrimitive> played = player.play(k > 0, k > 0 ? at[k - 1] : 0.0);
        ASSERT_EQ(played.size(), 1u);
        for (size_t v = 0; v < 3; ++v) {
            int m = -1, p = -1;
            ASSERT_TRUE(texcoordSlot(played[0].texcoords[v], &m, &p));
            const glm::dvec3 q = three[k].at({m, p});
            EXPECT_LT(glm::length(q - played[0].positions[v]), 1e-4)
                << "vertex " << v << (k > 0 ? " at " + std::to_string(at[k - 1]) : std::string(" at rest")) << ": three.js "
                << q.x << " " << q.y << " " << q.z << ", player " << played[0].positions[v].x << " "
                << played[0].positions[v].y << " " << played[0].positions[v].z;
        }
    }
    fs::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(Files, PlayerAgainstThree, ::testing::ValuesIn(threeRows()), RowNameOf());

INSTANTIATE_TEST_SUITE_P(Named, PlacementOracle, ::testing::ValuesIn(namedRows()), RowNameOf());
INSTANTIATE_TEST_SUITE_P(Seeded, PlacementOracle, ::testing::ValuesIn(seededRows()), RowNameOf());

}  // namespace
