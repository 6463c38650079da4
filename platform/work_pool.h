// A small pool of worker threads for work that runs side by side while the calling thread goes
// on, and the number of threads such work may use.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace ovo::platform {

// The threads that side-by-side work may use: the cores this process may run on, at most
// kMaxWorkerThreads, unless setWorkerThreadCount chose a count. 1 means that everything runs on
// the calling thread.
constexpr int kMaxWorkerThreads = 8;
int workerThreadCount();

// Fixes the count for the exports that follow (tests and benchmarks compare counts with it);
// 0 goes back to the machine's count. Call it while no export runs.
void setWorkerThreadCount(int count);

// Runs the tasks it is given on its threads, in the order given. A task's exception reaches the
// caller through the task's future. The pool's end drops the tasks no thread has started yet and
// waits for the running ones, so that nothing outlives the data the caller gave the tasks.
class WorkPool {
public:
    // Starts up to threadCount threads; when the system gives none, run() does each task at once
    // on the calling thread.
    explicit WorkPool(int threadCount);
    ~WorkPool();
    WorkPool(const WorkPool&) = delete;
    WorkPool& operator=(const WorkPool&) = delete;

    std::future<void> run(std::function<void()> task);

    int threadCount() const { return static_cast<int>(threads_.size()); }

private:
    void work();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::packaged_task<void()>> queue_;
    bool ending_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace ovo::platform
