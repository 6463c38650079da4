// A small pool of worker threads for work that runs side by side while the calling thread goes
// on, and the number of threads such work may use.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <memory>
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

// Runs the tasks it is given on its threads, in the order given. A thread is started when a task
// finds no idle one, up to the pool's maximum, so a pool given few tasks starts few threads. A
// task's exception reaches the caller through the task's future. The pool's end drops the tasks
// no thread has started yet and waits for the running ones, so that nothing outlives the data the
// caller gave the tasks.
class WorkPool {
public:
    // When the system gives no thread at all, run() does each task at once on the calling thread.
    explicit WorkPool(int maxThreads);
    ~WorkPool();
    WorkPool(const WorkPool&) = delete;
    WorkPool& operator=(const WorkPool&) = delete;

    std::future<void> run(std::function<void()> task);

    int maxThreads() const { return maxThreads_; }
    int startedThreads();

private:
    void work();

    const int maxThreads_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::packaged_task<void()>> queue_;
    std::size_t idle_ = 0;
    bool ending_ = false;
    std::vector<std::thread> threads_;
};

// Work handed to a pool that whoever comes first does: a pool thread, or the caller that needs
// its result (finish), so that waiting for work no thread has taken yet costs no wait.
class SharedTask {
public:
    SharedTask() = default;
    // Queues the work on the pool; without a pool finish() does it.
    SharedTask(WorkPool* pool, std::function<void()> work);

    bool valid() const { return state_ != nullptr; }

    // Does the work here unless a pool thread has taken it, else waits for that thread. The
    // work's exception is thrown here either way.
    void finish();

private:
    struct State {
        std::function<void()> work;
        std::atomic<bool> taken{false};
    };
    std::shared_ptr<State> state_;
    std::future<void> done_;
};

}  // namespace ovo::platform
