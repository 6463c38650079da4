// Draco encodings of a document's meshes side by side, their streams placed in mesh order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "platform/work_pool.h"

namespace ovo::gltf {

class ObjectRegister;
struct Mesh;

// While the register builds its meshes one after the other, the Draco encoding of each compressed
// mesh runs on the pool, and its stream (or, when the encoder refused the mesh, its plain views)
// goes into the buffer in the meshes' order, exactly where encoding on the spot would have put
// it: the buffer and the numbering of the views are the same as with one thread. The register
// places everything queued before it makes a view of its own (placeAll).
class DracoEncodeQueue {
public:
    // window: the encodings waiting or running at most; adding one more places the oldest first.
    DracoEncodeQueue(ObjectRegister& reg, int threadCount, std::size_t window);
    ~DracoEncodeQueue();  // what is not placed is dropped (a build that failed)
    DracoEncodeQueue(const DracoEncodeQueue&) = delete;
    DracoEncodeQueue& operator=(const DracoEncodeQueue&) = delete;

    // Starts encoding the mesh's kept attributes.
    void add(const std::shared_ptr<Mesh>& mesh);

    // Places every queued mesh, in order. The exception of an encoding that failed is thrown at
    // its turn, as encoding on the spot would have thrown it; after that nothing more is placed.
    void placeAll();

    // Whether placing threw: that failure is the first of the build, in mesh order.
    bool failed() const { return failed_; }

    // The number of threads the writer's side-by-side encodings use for a document of
    // compressedMeshes meshes to encode; 1 means encoding on the spot.
    static int threadsFor(std::size_t compressedMeshes);

private:
    struct Entry {
        std::shared_ptr<Mesh> mesh;
        std::vector<std::uint8_t> stream;
        bool encoded = false;
        ovo::platform::SharedTask encoding;
    };
    void placeOldest();

    ObjectRegister& reg_;
    std::size_t window_;
    bool failed_ = false;
    std::deque<std::unique_ptr<Entry>> entries_;
    ovo::platform::WorkPool pool_;  // last, so that it ends (waiting for its tasks) first
};

}  // namespace ovo::gltf
