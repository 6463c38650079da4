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

WorkPool::WorkPool(int maxThreads) : maxThreads_(std::max(maxThreads, 0))
{
    threads_.reserve(static_cast<size_t>(maxThreads_));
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

int WorkPool::startedThreads()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(threads_.size());
}

std::future<void> WorkPool::run(std::function<void()> task)
{
    std::packaged_task<void()> packaged(std::move(task));
    std::future<void> done = packaged.get_future();
    if (maxThreads_ == 0) {
        packaged();
        return done;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    queue_.push_back(std::move(packaged));
    if (idle_ < queue_.size() && threads_.size() < static_cast<size_t>(maxThreads_)) {
        try {
            threads_.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            // The threads started so far do the work; without any, it is done here and now.
            if (threads_.empty()) {
                std::packaged_task<void()> here = std::move(queue_.back());
                queue_.pop_back();
                lock.unlock();
                here();
                return done;
            }
        }
    }
    lock.unlock();
    wake_.notify_one();
    return done;
}

void WorkPool::work()
{
    for (;;) {
        std::packaged_task<void()> task;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            ++idle_;
            wake_.wait(lock, [this] { return ending_ || !queue_.empty(); });
            --idle_;
            if (ending_) return;
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        task();
    }
}

SharedTask::SharedTask(WorkPool* pool, std::function<void()> work) : state_(std::make_shared<State>())
{
    state_->work = std::move(work);
    if (!pool) return;
    // The pool's task holds the state, never the caller's objects: once the caller has taken the
    // work, a late pool thread finds it taken and touches nothing else.
    done_ = pool->run([state = state_] {
        if (!state->taken.exchange(true)) state->work();
    });
}

void SharedTask::finish()
{
    const std::shared_ptr<State> state = std::move(state_);
    if (!state) return;
    if (!state->taken.exchange(true)) {
        state->work();
        return;
    }
    if (done_.valid()) done_.get();
}

}  // namespace ovo::platform
