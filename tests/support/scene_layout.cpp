/*
 * Builds the scene layouts that placement tests load. A seeded Draw supplies every random number,
 * generateLayout uses it to lay out a rig with joints, meshes and keyed curves, and
 * layoutSceneText writes a layout as pretty-printed JSON scene text. Every draw comes from one
 * engine in a fixed order, so a seed fixes the whole layout. Features are applied only after all
 * drawing, by filtering curves and clearing the blend target. Points get texture coordinates from
 * pointTexcoord, and texcoordSlot reverses those read back from glTF, flipping v.
 */
#include "scene_layout.h"

#include <algorithm>
#include <cmath>
#include <random>

#include <picojson.h>

namespace tarnwick_test {

namespace {

const double kPi = 3.14159265358979323846;

picojson::value num(double v) { return picojson::value(v); }
picojson::value text(const std::string& s) { return picojson::value(s); }
picojson::value vec(const glm::dvec3& v) { return picojson::value(picojson::array{num(v.x), num(v.y), num(v.z)}); }

// Linear, and any value outside the three enumerators, falls through to "linear".
const char* tangentName(KeyTangent t)
{
    switch (t) {
    case KeyTangent::Step: return "step";
    case KeyTangent::Flat: return "flat";
    case KeyTangent::Linear: break;
    }
    return "linear";
}

// Draws from one seed the same way on every platform (the standard distributions do not).
class Draw {
public:
    explicit Draw(std::uint32_t seed) : engine_(seed) {}
    // engine_() yields 32 bits, so dividing by 2^32 gives a value in [0, 1) and never 1: even the
    // top value 4294967295 maps just below 1.
    double unit() { return static_cast<double>(engine_()) / 4294967296.0; }
    double between(double a, double b) { return a + (b - a) * unit(); }
    bool chance(double p) { return unit() < p; }
    // For n of 1 or more the result lies in 0..n-1, since unit() is below 1; the min only guards
    // the cast. Example: n = 3 and unit 0.7 give 2.1, which becomes 2.
    int below(int n) { return std::min(n - 1, static_cast<int>(unit() * n)); }
    glm::dvec3 vector(double a, double b) { return {between(a, b), between(a, b), between(a, b)}; }
    glm::dvec3 direction(double length)
    {
        glm::dvec3 d;
        // Rejects draws outside the shell of lengths 0.2 to 1 and loops until one fits. Inside the
        // unit ball the direction is uniform, and the lower bound keeps normalize away from
        // near-zero vectors.
        do d = vector(-1, 1);
        while (glm::length(d) < 0.2 || glm::length(d) > 1.0);
        return glm::normalize(d) * length;
    }
    std::uint32_t word() { return engine_(); }

private:
    std::mt19937 engine_;
};

// A scale as rigs have them: mostly 1, sometimes even, uneven, or mirrored on one axis.
glm::dvec3 drawScale(Draw& d, double even, double uneven, double mirrored)
{
    // One draw r picks the kind by cumulative thresholds. With even 0.3, uneven 0.3 and mirrored
    // 0.2, r 0.45 gives an uneven scale, r 0.7 a mirrored one and r 0.9 the unit scale. The unit
    // scale is reachable only while the three sum below 1.
    const double r = d.unit();
    if (r < even) return glm::dvec3(d.between(0.6, 1.8));
    if (r < even + uneven) return d.vector(0.5, 2.0);
    if (r < even + uneven + mirrored) {
        glm::dvec3 s = d.chance(0.5) ? glm::dvec3(1.0) : d.vector(0.7, 1.5);
        // Negates one axis chosen uniformly; the other components are positive, so the scale's
        // determinant turns negative.
        s[d.below(3)] *= -1.0;
        return s;
    }
    return glm::dvec3(1.0);
}

glm::dvec3 drawTurn(Draw& d, double chance, double reach)
{
    // The two branches use different numbers of draws (one or four), which shifts every later draw
    // of the generator.
    return d.chance(chance) ? d.vector(-reach, reach) : glm::dvec3(0.0);
}

}  // namespace

glm::dvec2 pointTexcoord(int mesh, int point)
{
    // Centres the point in its slot of a 16 by 16 grid: mesh 2, point 5 gives (2.5/16, 5.5/16) =
    // (0.15625, 0.34375). Both indices must be below kLayoutSlots to be told back.
    return {(mesh + 0.5) / kLayoutSlots, (point + 0.5) / kLayoutSlots};
}

bool texcoordSlot(const glm::dvec2& gltfTexcoord, int* mesh, int* point)
{
    // Flips v back from glTF's downward axis. The point above arrives as y = 0.65625, so (1 -
    // 0.65625) × 16 = 5.5 gives point 5, and 0.15625 × 16 = 2.5 gives mesh 2.
    const double u = gltfTexcoord.x * kLayoutSlots, v = (1.0 - gltfTexcoord.y) * kLayoutSlots;
    const int m = static_cast<int>(std::floor(u)), p = static_cast<int>(std::floor(v));
    // Each coordinate lies in the middle of its slot; far from it, it stands for nothing.
    if (m < 0 || m >= kLayoutSlots || p < 0 || p >= kLayoutSlots || std::abs(u - m - 0.5) > 0.25 ||
        std::abs(v - p - 0.5) > 0.25)
        return false;
    *mesh = m;
    *point = p;
    return true;
}

void addLopsidedBox(LayoutMesh& mesh, const glm::dvec3& centre, double size, std::uint32_t seed)
{
    Draw d(seed);
    const glm::dvec3 half(size * 0.5, size * 0.35, size * 0.25);
    for (int i = 0; i < 8; ++i) {
        // Bit 0 of i picks the x side, bit 1 the y side and bit 2 the z side, so corner i lands at
        // index i of points; faceConnects below relies on that numbering and on these being the
        // mesh's first eight points.
        const glm::dvec3 corner((i & 1) ? half.x : -half.x, (i & 2) ? half.y : -half.y, (i & 4) ? half.z : -half.z);
        // Beyond the jitter, point i also moves 0.03·size·i along x, so point 7 is shifted
        // 0.21·size further than point 0.
        mesh.points.push_back(centre + corner + d.vector(-0.15, 0.15) * size + glm::dvec3(0.03 * i * size, 0, 0));
    }
    mesh.faceCounts = {4, 4, 4, 4, 4, 4};
    mesh.faceConnects = {0, 2, 3, 1, 4, 5, 7, 6, 0, 1, 5, 4, 2, 6, 7, 3, 0, 4, 6, 2, 1, 3, 7, 5};
}

const LayoutNode* findLayoutNode(const Layout& layout, const std::string& name)
{
    for (const LayoutNode& n : layout.nodes)
        if (n.name == name) return &n;
    return nullptr;
}

// Duplicates are decided by exact equality, so times that differ only by rounding both stay.
std::vector<double> layoutKeyTimes(const Layout& layout)
{
    std::vector<double> times;
    for (const LayoutCurve& c : layout.curves)
        for (const LayoutKey& k : c.keys) times.push_back(k.time);
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    return times;
}

std::string layoutSceneText(const Layout& layout)
{
    picojson::array nodes, clusters, blends, curves;
    for (const LayoutNode& n : layout.nodes) {
        picojson::object attributes{{"translate", vec(n.translate)},   {"rotate", vec(n.rotate)},
                                    {"scale", vec(n.scale)},           {"rotateAxis", vec(n.rotateAxis)},
                                    {"rotateOrder", num(n.rotateOrder)}};
        // jointOrient is written only for joints; a transform's jointOrient is left out even when
        // set.
        if (n.type == "joint") attributes["jointOrient"] = vec(n.jointOrient);
        picojson::object node{{"name", text(n.name)}, {"type", text(n.type)}, {"attributes", picojson::value(attributes)}};
        if (!n.parent.empty()) node["parent"] = text(n.parent);
        nodes.emplace_back(node);
    }
    for (size_t m = 0; m < layout.meshes.size(); ++m) {
        const LayoutMesh& mesh = layout.meshes[m];
        // Both base and target geometry take mesh m's texture slots. uvIds reuses faceConnects, so
        // each face corner's texture coordinate is that of its point.
        auto geometry = [&](const std::vector<glm::dvec3>& points) {
            picojson::array ps, counts, connects, uvs;
            for (size_t i = 0; i < points.size(); ++i) {
                ps.push_back(vec(points[i]));
                const glm::dvec2 uv = pointTexcoord(static_cast<int>(m), static_cast<int>(i));
                uvs.emplace_back(picojson::array{num(uv.x), num(uv.y)});
            }
            for (int c : mesh.faceCounts) counts.push_back(num(c));
            for (int c : mesh.faceConnects) connects.push_back(num(c));
            return picojson::value(picojson::object{{"points", picojson::value(ps)},
                                                    {"faceCounts", picojson::value(counts)},
                                                    {"faceConnects", picojson::value(connects)},
                                                    {"uvs", picojson::value(uvs)},
                                                    {"uvIds", picojson::value(connects)}});
        };
        // Names derive from the transform: "Body" gets "BodyShape", plus "BodyTargetShape",
        // "BodyBlend" or "BodySkin" when present. The "CrateBlend.weight[0]" curve depends on this
        // naming.
        const std::string shape = mesh.transform + "Shape";
        nodes.emplace_back(picojson::object{
            {"name", text(shape)}, {"type", text("mesh")}, {"parent", text(mesh.transform)}, {"geometry", geometry(mesh.points)}});
        if (!mesh.target.empty()) {
            const std::string targetShape = mesh.transform + "TargetShape";
            nodes.emplace_back(picojson::object{{"name", text(targetShape)},
                                                {"type", text("mesh")},
                                                {"parent", text(mesh.transform)},
                                                {"attributes", picojson::value(picojson::object{{"intermediateObject", picojson::value(true)}})},
                                                {"geometry", geometry(mesh.target)}});
            // The blend shape refers to the intermediate target shape by name and carries
            // targetWeight as its weight.
            picojson::object target{{"shapes", picojson::value(picojson::array{text(targetShape)})},
                                    {"weight", num(mesh.targetWeight)}};
            blends.emplace_back(picojson::object{{"name", text(mesh.transform + "Blend")},
                                                 {"mesh", text(shape)},
                                                 {"targets", picojson::value(picojson::array{picojson::value(target)})}});
        }
        // A mesh with no influences gets no skin cluster; weight rows are written as given, one
        // per point in influence order.
        if (mesh.influences.empty()) continue;
        picojson::array influences, rows;
        for (const auto& i : mesh.influences) influences.push_back(text(i));
        for (const auto& row : mesh.weights) {
            picojson::array r;
            for (double w : row) r.push_back(num(w));
            rows.emplace_back(r);
        }
        clusters.emplace_back(picojson::object{{"name", text(mesh.transform + "Skin")},
                                               {"mesh", text(shape)},
                                               {"influences", picojson::value(influences)},
                                               {"weights", picojson::value(rows)}});
    }
    for (const LayoutCurve& c : layout.curves) {
        picojson::array keys;
        for (const LayoutKey& k : c.keys) keys.emplace_back(picojson::array{num(k.time), num(k.value), text(tangentName(k.tangent))});
        // The curve name replaces '.', '[' and ']' with '_': "CrateBlend.weight[0]" becomes
        // "CrateBlend_weight_0__curve", while drives keeps the plug path as it is.
        std::string name = c.drives;
        for (char& ch : name)
            if (ch == '.' || ch == '[' || ch == ']') ch = '_';
        curves.emplace_back(picojson::object{{"name", text(name + "_curve")}, {"drives", text(c.drives)}, {"keys", picojson::value(keys)}});
    }
    picojson::object file{{"format", text("tarnwick-scene")},
                          {"version", num(1)},
                          {"unit", text("cm")},
                          {"currentTime", num(layout.currentTime)},
                          {"nodes", picojson::value(nodes)},
                          {"skinClusters", picojson::value(clusters)},
                          {"blendShapes", picojson::value(blends)},
                          {"animCurves", picojson::value(curves)}};
    return picojson::value(file).serialize(true);
}

Layout generateLayout(std::uint32_t seed, const LayoutFeatures& features)
{
    // The seed is scaled and offset before it seeds the engine, and every later draw follows in a
    // fixed order, so adding or removing a draw anywhere changes all that follow it, for every
    // seed.
    Draw d(seed * 2654435761u + 12345u);
    Layout layout;
    // Stores a copy and returns its name, so later edits to the local node do not reach the
    // layout.
    auto add = [&](LayoutNode n) {
        layout.nodes.push_back(n);
        return n.name;
    };
    // Translation in a cube of half-width reach, a rotation with chance turn, a scale, any of the
    // six rotate orders and, one time in five, a rotate axis.
    auto place = [&](LayoutNode& n, double reach, double turn, double even, double uneven, double mirrored) {
        n.translate = d.vector(-reach, reach);
        n.rotate = drawTurn(d, turn, kPi);
        n.scale = drawScale(d, even, uneven, mirrored);
        n.rotateOrder = d.below(6);
        if (d.chance(0.2)) n.rotateAxis = d.vector(-0.6, 0.6);
    };

    // The character's group, and where its skeleton and body hang: in it, in a group of their own
    // inside it, or beside it at the top of the scene.
    LayoutNode rig{"Rig"};
    place(rig, 20, 0.7, 0.3, 0.3, 0.2);
    add(rig);
    auto holder = [&](const std::string& name) {
        // A draw of 0 or 1 keeps Rig as the holder, 2 adds a group under Rig, and 3 adds one at
        // the top of the scene.
        const int where = d.below(4);
        if (where <= 1) return std::string("Rig");
        LayoutNode g{name, "transform", where == 2 ? "Rig" : ""};
        place(g, 10, 0.6, 0.2, 0.3, 0.15);
        return add(g);
    };
    const std::string skeletonParent = holder("SkeletonGroup");
    const std::string bodyParent = holder("BodyGroup");

    const char* chain[] = {"Hips", "Spine", "RightArm", "RightHand"};
    std::string parent = skeletonParent;
    std::vector<std::string> joints;
    for (const char* name : chain) {
        LayoutNode j{name, "joint", parent};
        // Only the first joint, under the holder, gets a free offset; each later one sits 3 to 8
        // units from its parent in a random direction.
        j.translate = parent == skeletonParent ? d.vector(-5, 5) : d.direction(d.between(3, 8));
        j.rotate = drawTurn(d, 0.6, 1.2);
        if (d.chance(0.5)) j.jointOrient = d.vector(-0.8, 0.8);
        if (d.chance(0.25)) j.rotateAxis = d.vector(-0.6, 0.6);
        j.rotateOrder = d.below(6);
        j.scale = drawScale(d, 0.15, 0.15, 0.1);
        parent = add(j);
        joints.push_back(name);
    }
    // Half the layouts gain LeftArm under Spine, which gives the body five influences instead of
    // four.
    if (d.chance(0.5)) {
        LayoutNode left{"LeftArm", "joint", "Spine"};
        left.translate = d.direction(d.between(3, 8));
        left.rotate = drawTurn(d, 0.5, 1.0);
        left.scale = glm::dvec3(-1, 1, 1);  // a mirrored limb
        left.rotateOrder = d.below(6);
        joints.push_back(add(left));
    }

    // The returned reference points into layout.meshes and holds only until the next addMesh.
    // Crate is added last, which keeps crateMesh usable to the end.
    auto addMesh = [&](const std::string& transform, double size) -> LayoutMesh& {
        LayoutMesh m;
        m.transform = transform;
        addLopsidedBox(m, d.vector(-2, 2), size, d.word());
        layout.meshes.push_back(m);
        return layout.meshes.back();
    };

    // The body, bound to every joint, each point to one to three of them.
    LayoutNode body{"Body", "transform", bodyParent};
    place(body, 6, 0.4, 0.2, 0.2, 0.1);
    add(body);
    LayoutMesh& bodyMesh = addMesh("Body", d.between(8, 16));
    bodyMesh.influences = joints;
    // Each point draws one to three influences, possibly the same one twice, adds a weight of 0.2
    // to 1.0 for each and normalises the row to sum 1. Two draws of 0.5 on Spine give Spine a
    // weight of 1.
    for (size_t p = 0; p < bodyMesh.points.size(); ++p) {
        std::vector<double> row(joints.size(), 0.0);
        const int used = 1 + d.below(3);
        for (int k = 0; k < used; ++k) row[static_cast<size_t>(d.below(static_cast<int>(joints.size())))] += d.between(0.2, 1.0);
        double total = 0;
        for (double w : row) total += w;
        for (double& w : row) w /= total;
        bodyMesh.weights.push_back(row);
    }

    // A prop held in the hand, turned and scaled as accessory parents are.
    LayoutNode sword{"Sword", "transform", "RightHand"};
    place(sword, 3, 0.7, 0.3, 0.4, 0.1);
    add(sword);
    addMesh("Sword", d.between(2, 6));

    // A prop beside the skeleton, in its group.
    LayoutNode shield{"Shield", "transform", skeletonParent};
    place(shield, 8, 0.6, 0.3, 0.3, 0.1);
    add(shield);
    addMesh("Shield", d.between(3, 7));

    // A lamp on a turntable, and a crate that slides: plain meshes moved by keys.
    LayoutNode table{"Turntable", "transform", d.chance(0.5) ? "" : "Rig"};
    place(table, 15, 0.3, 0.2, 0.2, 0.1);
    add(table);
    LayoutNode lamp{"Lamp", "transform", "Turntable"};
    place(lamp, 6, 0.4, 0.3, 0.3, 0.1);
    add(lamp);
    addMesh("Lamp", d.between(2, 5));

    LayoutNode crate{"Crate"};
    place(crate, 15, 0.5, 0.3, 0.3, 0.1);
    add(crate);
    LayoutMesh& crateMesh = addMesh("Crate", d.between(3, 6));
    if (d.chance(0.5)) {
        // A face with one blend-shape target, its weight keyed.
        crateMesh.target = crateMesh.points;
        // Each target point is the crate's point moved by up to 1.5 on each axis.
        for (auto& p : crateMesh.target) p += d.vector(-1.5, 1.5);
        crateMesh.targetWeight = d.between(0, 1);
    }

    // Key times: two to four of these; now and then one before 0.
    const double grid[] = {-0.5, 0.0, 0.25, 0.5, 1.0, 1.5, 2.0};
    // Draws two to four distinct grid times (-0.5 with chance 0.1 per draw) and sorts them, so
    // before filtering no curve has two keys at one time.
    auto keyTimes = [&]() {
        std::vector<double> times;
        const int count = 2 + d.below(3);
        while (static_cast<int>(times.size()) < count) {
            const double t = grid[d.chance(0.1) ? 0 : 1 + d.below(6)];
            if (std::find(times.begin(), times.end(), t) == times.end()) times.push_back(t);
        }
        std::sort(times.begin(), times.end());
        return times;
    };
    auto tangent = [&]() {
        const double r = d.unit();
        // r below 0.6 gives linear, 0.6 to 0.8 gives step, and above that flat.
        return r < 0.6 ? KeyTangent::Linear : r < 0.8 ? KeyTangent::Step : KeyTangent::Flat;
    };
    auto key = [&](const std::string& node, const std::string& plug, double rest, double reach) {
        LayoutCurve c{node + "." + plug, {}};
        for (double t : keyTimes()) c.keys.push_back(LayoutKey{t, rest + d.between(-reach, reach), tangent()});
        layout.curves.push_back(c);
    };
    const char* axes[] = {"X", "Y", "Z"};
    // Each axis is keyed on its own with the given chance, as attribute plus X, Y or Z, around the
    // node's rest value.
    auto keyChannels = [&](const LayoutNode& n, const std::string& attribute, const glm::dvec3& rest, double reach,
                           double chance) {
        for (int a = 0; a < 3; ++a)
            if (d.chance(chance)) key(n.name, attribute + axes[a], rest[a], reach);
    };
    const std::vector<LayoutNode> placed = layout.nodes;
    for (const LayoutNode& n : placed) {
        if (n.type == "joint") {
            keyChannels(n, "rotate", n.rotate, kPi * 0.75, 0.5);
            if (d.chance(0.2)) keyChannels(n, "translate", n.translate, 2, 0.5);
            if (d.chance(0.1)) keyChannels(n, "scale", n.scale, 0.3, 0.5);
            if (d.chance(0.15)) keyChannels(n, "jointOrient", n.jointOrient, 0.8, 0.5);
            if (d.chance(0.1)) keyChannels(n, "rotateAxis", n.rotateAxis, 0.6, 0.5);
        } else if (n.name == "Turntable") {
            // One full turn over two seconds with linear keys and no draws, so the turntable is
            // always keyed.
            layout.curves.push_back(LayoutCurve{"Turntable.rotateY", {{0.0, 0.0}, {2.0, 2 * kPi}}});
        } else if (n.name == "Crate") {
            // The crate slides to 2 either side of its rest x and returns to it at time 2; only
            // the middle key's tangent is drawn.
            layout.curves.push_back(LayoutCurve{"Crate.translateX", {{0.0, n.translate.x - 2}, {1.0, n.translate.x + 2, tangent()}, {2.0, n.translate.x}}});
        } else if (d.chance(0.3)) {
            keyChannels(n, "translate", n.translate, 5, 0.4);
            keyChannels(n, "rotate", n.rotate, 1.5, 0.4);
        }
    }
    if (!crateMesh.target.empty()) {
        LayoutCurve c{"CrateBlend.weight[0]", {}};
        for (double t : keyTimes()) c.keys.push_back(LayoutKey{t, d.between(0, 1), tangent()});
        layout.curves.push_back(c);
    }
    const double now[] = {0.0, 0.0, 0.5, 0.75, 1.2};
    // 0.0 is listed twice, so the current time is 0 with chance 2/5.
    layout.currentTime = now[d.below(5)];

    // What is left out goes after everything is drawn, so that the rest stays as it is.
    std::vector<LayoutCurve> kept;
    // Each curve is copied so its keys can be changed here without touching layout.curves while it
    // is read.
    for (LayoutCurve c : layout.curves) {
        // The node name comes before the first '.' and the plug after it; rfind(..., 0) == 0 is a
        // prefix test.
        const std::string node = c.drives.substr(0, c.drives.find('.'));
        const std::string plug = c.drives.substr(c.drives.find('.') + 1);
        const LayoutNode* n = findLayoutNode(layout, node);
        if (!features.orientAndAxisKeys && (plug.rfind("jointOrient", 0) == 0 || plug.rfind("rotateAxis", 0) == 0)) continue;
        // CrateBlend is not a layout node, so n is null and its curve passes this test; only
        // blendShapes drops it.
        if (!features.groupKeys && n && n->type != "joint" && node != "Turntable" && node != "Crate") continue;
        if (!features.blendShapes && node == "CrateBlend") continue;
        if (!features.heldAndEasedKeys)
            for (LayoutKey& k : c.keys) k.tangent = KeyTangent::Linear;
        // Clamping can make keys coincide: times -0.5, 0, 1 become 0, 0, 1. Keys are sorted, so
        // such keys are adjacent, and the unique below keeps the first, which carries the value
        // drawn for -0.5.
        if (!features.keysBeforeZero)
            for (LayoutKey& k : c.keys) k.time = std::max(k.time, 0.0);
        c.keys.erase(std::unique(c.keys.begin(), c.keys.end(), [](const LayoutKey& a, const LayoutKey& b) { return a.time == b.time; }),
                     c.keys.end());
        kept.push_back(c);
    }
    layout.curves = kept;
    // With the target cleared, layoutSceneText writes neither the target shape nor the blend node,
    // which matches the dropped weight curve.
    if (!features.blendShapes) crateMesh.target.clear();
    return layout;
}

}  // namespace tarnwick_test
