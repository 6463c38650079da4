// The database's lookups by index answer as a pass over the whole scene does: the connections
// through replacement and disconnection, names and paths with names repeated under different
// parents, element counts of a set, and skin weights read row by row.

#include "db_test_scenes.h"

#include <host/scene.h>
#include <maya/MDagPath.h>
#include <maya/MDoubleArray.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnSkinCluster.h>
#include <maya/MItGeometry.h>
#include <maya/MObject.h>
#include <maya/MPlug.h>
#include <maya/MPlugArray.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

class DbIndexes : public host_test::SceneTest {};

std::string text(const host::PlugRef& p)
{
    return p.node ? p.node->name() + "." + host::currentScene().plugName(*p.node, p.key) : std::string("-");
}

// The connections as a plain list kept the way a scan over every connection sees them: a new
// connection goes last and takes the place of any earlier one into the same destination.
struct ConnectionList {
    std::vector<host::Connection> all;
    void connect(const host::PlugRef& s, const host::PlugRef& d)
    {
        all.erase(std::remove_if(all.begin(), all.end(), [&](const host::Connection& c) { return c.destination == d; }),
                  all.end());
        all.push_back({s, d});
    }
    void disconnect(const host::PlugRef& s, const host::PlugRef& d)
    {
        all.erase(std::remove_if(all.begin(), all.end(),
                                 [&](const host::Connection& c) { return c.source == s && c.destination == d; }),
                  all.end());
    }
    std::string sourceOf(const host::PlugRef& d) const
    {
        for (const host::Connection& c : all)
            if (c.destination == d)
                return text(c.source);
        return "-";
    }
    std::vector<std::string> destinationsOf(const host::PlugRef& s) const
    {
        std::vector<std::string> out;
        for (const host::Connection& c : all)
            if (c.source == s)
                out.push_back(text(c.destination));
        return out;
    }
};

TEST_F(DbIndexes, ConnectionsAnswerAsTheListOfEveryConnectionThroughRewiring)
{
    // A shading network being reworked: two file textures, a lambert and a blinn, the textures
    // moved from one shader to the other, a colour fed twice, a link taken away and made again.
    for (const char* n : {"woodFile", "rustFile"})
        host::createNode("file", n);
    host::createNode("lambert", "crate");
    host::createNode("blinn", "barrel");
    host::createNode("shadingEngine", "crateSG");
    const std::vector<std::string> plugs = {"woodFile.outColor", "rustFile.outColor", "woodFile.outAlpha", "crate.color",
                                            "barrel.color", "crate.diffuse", "barrel.diffuse", "crate.outColor",
                                            "crateSG.surfaceShader", "barrel.outColor", "woodFile.outColorR",
                                            "crate.colorR", "barrel.colorG"};
    struct Step {
        bool connect;
        const char* source;
        const char* destination;
    };
    const Step steps[] = {
        {true, "woodFile.outColor", "crate.color"},
        {true, "woodFile.outColor", "barrel.color"},
        {true, "woodFile.outAlpha", "crate.diffuse"},
        {true, "crate.outColor", "crateSG.surfaceShader"},
        {true, "rustFile.outColor", "crate.color"},           // replaces the wood texture on the crate
        {false, "woodFile.outColor", "crate.color"},          // no longer there: nothing changes
        {true, "woodFile.outAlpha", "barrel.diffuse"},
        {false, "woodFile.outAlpha", "crate.diffuse"},
        {true, "barrel.outColor", "crateSG.surfaceShader"},   // the crate takes the barrel's shader
        {true, "woodFile.outColor", "crate.color"},           // and the wood texture back, after the others
        {false, "woodFile.outColor", "barrel.color"},
        {true, "woodFile.outAlpha", "crate.diffuse"},
    };
    host::Scene& scene = host::currentScene();
    ConnectionList reference;
    for (const Step& step : steps) {
        const host::PlugRef s = host::plug(step.source), d = host::plug(step.destination);
        if (step.connect) {
            scene.connect(s, d);
            reference.connect(s, d);
        } else {
            scene.disconnect(s, d);
            reference.disconnect(s, d);
        }
        SCOPED_TRACE(std::string(step.connect ? "connect " : "disconnect ") + step.source + " " + step.destination);
        ASSERT_EQ(scene.connections().size(), reference.all.size());
        for (std::size_t i = 0; i < reference.all.size(); ++i) {
            EXPECT_EQ(text(scene.connections()[i].source), text(reference.all[i].source)) << "connection " << i;
            EXPECT_EQ(text(scene.connections()[i].destination), text(reference.all[i].destination)) << "connection " << i;
        }
        for (const std::string& p : plugs) {
            const host::PlugRef ref = host::plug(p);
            std::vector<std::string> destinations;
            for (const host::PlugRef& d2 : scene.destinationsOf(ref))
                destinations.push_back(text(d2));
            EXPECT_EQ(destinations, reference.destinationsOf(ref)) << p;
            // A colour channel follows its compound's connection; the reference has only whole plugs.
            if (p != "crate.colorR" && p != "barrel.colorG" && p != "woodFile.outColorR") {
                EXPECT_EQ(text(scene.sourceOf(ref)), reference.sourceOf(ref)) << p;
            }
        }
    }
    EXPECT_EQ(text(scene.sourceOf(host::plug("crate.colorR"))), "woodFile.outColorR");
    EXPECT_EQ(text(scene.sourceOf(host::plug("barrel.colorG"))), "-");

    // A node's connected plugs, as the function set lists them: each once, by attribute.
    MPlugArray connected;
    ASSERT_TRUE(MFnDependencyNode(MObject(host::node("woodFile"))).getConnections(connected));
    std::vector<std::string> names;
    for (unsigned i = 0; i < connected.length(); ++i)
        names.push_back(connected[i].partialName().asChar());
    EXPECT_EQ(names, (std::vector<std::string>{"outColor", "outAlpha"}));
}

TEST_F(DbIndexes, SetMembersCountedAsTheirElements)
{
    auto sg = host::createNode("shadingEngine", "paintSG");
    std::vector<host::NodePtr> shapes;
    for (const char* n : {"lid", "box", "hinge"})
        shapes.push_back(host::createMesh(std::string(n) + "Shape", host::createTransform(n), host_test::quadAndTriangle()));
    host::Scene& scene = host::currentScene();
    const host::PlugKey members = scene.parsePlug(*sg, "dagSetMembers");
    for (const host::NodePtr& s : shapes) {
        host::assignShadingGroup(s, sg);
        EXPECT_EQ(scene.elementCount(*sg, members), scene.elementIndices(*sg, members).size());
    }
    EXPECT_EQ(scene.elementIndices(*sg, members), (std::vector<unsigned>{0, 1, 2}));
    // A member taken away leaves a gap; the count still follows the elements that exist.
    scene.disconnect(host::plug("boxShape.instObjGroups[0]"), host::plug("paintSG.dagSetMembers[1]"));
    EXPECT_EQ(scene.elementCount(*sg, members), 2u);
    EXPECT_EQ(MFnDependencyNode(MObject(sg)).findPlug("dagSetMembers", true).numElements(), 2u);
    // A member connected far out, and the set's members asked through a plug with children.
    scene.connect(host::plug("boxShape.instObjGroups[0]"), host::plug("paintSG.dagSetMembers[7]"));
    EXPECT_EQ(scene.elementIndices(*sg, members), (std::vector<unsigned>{0, 2, 7}));
    EXPECT_EQ(scene.elementCount(*sg, members), 3u);
}

// Every suffix of a node's path that names it alone, found by looking at every DAG node.
std::string shortestUniquePath(const host::Node& node)
{
    const host::Scene& scene = host::currentScene();
    std::vector<const host::Node*> chain;
    for (const host::Node* n = &node; n && n != scene.world().get(); n = n->parent())
        chain.push_back(n);
    for (std::size_t take = 1; take <= chain.size(); ++take) {
        int matches = 0;
        for (const host::NodePtr& other : scene.nodes()) {
            const host::Node* a = other.get();
            bool same = other->isDag();
            for (std::size_t i = 0; same && i < take; ++i) {
                same = a && a != scene.world().get() && a->name() == chain[i]->name();
                a = a ? a->parent() : nullptr;
            }
            matches += same ? 1 : 0;
        }
        if (matches == 1 || take == chain.size()) {
            std::string name;
            for (std::size_t i = take; i-- > 0;)
                name += (name.empty() ? "" : "|") + chain[i]->name();
            return take == chain.size() && matches > 1 ? "|" + name : name;
        }
    }
    return std::string();
}

TEST_F(DbIndexes, NamesAndPathsWithNamesRepeatedUnderOtherParents)
{
    // Two characters imported side by side keep their joint names; props share shape names.
    for (const char* character : {"hero", "villain"}) {
        auto root = host::createTransform(character);
        auto hips = host::createJoint("Hips", root);
        auto spine = host::createJoint("Spine", hips);
        host::createJoint("Head", spine);
        host::createJoint("LeftHand", host::createJoint("LeftArm", spine));
        host::createMesh("bodyShape", host::createTransform("body", root), host_test::quadAndTriangle());
    }
    host::createMesh("bodyShape", host::createTransform("body"), host_test::quadAndTriangle());
    host::createJoint("Head", host::createTransform("statue"));
    host::createNode("lambert", "skin");

    struct Lookup {
        const char* name;
        const char* found;  // full path, or "" for none
    };
    const Lookup lookups[] = {
        {"Head", ""},                                   // three of them
        {"hero|Hips|Spine|Head", "|hero|Hips|Spine|Head"},
        {"Spine|Head", ""},                             // both characters
        {"statue|Head", "|statue|Head"},
        {"|body|bodyShape", "|body|bodyShape"},
        {"|body", "|body"},
        {"body|bodyShape", ""},                         // under the world and under both characters
        {"villain|body", "|villain|body"},
        {"|hero|Spine", ""},                            // not a full path
        {"|hero|Hips|Spine|LeftArm|LeftHand", "|hero|Hips|Spine|LeftArm|LeftHand"},
        {"LeftArm|Head", ""},
        {"statue", "|statue"},
        {"skin", ""},                                   // a dependency node has no path
        {"nobody", ""},
        {"|", ""},
    };
    host::Scene& scene = host::currentScene();
    for (const Lookup& l : lookups) {
        const host::NodePtr n = scene.findNode(l.name);
        MDagPath path;
        if (n && n->isDag())
            MDagPath::getAPathTo(MObject(n), path);
        EXPECT_EQ(n && n->isDag() ? std::string(path.fullPathName().asChar()) : std::string(), std::string(l.found))
            << l.name;
    }
    EXPECT_EQ(scene.findNode("skin"), host::node("skin"));
    EXPECT_TRUE(scene.hasNodeNamed("LeftHand"));
    EXPECT_FALSE(scene.hasNodeNamed("RightHand"));

    auto checkPartialPaths = [&](const char* when) {
        for (const host::NodePtr& n : scene.nodes()) {
            if (!n->isDag())
                continue;
            MDagPath path;
            MDagPath::getAPathTo(MObject(n), path);
            EXPECT_EQ(std::string(path.partialPathName().asChar()), shortestUniquePath(*n)) << when << ": " << n->name();
            EXPECT_EQ(scene.findNode(path.partialPathName().asChar()), n) << when << ": " << n->name();
            EXPECT_EQ(scene.findNode(path.fullPathName().asChar()), n) << when << ": " << n->name();
        }
    };
    checkPartialPaths("as built");
    // The statue's head moves under the hero's spine's arm: names and paths follow it.
    scene.reparent(host::node("statue|Head"), host::node("hero|Hips|Spine|LeftArm"));
    EXPECT_EQ(scene.findNode("statue|Head"), nullptr);
    EXPECT_EQ(scene.findNode("LeftArm|Head"), host::node("|hero|Hips|Spine|LeftArm|Head"));
    EXPECT_THROW(scene.reparent(host::node("|hero|Hips|Spine|LeftArm|Head"), host::node("|hero|Hips|Spine")),
                 host::SceneError)
        << "the spine has a Head already";
    EXPECT_THROW(host::createJoint("Head", host::node("|hero|Hips|Spine|LeftArm")), host::SceneError);
    host::createJoint("Head", host::node("statue"));
    checkPartialPaths("after the move");
}

TEST_F(DbIndexes, SkinWeightRowsAreTheWeightPlugsEvaluated)
{
    // Influences at logical indices 0, 1 and 2; a weight is also stored for an index no influence
    // has, and one weight plug is driven by a connection.
    auto root = host::createJoint("root");
    auto arm = host::createJoint("arm", root);
    auto hand = host::createJoint("hand", arm);
    auto shape = host::createMesh("sleeveShape", host::createTransform("sleeve"), host_test::quadAndTriangle());
    host::createSkinCluster("skinCluster1", shape, {root, arm, hand},
                            {{1, 0, 0}, {0.5, 0.5, 0}, {0, 0.25, 0.75}, {0, 0, 1}, {0.2, 0.3, 0.5}});
    host::Scene& scene = host::currentScene();
    host::setAttr("skinCluster1.weightList[1].weights[9]", 0.125);
    const host::NodePtr cluster = host::node("skinCluster1");

    auto readRows = [&](std::vector<double>& whole, std::vector<double>& perVertex) {
        const MFnSkinCluster fn{MObject(cluster)};
        MDagPath output;
        MDagPath::getAPathTo(MObject(shape), output);
        MDoubleArray weights;
        unsigned int count = 0;
        ASSERT_TRUE(fn.getWeights(output, MObject::kNullObj, weights, count));
        ASSERT_EQ(count, 3u);
        whole.assign(weights.items().begin(), weights.items().end());
        perVertex.clear();
        for (MItGeometry it(output); !it.isDone(); it.next()) {
            ASSERT_TRUE(fn.getWeights(output, it.currentItem(), weights, count));
            perVertex.insert(perVertex.end(), weights.items().begin(), weights.items().end());
        }
        MDoubleArray single;
        ASSERT_TRUE(fn.getWeights(output, MObject::kNullObj, 2, single));
        for (unsigned v = 0; v < single.length(); ++v)
            EXPECT_EQ(single[v], whole[v * 3 + 2]) << "influence 2 of vertex " << v;
    };
    auto evaluated = [&] {
        std::vector<double> rows;
        for (unsigned v = 0; v < 5; ++v)
            for (unsigned j = 0; j < 3; ++j)
                rows.push_back(scene.evaluateNumber(
                    host::PlugRef{cluster, host::PlugKey{cluster->findAttribute("weights"), {v, j}}}));
        return rows;
    };
    std::vector<double> whole, perVertex;
    readRows(whole, perVertex);
    EXPECT_EQ(whole, (std::vector<double>{1, 0, 0, 0.5, 0.5, 0, 0, 0.25, 0.75, 0, 0, 1, 0.2, 0.3, 0.5}));
    EXPECT_EQ(perVertex, whole);

    // A weight driven by another node's number reads that number.
    host::createNode("network", "driver");
    host::node("driver")->addAttribute("amount", host::AttributeType::Double, "", false, 0.4);
    host::connect("driver.amount", "skinCluster1.weightList[3].weights[0]");
    readRows(whole, perVertex);
    EXPECT_EQ(whole, evaluated());
    EXPECT_EQ(whole[9], 0.4);
    EXPECT_EQ(perVertex, whole);
}

} // namespace
