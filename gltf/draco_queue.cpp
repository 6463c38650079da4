#include "gltf/draco_queue.h"

#include <algorithm>
#include <utility>

#include "gltf/draco_encoder.h"
#include "gltf/object_register.h"

namespace ovo::gltf {

DracoEncodeQueue::DracoEncodeQueue(ObjectRegister& reg, int threadCount, std::size_t window)
    : reg_(reg), window_(std::max<std::size_t>(window, 1)), pool_(threadCount)
{
}

DracoEncodeQueue::~DracoEncodeQueue() = default;

int DracoEncodeQueue::threadsFor(std::size_t compressedMeshes)
{
    if (compressedMeshes < 2) return 1;
    return static_cast<int>(
        std::min<std::size_t>(static_cast<std::size_t>(ovo::platform::workerThreadCount()), compressedMeshes));
}

void DracoEncodeQueue::add(const std::shared_ptr<Mesh>& mesh)
{
    if (entries_.size() >= window_) placeOldest();
    auto entry = std::make_unique<Entry>();
    entry->mesh = mesh;
    Entry* running = entry.get();
    entries_.push_back(std::move(entry));
    // The task touches only its own mesh record (its kept attributes and Draco ids) and stream.
    running->encoding =
        ovo::platform::SharedTask(&pool_, [running] { running->encoded = encodeDracoMesh(running->stream, running->mesh); });
}

void DracoEncodeQueue::placeAll()
{
    while (!failed_ && !entries_.empty()) placeOldest();
}

void DracoEncodeQueue::placeOldest()
{
    std::unique_ptr<Entry> entry = std::move(entries_.front());
    entries_.pop_front();
    try {
        // An encoding no thread has begun yet is done here rather than waited for.
        entry->encoding.finish();
        reg_.placeDracoStream(entry->mesh, entry->encoded ? &entry->stream : nullptr);
    } catch (...) {
        failed_ = true;
        throw;
    }
}

}  // namespace ovo::gltf
