#pragma once

#include <functional>

namespace zorvi {

// The process's event loop as the composition root drives it around the shell's own run: the
// termination requests it turns into main-thread calls, and the steps it runs after the shell
// has returned, while workers still need the main thread to answer them.
class MainLoop {
public:
    virtual ~MainLoop() = default;

    // Calls `handler` on the main thread each time the process is asked to terminate (SIGTERM,
    // SIGINT), instead of ending it there and then.
    virtual void on_termination(std::function<void()> handler) = 0;
    // Runs one step of the loop on the main thread, waiting for an event when none is ready.
    virtual void step() = 0;
    // Ends the wait of a step from any thread.
    virtual void wake() = 0;
};

} // namespace zorvi
