#pragma once

#include "base/result.h"
#include "config/config.h"
#include "platform/command.h"

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

namespace zorvi {

// A JSON document as a Config, by the tolerant rules of the settings file; the error text is the
// reader's ("invalid type: …, expected struct Config").
Result<Config> read_config(const nlohmann::json& doc);

// The record in config.json, or the default record on any problem. Never fails, never writes.
Config load_config();

// Rewrites config.json whole with the pretty form.
Result<void> save_config(const Config& config);

// The file form: two-space indentation and a final line feed (258 bytes for the default).
std::string pretty_config(const Config& config);
// The reply form: compact JSON (187 bytes for the default).
std::string compact_config(const Config& config);

// get_config / set_config's answer: the record as compact JSON, or the error text.
Reply reply_config(const Result<Config>& result);

std::filesystem::path config_file_path();
std::filesystem::path default_save_folder();
std::filesystem::path resolve_save_dir(const Config& config);

} // namespace zorvi
