#include "base/atomic_file.h"
#include "config/config_fields.h"
#include "config/config_file.h"

#include <cstdio>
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

Result<void> save_config(const Config& config) {
    const std::filesystem::path path = config_file_path();
    if (path.has_parent_path()) {
        std::error_code ec;
        // New folders get 0777 before the umask.
        std::filesystem::create_directories(path.parent_path(), ec);
        if (ec) {
            return Error(os_error_text(ec.value()));
        }
    }
    return replace_file(path, pretty_config(config));
}

Reply reply_config(const Result<Config>& result) {
    if (!result) {
        return Reply::error(result.error().short_text());
    }
    return Reply::json(compact_config(*result));
}

} // namespace zorvi
