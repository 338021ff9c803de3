/*
 * Keeps windows in a label-keyed map plus a creation-order list and updates both, while logging
 * visibility, focus, title and close requests in call order for tests to assert on. Most calls
 * lock one recursive mutex, so flush_closes can call run_deferred under its own lock. Close either
 * removes the window at once or, with defer_close, queues it until run_deferred or flush_closes
 * runs. user_closes acts as the window manager and notifies the closed handler. Geometry is stored
 * in logical units and multiplied by scale on the way out.
 */
#include "fakes/fake_shell.h"

#include <algorithm>
#include <cmath>

namespace zorvi {

// Callers hold m_mutex; the pointer stays valid only until that window is erased from the map.
FakeShell::Window* FakeShell::find(std::string_view label) {
    auto it = windows.find(std::string(label));
    return it == windows.end() ? nullptr : &it->second;
}

void FakeShell::post(std::function<void()> task) {
    // Runs the task at once on the calling thread, so posted work has finished before post
    // returns.
    task();
}

void FakeShell::request_exit(int code) {
    std::lock_guard lock(m_mutex);
    exit_code = code;
}

Result<void> FakeShell::build_window(const WindowDesc& desc) {
    std::lock_guard lock(m_mutex);
    // A set fail_build and a duplicate label both fail before anything is recorded, leaving builds
    // unchanged.
    if (fail_build) {
        return Error(*fail_build);
    }
    if (find(desc.label) != nullptr) {
        return Error("a window with label `" + desc.label + "` already exists");
    }
    Window w;
    w.desc = desc;
    w.visible = desc.visible;
    w.title = desc.title;
    w.size = desc.inner_size;
    // A description without a position puts the window at the origin.
    w.position = desc.position.value_or(PointD{});
    windows[desc.label] = w;
    order.push_back(desc.label);
    ++builds;
    return ok_result();
}

bool FakeShell::has_window(std::string_view label) {
    std::lock_guard lock(m_mutex);
    return find(label) != nullptr;
}

std::vector<std::string> FakeShell::window_labels() {
    std::lock_guard lock(m_mutex);
    return order;
}

void FakeShell::show(std::string_view label) {
    std::lock_guard lock(m_mutex);
    log.push_back("show " + std::string(label));
    if (auto* w = find(label)) {
        w->visible = true;
    }
}

void FakeShell::hide(std::string_view label) {
    std::lock_guard lock(m_mutex);
    log.push_back("hide " + std::string(label));
    if (auto* w = find(label)) {
        w->visible = false;
    }
}

void FakeShell::close(std::string_view label) {
    std::lock_guard lock(m_mutex);
    // Every request is recorded and logged, even a deferred one or one for an unknown label.
    closes_requested.emplace_back(label);
    log.push_back("close " + std::string(label));
    if (defer_close) {
        m_pending_close.emplace_back(label);
        return;
    }
    windows.erase(std::string(label));
    order.erase(std::remove(order.begin(), order.end(), std::string(label)), order.end());
}

void FakeShell::set_closed_handler(std::function<void(const std::string& label)> listener) {
    closed_handler = std::move(listener);
}

void FakeShell::user_closes(const std::string& label) {
    {
        std::lock_guard lock(m_mutex);
        windows.erase(label);
        order.erase(std::remove(order.begin(), order.end(), label), order.end());
    }
    // Called after the lock is released and after the window has left both windows and order.
    if (closed_handler) {
        closed_handler(label);
    }
}

void FakeShell::run_deferred() {
    std::lock_guard lock(m_mutex);
    for (const auto& label : m_pending_close) {
        windows.erase(label);
        order.erase(std::remove(order.begin(), order.end(), label), order.end());
    }
    m_pending_close.clear();
}

void FakeShell::flush_closes() {
    std::lock_guard lock(m_mutex);
    // Counts the flush, then carries out the queued closes; the recursive mutex lets run_deferred
    // lock again.
    ++flushes;
    run_deferred();
}

void FakeShell::unminimize(std::string_view label) {
    std::lock_guard lock(m_mutex);
    log.push_back("unminimize " + std::string(label));
    if (auto* w = find(label)) {
        w->minimized = false;
    }
}

void FakeShell::focus(std::string_view label) {
    std::lock_guard lock(m_mutex);
    log.push_back("focus " + std::string(label));
    if (auto* w = find(label)) {
        w->focused = true;
    }
}

void FakeShell::set_title(std::string_view label, std::string_view title) {
    std::lock_guard lock(m_mutex);
    log.push_back("title " + std::string(label) + " " + std::string(title));
    if (auto* w = find(label)) {
        w->title = title;
    }
}

Result<void> FakeShell::set_size(std::string_view label, SizeD logical) {
    std::lock_guard lock(m_mutex);
    auto* w = find(label);
    if (w == nullptr) {
        return Error("window not found");
    }
    // Rounding follows std::round, so 100.5 becomes 101 and 100.4 becomes 100.
    w->size = whole_pixels ? SizeD{std::round(logical.width), std::round(logical.height)} : logical;
    return ok_result();
}

Result<void> FakeShell::set_position(std::string_view label, PointD logical) {
    std::lock_guard lock(m_mutex);
    auto* w = find(label);
    if (w == nullptr) {
        return Error("window not found");
    }
    w->position = whole_pixels ? PointD{std::round(logical.x), std::round(logical.y)} : logical;
    return ok_result();
}

Result<double> FakeShell::scale_factor(std::string_view label) {
    std::lock_guard lock(m_mutex);
    if (find(label) == nullptr) {
        return Error("window not found");
    }
    // Every known window reports the same shell-wide scale.
    return scale;
}

Result<PointI> FakeShell::outer_position(std::string_view label) {
    std::lock_guard lock(m_mutex);
    auto* w = find(label);
    if (w == nullptr) {
        return Error("window not found");
    }
    // Converts logical to physical by multiplying by scale and truncating: an x of 10.6 at scale 2
    // gives 21.
    return PointI{static_cast<int32_t>(w->position.x * scale),
                  static_cast<int32_t>(w->position.y * scale)};
}

Result<SizeU> FakeShell::inner_size(std::string_view label) {
    std::lock_guard lock(m_mutex);
    auto* w = find(label);
    if (w == nullptr) {
        return Error("window not found");
    }
    return SizeU{static_cast<uint32_t>(w->size.width * scale),
                 static_cast<uint32_t>(w->size.height * scale)};
}

Result<SizeU> FakeShell::outer_size(std::string_view label) {
    // No frame is modelled, so the outer size equals the inner size.
    return inner_size(label);
}

Result<bool> FakeShell::is_visible(std::string_view label) {
    std::lock_guard lock(m_mutex);
    auto* w = find(label);
    if (w == nullptr) {
        return Error("window not found");
    }
    return w->visible;
}

void FakeShell::emit_to(std::string_view label, std::string_view event,
                        std::string_view json_payload) {
    std::lock_guard lock(m_mutex);
    events.push_back({std::string(label), std::string(event), std::string(json_payload)});
}

void FakeShell::activate_app() {
    std::lock_guard lock(m_mutex);
    ++activations;
}

void FakeShell::set_command_handler(CommandHandler h) {
    handler = std::move(h);
}

} // namespace zorvi
