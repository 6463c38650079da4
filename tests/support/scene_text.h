// The current host scene as text: every field a scene file can set, in creation order, every
// number by its bits, one list entry per line, so that two scenes compare as text and the first
// differing line shows where they part.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <type_traits>
#include <variant>

#include <host/scene.h>

namespace tarnwick_test {

// Writes the IEEE bit pattern in hex, so 0.0 and -0.0, or values one bit apart, give different
// text, and no decimal rounding hides a difference; 1.0 gives 3ff0000000000000.
inline std::string bits(double value)
{
    std::uint64_t b = 0;
    std::memcpy(&b, &value, sizeof b);
    std::ostringstream out;
    out << std::hex << b;
    return out.str();
}

// A float widens to double exactly, so its text shows the double's bit pattern, not the float's.
inline std::string bits(float value) { return bits(static_cast<double>(value)); }

// One line per entry, so that a difference shows the entry.
template <typename List>
void listOut(std::ostream& out, const char* label, const List& list)
{
    // The count comes first, so lists of different lengths part on that line before any entry is
    // compared.
    out << "  " << label << " " << list.size() << "\n";
    size_t index = 0;
    for (const auto& item : list) {
        out << "  " << label << "[" << index++ << "]";
        // ints print in decimal and other arithmetic items by their bits; anything else is walked
        // as a range of components, each by its bits (a point gives three patterns).
        if constexpr (std::is_same_v<std::decay_t<decltype(item)>, int>) out << " " << item;
        else if constexpr (std::is_arithmetic_v<std::decay_t<decltype(item)>>) out << " " << bits(item);
        else
            for (const auto& part : item) out << " " << bits(part);
        out << "\n";
    }
}

inline void geometryOut(std::ostream& out, const host::MeshGeometry& g)
{
    listOut(out, "points", g.points);
    listOut(out, "faceCounts", g.faceCounts);
    listOut(out, "faceConnects", g.faceConnects);
    listOut(out, "normals", g.normals);
    listOut(out, "normalIds", g.normalIds);
    listOut(out, "us", g.us);
    listOut(out, "vs", g.vs);
    listOut(out, "uvIds", g.uvIds);
}

inline void valueOut(std::ostream& out, const host::Value& value)
{
    // The alternatives are tested in this order; any other alternative prints "none".
    if (std::holds_alternative<double>(value)) out << "number " << bits(std::get<double>(value)) << "\n";
    else if (std::holds_alternative<std::string>(value)) out << "string \"" << std::get<std::string>(value) << "\"\n";
    else if (std::holds_alternative<host::Matrix>(value)) {
        out << "matrix";
        for (double m : std::get<host::Matrix>(value)) out << " " << bits(m);
        out << "\n";
    } else if (std::holds_alternative<std::shared_ptr<const host::MeshGeometry>>(value)) {
        out << "mesh\n";
        // A mesh value prints its geometry, so two scenes compare by mesh content, not by pointer.
        geometryOut(out, *std::get<std::shared_ptr<const host::MeshGeometry>>(value));
    } else {
        out << "none\n";
    }
}

inline std::string keyText(const host::PlugKey& key)
{
    // The attribute index followed by each array index: attribute 4 with indices {2, 0} gives
    // "4[2][0]".
    std::string text = std::to_string(key.attribute);
    for (unsigned index : key.indices) text += "[" + std::to_string(index) + "]";
    return text;
}

inline std::string nodeText(const host::NodePtr& node) { return node ? node->type() + " " + node->name() : "(none)"; }

// Everything the loader can set in the current scene, in creation order.
inline std::string sceneText()
{
    const host::Scene& scene = host::currentScene();
    std::ostringstream out;
    out << "unit " << static_cast<int>(scene.linearUnit) << " time " << bits(scene.currentTime) << "\n";
    for (const host::NodePtr& node : scene.nodes()) {
        out << "node " << nodeText(node) << " dag " << node->isDag() << " parent "
            << (node->parent() ? node->parent()->name() : std::string("-")) << "\n";
        for (const host::NodePtr& child : node->children()) out << "  child " << child->name() << "\n";
        // Attributes are listed by index, the same index that defaultValue takes.
        for (size_t a = 0; a < node->attributes().size(); ++a) {
            const host::AttributeInfo& info = node->attributes()[a];
            out << "  attribute " << info.name << " " << static_cast<int>(info.type) << " " << info.parent << " "
                << info.array << " " << info.computed << " children";
            for (int c : info.children) out << " " << c;
            out << " default ";
            valueOut(out, node->defaultValue(static_cast<int>(a)));
        }
        for (const auto& [key, value] : node->values()) {
            out << "  value " << keyText(key) << " ";
            valueOut(out, value);
        }
        if (node->geometry) {
            out << "  geometry\n";
            geometryOut(out, *node->geometry);
        }
        // A shading group whose weak pointer has expired prints "(none)" after lock().
        for (const auto& group : node->shadingGroups) out << "  shadingGroup " << nodeText(group.lock()) << "\n";
        listOut(out, "faceShadingGroup", node->faceShadingGroup);
        for (const host::CurveKey& key : node->keys)
            out << "  key " << bits(key.time) << " " << bits(key.value) << " " << static_cast<int>(key.tangent) << "\n";
    }
    for (const host::Connection& c : scene.connections())
        out << "connection " << nodeText(c.source.node) << "." << keyText(c.source.key) << " -> "
            << nodeText(c.destination.node) << "." << keyText(c.destination.key) << "\n";
    for (const host::NodePtr& node : scene.selection) out << "selected " << nodeText(node) << "\n";
    return out.str();
}

// The first line where two scene texts differ, with its number, or empty when they are equal.
inline std::string firstDifference(const std::string& a, const std::string& b)
{
    std::istringstream left(a), right(b);
    std::string l, r;
    for (int line = 1;; ++line) {
        const bool moreLeft = static_cast<bool>(std::getline(left, l));
        const bool moreRight = static_cast<bool>(std::getline(right, r));
        if (!moreLeft && !moreRight) return std::string();
        if (!moreLeft || !moreRight || l != r)
            return "line " + std::to_string(line) + ":\n  first:  " + (moreLeft ? l : "(end)") +
                   "\n  second: " + (moreRight ? r : "(end)");
    }
}

}  // namespace tarnwick_test
