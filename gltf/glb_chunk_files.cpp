#include <fstream>
#include <system_error>
#include <filesystem>

#include "gltf/glb.h"

namespace ovo::gltf {

std::uint64_t addChunkFile(ChunkFileList& files, const std::string& path) {
    // A folder opens as a stream on some systems; only a regular file has bytes to embed.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) return 0;
    in.seekg(0, std::ios::end);
    const std::streamoff end = in.tellg();
    if (end < 0) return 0;
    const auto size = static_cast<std::uint64_t>(end);
    files.push_back({path, size});
    return size;
}

std::uint64_t getTotalChunkSize(const ChunkFileList& files) {
    std::uint64_t total = 0;
    for (const auto& file : files) total += file.size;
    return total;
}

}  // namespace ovo::gltf
