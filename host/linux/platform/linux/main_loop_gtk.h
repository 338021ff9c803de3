#pragma once

#include "platform/main_loop.h"

#include <vector>

namespace zorvi {

// The GLib main loop of GTK's main context. Constructing it initialises GTK with the program's
// arguments, so the thread that constructs it is the main thread.
class MainLoopGtk final : public MainLoop {
public:
    MainLoopGtk(int& argc, char**& argv);
    ~MainLoopGtk() override;
    MainLoopGtk(const MainLoopGtk&) = delete;
    MainLoopGtk& operator=(const MainLoopGtk&) = delete;

    void on_termination(std::function<void()> handler) override;
    void step() override;
    void wake() override;

private:
    std::function<void()> m_termination;
    std::vector<unsigned> m_sources;
};

} // namespace zorvi
