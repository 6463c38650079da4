// The worker pool behind the side-by-side export steps: every task runs once, a task's exception
// reaches whoever waits for it, and the pool's end neither hangs nor runs a dropped task after
// the data it was given is gone. The thread count follows the cores the process may use.
#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

#include <sched.h>

#include <gtest/gtest.h>

#include "platform/work_pool.h"

namespace {

using ovo::platform::WorkPool;

TEST(WorkPool, EveryTaskRunsOnceAndItsExceptionReachesItsFuture)
{
    for (int threads : {0, 1, 3, 8}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        std::vector<int> done(200, 0);
        std::vector<std::future<void>> futures;
        {
            WorkPool pool(threads);
            for (size_t i = 0; i < done.size(); ++i) {
                futures.push_back(pool.run([&done, i] {
                    if (i % 7 == 3) throw std::runtime_error("task " + std::to_string(i));
                    ++done[i];
                }));
            }
            for (size_t i = 0; i < futures.size(); ++i) {
                if (i % 7 == 3) {
                    try {
                        futures[i].get();
                        ADD_FAILURE() << "no exception from task " << i;
                    } catch (const std::runtime_error& e) {
                        EXPECT_EQ(std::string(e.what()), "task " + std::to_string(i));
                    }
                } else {
                    futures[i].get();
                }
            }
        }
        for (size_t i = 0; i < done.size(); ++i) EXPECT_EQ(done[i], i % 7 == 3 ? 0 : 1) << i;
    }
}

// An export that stops early (a cancel) ends the pool with tasks still queued: they are dropped,
// the running ones are waited for, and nothing runs once the pool is gone. The running tasks are
// let go only once the pool has dropped the last task (its future then holds the broken promise),
// so the order of events is the same on a fast or a slow machine.
TEST(WorkPool, EndingWithQueuedTasksDropsThemAndWaitsForTheRunningOnes)
{
    std::atomic<int> started{0}, finished{0};
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    std::vector<std::future<void>> futures;
    std::thread opener;
    bool lastDroppedBeforeRelease = false;
    {
        WorkPool pool(2);
        for (int i = 0; i < 50; ++i) {
            futures.push_back(pool.run([&, gate] {
                ++started;
                gate.wait();
                ++finished;
            }));
        }
        while (started.load() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        opener = std::thread([&] {
            // A pool that never drops its queue would hold the test here for ever: after a minute
            // the tasks are let go anyway, and the counts below fail.
            lastDroppedBeforeRelease = futures.back().wait_for(std::chrono::minutes(1)) == std::future_status::ready;
            release.set_value();
        });
    }
    opener.join();
    EXPECT_TRUE(lastDroppedBeforeRelease);
    // The two tasks that were running when the pool ended, and no other, ran to their end.
    EXPECT_EQ(started.load(), 2);
    EXPECT_EQ(finished.load(), 2);
    int dropped = 0;
    for (std::future<void>& future : futures) {
        // A dropped task's future says so instead of waiting for ever.
        try {
            future.get();
        } catch (const std::future_error& e) {
            EXPECT_EQ(e.code(), std::future_errc::broken_promise);
            ++dropped;
        }
    }
    EXPECT_EQ(dropped, 48);
}

// A shared task is done once: by a pool thread, or by the caller that asks for it first; its
// exception reaches the caller either way, and a pool given two tasks starts no more than two
// threads.
TEST(SharedTask, IsDoneOnceByWhoeverComesFirst)
{
    using ovo::platform::SharedTask;
    for (bool busy : {false, true}) {
        SCOPED_TRACE(busy ? "pool busy: the caller does the work" : "pool free: a thread does the work");
        std::promise<void> release;
        std::shared_future<void> gate = release.get_future().share();
        WorkPool pool(1);
        std::future<void> blocker;
        if (busy) blocker = pool.run([gate] { gate.wait(); });
        std::atomic<int> runs{0};
        std::thread::id doneOn;
        SharedTask task(&pool, [&] {
            ++runs;
            doneOn = std::this_thread::get_id();
        });
        SharedTask failing(&pool, [] { throw std::runtime_error("refused"); });
        while (!busy && runs.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        task.finish();
        EXPECT_THROW(failing.finish(), std::runtime_error);
        EXPECT_FALSE(task.valid());
        EXPECT_EQ(runs.load(), 1);
        EXPECT_EQ(doneOn == std::this_thread::get_id(), busy);
        release.set_value();
        if (blocker.valid()) blocker.get();
        EXPECT_LE(pool.startedThreads(), 1);
    }
    WorkPool pool(8);
    pool.run([] {}).get();
    pool.run([] {}).get();
    EXPECT_LE(pool.startedThreads(), 2);
}

TEST(WorkerThreadCount, FollowsTheUsableCoresOrTheChosenCount)
{
    ovo::platform::setWorkerThreadCount(0);
    const int machine = ovo::platform::workerThreadCount();
    EXPECT_GE(machine, 1);
    EXPECT_LE(machine, ovo::platform::kMaxWorkerThreads);

    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    int firstCpu = 0;
    while (!CPU_ISSET(firstCpu, &before)) ++firstCpu;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(firstCpu, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const int heldToOneCore = ovo::platform::workerThreadCount();
    ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
    EXPECT_EQ(heldToOneCore, 1);

    const struct {
        int chosen;
        int expected;
    } rows[] = {{1, 1}, {3, 3}, {20, 20}, {-2, machine}, {0, machine}};
    for (const auto& row : rows) {
        ovo::platform::setWorkerThreadCount(row.chosen);
        EXPECT_EQ(ovo::platform::workerThreadCount(), row.expected) << row.chosen;
    }
    ovo::platform::setWorkerThreadCount(0);
}

}  // namespace
