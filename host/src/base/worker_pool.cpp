/*
 * Runs tasks and delayed tasks on a fixed set of threads that share one mutex, one condition
 * variable, a FIFO queue and a timer list. Each worker moves due timers into the queue, runs the
 * front task without the lock, and otherwise sleeps until woken or until the earliest timer is
 * due.
 */
#include "base/worker_pool.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace zorvi {

WorkerPool::WorkerPool(size_t threads) {
    m_threads.reserve(threads);
    for (size_t i = 0; i < threads; ++i) {
        try {
            // Each thread calls run on this pool, so the pool must outlive them; stop joins them
            // before destruction ends.
            m_threads.emplace_back([this] { run(); });
        } catch (const std::system_error&) {
            // A worker that cannot start is a broken invariant.
            std::fputs("[zorvi] cannot start a worker thread\n", stderr);
            std::abort();
        }
    }
}

WorkerPool::~WorkerPool() {
    stop();
}

void WorkerPool::stop() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        // Only pending timers are dropped; tasks already in the queue still run before the workers
        // return.
        m_timers.clear();
    }
    m_wake.notify_all();
    for (auto& t : m_threads) {
        if (t.joinable()) {
            t.join();
        }
    }
}

void WorkerPool::submit(std::function<void()> task) {
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(task));
    }
    m_wake.notify_one();
}

void WorkerPool::submit_after(std::chrono::milliseconds delay, std::function<void()> task) {
    {
        std::lock_guard lock(m_mutex);
        m_timers.emplace_back(std::chrono::steady_clock::now() + delay, std::move(task));
    }
    // Every worker is woken, because a sleeping one may be waiting on a later deadline than this
    // new timer's.
    m_wake.notify_all();
}

void WorkerPool::run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        auto now = std::chrono::steady_clock::now();
        // Move due timers to the queue, earliest first.
        std::sort(m_timers.begin(), m_timers.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        while (!m_timers.empty() && m_timers.front().first <= now) {
            m_queue.push_back(std::move(m_timers.front().second));
            m_timers.erase(m_timers.begin());
        }
        if (!m_queue.empty()) {
            auto task = std::move(m_queue.front());
            m_queue.pop_front();
            lock.unlock();
            task();
            lock.lock();
            continue;
        }
        // Reached only with an empty queue, so stop lets the queued tasks finish first.
        if (m_stopping) {
            return;
        }
        if (m_timers.empty()) {
            m_wake.wait(lock);
        } else {
            // A copy: the wait lets go of the lock, and a timer added meanwhile may move the
            // vector's elements.
            const auto deadline = m_timers.front().first;
            m_wake.wait_until(lock, deadline);
        }
    }
}

} // namespace zorvi
