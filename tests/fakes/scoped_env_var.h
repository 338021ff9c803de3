#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace zorvi {

// Sets (or, with a null value, removes) one environment variable for the guard's life and puts
// the old state back after. Time-zone changes take effect at once.
class ScopedEnvVar {
public:
    ScopedEnvVar(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) {
            m_old = old;
        }
        apply(value);
    }
    ~ScopedEnvVar() { apply(m_old ? m_old->c_str() : nullptr); }
    ScopedEnvVar(const ScopedEnvVar&) = delete;
    ScopedEnvVar& operator=(const ScopedEnvVar&) = delete;

private:
    void apply(const char* value) {
        if (value != nullptr) {
            setenv(m_name.c_str(), value, 1);
        } else {
            unsetenv(m_name.c_str());
        }
        tzset();
    }
    std::string m_name;
    std::optional<std::string> m_old;
};

} // namespace zorvi
