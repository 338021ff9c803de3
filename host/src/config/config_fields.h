#pragma once

// The shape of Config as data: the sections and their fields in key order. The reader and both
// writers walk these tables, so a new setting is one more row here.

#include "config/config.h"

#include <array>
#include <variant>

namespace zorvi::config_fields {

template <typename S> struct Field {
    const char* key;
    std::variant<std::string S::*, bool S::*> member;
};

template <typename S, size_t N> struct Section {
    const char* key;
    // The reader's name for the section's shape in its error texts.
    const char* expected;
    S Config::*member;
    std::array<Field<S>, N> fields;
};

inline const Section<General, 2> k_general{
    "general",
    "struct General",
    &Config::general,
    {{{"language", &General::language}, {"launch_at_login", &General::launch_at_login}}}};

inline const Section<Hotkeys, 1> k_hotkeys{
    "hotkeys", "struct Hotkeys", &Config::hotkeys, {{{"capture", &Hotkeys::capture}}}};

inline const Section<Capture, 5> k_capture{"capture",
                                           "struct Capture",
                                           &Config::capture,
                                           {{{"save_dir", &Capture::save_dir},
                                             {"auto_save", &Capture::auto_save},
                                             {"mode_bar", &Capture::mode_bar},
                                             {"magnifier", &Capture::magnifier},
                                             {"ocr_lang", &Capture::ocr_lang}}}};

inline constexpr size_t k_section_count = 3;

// Calls `f` with each section, in the record's key order.
template <typename F> void for_each_section(F&& f) {
    f(k_general);
    f(k_hotkeys);
    f(k_capture);
}

} // namespace zorvi::config_fields
