#include "base/atomic_file.h"
#include "base/file_read.h"
#include "base/log.h"
#include "base/utf8.h"
#include "config/config_fields.h"
#include "config/config_file.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <sys/stat.h>
#include <system_error>

namespace zorvi {
namespace {

using namespace config_fields;

// JSON string escaping as the file and the replies need it: only the quotation mark, the
// backslash and U+0000..U+001F; the solidus and all other characters go out as they are.
void append_string(std::string& out, std::string_view text) {
    out += '"';
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
                out += buf;
            } else {
                out += ch;
            }
        }
    }
    out += '"';
}

// Writes the record with two blanks per level and one member per line, or with no white space
// at all when `pretty` is false.
std::string write_config(const Config& config, bool pretty) {
    std::string out;
    auto newline = [&](int depth) {
        if (pretty) {
            out += '\n';
            out.append(static_cast<size_t>(depth) * 2, ' ');
        }
    };
    auto key = [&](const char* k) {
        append_string(out, k);
        out += pretty ? ": " : ":";
    };

    out += '{';
    size_t section_index = 0;
    for_each_section([&](const auto& section) {
        if (section_index++ > 0) {
            out += ',';
        }
        newline(1);
        key(section.key);
        out += '{';
        const auto& values = config.*section.member;
        bool first = true;
        for (const auto& field : section.fields) {
            if (!first) {
                out += ',';
            }
            first = false;
            newline(2);
            key(field.key);
            std::visit(
                [&](auto member) {
                    const auto& v = values.*member;
                    if constexpr (std::is_same_v<std::decay_t<decltype(v)>, bool>) {
                        out += v ? "true" : "false";
                    } else {
                        append_string(out, v);
                    }
                },
                field.member);
        }
        newline(1);
        out += '}';
    });
    newline(0);
    out += '}';
    return out;
}

} // namespace

std::string pretty_config(const Config& config) {
    return write_config(config, true) + "\n";
}

std::string compact_config(const Config& config) {
    return write_config(config, false);
}

namespace {

// The local time as "20260314-131529", for the name a kept file goes under.
std::string file_stamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char text[32] = "0";
    if (::localtime_r(&now, &local) != nullptr) {
        std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    }
    return text;
}

// A settings file that the loader could not read holds what the user set, and only the user
// can tell what went wrong with it: it goes aside under a name that says so before anything
// is written over it.
Result<void> keep_unreadable_file(const std::filesystem::path& target) {
    struct stat info {};
    if (::lstat(target.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size == 0) {
        return ok_result();
    }
    auto bytes = read_whole_file(target, k_config_file_max_bytes);
    if (bytes && parse_config_file(*bytes)) {
        return ok_result();
    }
    const std::string base = target.filename().string() + ".unreadable-" + file_stamp();
    for (unsigned n = 1; n <= 100; ++n) {
        const std::filesystem::path aside =
            target.parent_path() / (n == 1 ? base : base + "-" + std::to_string(n));
        const std::error_code moved = rename_no_replace(target, aside);
        if (!moved) {
            log_line("无法读取的配置文件已保留为 " + path_text(aside));
            return ok_result();
        }
        if (moved != std::errc::file_exists) {
            return Error(os_error_text(moved.value()));
        }
    }
    return Error(os_error_text(EEXIST));
}

StoreCheck check_file_bytes(const Config& config, const std::string& bytes) {
    StoreCheck check;
    check.file_bytes = bytes.size();
    check.fits = bytes.size() <= k_config_file_max_bytes;
    auto read = parse_config_file(bytes);
    check.reads_back = read && *read == config;
    return check;
}

} // namespace

StoreCheck check_storable(const Config& config) {
    return check_file_bytes(config, pretty_config(config));
}

Result<void> save_config(const Config& config) {
    const std::string bytes = pretty_config(config);
    const StoreCheck check = check_file_bytes(config, bytes);
    if (!check.ok()) {
        return Error(os_error_text(check.fits ? EINVAL : EFBIG));
    }
    const std::filesystem::path path = config_file_path();
    if (path.has_parent_path()) {
        std::error_code ec;
        // New folders get 0777 before the umask.
        std::filesystem::create_directories(path.parent_path(), ec);
        if (ec) {
            return Error(os_error_text(ec.value()));
        }
    }
    // Resolved once: the file at the end of a link goes aside, and the new one takes its place
    // there, so that the link still leads to the settings.
    const std::filesystem::path target = write_target(path);
    if (auto kept = keep_unreadable_file(target); !kept) {
        return kept;
    }
    return replace_file(target, bytes);
}

void remove_stale_config_temporaries() {
    const std::filesystem::path target = write_target(config_file_path());
    const std::string name = target.filename().string();
    remove_stale_temporaries(target.parent_path(),
                             [&name](std::string_view t) { return t == name; });
}

Reply reply_config(const Result<Config>& result) {
    if (!result) {
        return Reply::error(result.error().short_text());
    }
    return Reply::json(compact_config(*result));
}

} // namespace zorvi
