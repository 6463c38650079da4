#include "maya/export_driver.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <unordered_set>
#include <sstream>
#include <system_error>
#include <utility>

#include <sys/stat.h>

#include <glm/glm.hpp>
#include <maya/MDagPath.h>
#include <maya/MFn.h>
#include <maya/MFnDagNode.h>
#include <maya/MGlobal.h>
#include <maya/MItDag.h>
#include <maya/MItSelectionList.h>
#include <maya/MSelectionList.h>

#include "gltf/glb.h"
#include "gltf/gltf_writer.h"
#include "gltf/material_json.h"
#include "maya/animation_reader.h"
#include "maya/joint_skin_reader.h"
#include "maya/mesh_export_step.h"
#include "maya/mesh_reader.h"
#include "maya/progress_window.h"
#include "maya/scene_index.h"
#include "maya/texture_file_table.h"
#include "maya/translator.h"
#include "maya/working_folder.h"
#include "model/half_turn.h"
#include "model/material.h"
#include "model/mesh.h"
#include "model/node.h"
#include "model/node_tree.h"
#include "model/options.h"
#include "model/skeleton.h"
#include "platform/file_system.h"
#include "platform/imaging.h"
#include "platform/path_split.h"
#include "platform/work_pool.h"
#include "texture/texture_conversion.h"

using NodePtr = std::shared_ptr<ovo::Node>;

namespace {

const char* const kRefreshCommand = "refresh -cv -f;";

void refreshViewport() { MGlobal::executeCommand(MString(kRefreshCommand), false, false); }

bool isExportedMeshShape(const MDagPath& path)
{
    MFnDagNode dagNode(path);
    return !dagNode.isIntermediateObject() && path.hasFn(MFn::kMesh) && !path.hasFn(MFn::kTransform);
}

// Walk the iterator to its end, keeping the mesh shapes. False when a path could not be had.
bool collectMeshShapes(MItDag& iterator, std::vector<MDagPath>& paths)
{
    for (; !iterator.isDone(); iterator.next()) {
        MDagPath path;
        if (iterator.getPath(path) != MStatus::kSuccess) {
            std::cerr << "Failure getting DAG path.\n";
            return false;
        }
        if (isExportedMeshShape(path)) paths.push_back(path);
    }
    return true;
}

struct ExportSwitches {
    bool onefile;
    bool glb;
    bool vrm;
    bool invisibleNodes;
    bool animations;
    bool freezeSkinnedMeshes;
    bool objectSpace;
};

ExportSwitches readSwitches(const ovo::Options& options)
{
    ExportSwitches s{};
    s.onefile = options.getInt("output_onefile", 0) > 0;
    s.glb = options.getInt("output_glb", 0) > 0;
    s.vrm = options.getInt("vrm_export", 0) > 0;
    s.invisibleNodes = options.getInt("output_invisible_nodes", 0) > 0;
    s.animations = options.getInt("output_animations", 0) > 0;
    s.freezeSkinnedMeshes = options.getInt("freeze_skinned_mesh_transform", 0) > 0;
    s.objectSpace = options.getInt("transform_space", 0) == 1;
    return s;
}

// "|a|b": a leading "|", and no empty component.
bool isWrittenAsFullPath(const std::string& path)
{
    if (path.size() < 2 || path.front() != '|' || path.back() == '|') return false;
    return path.find("||") == std::string::npos;
}

}  // namespace

bool packContainer(const std::string& gltfPath, const std::string& workingFolder, const std::string& containerPath,
                   std::string* reason, picojson::value* document)
{
    // The packer creates its output before it has read anything and leaves it behind, empty or cut
    // short, when it fails. It therefore writes into the working folder, under a name no texture
    // there has, and the container is moved to the output path only when it is complete: a failed
    // packing leaves no broken file there and an earlier file of that name as it was.
    const std::string packedPath = ovo::platform::createTempFile(workingFolder, "container-", ".part");
    if (packedPath.empty()) return false;
    // The packer makes the file anew, so that it gets the usual permissions, not the reserved name's.
    ovo::platform::deleteFile(packedPath);
    const bool packed = document && !document->is<picojson::null>()
                            ? ovo::gltf::convertGltfDocumentToGlb(*document, gltfPath, packedPath)
                            : ovo::gltf::convertGltfToGlb(gltfPath, packedPath);
    if (!packed) return false;
    std::error_code error;
    std::filesystem::rename(packedPath, containerPath, error);
    if (!error) return true;
    // Another file system: a copy that appears at the output path only once it is whole.
    errno = 0;
    if (ovo::platform::copyFile(packedPath, containerPath, false)) return true;
    if (reason) {
        const int copyError = errno;
        *reason = error != std::errc::cross_device_link ? error.message()
                  : copyError != 0                      ? std::strerror(copyError)
                                                        : std::string();
    }
    return false;
}

std::vector<NodePtr> flattenUniqueNodes(const std::vector<NodePtr>& nodes)
{
    // Post-order, each node once. A node met again is passed over with its subtree: it was
    // listed after every node below it, so they are all listed already. Walking each listed
    // node's subtree anew would visit a chain of n nodes n^2 / 2 times.
    std::vector<NodePtr> unique;
    std::unordered_set<const ovo::Node*> seen;
    std::vector<std::pair<const NodePtr*, size_t>> stack;
    for (const NodePtr& node : nodes) {
        if (seen.count(node.get())) continue;
        stack.emplace_back(&node, 0);
        while (!stack.empty()) {
            auto& [at, next] = stack.back();
            const std::vector<NodePtr>& children = (*at)->getChildren();
            if (next < children.size()) {
                const NodePtr* child = &children[next++];
                if (!seen.count(child->get())) stack.emplace_back(child, 0);
                continue;
            }
            if (seen.insert(at->get()).second) unique.push_back(*at);
            stack.pop_back();
        }
    }
    return unique;
}

void numberMaterials(MaterialCache& cache, const std::vector<NodePtr>& nodes)
{
    int index = 0;
    for (auto& entry : cache) entry.second->setInteger("_Index", index++);

    // Each node once: the list may hold a node together with the nodes below it, and the subtree
    // of every entry walked on its own would visit a chain of n nodes n^2 / 2 times.
    std::vector<NodePtr> meshNodes;
    for (const NodePtr& node : flattenUniqueNodes(nodes))
        if (node->getMesh()) meshNodes.push_back(node);
    for (const NodePtr& node : meshNodes) {
        // A mesh node without material would have no slot to point at; the mesh step gives every one at least one.
        if (node->getMaterials().empty()) continue;
        const int id = node->getMaterials().front()->getInteger("_Index");
        for (int& faceId : node->getMesh()->faceMaterialIds) faceId = id;
    }
}

// False, with the message, when the DAG iterator could not be set up.
bool dagIteratorIsSetUp(const MStatus& status)
{
    if (status == MStatus::kSuccess) return true;
    std::cerr << "Failure in DAG iterator setup.\n";
    return false;
}

namespace {

// Read with the decoder the conversion to `output` uses, so that every format it converts (TGA
// and PSD through stb, TIFF and BMP through the imaging interface) is looked at.
bool hasTransparentPixels(const std::string& file, const std::string& output)
{
    ovo::platform::Image image;
    if (!ovo::gltf::loadConversionSource(file, output, image)) return false;
    if (image.channels != 2 && image.channels != 4) return false;
    for (size_t i = static_cast<size_t>(image.channels) - 1; i < image.pixels.size(); i += image.channels) {
        if (image.pixels[i] < 255) return true;
    }
    return false;
}

}  // namespace

void keepAlphaOfBlendedTextures(MaterialCache& cache, TextureFileTable& textureFiles, const std::string& workingFolder)
{
    for (const auto& entry : cache) {
        const std::shared_ptr<ovo::Material>& material = entry.second;
        // The writer's rule for "BLEND": only then does a reader look at the texture's alpha.
        if (material->getFloat("BaseColor.A") >= 1.0f) continue;
        const std::shared_ptr<ovo::Texture> texture = material->getTexture("BaseColor");
        if (!texture || texture->isUdim) continue;
        const std::string oldName = getFileName(texture->uri);
        const std::string oldOutput = workingFolder + "/" + oldName;
        if (oldName.size() < 4 || oldName.compare(oldName.size() - 4, 4, ".jpg") != 0) continue;
        auto registered = std::find_if(textureFiles.outputPaths.begin(), textureFiles.outputPaths.end(),
                                       [&](const auto& file) { return file.second == oldOutput; });
        if (registered == textureFiles.outputPaths.end() || !hasTransparentPixels(registered->first, oldOutput)) continue;

        // Same stem, so the name stays as unique as it was.
        const std::string newName = getFileNameWithoutExtension(oldName) + ".png";
        registered->second = workingFolder + "/" + newName;
        for (const auto& other : cache) {
            for (const std::string& slot : other.second->getTextureNames()) {
                const std::shared_ptr<ovo::Texture> user = other.second->getTexture(slot);
                if (!user || user->isUdim || getFileName(user->uri) != oldName) continue;
                user->uri = user->uri.substr(0, user->uri.size() - oldName.size()) + newName;
                if (!user->preloadUri.empty()) user->preloadUri = getPreloadTextureFileName(user->uri);
            }
        }
    }
}

void markTexturePresence(const MaterialCache& cache, const TextureFileTable& textureFiles,
                         const std::string& workingFolder)
{
    // The uris name files of the flat working folder ("./name", or "../name" from a part's folder).
    auto outputPathOf = [&](const std::string& uri) { return workingFolder + "/" + getFileName(uri); };
    for (const auto& entry : cache) {
        const std::shared_ptr<ovo::Material>& material = entry.second;
        for (const std::string& slot : material->getTextureNames()) {
            const std::shared_ptr<ovo::Texture> texture = material->getTexture(slot);
            if (!texture) continue;
            texture->exists = textureFiles.presentOutputs.count(outputPathOf(texture->uri)) > 0;
            if (!texture->preloadUri.empty() && textureFiles.writtenPreviews.count(outputPathOf(texture->preloadUri)) == 0)
                texture->preloadUri.clear();
        }
    }
}

namespace {

// One line per material whose factors the writer clamps, however many documents hold it.
void warnOfMaterialFactorsOutsideRange(const MaterialCache& cache)
{
    for (const auto& entry : cache) {
        const std::vector<std::string> names = ovo::gltf::factorsOutsideRange(*entry.second);
        if (names.empty()) continue;
        std::string list;
        for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
        std::cerr << "Warning: Material \"" << entry.second->getName() << "\" has factors outside 0..1 (" << list
                  << "); they are written clamped to that range.\n";
    }
}

}  // namespace

MStatus glTFExporter::exportAllMeshes(const MString& outputPath)
{
    if (!confirmOverwrite(outputPath.asChar())) return MStatus::kFailure;

    MStatus status;
    MItDag iterator(MItDag::kBreadthFirst, MFn::kInvalid, &status);
    if (!dagIteratorIsSetUp(status)) return MStatus::kFailure;
    std::vector<MDagPath> paths;
    if (!collectMeshShapes(iterator, paths)) return MStatus::kFailure;
    return exportMeshPaths(outputPath, paths);
}

MStatus glTFExporter::exportSelectedMeshes(const MString& outputPath)
{
    if (!confirmOverwrite(outputPath.asChar())) return MStatus::kFailure;

    MSelectionList selection;
    MGlobal::getActiveSelectionList(selection);
    MItSelectionList selected(selection);
    if (selected.isDone()) {
        std::cerr << "Error: Nothing is selected.\n";
        return MStatus::kFailure;
    }

    MStatus status;
    MItDag iterator(MItDag::kDepthFirst, MFn::kInvalid, &status);
    if (!dagIteratorIsSetUp(status)) return MStatus::kFailure;

    // A shape under two selected items is listed twice; the one-document mode keeps one node per path.
    std::vector<MDagPath> paths;
    for (; !selected.isDone(); selected.next()) {
        MDagPath item;
        // An item outside the DAG (a shading group, a set) has no path; the empty path left behind
        // names the world, and walking it would export every mesh of the scene.
        if (selected.getDagPath(item) != MStatus::kSuccess) continue;
        iterator.reset(item.node(), MItDag::kDepthFirst, MFn::kInvalid);
        if (!collectMeshShapes(iterator, paths)) return MStatus::kFailure;
    }
    return exportMeshPaths(outputPath, paths);
}

namespace {

// Ends every way out of an export: a temporary working folder is removed whatever happened, and
// a plain glTF output folder that this export made is removed again, with the texture copies it
// holds, when the export fails before any document was written into it: such a failure leaves no
// folder that was not there before. A document written is kept, also when the export fails
// afterwards (another mesh failed, the scene index could not be written).
class WorkingFolderGuard {
public:
    WorkingFolderGuard(std::string folder, bool temporary, bool madeHere)
        : folder_(std::move(folder)), temporary_(temporary), madeHere_(madeHere)
    {
    }
    ~WorkingFolderGuard()
    {
        if (temporary_) {
            removeDirectory(folder_);
        } else if (madeHere_ && failed_ && !documentWritten_) {
            removeDirectory(folder_);
        }
    }
    WorkingFolderGuard(const WorkingFolderGuard&) = delete;
    WorkingFolderGuard& operator=(const WorkingFolderGuard&) = delete;

    MStatus finish(MStatus status)
    {
        failed_ = status != MStatus::kSuccess;
        return status;
    }

    void keepWrittenDocument() { documentWritten_ = true; }

private:
    std::string folder_;
    bool temporary_;
    bool madeHere_;
    bool failed_ = true;
    bool documentWritten_ = false;
};

}  // namespace

namespace {

// One mesh path of the export loop: what reading it from the host gave, and its preparation.
struct MeshSlot {
    bool read = false;
    bool exported = false;  // visible (or hidden ones wanted) and a mesh: it has a step
    std::unique_ptr<MeshExportStep> step;
    std::string messages;  // what its reading wrote, while it was read ahead of its turn
    std::exception_ptr readError;
    size_t batch = 0;  // the batch of preparations it was read into
    // Its preparation, done with those of the other meshes of its batch.
    std::shared_ptr<ovo::platform::SharedTask> prepared;
    std::exception_ptr prepareError;
};

// Diverts the standard error stream into a text while it lives.
class ErrorStreamCapture {
public:
    explicit ErrorStreamCapture(std::string& text) : text_(text), previous_(std::cerr.rdbuf(&buffer_)) {}
    ~ErrorStreamCapture()
    {
        std::cerr.rdbuf(previous_);
        text_ += buffer_.str();
    }
    ErrorStreamCapture(const ErrorStreamCapture&) = delete;
    ErrorStreamCapture& operator=(const ErrorStreamCapture&) = delete;

private:
    std::string& text_;
    std::stringbuf buffer_;
    std::streambuf* previous_;
};

// Reads the meshes of the export loop and prepares them side by side. The host is asked only on
// the calling thread and in the loop's order; with several threads the meshes after the current
// one are read ahead of their turn (as many as there are threads), their messages kept until
// their turn, and their preparation runs on the pool while the loop goes on. What the loop
// shows - progress, messages, the order of the nodes - is the same as with one thread. With one
// thread (or one mesh) nothing is read ahead and no thread is started.
// Meshes read ahead go to the pool in batches of consecutive meshes: a mesh of a few dozen faces
// costs less to prepare than waking a thread for it, so small ones are handed over together, and
// a large one makes a batch of its own. At most as many batches as there are threads are ahead.
class MeshReadAhead {
public:
    // The face corners that may wait or be prepared ahead of the loop's turn at most (about
    // half a million quads): a mesh is read ahead only while those before it stay below this.
    static constexpr size_t kCornersAheadBudget = 2'000'000;
    // A batch is handed to the pool once it holds this many corners or meshes.
    static constexpr size_t kBatchCorners = 16'384;
    static constexpr size_t kBatchMeshes = 32;

    MeshReadAhead(TextureFileTable& textureFiles, MaterialCache& materials, const MString& workingFolder,
                  bool invisibleNodes, const std::vector<MDagPath>& paths, std::vector<MeshSlot>& slots)
        : textureFiles_(textureFiles),
          materials_(materials),
          workingFolder_(workingFolder),
          invisibleNodes_(invisibleNodes),
          paths_(paths),
          slots_(slots)
    {
        const int threads = std::min(ovo::platform::workerThreadCount(), static_cast<int>(paths.size()));
        if (threads > 1) {
            pool_ = std::make_unique<ovo::platform::WorkPool>(threads);
            ahead_ = static_cast<size_t>(threads);
        }
    }

    // Reads the mesh of the loop's turn i, when not read yet, and the ones after it up to the
    // look-ahead. The turn's own messages are written out.
    void read(size_t i)
    {
        if (!slots_[i].read) readSlot(i, false);
        std::cerr << slots_[i].messages;
        slots_[i].messages.clear();
        if (slots_[i].readError) std::rethrow_exception(slots_[i].readError);
        if (!pool_) return;
        size_t cornersAhead = 0;
        for (size_t j = i + 1; j < slots_.size(); ++j) {
            if (slots_[j - 1].readError) break;  // the loop ends at that turn
            if (!slots_[j].read) {
                // Large meshes are not prepared side by side beyond the budget: their preparations'
                // memory would add up.
                if (cornersAhead >= kCornersAheadBudget) break;
                // The batches ahead of the turn, counting the one this mesh would join.
                const size_t firstBatch = slots_[i + 1].read ? slots_[i + 1].batch : openBatch_;
                if (openBatch_ - firstBatch + 1 > ahead_) break;
                readSlot(j, true);
            }
            if (slots_[j].step) cornersAhead += slots_[j].step->cornerCount();
        }
    }

    MStatus finish(size_t i, std::vector<NodePtr>& nodes, std::vector<PartDocument>* documents)
    {
        MeshSlot& slot = slots_[i];
        // The turn has reached the batch still being gathered: it goes as it is.
        if (!slot.prepared && !openSlots_.empty() && openSlots_.front() <= i) closeOpenBatch();
        // A preparation no thread has begun yet is done here rather than waited for.
        if (slot.prepared) {
            slot.prepared->finish();
            slot.prepared.reset();
        }
        if (slot.prepareError) std::rethrow_exception(slot.prepareError);
        const MStatus status = slot.step->finish(nodes, documents);
        slot.step.reset();
        return status;
    }

private:
    void readSlot(size_t j, bool aheadOfTurn)
    {
        MeshSlot& slot = slots_[j];
        slot.read = true;
        const MDagPath& path = paths_[j];
        std::optional<ErrorStreamCapture> capture;
        if (aheadOfTurn) capture.emplace(slot.messages);
        try {
            slot.exported = (invisibleNodes_ || isDagVisible(path)) && path.hasFn(MFn::kMesh);
            if (!slot.exported) return;
            slot.step = std::make_unique<MeshExportStep>(textureFiles_, materials_, workingFolder_, path);
        } catch (...) {
            slot.readError = std::current_exception();
            return;
        }
        slot.batch = openBatch_;
        if (pool_ && aheadOfTurn && slot.step->needsPreparation()) {
            openSlots_.push_back(j);
            openCorners_ += slot.step->cornerCount();
            if (openCorners_ >= kBatchCorners || openSlots_.size() >= kBatchMeshes) closeOpenBatch();
        }
    }

    // Hands the batch being gathered to the pool; the next mesh starts a new one.
    void closeOpenBatch()
    {
        if (openSlots_.empty()) return;
        std::vector<MeshSlot*> batch;
        for (size_t j : openSlots_) batch.push_back(&slots_[j]);
        // Each mesh keeps its own failure, given at its own turn as when it was prepared alone.
        auto task = std::make_shared<ovo::platform::SharedTask>(pool_.get(), [batch] {
            for (MeshSlot* slot : batch) {
                try {
                    slot->step->prepare();
                } catch (...) {
                    slot->prepareError = std::current_exception();
                }
            }
        });
        for (MeshSlot* slot : batch) slot->prepared = task;
        openSlots_.clear();
        openCorners_ = 0;
        ++openBatch_;
    }

    TextureFileTable& textureFiles_;
    MaterialCache& materials_;
    MString workingFolder_;
    bool invisibleNodes_;
    const std::vector<MDagPath>& paths_;
    std::vector<MeshSlot>& slots_;
    size_t ahead_ = 0;
    std::unique_ptr<ovo::platform::WorkPool> pool_;
    // The batch being gathered: its number, its meshes (by turn) and their corners.
    size_t openBatch_ = 0;
    std::vector<size_t> openSlots_;
    size_t openCorners_ = 0;
};

}  // namespace

MStatus glTFExporter::exportMeshPaths(const MString& outputPathText, std::vector<MDagPath>& meshPaths)
{
    const std::string outputPath = outputPathText.asChar();
    std::shared_ptr<ovo::Options> options = ovo::Options::getGlobalOptions();
    const ExportSwitches on = readSwitches(*options);
    const std::string title = options->getString("generator_name", "");

    // The output folder is the user's to make. Without this check an export into a folder that is
    // not there would do all its work and be told only when the file is finally put in place.
    const ovo::platform::PathParts outputParts = ovo::platform::splitWholePath(outputPath);
    std::string outputFolder = outputParts.drive + outputParts.directory;
    // "a/" names the folder "a"; a file of that name is then not taken for it.
    while (outputFolder.size() > outputParts.drive.size() + 1 && ovo::platform::isPathSeparator(outputFolder.back()))
        outputFolder.pop_back();
    if (!outputFolder.empty()) {
        struct stat folderStatus {};
        const bool found = ::stat(outputFolder.c_str(), &folderStatus) == 0;
        const int statError = found ? 0 : errno;
        if (!found || !S_ISDIR(folderStatus.st_mode)) {
            const std::string reason = std::strerror(found ? ENOTDIR : statError);
            std::cerr << "Error: Couldn't write the output file : " << outputPath << ": " << reason << "; the folder "
                      << outputFolder << " must exist before the export.\n";
            return MStatus::kFailure;
        }
    }

    // Every node of a mesh's hierarchy carries its whole path, so a hierarchy n levels deep holds
    // n^2 / 2 path components; beyond this depth that alone would outgrow the memory of a machine.
    for (const MDagPath& path : meshPaths) {
        if (path.length() <= kMaxHierarchyDepth) continue;
        std::cerr << "Error: Couldn't export mesh : " << path.partialPathName().asChar() << ": it lies "
                  << path.length() << " levels deep in the hierarchy; at most " << kMaxHierarchyDepth
                  << " levels are exported.\n";
        return MStatus::kFailure;
    }

    const std::string workingFolder = getWorkingFolder(outputPath);
    // Only a folder this call created is this export's to remove again; one that appeared in the
    // meantime is not.
    const bool folderMadeHere = !workingFolder.empty() && (on.glb || ovo::platform::createDirectory(workingFolder));
    const int folderError = folderMadeHere || workingFolder.empty() || on.glb ? 0 : errno;
    const std::optional<ovo::platform::FileStatus> folderStatus =
        workingFolder.empty() ? std::nullopt : ovo::platform::fileStatus(workingFolder);
    if (!folderStatus || !folderStatus->isDirectory) {
        // Without its folder nothing could be written, and files must not land anywhere else.
        std::cerr << "Error: Couldn't create the working folder : "
                  << (workingFolder.empty() ? std::string("(temporary folder)") : workingFolder)
                  << (folderError != 0 ? std::string(": ") + std::strerror(folderError) : std::string()) << "\n";
        return MStatus::kFailure;
    }
    WorkingFolderGuard folderGuard(workingFolder, on.glb, folderMadeHere);
    // A folder that takes no file would fail each texture and then the document: told once, first.
    if (const int writeError = folderWriteError(workingFolder)) {
        std::cerr << "Error: Couldn't write into the working folder : " << workingFolder << ": "
                  << std::strerror(writeError) << "\n";
        return folderGuard.finish(MStatus::kFailure);
    }

    TextureFileTable textureFiles;
    const std::string outputStem = getFileNameWithoutExtension(outputPath);
    if (on.onefile) textureFiles.reservedNames = {outputStem + ".gltf", outputStem + ".bin"};
    else textureFiles.reservedNames = {outputStem + ".json"};
    textureFiles.previewNamesReserved = options->getInt("make_preload_texture", 0) > 0;
    MaterialCache materials;
    std::vector<NodePtr> nodes;
    std::vector<PartDocument> partDocuments;
    MStatus status = MStatus::kSuccess;

    // Nothing to write is no success: the user would find no file where the export was reported.
    const char* const kNothingToExport = "Error: Nothing to export: no visible mesh in the scene or the selection.\n";
    if (meshPaths.empty()) {
        std::cerr << kNothingToExport;
        return folderGuard.finish(MStatus::kFailure);
    }

    {
        auto progress = std::make_shared<ProgressWindow>(title, 100 * static_cast<int>(meshPaths.size()));
        progress->setStatus("");
        // The slots are declared before the readers' pool, so that the pool's end (which waits for
        // the preparations running) comes before theirs.
        std::vector<MeshSlot> slots(meshPaths.size());
        MeshReadAhead readAhead(textureFiles, materials, MString(workingFolder), on.invisibleNodes, meshPaths, slots);
        bool anyMeshFailed = false;
        for (size_t i = 0; i < meshPaths.size(); ++i) {
            if (progress->isCancelled()) return folderGuard.finish(MStatus::kFailure);

            const std::string pathName = meshPaths[i].fullPathName().asChar();
            progress->setStatus(pathName);
            refreshViewport();
            readAhead.read(i);
            MeshSlot& slot = slots[i];
            if (slot.exported) {
                const MStatus meshStatus = readAhead.finish(i, nodes, &partDocuments);
                if (meshStatus != MStatus::kSuccess) {
                    // The loop goes on so that the other meshes are still exported, but the export
                    // must not be reported as a success when one of its meshes is missing.
                    std::cerr << "Error: Couldn't export mesh : " << pathName << "\n";
                    anyMeshFailed = true;
                }
            }
            progress->setStatus("");
            progress->setProgress(100 * static_cast<int>(i + 1));
            refreshViewport();
        }
        progress->setStatus("");
        if (anyMeshFailed) status = MStatus::kFailure;

        if (nodes.empty()) {
            if (status == MStatus::kSuccess) std::cerr << kNothingToExport;
            return folderGuard.finish(MStatus::kFailure);
        }
    }

    for (const NodePtr& joint : createJointNodes(nodes)) nodes.push_back(joint);
    nodes = flattenUniqueNodes(nodes);

    keepAlphaOfBlendedTextures(materials, textureFiles, workingFolder);
    // Every document written from here on names only the texture files this export put there.
    copyTextureFiles(textureFiles);
    markTexturePresence(materials, textureFiles, workingFolder);
    // Once per material, whichever documents it is written into.
    warnOfMaterialFactorsOutsideRange(materials);

    const std::string stem = getFileNameWithoutExtension(outputPath);
    const std::string gltfPath = workingFolder + "/" + stem + ".gltf";
    picojson::value writtenDocument;
    if (on.onefile) {
        numberMaterials(materials, nodes);

        // The list holds every node below each of its nodes already, each once (flattenUniqueNodes),
        // so this is one node per path of the whole list. The tree's builder orders the nodes by
        // path itself; the order of the list decides only which of several nodes whose texts
        // differ but name the same components is kept, so it is sorted by path only when a path
        // is written otherwise than a host's full path.
        nodes = firstNodeOfEachPath(flattenUniqueNodes(nodes));
        if (!std::all_of(nodes.begin(), nodes.end(), [](const NodePtr& node) { return isWrittenAsFullPath(node->getPath()); }))
            nodes = uniqueNodesByPath(nodes);
        for (const NodePtr& node : nodes) node->clearChildren();

        // World-space meshes come without their ancestors, so each hangs below the nearest node
        // the export has above it (the root, for a mesh in a group).
        NodePtr root = on.objectSpace ? ovo::buildNodeTree(nodes) : ovo::buildNodeTreeUnderListedAncestors(nodes);
        root->setName(stem);
        for (const auto& entry : materials) root->addMaterial(entry.second);
        if (on.freezeSkinnedMeshes) ovo::freezeSkinnedMeshTransforms(root, glm::mat4(1.0f));
        for (const auto& skin : createSkins(root)) root->addSkin(skin);
        if (!on.freezeSkinnedMeshes) ovo::bindSkinsInMeshSpace(root);
        if (on.vrm) ovo::normalizeJointTransforms(root);
        if (on.animations) {
            for (const auto& animation : createAnimations(root, !on.objectSpace, on.freezeSkinnedMeshes)) root->addAnimation(animation);
        }
        // VRM 0.x avatars face -Z; the scene is built facing +Z, glTF's front.
        if (on.vrm) ovo::turnSceneHalfAboutY(root);
        root->setPath(gltfPath);
        // A container is packed from the document as it is in memory, beside the .bin and the
        // textures in the working folder. The scene is not used after the write, so its meshes'
        // lists go as the writer takes them.
        const auto meshLists = ovo::gltf::SceneMeshLists::LetGo;
        const bool written = on.glb || on.vrm
                                 ? ovo::gltf::writeGltfForContainer(gltfPath, root, options, writtenDocument, meshLists)
                                 : ovo::gltf::writeGltf(gltfPath, root, options, meshLists);
        if (!written) return folderGuard.finish(MStatus::kFailure);
        folderGuard.keepWrittenDocument();
    } else {
        for (const PartDocument& document : partDocuments) {
            if (writePartDocument(document)) {
                folderGuard.keepWrittenDocument();
            } else {
                std::cerr << "Error: Couldn't export mesh : " << document.meshPath << "\n";
                status = MStatus::kFailure;
            }
        }
        const std::string indexPath = workingFolder + "/" + stem + ".json";
        if (writeSceneIndex(indexPath, makeSceneIndex(nodes))) {
            folderGuard.keepWrittenDocument();
        } else {
            std::cerr << "Error: Couldn't write the scene index file : " << indexPath << ": " << std::strerror(errno)
                      << "\n";
            status = MStatus::kFailure;
        }
    }

    if (on.glb || on.vrm) {
        const std::string containerPath = getPathWithoutExtension(outputPath) + (on.vrm ? ".vrm" : ".glb");
        std::string reason;
        if (!packContainer(gltfPath, workingFolder, containerPath, &reason, &writtenDocument)) {
            std::cerr << "Error: Couldn't write the output file : " << containerPath
                      << (reason.empty() ? std::string() : ": " + reason) << "\n";
            status = MStatus::kFailure;
        }
    }
    return folderGuard.finish(status);
}
