#pragma once

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>

namespace zorvi {

// A value behind its own mutex. Every use locks, does one step and unlocks. A step that fails
// by throwing poisons the value: the next lock ends the process, since the value may be half
// changed.
template <typename T> class Guarded {
public:
    explicit Guarded(const char* name, T initial = T{})
        : m_name(name), m_value(std::move(initial)) {}

    template <typename F> auto with(F&& step) {
        std::lock_guard lock(m_mutex);
        if (m_poisoned) {
            std::fprintf(stderr, "[zorvi] state %s poisoned by a failed step\n", m_name);
            std::abort();
        }
        try {
            return std::forward<F>(step)(m_value);
        } catch (...) {
            m_poisoned = true;
            throw;
        }
    }

    T get() {
        return with([](T& v) { return v; });
    }
    void set(T value) {
        with([&](T& v) { v = std::move(value); });
    }
    T take() {
        return with([](T& v) { return std::exchange(v, T{}); });
    }

private:
    const char* m_name;
    std::mutex m_mutex;
    bool m_poisoned = false;
    T m_value;
};

} // namespace zorvi
