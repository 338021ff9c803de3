/*
 * Tests WorkerPool timers made with submit_after alongside immediate submit tasks. Tally counts
 * finished tasks and lets the test wait, up to ten seconds, for a given count.
 */
#include "base/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace zorvi {
namespace {

using namespace std::chrono_literals;

// Counts the tasks that ran and lets the test wait for a number of them.
struct Tally {
    // Notifying under the mutex wakes wait_for, which checks count under the same lock.
    void add() {
        std::lock_guard lock(mutex);
        ++count;
        changed.notify_all();
    }
    bool wait_for(int wanted) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 10s, [&] { return count >= wanted; });
    }
    std::mutex mutex;
    std::condition_variable changed;
    int count = 0;
};

TEST(WorkerPool, TimersAddedFromOtherThreadsWhileWorkersWaitForAnEarlierOneAllRun) {
    WorkerPool pool(2);
    Tally tally;
    // The workers now sleep until this one is due, and every timer added wakes them.
    pool.submit_after(300ms, [&] { tally.add(); });
    // The short sleep lets the workers settle into waiting for the 300 ms timer before others
    // arrive.
    std::this_thread::sleep_for(20ms);
    constexpr int k_threads = 4;
    constexpr int k_timers = 64;
    std::vector<std::thread> adders;
    for (int t = 0; t < k_threads; ++t) {
        adders.emplace_back([&] {
            for (int i = 0; i < k_timers; ++i) {
                // Delays of 1 to 7 ms, all earlier than the first timer, so each new timer must
                // wake the waiting workers.
                pool.submit_after(std::chrono::milliseconds(1 + i % 7), [&] { tally.add(); });
            }
        });
    }
    for (auto& adder : adders) {
        adder.join();
    }
    // Four threads of 64 timers plus the first timer gives 257 tasks.
    EXPECT_TRUE(tally.wait_for(k_threads * k_timers + 1));
}

TEST(WorkerPool, ATimerRunsNoEarlierThanItsDelayAndTasksDoNotWaitForIt) {
    // With one worker, the immediate task running first shows it did not wait behind the pending
    // timer.
    WorkerPool pool(1);
    Tally tally;
    const auto start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration timer_ran{};
    bool task_first = false;
    pool.submit_after(100ms, [&] {
        timer_ran = std::chrono::steady_clock::now() - start;
        tally.add();
    });
    pool.submit([&] {
        task_first = tally.count == 0;
        tally.add();
    });
    ASSERT_TRUE(tally.wait_for(2));
    EXPECT_TRUE(task_first);
    EXPECT_GE(timer_ran, 100ms);
}

} // namespace
} // namespace zorvi
