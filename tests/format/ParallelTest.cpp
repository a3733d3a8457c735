// The strong format's pool of threads and its background writer: every piece done once in every round,
// a piece's failure raised to the caller and the pool still whole after it, tasks run one after the other.
#include "format/Parallel.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

using quillock::format::BackgroundTask;
using quillock::format::WorkerPool;

TEST(WorkerPool, DoesEveryPieceOnceInEveryRoundOnThreadsKeptForTheRun)
{
    WorkerPool pool;
    std::mutex lock;
    std::set<std::thread::id> threads;
    const std::size_t counts[] = { 0, 1, 2, 7, 64, 65, 1000, 3, 64 };
    for (int repeat = 0; repeat < 50; ++repeat) {
        for (std::size_t count : counts) {
            std::vector<std::atomic<int>> done(count);
            pool.For(count, [&](std::size_t i) {
                done[i].fetch_add(1);
                std::lock_guard<std::mutex> hold(lock);
                threads.insert(std::this_thread::get_id());
            });
            for (std::size_t i = 0; i < count; ++i)
                ASSERT_EQ(done[i].load(), 1) << "piece " << i << " of " << count;
        }
    }
    // Never more threads than the pool's own and the caller, however many rounds ran.
    EXPECT_LE(threads.size(), std::size_t(std::min(8u, platform::UsableCores())));
}

// Pinned to one core (taskset), the pool starts no threads that would only take turns with the caller.
TEST(WorkerPool, PinnedToOneCoreRunsEveryPieceOnTheCaller)
{
    std::set<std::thread::id> threads;
    std::thread([&] {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(0, &one);
        ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0); // this thread only
        EXPECT_EQ(platform::UsableCores(), 1u);
        WorkerPool pool;
        std::mutex lock;
        // Each piece gives the core away for a moment, so that any other thread would get pieces too.
        for (int round = 0; round < 5; ++round)
            pool.For(64, [&](std::size_t) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                std::lock_guard<std::mutex> hold(lock);
                threads.insert(std::this_thread::get_id());
            });
    }).join();
    EXPECT_EQ(threads.size(), 1u);
}

TEST(WorkerPool, AFailingPieceIsRaisedToTheCallerAndThePoolGoesOn)
{
    WorkerPool pool;
    for (std::size_t failing : { std::size_t(0), std::size_t(37), std::size_t(63) }) {
        SCOPED_TRACE(failing);
        std::atomic<int> ran { 0 };
        EXPECT_THROW(pool.For(64,
                              [&](std::size_t i) {
                                  ran.fetch_add(1);
                                  if (i == failing)
                                      throw std::runtime_error("piece failed");
                              }),
                     std::runtime_error);
        EXPECT_GE(ran.load(), 1);
        EXPECT_LE(ran.load(), 64);
        // The next round is whole.
        std::atomic<int> next { 0 };
        pool.For(64, [&](std::size_t) { next.fetch_add(1); });
        EXPECT_EQ(next.load(), 64);
    }
}

TEST(BackgroundTask, RunsTasksInTurnAndRaisesAFailureAtTheNextWait)
{
    BackgroundTask task;
    std::vector<int> order; // touched by one task at a time only
    for (int i = 0; i < 100; ++i)
        task.Run([&order, i] { order.push_back(i); });
    task.Wait();
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(order[std::size_t(i)], i);

    task.Run([] { throw std::runtime_error("write failed"); });
    EXPECT_THROW(task.Wait(), std::runtime_error);
    task.Wait(); // raised once

    // A failure the next Run finds is raised there, and its task is not run.
    bool ran = false;
    task.Run([] { throw std::runtime_error("write failed"); });
    EXPECT_THROW(task.Run([&] { ran = true; }), std::runtime_error);
    task.Wait();
    EXPECT_FALSE(ran);

    // Settle waits and drops the failure: a stream given up reports its own reason.
    task.Run([] { throw std::runtime_error("write failed"); });
    task.Settle();
    EXPECT_NO_THROW(task.Wait());
}
