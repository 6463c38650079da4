#include "platform/work_pool.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <utility>

#if defined(__linux__)
#include <sched.h>
#endif

namespace ovo::platform {

namespace {

std::atomic<int> chosenCount{0};

}  // namespace

int workerThreadCount()
{
    const int chosen = chosenCount.load();
    if (chosen > 0) return chosen;
    int cores = static_cast<int>(std::thread::hardware_concurrency());
#if defined(__linux__)
    // A process held to fewer cores (taskset, a container's cpuset) gets no more threads than those.
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        const int usable = CPU_COUNT(&allowed);
        if (usable > 0 && (cores <= 0 || usable < cores)) cores = usable;
    }
#endif
    return std::clamp(cores, 1, kMaxWorkerThreads);
}

void setWorkerThreadCount(int count) { chosenCount.store(std::max(count, 0)); }

WorkPool::WorkPool(int threadCount)
{
    threads_.reserve(static_cast<size_t>(std::max(threadCount, 0)));
    for (int i = 0; i < threadCount; ++i) {
        try {
            threads_.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            break;  // the threads started so far do the work
        }
    }
}

WorkPool::~WorkPool()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ending_ = true;
        queue_.clear();
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

std::future<void> WorkPool::run(std::function<void()> task)
{
    std::packaged_task<void()> packaged(std::move(task));
    std::future<void> done = packaged.get_future();
    if (threads_.empty()) {
        packaged();
        return done;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(std::move(packaged));
    }
    wake_.notify_one();
    return done;
}

void WorkPool::work()
{
    for (;;) {
        std::packaged_task<void()> task;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return ending_ || !queue_.empty(); });
            if (ending_) return;
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        task();
    }
}

}  // namespace ovo::platform
