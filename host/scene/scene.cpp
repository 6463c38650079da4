// The scene database: nodes, attributes, plugs, connections and the DAG.

#include "host/scene.h"

#include "node_types.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <set>
#include <sstream>

namespace host {

namespace {

// Shared by every Object in the process; atomic so objects made on different threads get different
// serials.
std::atomic<unsigned int> nextSerial{1};

bool isNumber(const Value& v) { return std::holds_alternative<double>(v); }

// Used only in error messages; the final return covers a value outside the enumerators.
const char* typeLabel(AttributeType type)
{
    switch (type) {
    case AttributeType::Bool: return "boolean";
    case AttributeType::Int: return "integer";
    case AttributeType::Double: return "number";
    case AttributeType::String: return "string";
    case AttributeType::Matrix: return "matrix";
    case AttributeType::Mesh: return "mesh";
    case AttributeType::Compound: return "compound";
    case AttributeType::Message: return "message";
    }
    return "value";
}

// Bool, Int and Double all hold a double; compounds and message plugs hold no value of their own,
// so every value is rejected for them.
bool valueFits(AttributeType type, const Value& value)
{
    switch (type) {
    case AttributeType::Bool:
    case AttributeType::Int:
    case AttributeType::Double: return isNumber(value);
    case AttributeType::String: return std::holds_alternative<std::string>(value);
    case AttributeType::Matrix: return std::holds_alternative<Matrix>(value);
    case AttributeType::Mesh: return std::holds_alternative<std::shared_ptr<const MeshGeometry>>(value);
    case AttributeType::Compound:
    case AttributeType::Message: return false;
    }
    return false;
}

// Only letters, digits, _ and : are allowed, and the first character is not a digit: "ns:body_1"
// passes, while "2arm" and "a|b" fail. Keeping | out of names is what lets findNode split paths on
// it.
bool validName(const std::string& name)
{
    if (name.empty())
        return false;
    if (std::isdigit(static_cast<unsigned char>(name[0])))
        return false;
    for (unsigned char c : name)
        if (!(std::isalnum(c) || c == '_' || c == ':'))
            return false;
    return true;
}

// The attribute chain from the top-level attribute down to `attribute`.
std::vector<int> chainOf(const Node& node, int attribute)
{
    std::vector<int> chain;
    // Follows parent indices until -1; for weights under weightList the result is {weightList,
    // weights}.
    for (int a = attribute; a >= 0; a = node.attributes()[a].parent)
        chain.push_back(a);
    std::reverse(chain.begin(), chain.end());
    return chain;
}

std::vector<std::string> splitPath(const std::string& path)
{
    std::vector<std::string> parts;
    std::string part;
    // Empty pieces are dropped, so "a||b|" splits into {"a", "b"}.
    for (char c : path) {
        if (c == '|') {
            if (!part.empty())
                parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty())
        parts.push_back(part);
    return parts;
}

} // namespace

// The serial is kept to 31 bits and 0 is skipped: when the counter reaches 0x80000000 it masks to
// 0, so the next value, which masks to 1, is taken instead.
Object::Object() : serial_(nextSerial.fetch_add(1) & 0x7fffffffu)
{
    if (serial_ == 0)
        serial_ = nextSerial.fetch_add(1) & 0x7fffffffu;
}

Node::Node(std::string type, std::string name) : type_(std::move(type)), name_(std::move(name))
{
    // Every node starts on one shared empty table, so a node made without attributes allocates no
    // table of its own.
    static const std::shared_ptr<const AttributeTable> empty = std::make_shared<const AttributeTable>();
    table_ = empty;
}

void Node::shareAttributeTable(std::shared_ptr<const AttributeTable> table)
{
    table_ = std::move(table);
    // Marked shared so the first write through ownAttributeTable copies the table instead of
    // changing it for every node that holds it.
    tableShared_ = true;
}

AttributeTable& Node::ownAttributeTable()
{
    // Copy on write: the copy is made once, and later writes go to this node's own table.
    if (tableShared_) {
        table_ = std::make_shared<const AttributeTable>(*table_);
        tableShared_ = false;
    }
    // Only this node holds the table now.
    return const_cast<AttributeTable&>(*table_);
}

int Node::findAttribute(const std::string& name) const
{
    auto it = table_->byName.find(name);
    // Returns -1 when the node has no attribute of that name.
    return it == table_->byName.end() ? -1 : it->second;
}

int Node::arrayDepth(int attribute) const
{
    const std::vector<AttributeInfo>& attributes = table_->attributes;
    int depth = 0;
    // Counts the arrays on the chain from the attribute upward, itself included: weights under
    // weightList has depth 2, so its plug keys carry two indices.
    for (int a = attribute; a >= 0; a = attributes[a].parent)
        if (attributes[a].array)
            ++depth;
    return depth;
}

int Node::addAttribute(const std::string& name, AttributeType type, const std::string& parent, bool array,
                       Value defaultValue, bool computed)
{
    // A parent must be added before its children and must be a compound; an empty default
    // (monostate) is accepted for any type, and any other default must fit the type.
    if (name.empty() || table_->byName.count(name))
        throw SceneError("node \"" + name_ + "\": attribute \"" + name + "\" already exists");
    int parentIndex = -1;
    if (!parent.empty()) {
        parentIndex = findAttribute(parent);
        if (parentIndex < 0 || table_->attributes[parentIndex].type != AttributeType::Compound)
            throw SceneError("node \"" + name_ + "\": \"" + parent + "\" is not a compound attribute");
    }
    if (!std::holds_alternative<std::monostate>(defaultValue) && !valueFits(type, defaultValue))
        throw SceneError("node \"" + name_ + "\": default of \"" + name + "\" is not a " + typeLabel(type));
    AttributeInfo info;
    info.name = name;
    info.type = type;
    info.parent = parentIndex;
    info.array = array;
    info.computed = computed;
    // Every check comes before this call, so a rejected attribute causes no copy of a shared
    // table.
    AttributeTable& table = ownAttributeTable();
    // The index is the attribute's position and never changes, because attributes are only
    // appended; plug keys and children lists hold these indices.
    const int index = static_cast<int>(table.attributes.size());
    table.attributes.push_back(info);
    table.defaults.push_back(std::move(defaultValue));
    table.byName[name] = index;
    if (parentIndex >= 0)
        table.attributes[parentIndex].children.push_back(index);
    return index;
}

// ---- Scene ----

Scene::Scene() : world_(std::make_shared<Node>("world", ""))
{
    // The world is the DAG root with an empty name; it is kept out of nodes_ and nodesByName_, so
    // a lookup by name never returns it.
    world_->dag_ = true;
}

Scene::~Scene()
{
    dagCache_.reset();
    // The nodes are let go from the flat list, not down the DAG: a deep chain ended through its
    // children lists would end each node inside its parent's end, one stack frame per level.
    world_->children_.clear();
    for (const NodePtr& n : nodes_) {
        n->parent_ = nullptr;
        n->children_.clear();
    }
}

NodePtr Scene::createNode(const std::string& type, const std::string& name, const NodePtr& parent)
{
    // All checks run before the node is constructed, so a rejected call neither adds a node nor
    // takes a serial.
    if (!isKnownNodeType(type))
        throw SceneError("unknown node type \"" + type + "\"");
    if (!validName(name))
        throw SceneError("\"" + name + "\" is not a valid node name (letters, digits and _, not starting with a digit)");
    const bool dag = isDagNodeType(type);
    if (parent && !dag)
        throw SceneError("node \"" + name + "\" of type " + type + " cannot have a DAG parent");
    // DAG nodes without a given parent go under the world; non-DAG nodes have no parent at all.
    Node* dagParent = dag ? (parent ? parent.get() : world_.get()) : nullptr;
    if (dag) {
        // A mesh can be neither a parent nor a direct child of the world; it needs a transform or
        // joint above it.
        if (!dagParent->isDag())
            throw SceneError("parent of \"" + name + "\" is not a DAG node");
        if (dagParent != world_.get() && dagParent->type() == "mesh")
            throw SceneError("\"" + name + "\": a mesh cannot be a parent");
        if (type == "mesh" && dagParent == world_.get())
            throw SceneError("mesh \"" + name + "\" needs a transform or joint parent");
        if (dagParent->childByName_.count(name))
            throw SceneError("\"" + name + "\" already exists under the same parent");
    }
    // Names are unique across the scene except among DAG nodes: two transforms named arm may live
    // under different parents, but a network named arm clashes with either of them, and the
    // reverse also holds.
    if (auto named = nodesByName_.find(name); named != nodesByName_.end())
        for (const Node* existing : named->second)
            if (!dag || !existing->isDag())
                throw SceneError("a node named \"" + name + "\" already exists");

    // The node exists before its attribute table does, because for the first node of a type the
    // standard attributes are added to this very node.
    auto node = std::make_shared<Node>(type, name);
    node->dag_ = dag;
    node->shareAttributeTable(standardAttributeTable(*node));
    if (dag) {
        node->parent_ = dagParent;
        dagParent->children_.push_back(node);
        // A new node changes no path handed out; only moving one does.
        dagParent->childByName_[node->name()] = node.get();
    }
    // nodes_ holds the owning pointers; the name index and childByName_ hold raw pointers to the
    // same nodes.
    nodes_.push_back(node);
    nodesByName_[node->name()].push_back(node.get());
    return node;
}

void Scene::reparent(const NodePtr& node, const NodePtr& newParent)
{
    // The world cannot be moved, and non-DAG nodes have no place in the hierarchy.
    if (!node || !node->isDag() || node == world_)
        throw SceneError("only a DAG node can be reparented");
    Node* target = newParent ? newParent.get() : world_.get();
    if (!target->isDag() || (target != world_.get() && target->type() == "mesh"))
        throw SceneError("cannot parent \"" + node->name() + "\" under \"" + target->name() + "\"");
    // Walking up from the target to the world, whose parent is null, catches a move under the node
    // itself or under any of its descendants.
    for (Node* p = target; p; p = p->parent_)
        if (p == node.get())
            throw SceneError("cannot parent \"" + node->name() + "\" under itself");
    // A same-named child of the target is allowed only if it is this node, so reparenting under
    // the current parent succeeds and moves the node to the end of that parent's children.
    if (auto sibling = target->childByName_.find(node->name());
        sibling != target->childByName_.end() && sibling->second != node.get())
        throw SceneError("\"" + node->name() + "\" already exists under the new parent");
    // The paths of the node and everything below it change, so cached DAG results are dropped
    // before the move.
    dagCache_.reset();
    Node* old = node->parent_;
    if (old) {
        auto& siblings = old->children_;
        // The node is still held by nodes_, so removing it from the old children list does not
        // destroy it.
        siblings.erase(std::remove(siblings.begin(), siblings.end(), node), siblings.end());
        old->childByName_.erase(node->name());
    }
    node->parent_ = target;
    target->children_.push_back(node);
    target->childByName_[node->name()] = node.get();
}

NodePtr Scene::findNode(const std::string& name) const
{
    if (name.empty())
        return nullptr;
    // Three forms are accepted: a plain name, which must belong to exactly one node of any kind;
    // an absolute path starting with |; and a partial path such as arm|hand.
    if (name.find('|') == std::string::npos) {
        auto named = nodesByName_.find(name);
        if (named == nodesByName_.end() || named->second.size() != 1)
            return nullptr;  // none, or ambiguous
        return named->second.front()->shared_from_this();
    }
    if (name[0] == '|') {
        // Down from the world by the pieces of the text itself: a path of n levels costs n
        // look-ups, and no list of its n names.
        const std::string_view text(name);
        Node* at = world_.get();
        bool anyPiece = false;
        for (std::size_t begin = 0; begin < text.size();) {
            const std::size_t end = std::min(text.find('|', begin), text.size());
            if (end > begin) {
                auto child = at->childByName_.find(text.substr(begin, end - begin));
                if (child == at->childByName_.end())
                    return nullptr;
                at = child->second;
                anyPiece = true;
            }
            begin = end + 1;
        }
        // A text made only of bars, such as "|" or "||", names no piece and finds nothing, not the
        // world.
        return anyPiece ? at->shared_from_this() : nullptr;
    }
    const std::vector<std::string> parts = splitPath(name);
    if (parts.empty())
        return nullptr;
    // A partial path: the DAG nodes whose path ends with these components.
    const std::vector<NodePtr> found = dagNodesEndingWith(parts, 2);
    return found.size() == 1 ? found.front() : nullptr;
}

bool Scene::hasNodeNamed(const std::string& name) const
{
    // True for DAG and non-DAG nodes alike, even when findNode would call the name ambiguous.
    return nodesByName_.count(name) != 0;
}

std::vector<NodePtr> Scene::dagNodesEndingWith(const std::vector<std::string>& components, std::size_t limit) const
{
    std::vector<NodePtr> found;
    if (components.empty() || limit == 0)
        return found;
    // If either the first or the last component names no node, nothing can match.
    auto top = nodesByName_.find(components.front());
    auto bottom = nodesByName_.find(components.back());
    if (top == nodesByName_.end() || bottom == nodesByName_.end())
        return found;
    // Walk from whichever end has fewer nodes of its name: down from the top component through the
    // children by name, or up from the last component through the parents.
    if (top->second.size() <= bottom->second.size()) {
        // The top-down walk starts at a node with the first name at any depth, so a partial path
        // can match anywhere in the DAG, not only from the world.
        for (Node* start : top->second) {
            if (!start->isDag())
                continue;
            Node* at = start;
            for (std::size_t i = 1; at && i < components.size(); ++i) {
                auto child = at->childByName_.find(components[i]);
                at = child == at->childByName_.end() ? nullptr : child->second;
            }
            if (at) {
                found.push_back(at->shared_from_this());
                if (found.size() == limit)
                    break;
            }
        }
    } else {
        for (Node* start : bottom->second) {
            if (!start->isDag())
                continue;
            const Node* at = start;
            bool match = true;
            for (auto it = components.rbegin(); it != components.rend(); ++it) {
                // The bottom-up walk compares names upward from the last component; reaching the
                // world or a null parent before every component is used fails the match.
                if (!at || at == world_.get() || at->name() != *it) {
                    match = false;
                    break;
                }
                at = at->parent();
            }
            if (match) {
                found.push_back(start->shared_from_this());
                if (found.size() == limit)
                    break;
            }
        }
    }
    return found;
}

PlugKey Scene::parsePlug(const Node& node, const std::string& plug) const
{
    auto fail = [&](const std::string& why) -> SceneError {
        return SceneError("\"" + node.name() + "." + plug + "\": " + why);
    };
    if (plug.empty())
        throw fail("empty attribute name");
    PlugKey key;
    std::size_t pos = 0;
    int previous = -1;
    // Each dot-separated piece is a name, optionally followed by [digits]. The key takes the last
    // piece's attribute and one index per bracketed piece, so "weightList[2].weights[5]" gives
    // weights with indices {2, 5}.
    while (pos <= plug.size()) {
        std::size_t end = plug.find('.', pos);
        if (end == std::string::npos)
            end = plug.size();
        std::string part = plug.substr(pos, end - pos);
        bool indexed = false;
        unsigned index = 0;
        const std::size_t bracket = part.find('[');
        if (bracket != std::string::npos) {
            if (part.back() != ']')
                throw fail("bad element index in \"" + part + "\"");
            const std::string digits = part.substr(bracket + 1, part.size() - bracket - 2);
            // At most nine digits keeps the index below one billion, so stoul always succeeds; a
            // bracket that is not at the end of the piece fails the ']' check above.
            if (digits.empty() || digits.size() > 9 || !std::all_of(digits.begin(), digits.end(), [](char c) {
                    return std::isdigit(static_cast<unsigned char>(c));
                }))
                throw fail("bad element index in \"" + part + "\"");
            index = static_cast<unsigned>(std::stoul(digits));
            indexed = true;
            part = part.substr(0, bracket);
        }
        const int attr = node.findAttribute(part);
        if (attr < 0)
            throw fail("no attribute \"" + part + "\"");
        const AttributeInfo& info = node.attributes()[attr];
        // Each later piece must be a direct child of the one before, and an array passed on the
        // way down must have its index given, so "weightList.weights[5]" fails while "translateX"
        // on its own is accepted.
        if (previous >= 0) {
            if (info.parent != previous)
                throw fail("\"" + part + "\" is not a child of \"" + node.attributes()[previous].name + "\"");
            if (node.attributes()[previous].array && key.indices.size() < static_cast<std::size_t>(node.arrayDepth(previous)))
                throw fail("\"" + node.attributes()[previous].name + "\" needs an element index");
        } else {
            // A child named on its own: every array above it would need an index.
            for (int a = info.parent; a >= 0; a = node.attributes()[a].parent)
                if (node.attributes()[a].array)
                    throw fail("\"" + part + "\" lies under the array \"" + node.attributes()[a].name +
                               "\"; name the element, e.g. " + node.attributes()[a].name + "[0]." + part);
        }
        // The last piece may stay unindexed, naming the whole array; setValue and connect refuse
        // such plugs later.
        if (indexed) {
            if (!info.array)
                throw fail("\"" + part + "\" is not an array");
            key.indices.push_back(index);
        }
        key.attribute = attr;
        previous = attr;
        // A trailing dot leaves an empty last piece, which fails as an unknown attribute.
        if (end == plug.size())
            break;
        pos = end + 1;
    }
    return key;
}

std::string Scene::plugName(const Node& node, const PlugKey& key) const
{
    // An attribute index outside the table gives an empty name instead of throwing.
    if (key.attribute < 0 || key.attribute >= static_cast<int>(node.attributes().size()))
        return std::string();
    const std::vector<int> chain = chainOf(node, key.attribute);
    // Start at the outermost array on the chain (a child of plain compounds is named on its own).
    std::size_t start = chain.size() - 1;
    for (std::size_t i = 0; i < chain.size(); ++i) {
        if (node.attributes()[chain[i]].array) {
            start = i;
            break;
        }
    }
    std::string name;
    std::size_t indexPos = 0;
    for (std::size_t i = 0; i < chain.size(); ++i) {
        const AttributeInfo& info = node.attributes()[chain[i]];
        // Indices are used up in order by the arrays on the chain; an array with no index left
        // prints bare, as for a whole-array plug.
        const bool hasIndex = info.array && indexPos < key.indices.size();
        if (i >= start) {
            if (!name.empty())
                name += '.';
            name += info.name;
            if (hasIndex)
                name += "[" + std::to_string(key.indices[indexPos]) + "]";
        }
        if (hasIndex)
            ++indexPos;
    }
    return name;
}

void Scene::setValue(const NodePtr& node, const PlugKey& key, const Value& value)
{
    if (!node || key.attribute < 0 || key.attribute >= static_cast<int>(node->attributes().size()))
        throw SceneError("no such plug");
    const AttributeInfo& info = node->attributes()[key.attribute];
    const std::string name = node->name() + "." + plugName(*node, key);
    // A value needs exactly one index per array on the chain; a whole array or a partly indexed
    // element is rejected.
    if (static_cast<int>(key.indices.size()) != node->arrayDepth(key.attribute))
        throw SceneError("\"" + name + "\": an array needs an element index to take a value");
    if (info.computed)
        throw SceneError("\"" + name + "\" is computed and cannot be set");
    if (info.type == AttributeType::Compound)
        throw SceneError("\"" + name + "\" is a compound: set its children (or give one number per child)");
    if (!valueFits(info.type, value))
        throw SceneError("\"" + name + "\" takes a " + std::string(typeLabel(info.type)));
    // Numbers are normalised to the attribute's type: a Bool stores 0 or 1, and an Int truncates
    // toward zero, so 2.7 becomes 2 and -2.7 becomes -2.
    Value stored = value;
    if (info.type == AttributeType::Bool)
        stored = std::get<double>(value) != 0.0 ? 1.0 : 0.0;
    else if (info.type == AttributeType::Int)
        stored = static_cast<double>(static_cast<long long>(std::get<double>(value)));
    // The value is stored whether or not the plug has an incoming connection, keyed by the full
    // plug key.
    node->values_[key] = std::move(stored);
}

void Scene::connect(const PlugRef& source, const PlugRef& destination)
{
    if (!source.node || !destination.node)
        throw SceneError("connection to a missing node");
    // at throws std::out_of_range, not SceneError, for an attribute index outside the node's
    // table.
    const AttributeInfo& s = source.node->attributes().at(source.key.attribute);
    const AttributeInfo& d = destination.node->attributes().at(destination.key.attribute);
    const std::string sName = source.node->name() + "." + plugName(*source.node, source.key);
    const std::string dName = destination.node->name() + "." + plugName(*destination.node, destination.key);
    if (static_cast<int>(source.key.indices.size()) != source.node->arrayDepth(source.key.attribute) ||
        static_cast<int>(destination.key.indices.size()) != destination.node->arrayDepth(destination.key.attribute))
        throw SceneError("cannot connect " + sName + " to " + dName + ": connect array elements, not whole arrays");
    // A plug may not feed itself, but two different plugs of the same node may be connected.
    if (source.node == destination.node && source.key == destination.key)
        throw SceneError("cannot connect " + sName + " to itself");
    if (d.computed)
        throw SceneError("cannot connect " + sName + " to " + dName + ": the destination is computed");
    auto numeric = [](AttributeType t) {
        return t == AttributeType::Bool || t == AttributeType::Int || t == AttributeType::Double;
    };
    bool fits = false;
    // Numeric kinds mix freely, for example an Int into a Double. Compounds need the same non-zero
    // child count, and their children's types are not compared. Every other kind must match
    // exactly.
    if (numeric(s.type) && numeric(d.type))
        fits = true;
    else if (s.type == AttributeType::Compound && d.type == AttributeType::Compound)
        fits = s.children.size() == d.children.size() && !s.children.empty();
    else if (s.type == AttributeType::Message || d.type == AttributeType::Message)
        fits = s.type == d.type;
    else
        fits = s.type == d.type;
    if (!fits)
        throw SceneError("cannot connect " + sName + " (" + typeLabel(s.type) + ") to " + dName + " (" +
                         typeLabel(d.type) + ")");
    // A destination has one source: the new connection replaces an earlier one.
    connections_.connect(source, destination);
}

void Scene::disconnect(const PlugRef& source, const PlugRef& destination)
{
    connections_.disconnect(source, destination);
}

PlugRef Scene::sourceOf(const PlugRef& destination) const
{
    // A direct connection into this plug takes precedence over one inherited through its parent.
    if (PlugRef own = connections_.sourceOf(destination); own.node)
        return own;
    // A compound child follows its parent's connection: the source's child in the same position.
    if (!destination.node || destination.key.attribute < 0)
        return PlugRef{};
    const Node& node = *destination.node;
    const AttributeInfo& info = node.attributes()[destination.key.attribute];
    if (info.parent < 0)
        return PlugRef{};
    // The parent key carries the same indices, minus the last one when this attribute is itself an
    // array, since that index belongs to it.
    PlugKey parentKey{info.parent, destination.key.indices};
    if (info.array && !parentKey.indices.empty())
        parentKey.indices.pop_back();
    const PlugRef parentSource = sourceOf(PlugRef{destination.node, parentKey});
    if (!parentSource.node)
        return PlugRef{};
    const auto& siblings = node.attributes()[info.parent].children;
    // Children are matched by position: if translate is fed from other.translate, translateY is
    // fed from the second child of other.translate, other.translateY.
    const auto position = std::find(siblings.begin(), siblings.end(), destination.key.attribute) - siblings.begin();
    const AttributeInfo& sourceParent = parentSource.node->attributes()[parentSource.key.attribute];
    if (position >= static_cast<long>(sourceParent.children.size()))
        return PlugRef{};
    PlugKey childKey{sourceParent.children[position], parentSource.key.indices};
    if (parentSource.node->attributes()[childKey.attribute].array || info.array)
        return PlugRef{};  // arrays under connected compounds are not followed
    return PlugRef{parentSource.node, childKey};
}

std::vector<PlugRef> Scene::destinationsOf(const PlugRef& source) const
{
    return connections_.destinationsOf(source);
}

std::vector<unsigned> Scene::elementIndices(const Node& node, const PlugKey& arrayPlug) const
{
    // The set removes duplicates and sorts, so the returned indices are unique and ascending.
    std::set<unsigned> found;
    const std::size_t depth = arrayPlug.indices.size();  // the element index sits at this position
    auto below = [&](const PlugKey& key) -> bool {
        if (key.indices.size() <= depth)
            return false;
        if (!std::equal(arrayPlug.indices.begin(), arrayPlug.indices.end(), key.indices.begin()))
            return false;
        for (int a = key.attribute; a >= 0; a = node.attributes()[a].parent)
            if (a == arrayPlug.attribute)
                return true;
        return false;
    };
    // Stored values are ordered by attribute, then by indices, so the values below the array sit in
    // one run per attribute of its subtree, starting at the array's own index prefix.
    std::vector<int> subtree{arrayPlug.attribute};
    for (std::size_t i = 0; i < subtree.size(); ++i)
        for (int child : node.attributes()[subtree[i]].children)
            subtree.push_back(child);
    for (int attribute : subtree) {
        // Seeking to the prefix skips every key of this attribute with smaller indices; once a key
        // no longer starts with the prefix, no later key can, so the run ends there.
        for (auto it = node.values().lower_bound(PlugKey{attribute, arrayPlug.indices});
             it != node.values().end() && it->first.attribute == attribute; ++it) {
            const PlugKey& key = it->first;
            if (key.indices.size() <= depth)
                continue;
            if (!std::equal(arrayPlug.indices.begin(), arrayPlug.indices.end(), key.indices.begin()))
                break;
            // For weightList with no prefix (depth 0), stored weights keys {2, 5} and {3, 0} give
            // elements 2 and 3.
            found.insert(key.indices[depth]);
        }
    }
    // The connected plugs of the node are ordered the same way: one run per attribute of the subtree.
    auto connectedBelow = [&](const auto* plugs) {
        if (!plugs)
            return;
        for (int attribute : subtree)
            for (auto it = plugs->lower_bound(PlugKey{attribute, arrayPlug.indices});
                 it != plugs->end() && it->first.attribute == attribute; ++it) {
                if (!std::equal(arrayPlug.indices.begin(), arrayPlug.indices.end(), it->first.indices.begin(),
                                it->first.indices.begin() + std::min(it->first.indices.size(), depth)))
                    break;
                // The prefix test above compares only as many indices as the key has; below()
                // confirms that the key is deeper than the array and lies under it.
                if (below(it->first))
                    found.insert(it->first.indices[depth]);
            }
    };
    // Elements that exist only through a connection, incoming or outgoing, also count.
    connectedBelow(connections_.incomingOf(node));
    connectedBelow(connections_.outgoingOf(node));
    return std::vector<unsigned>(found.begin(), found.end());
}

std::size_t Scene::elementCount(const Node& node, const PlugKey& arrayPlug) const
{
    // A top-level array without children whose elements are only connection destinations has one
    // element per connection into it (each connection names one element, and no two the same).
    const int a = arrayPlug.attribute;
    // Fast path: with no stored value and no outgoing connection on the array, the incoming count
    // is the element count, without building the index set.
    if (arrayPlug.indices.empty() && a >= 0 && a < static_cast<int>(node.attributes().size()) &&
        node.attributes()[a].array && node.attributes()[a].children.empty() && node.attributes()[a].parent < 0) {
        auto hasAttribute = [a](const auto* plugs) {
            if (!plugs)
                return false;
            auto it = plugs->lower_bound(PlugKey{a, {}});
            return it != plugs->end() && it->first.attribute == a;
        };
        if (!hasAttribute(&node.values()) && !hasAttribute(connections_.outgoingOf(node)))
            return connections_.incomingCount(node, a);
    }
    return elementIndices(node, arrayPlug).size();
}

double Scene::evaluateNumber(const PlugRef& plug) const
{
    const Value v = evaluate(plug);
    // Any value that is not a number, including an empty one, reads as 0.
    return isNumber(v) ? std::get<double>(v) : 0.0;
}

// ---- the current scene ----

namespace {
std::unique_ptr<Scene>& sceneHolder()
{
    // A function-local static, so the first scene is made on first use.
    static std::unique_ptr<Scene> scene = std::make_unique<Scene>();
    return scene;
}
} // namespace

Scene& currentScene() { return *sceneHolder(); }

// The old scene is destroyed here, so a reference obtained from currentScene() before this call
// refers to a destroyed scene.
void resetScene() { sceneHolder() = std::make_unique<Scene>(); }

} // namespace host
