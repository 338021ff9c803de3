#pragma once

#include "base/result.h"
#include "config/config.h"
#include "platform/command.h"

#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zorvi {

// A JSON document as a Config, by the tolerant rules of the settings file; the error text is the
// reader's ("invalid type: …, expected struct Config").
Result<Config> read_config(const nlohmann::json& doc);

// The record in config.json, or the default record on any problem. Never fails, never writes.
Config load_config();
// load_config's rules applied to the file's bytes: UTF-8, one JSON document with only white space
// around it, the legacy top-level "hotkey" form, else read_config; the default on any failure.
Config config_from_file_text(std::string_view bytes);

// Rewrites config.json whole with the pretty form, creating its folder. The new bytes go to a
// temporary file beside it that is then renamed over it, so a failed write leaves the old file
// as it was. The error text is the system's: "Permission denied (os error 13)".
Result<void> save_config(const Config& config);

// The file form: two-space indentation and a final line feed (258 bytes for the default).
std::string pretty_config(const Config& config);
// The reply form: compact JSON (187 bytes for the default).
std::string compact_config(const Config& config);

// get_config / set_config's answer: the record as compact JSON, or the error text.
Reply reply_config(const Result<Config>& result);

// $XDG_CONFIG_HOME (when absolute) or the home folder's ".config", then "app.zorvi.desktop",
// then "config.json"; "config.json" in the temporary folder when no home folder is known.
std::filesystem::path config_file_path();
// "Desktop" in $HOME, whatever its value; the temporary folder when HOME is unset.
std::filesystem::path default_save_folder();
// capture.save_dir trimmed, taken literally ("~" is not expanded); the default save folder when
// nothing remains.
std::filesystem::path resolve_save_dir(const Config& config);

} // namespace zorvi
