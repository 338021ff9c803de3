#pragma once

#include "base/log.h"
#include "context/app.h"
#include "fakes/fake_opener.h"
#include "fakes/fake_screen.h"
#include "fakes/fake_shell.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>
#include <regex>
#include <string>
#include <vector>

namespace zorvi {

// A plain window of the shell under `label`.
inline WindowDesc plain_window(const char* label, bool visible = false) {
    WindowDesc w;
    w.label = label;
    w.visible = visible;
    return w;
}

// An application over a fake shell and a fake screen, with the log lines kept in memory:
// without the prefix and line feed, and with every "{n}ms" duration written as "Nms" so that
// lines compare as literals.
class CaptureFixture : public ::testing::Test {
protected:
    CaptureFixture() {
        app.platform.shell = &shell;
        app.platform.screen = &screen;
        app.platform.opener = &opener;
        set_log_sink([this](const std::string& line) {
            std::lock_guard lock(m_log_mutex);
            m_raw_log.push_back(line);
        });
    }
    ~CaptureFixture() override { set_log_sink({}); }

    std::vector<std::string> raw_lines() {
        std::lock_guard lock(m_log_mutex);
        return m_raw_log;
    }
    std::vector<std::string> lines() {
        static const std::regex duration("用时 [0-9]+ms");
        std::vector<std::string> out;
        for (const auto& raw : raw_lines()) {
            std::string line = raw;
            if (line.starts_with("[zorvi] ")) {
                line.erase(0, 8);
            }
            if (line.ends_with('\n')) {
                line.pop_back();
            }
            out.push_back(std::regex_replace(line, duration, "用时 Nms"));
        }
        return out;
    }
    void clear_log() {
        std::lock_guard lock(m_log_mutex);
        m_raw_log.clear();
    }

    FakeShell shell;
    FakeScreen screen;
    FakeOpener opener;
    App app;

private:
    std::mutex m_log_mutex;
    std::vector<std::string> m_raw_log;
};

} // namespace zorvi
