#include "maya/mesh_export_step.h"

#include <algorithm>
#include <iostream>
#include <string>
#include <utility>

#include <maya/MFn.h>
#include <maya/MFnDagNode.h>
#include <maya/MFnMesh.h>
#include <maya/MIntArray.h>
#include <maya/MObjectArray.h>
#include <maya/MObjectHandle.h>
#include <maya/MSelectionList.h>

#include "gltf/gltf_writer.h"
#include "maya/material_reader.h"
#include "maya/mesh_reader.h"
#include "maya/safe_file_name.h"
#include "maya/texture_file_table.h"
#include "model/material.h"
#include "model/material_split.h"
#include "model/mesh.h"
#include "model/mesh_bound.h"
#include "model/mesh_preparation.h"
#include "model/node.h"
#include "model/options.h"
#include "platform/file_system.h"

namespace {

constexpr int kFirstUdimTile = 1001;
constexpr int kLastUdimTile = 1099;
constexpr const char* kUdimToken = "<UDIM>";

struct StepOptions {
    bool oneFile = false;
    bool recalcNormals = false;
    bool makePreloadTexture = false;
    bool outputInvisibleNodes = false;
};

StepOptions readStepOptions()
{
    const auto options = ovo::Options::getGlobalOptions();
    StepOptions result;
    result.oneFile = options->getInt("output_onefile", 0) > 0;
    result.recalcNormals = options->getInt("recalc_normals", 0) > 0;
    result.makePreloadTexture = options->getInt("make_preload_texture", 0) > 0;
    result.outputInvisibleNodes = options->getInt("output_invisible_nodes", 0) > 0;
    return result;
}

std::string replaceFirst(const std::string& text, const std::string& token, const std::string& value)
{
    const size_t at = text.find(token);
    if (at == std::string::npos) return text;
    return text.substr(0, at) + value + text.substr(at + token.size());
}

std::string withStemSuffix(const std::string& fileName, const std::string& suffix)
{
    const size_t dot = fileName.rfind('.');
    if (dot == std::string::npos) return fileName + suffix;
    return fileName.substr(0, dot) + suffix + fileName.substr(dot);
}

// Registers a source file under the next free output name, unless it is registered already.
void registerTextureFile(TextureFileTable& table, const std::string& workingFolder, const std::string& source)
{
    if (table.outputPaths.count(source)) return;
    std::string outputName = getFileName(getOutputTextureName(table.makeUniqueName(source)));
    // A texture named like a file the export writes (a "scene.bin" beside scene.gltf) would be
    // overwritten by it, so it is numbered as if its stem were taken.
    while (table.reservedNames.count(outputName)) {
        const std::string stem = getFileNameWithoutExtension(source);
        const bool stemWasUsed = table.usedStems.count(stem) > 0;
        table.usedStems.insert(stem);
        outputName = getFileName(getOutputTextureName(table.makeUniqueName(source)));
        if (!stemWasUsed) table.usedStems.erase(stem);
    }
    const std::string outputPath = workingFolder + "/" + outputName;
    table.outputPaths[source] = outputPath;
    table.reserveStem(getFileNameWithoutExtension(outputPath));
    if (!ovo::platform::pathExists(source))
        std::cerr << "Warning: Texture file not found: " << source << "\n";
}

struct TileFile {
    int number;
    std::string source;
};

// The output file name of the tile set's pattern. Every tile of a set is named from the pattern
// itself, so the tiles always match it: when a tile's name is already taken by another file, the
// whole set moves to the next numbered pattern (name_2.<UDIM>.png, ...). The pattern's own stem
// is kept as used too, so that two sets never share one pattern. A tile file that an earlier
// plain texture already registered under a numbered name keeps that name: one source file has
// one output file.
std::string registerTileSet(TextureFileTable& table, const std::string& workingFolder, const std::string& pattern,
                            const std::vector<TileFile>& tiles)
{
    const std::string baseName = getFileName(getOutputTextureName(pattern));
    for (int number = 1;; ++number) {
        const std::string candidate = number == 1 ? baseName : withStemSuffix(baseName, "_" + std::to_string(number));
        bool reusesRegisteredSet = !tiles.empty();
        bool allFree = table.isStemFree(getFileNameWithoutExtension(candidate));
        for (const TileFile& tile : tiles) {
            const std::string output = workingFolder + "/" + replaceFirst(candidate, kUdimToken, std::to_string(tile.number));
            const auto registered = table.outputPaths.find(tile.source);
            if (registered != table.outputPaths.end()) {
                if (registered->second != output) reusesRegisteredSet = false;
            } else {
                reusesRegisteredSet = false;
                if (!table.isStemFree(getFileNameWithoutExtension(output))) allFree = false;
            }
        }
        if (!reusesRegisteredSet && !allFree) continue;

        table.reserveStem(getFileNameWithoutExtension(candidate));
        for (const TileFile& tile : tiles) {
            if (table.outputPaths.count(tile.source)) continue;
            const std::string output = workingFolder + "/" + replaceFirst(candidate, kUdimToken, std::to_string(tile.number));
            table.outputPaths[tile.source] = output;
            table.reserveStem(getFileNameWithoutExtension(output));
        }
        return candidate;
    }
}

std::shared_ptr<ovo::Texture> makeOutputTexture(const ovo::Texture& source, TextureFileTable& table,
                                                const std::string& workingFolder, const std::string& prefix,
                                                bool makePreloadTexture)
{
    auto copy = std::make_shared<ovo::Texture>(source);
    if (source.isUdim) {
        copy->udimTiles.clear();
        std::vector<TileFile> tiles;
        for (int n = kFirstUdimTile; n <= kLastUdimTile; ++n) {
            const std::string name = replaceFirst(source.udimPattern, kUdimToken, std::to_string(n));
            if (!ovo::platform::pathExists(name)) continue;
            copy->udimTiles.push_back(n);
            tiles.push_back({n, name});
        }
        copy->udimPattern = prefix + registerTileSet(table, workingFolder, source.udimPattern, tiles);
    }
    registerTextureFile(table, workingFolder, source.uri);
    copy->uri = prefix + getFileName(table.outputPaths[source.uri]);
    if (makePreloadTexture) copy->preloadUri = getPreloadTextureFileName(copy->uri);
    return copy;
}

std::shared_ptr<ovo::Material> getDefaultMaterial(MaterialCache& cache)
{
    auto& entry = cache[0];
    if (!entry) {
        entry = std::make_shared<ovo::Material>();
        entry->setInteger("ID", 0);
    }
    return entry;
}

std::shared_ptr<ovo::Material> readShadingGroup(const MObject& group, int key, TextureFileTable& table,
                                                const std::string& workingFolder, const std::string& prefix,
                                                bool makePreloadTexture)
{
    std::shared_ptr<ovo::Material> material = createMaterial(group);
    for (const std::string& slot : material->getTextureNames()) {
        const std::shared_ptr<ovo::Texture> texture = material->getTexture(slot);
        // A file node without a file name names no image; as a texture it would point the
        // document at the output folder itself.
        if (texture->uri.empty()) {
            std::cerr << "Warning: File texture without a file name in material " << material->getName() << ".\n";
            material->textures.erase(slot);
            continue;
        }
        material->setTexture(slot, makeOutputTexture(*texture, table, workingFolder, prefix, makePreloadTexture));
    }
    material->setInteger("ID", key);
    return material;
}

// Fits the host's per-face shading-group indices to the mesh's faces and points every face
// without a valid group at the default material, added once after the groups' materials.
void assignFaceMaterials(ovo::Node& meshNode, std::vector<int> ids, MaterialCache& cache)
{
    ovo::Mesh& mesh = *meshNode.getMesh();
    ids.resize(mesh.faceVertexCounts.size(), 0);
    const int materialCount = static_cast<int>(meshNode.getMaterials().size());
    bool needsDefault = false;
    for (int& id : ids) {
        if (id < 0 || id >= materialCount) {
            id = materialCount;
            needsDefault = true;
        }
    }
    if (needsDefault) meshNode.addMaterial(getDefaultMaterial(cache));
    mesh.faceMaterialIds = std::move(ids);
}

// The folder of a part written to its own file. Two meshes whose path names differ only in
// characters that file names refuse (a namespace "ns:a" beside a transform "ns_a") would get the
// same folder and file, and the later one would overwrite the earlier; such a part moves to the
// next free folder D_2, D_3, ... instead. A mesh listed twice (selected through two ancestors)
// writes the same file again and keeps its folder.
std::string choosePartFolder(const std::vector<std::shared_ptr<ovo::Node>>& nodes, const std::string& folder,
                             const std::string& fileName, const std::string& sourcePath)
{
    auto usedByOtherMesh = [&](const std::string& candidate) {
        const std::string path = candidate + "/" + fileName;
        for (const auto& node : nodes) {
            if (node->getPath() == path && node->getSourcePath() != sourcePath) return true;
        }
        return false;
    };
    if (!usedByOtherMesh(folder)) return folder;
    for (int k = 2;; ++k) {
        const std::string candidate = folder + "_" + std::to_string(k);
        if (!usedByOtherMesh(candidate)) return candidate;
    }
}

// Whether a DAG node of the scene has this full path. Parts of a split mesh are named after their
// node with a number appended, and must not take the path of a node the scene really has.
bool isDagPathOfScene(const std::string& fullPath)
{
    MSelectionList list;
    return list.add(MString(fullPath.c_str())) == MStatus::kSuccess;
}

// Whether the shape's transform holds another mesh shape that this export takes as well.
bool sharesTransformWithAnotherShape(const MDagPath& meshPath, bool outputInvisibleNodes)
{
    MDagPath transformPath(meshPath);
    if (transformPath.pop() != MStatus::kSuccess || transformPath.length() == 0) return false;
    const std::string ownPath = meshPath.fullPathName().asChar();
    for (unsigned int i = 0; i < transformPath.childCount(); ++i) {
        MDagPath sibling(transformPath);
        if (sibling.push(transformPath.child(i)) != MStatus::kSuccess) continue;
        if (!sibling.hasFn(MFn::kMesh) || sibling.hasFn(MFn::kTransform)) continue;
        if (MFnDagNode(sibling).isIntermediateObject()) continue;
        if (std::string(sibling.fullPathName().asChar()) == ownPath) continue;
        if (outputInvisibleNodes || isDagVisible(sibling)) return true;
    }
    return false;
}

// Nodes are keyed by path, and a mesh node takes its transform's path. When a transform holds
// several exported shapes, each shape's mesh moves to a node of its own below the transform's
// node, with the shape's own path (unique among the transform's children) and no transform of
// its own, so that every shape reaches the document in its place.
void giveShapeANodeOfItsOwn(const std::shared_ptr<ovo::Node>& root, const MDagPath& meshPath)
{
    const std::shared_ptr<ovo::Node> transformNode = getDeepestFirstChild(root);
    const std::string fullPath = meshPath.fullPathName().asChar();
    auto shapeNode = std::make_shared<ovo::Node>();
    shapeNode->setName(fullPath.substr(fullPath.rfind('|') + 1));
    shapeNode->setPath(fullPath);
    shapeNode->setVisibility(isDagVisible(meshPath));
    shapeNode->setMesh(transformNode->getMesh());
    shapeNode->setBound(transformNode->getBound());
    transformNode->setMesh(nullptr);
    transformNode->setBound(nullptr);
    transformNode->addChild(shapeNode);
}

bool prepareWholeMesh(const std::shared_ptr<ovo::Mesh>& mesh, bool recalcNormals)
{
    if (!ovo::triangulate(mesh)) return false;
    if (recalcNormals) mesh->normals.clear();
    return ovo::computeNormals(mesh) && ovo::prepareMesh(mesh);
}

}  // namespace

std::shared_ptr<ovo::Node> getDeepestFirstChild(const std::shared_ptr<ovo::Node>& node)
{
    std::shared_ptr<ovo::Node> current = node;
    while (current && !current->getChildren().empty()) current = current->getChildren().front();
    return current;
}

glm::mat4 accumulateChainMatrix(const std::shared_ptr<ovo::Node>& node, const glm::mat4& m)
{
    glm::mat4 result = m;
    for (std::shared_ptr<ovo::Node> current = node; current;
         current = current->getChildren().empty() ? nullptr : current->getChildren().front())
        result = result * current->getTransform()->getMatrix();
    return result;
}

bool isChainVisible(const std::shared_ptr<ovo::Node>& node)
{
    for (std::shared_ptr<ovo::Node> current = node; current;
         current = current->getChildren().empty() ? nullptr : current->getChildren().front()) {
        if (!current->isVisible()) return false;
    }
    return true;
}

std::shared_ptr<ovo::Node> findParentNode(const std::shared_ptr<ovo::Node>& root, const std::shared_ptr<ovo::Node>& node)
{
    if (!root) return nullptr;
    for (const auto& child : root->getChildren()) {
        if (child == node) return root;
    }
    for (const auto& child : root->getChildren()) {
        if (auto parent = findParentNode(child, node)) return parent;
    }
    return nullptr;
}

void getMeshShaders(const MDagPath& meshPath, std::vector<MObject>& shadingGroups, std::vector<int>& faceGroupIndices)
{
    MFnMesh mesh(meshPath);
    MObjectArray shaders;
    MIntArray indices;
    mesh.getConnectedShaders(0, shaders, indices);
    shadingGroups.clear();
    faceGroupIndices.clear();
    for (unsigned int i = 0; i < shaders.length(); ++i) shadingGroups.push_back(shaders[i]);
    for (unsigned int i = 0; i < indices.length(); ++i) faceGroupIndices.push_back(indices[i]);
}

bool writePartDocument(const PartDocument& document)
{
    ovo::platform::createDirectory(document.file.substr(0, document.file.rfind('/')));
    document.part->setMesh(document.mesh);
    const bool written = ovo::gltf::writeGltf(document.file, document.part, ovo::Options::getGlobalOptions());
    document.part->setMesh(nullptr);
    return written;
}

MeshExportStep::MeshExportStep(TextureFileTable& textureFiles, MaterialCache& materialCache,
                               const MString& workingFolder, const MDagPath& meshPath)
    : meshPath_(meshPath)
{
    const StepOptions options = readStepOptions();
    oneFile_ = options.oneFile;
    recalcNormals_ = options.recalcNormals;
    folder_ = workingFolder.asChar();
    const std::string texturePrefix = options.oneFile ? "./" : "../";

    root_ = createMeshNode(meshPath);
    if (options.oneFile && sharesTransformWithAnotherShape(meshPath, options.outputInvisibleNodes))
        giveShapeANodeOfItsOwn(root_, meshPath);
    const std::shared_ptr<ovo::Node> firstChild = root_->getChildren().empty() ? nullptr : root_->getChildren().front();
    if (!options.outputInvisibleNodes) {
        if (!root_->isVisible() || (firstChild && !isChainVisible(firstChild))) {
            hidden_ = true;
            return;
        }
    }

    meshNode_ = firstChild ? getDeepestFirstChild(firstChild) : root_;
    world_ = glm::mat4(1.0f) * root_->getTransform()->getMatrix();
    if (firstChild) world_ = accumulateChainMatrix(firstChild, world_);

    std::vector<MObject> shadingGroups;
    std::vector<int> faceGroupIndices;
    getMeshShaders(meshPath, shadingGroups, faceGroupIndices);

    if (shadingGroups.empty()) {
        meshNode_->addMaterial(getDefaultMaterial(materialCache));
    } else {
        for (const MObject& group : shadingGroups) {
            const int key = static_cast<int>(MObjectHandle(group).objectHashCode());
            auto cached = materialCache.find(key);
            if (cached != materialCache.end()) {
                meshNode_->addMaterial(cached->second);
                continue;
            }
            auto material =
                readShadingGroup(group, key, textureFiles, folder_, texturePrefix, options.makePreloadTexture);
            materialCache[key] = material;
            meshNode_->addMaterial(material);
        }
        // Host faces of more than 255 corners were read as several faces; their groups follow them.
        if (faceGroupIndices.size() != meshNode_->getMesh()->faceVertexCounts.size())
            faceGroupIndices = spreadOverFacePieces(faceGroupIndices, getFaceCornerCounts(meshPath));
        assignFaceMaterials(*meshNode_, std::move(faceGroupIndices), materialCache);
    }
    cornerCount_ = meshNode_->getMesh()->positionIndices.size();
}

void MeshExportStep::prepare()
{
    if (hidden_ || prepared_) return;
    prepared_ = true;
    if (!prepareWholeMesh(meshNode_->getMesh(), recalcNormals_)) return;
    wholeMeshPrepared_ = true;

    // The parts are numbered 1, 2, ... here; finish() renumbers them past the paths the scene
    // holds, as that needs the host.
    splitParts_ = ovo::splitByMaterial(meshNode_);
    // Parts made anew hold their own copies of the vertex data, so the whole mesh is not needed
    // any more; letting it go now keeps it from living beside the parts while they are prepared.
    // A mesh of one material is its own single part and stays.
    if (std::find(splitParts_.begin(), splitParts_.end(), meshNode_) == splitParts_.end()) meshNode_->setMesh(nullptr);
    for (const auto& part : splitParts_) {
        if (part->getMesh()->faceVertexCounts.empty()) continue;
        if (!ovo::prepareMesh(part->getMesh())) return;
        part->setBound(ovo::computeBound(part->getMesh(), world_));
        parts_.push_back(part);
    }
    partsPrepared_ = true;
}

void MeshExportStep::numberPartsPastScenePaths()
{
    // A mesh of one slot is its own part and keeps its node's name.
    if (splitParts_.size() == 1 && splitParts_.front() == meshNode_) return;
    const std::string name = meshNode_->getName();
    const std::string path = meshNode_->getPath();
    int number = 0;
    for (const auto& part : splitParts_) {
        ++number;
        while (isDagPathOfScene(path + "_" + std::to_string(number))) ++number;
        const std::string suffix = "_" + std::to_string(number);
        part->setName(name + suffix);
        part->setPath(path + suffix);
    }
}

MStatus MeshExportStep::finish(std::vector<std::shared_ptr<ovo::Node>>& nodes,
                               std::vector<PartDocument>* pendingDocuments)
{
    if (hidden_) return MStatus::kSuccess;
    prepare();
    if (!wholeMeshPrepared_) return MStatus::kFailure;
    // The per-mesh mode names every part's file after its shape, so only the one document keys
    // the parts by path.
    if (oneFile_) numberPartsPastScenePaths();
    if (!partsPrepared_) return MStatus::kFailure;

    const MDagPath& meshPath = meshPath_;
    const std::string& folder = folder_;
    if (meshNode_ == root_) {
        int n = 0;
        for (const auto& part : parts_) {
            ++n;
            if (!oneFile_) {
                const std::string fileName = makeSafeFileName(meshPath.partialPathName().asChar()) + ".gltf";
                const std::string namedFolder =
                    makeSafeFileName(meshPath.fullPathName().asChar()) + "_" + std::to_string(n);
                const std::string partFolder = choosePartFolder(nodes, namedFolder, fileName, part->getSourcePath());
                if (partFolder != namedFolder)
                    std::cerr << "Warning: " << meshPath.fullPathName().asChar() << " is written to " << partFolder
                              << ", as " << namedFolder << " holds another mesh of the same file name.\n";
                part->setPath(partFolder + "/" + fileName);
                PartDocument document{folder + "/" + partFolder + "/" + fileName, part, part->getMesh(),
                                      meshPath.fullPathName().asChar()};
                part->setMesh(nullptr);
                if (pendingDocuments) {
                    pendingDocuments->push_back(std::move(document));
                } else if (!writePartDocument(document)) {
                    return MStatus::kFailure;
                }
            }
            nodes.push_back(part);
        }
        return MStatus::kSuccess;
    }

    const std::shared_ptr<ovo::Node> parent = findParentNode(root_, meshNode_);
    parent->clearChildren();
    for (const auto& part : parts_) parent->addChild(part);
    nodes.push_back(root_);
    return MStatus::kSuccess;
}

MStatus exportMeshPath(TextureFileTable& textureFiles, MaterialCache& materialCache,
                       std::vector<std::shared_ptr<ovo::Node>>& nodes, const MString& workingFolder,
                       const MDagPath& meshPath, std::vector<PartDocument>* pendingDocuments)
{
    MeshExportStep step(textureFiles, materialCache, workingFolder, meshPath);
    return step.finish(nodes, pendingDocuments);
}
