#pragma once

#include "base/result.h"
#include "config/config.h"
#include "platform/command.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zorvi {

// A JSON document as a Config, by the tolerant rules of the settings file; the error text is the
// reader's ("invalid type: …, expected struct Config").
Result<Config> read_config(const nlohmann::json& doc);

// The largest settings file the loader reads. No record comes near it; a bigger file is read as
// unreadable, so that a runaway file costs neither the time nor the memory of parsing it.
inline constexpr size_t k_config_file_max_bytes = 1024 * 1024;

// The record in config.json, or the default record on any problem. Never fails, never writes.
Config load_config();
// load_config's rules applied to the file's bytes: UTF-8, one JSON document with only white space
// around it, the legacy top-level "hotkey" form, else read_config; the error says which failed.
Result<Config> parse_config_file(std::string_view bytes);
// parse_config_file, with the default record on any failure.
Config config_from_file_text(std::string_view bytes);

// Whether the file form of a record loads back to the same record, which the next start needs:
// a file over k_config_file_max_bytes does not load at all.
struct StoreCheck {
    size_t file_bytes = 0;
    bool fits = false;
    bool reads_back = false;
    bool ok() const { return fits && reads_back; }
};
StoreCheck check_storable(const Config& config);

// Rewrites config.json whole with the pretty form, creating its folder. The new bytes go to a
// temporary file beside it that is then renamed over it, so a failed write leaves the old file
// as it was. A file there that the loader cannot read is first kept beside it as
// "config.json.unreadable-{local time}" (one log line names it), so that writing the settings
// never loses one the user made; an empty file holds nothing to keep. A record whose file would
// not load back is refused with the text of EFBIG or EINVAL and nothing is written. The error
// text is the system's: "Permission denied (os error 13)".
Result<void> save_config(const Config& config);

// Removes the temporary files of settings writes that were cut off (the writer killed before its
// rename). Start-up runs it once; every save does it too.
void remove_stale_config_temporaries();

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
