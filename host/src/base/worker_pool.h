#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zorvi {

// A small fixed pool that carries the asynchronous tasks (text recognition of a region, the
// self-test loop). Tasks run in submission order per free worker; the destructor finishes the
// queued tasks and joins.
class WorkerPool {
public:
    explicit WorkerPool(size_t threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Runs the queued tasks, drops the timers that have not fired and joins the workers.
    // Idempotent; the destructor calls it.
    void stop();

    void submit(std::function<void()> task);
    // Runs `task` on the pool after `delay`, without keeping a worker asleep meanwhile.
    void submit_after(std::chrono::milliseconds delay, std::function<void()> task);

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_queue;
    std::vector<std::pair<std::chrono::steady_clock::time_point, std::function<void()>>> m_timers;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

} // namespace zorvi
