/*
 * Tracks which environment variables the program set for itself. set_own_env sets a variable only
 * when it is absent and appends its name to the comma-separated list in ZORVI_OWN_ENV. user_set
 * and user_environment read that list back to leave those names out.
 */
#include "platform/linux/own_env.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

extern char** environ;

namespace zorvi {
namespace {

constexpr const char* k_own_list = "ZORVI_OWN_ENV";

std::vector<std::string> own_names() {
    // The list variable's own name always comes first, so user_environment drops ZORVI_OWN_ENV
    // itself and user_set answers false for it.
    std::vector<std::string> names{k_own_list};
    const char* list = std::getenv(k_own_list);
    std::istringstream in(list != nullptr ? list : "");
    for (std::string name; std::getline(in, name, ',');) {
        if (!name.empty()) {
            names.push_back(name);
        }
    }
    return names;
}

} // namespace

bool user_set(const char* name) {
    if (std::getenv(name) == nullptr) {
        return false;
    }
    for (const auto& own : own_names()) {
        if (own == name) {
            return false;
        }
    }
    return true;
}

bool set_own_env(const char* name, const char* value) {
    if (std::getenv(name) != nullptr) {
        return false;
    }
    if (::setenv(name, value, 0) != 0) {
        return false;
    }
    const char* list = std::getenv(k_own_list);
    // With no list or an empty list this starts from nothing, so the first name gives "A" and the
    // next gives "A,B", with no leading comma.
    std::string names = list != nullptr && *list != '\0' ? std::string(list) + "," : "";
    ::setenv(k_own_list, (names + name).c_str(), 1);
    return true;
}

std::vector<std::string> user_environment() {
    const auto own = own_names();
    std::vector<std::string> env;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const char* eq = std::strchr(*entry, '=');
        const std::string name(*entry, eq != nullptr ? static_cast<size_t>(eq - *entry)
                                                     : std::strlen(*entry));
        bool is_own = false;
        for (const auto& o : own) {
            is_own = is_own || o == name;
        }
        if (!is_own) {
            env.emplace_back(*entry);
        }
    }
    return env;
}

} // namespace zorvi
