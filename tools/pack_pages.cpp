// Build-time packer: every file at the top of the ui folder becomes one raw Brotli stream keyed
// "/" + its name; the files of ui/shell become the shell's plain-text scripts. The output is a
// C++ source of read-only data, the same bytes for the same input.
//   zorvi_pack_pages <ui folder> <output .cpp> [<folder for the assembled files>]
//
// A page is a skeleton whose marker lines pull in its modules from the page's own folder:
//   <!-- include overlay/drawing.js -->
// The whole marker line is replaced by the module, less the module's leading /* ... */ header,
// which is for readers of the source only. A marker naming no module, a module no page includes
// or includes twice, and a module without its header all stop the build: a page must never be
// served with a piece silently missing. The served files are also written to the optional folder,
// where the page tests load them.
#include "assets/page_policy.h"
#include "base/sha256.h"
#include "cpp_literal.h"

#include <algorithm>
#include <brotli/encode.h>
#include <cstdio>
#include <map>
#include <sstream>

namespace fs = std::filesystem;
using zorvi::tools::read_file;
using zorvi::tools::write_literal;

namespace {

constexpr int window_bits = 22;
constexpr int quality = 11;

struct PageFile {
    std::string name;
    std::vector<uint8_t> bytes;
};

bool is_script(const std::string& name) {
    return name.size() > 3 && name.compare(name.size() - 3, 3, ".js") == 0;
}

// Pages first, then scripts, each group by name: the order the table is stored and iterated in.
bool stored_before(const PageFile& a, const PageFile& b) {
    if (is_script(a.name) != is_script(b.name)) {
        return !is_script(a.name);
    }
    return a.name < b.name;
}

std::optional<std::vector<PageFile>> read_folder(const fs::path& folder, std::string& error) {
    std::vector<PageFile> files;
    std::error_code ec;
    for (const auto& item : fs::directory_iterator(folder, ec)) {
        if (!item.is_regular_file()) {
            continue;
        }
        auto bytes = read_file(item.path());
        if (!bytes) {
            error = "cannot read " + item.path().string();
            return std::nullopt;
        }
        files.push_back({item.path().filename().string(), std::move(*bytes)});
    }
    if (ec) {
        error = "cannot list " + folder.string() + ": " + ec.message();
        return std::nullopt;
    }
    std::sort(files.begin(), files.end(), stored_before);
    return files;
}

constexpr std::string_view marker_open = "<!-- include ";
constexpr std::string_view marker_close = " -->";

bool starts_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool is_module_name(const std::string& name) {
    const fs::path path(name);
    if (path.empty() || path.is_absolute() || path.has_root_name()) {
        return false;
    }
    for (const auto& part : path) {
        if (part == ".." || part == ".") {
            return false;
        }
    }
    const std::string ext = path.extension().string();
    return ext == ".js" || ext == ".css";
}

// Every module of the page folders (the subfolders of ui other than shell), by name relative to
// ui, each marked false until a page includes it.
std::optional<std::map<std::string, bool>> list_modules(const fs::path& folder,
                                                        std::string& error) {
    std::map<std::string, bool> modules;
    std::error_code ec;
    for (const auto& sub : fs::directory_iterator(folder, ec)) {
        if (!sub.is_directory() || sub.path().filename() == "shell") {
            continue;
        }
        for (const auto& item : fs::recursive_directory_iterator(sub.path(), ec)) {
            if (item.is_regular_file()) {
                modules[fs::relative(item.path(), folder).generic_string()] = false;
            }
        }
        if (ec) {
            break;
        }
    }
    if (ec) {
        error = "cannot list " + folder.string() + ": " + ec.message();
        return std::nullopt;
    }
    return modules;
}

std::optional<std::string> module_body(const fs::path& folder, const std::string& name,
                                       std::string& error) {
    auto bytes = read_file(folder / name);
    if (!bytes) {
        error = "cannot read module " + name;
        return std::nullopt;
    }
    const std::string text(bytes->begin(), bytes->end());
    const size_t header_end = text.find("*/\n");
    if (!starts_with(text, "/*") || header_end == std::string::npos) {
        error = "module " + name + " does not begin with its /* ... */ header";
        return std::nullopt;
    }
    std::string body = text.substr(header_end + 3);
    if (body.empty() || body.back() != '\n') {
        error = "module " + name + " does not end with a line break";
        return std::nullopt;
    }
    if (body.find(marker_open) != std::string::npos) {
        error = "module " + name + " includes another module: only pages include";
        return std::nullopt;
    }
    return body;
}

// Replaces each marker line of a page by its module; any other mention of the marker is an error,
// so that a mistyped marker is never served as it stands.
bool assemble(PageFile& page, const fs::path& folder, std::map<std::string, bool>& modules,
              std::string& error) {
    const std::string text(page.bytes.begin(), page.bytes.end());
    std::string out;
    size_t at = 0;
    int line_number = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string_view line = std::string_view(text).substr(at, end - at);
        ++line_number;
        at = end;
        if (line.find(marker_open) == std::string_view::npos) {
            out += line;
            continue;
        }
        const std::string where = page.name + ":" + std::to_string(line_number);
        std::string_view inner = line;
        if (!inner.empty() && inner.back() == '\n') {
            inner.remove_suffix(1);
        }
        if (!starts_with(inner, marker_open) ||
            inner.size() < marker_open.size() + marker_close.size() ||
            inner.substr(inner.size() - marker_close.size()) != marker_close) {
            error = where + ": a marker must be a line of its own: <!-- include <module> -->";
            return false;
        }
        const std::string name(inner.substr(marker_open.size(), inner.size() - marker_open.size() -
                                                                    marker_close.size()));
        auto found = modules.find(name);
        if (!is_module_name(name) || found == modules.end()) {
            error = where + ": no module " + name;
            return false;
        }
        if (found->second) {
            error = where + ": module " + name + " is included twice";
            return false;
        }
        found->second = true;
        auto body = module_body(folder, name, error);
        if (!body) {
            return false;
        }
        out += *body;
    }
    page.bytes.assign(out.begin(), out.end());
    return true;
}

bool assemble_pages(std::vector<PageFile>& pages, const fs::path& folder, std::string& error) {
    auto modules = list_modules(folder, error);
    if (!modules) {
        return false;
    }
    for (PageFile& page : pages) {
        if (!is_script(page.name) && !assemble(page, folder, *modules, error)) {
            return false;
        }
    }
    for (const auto& [name, used] : *modules) {
        if (!used) {
            error = "module " + name + " is included by no page";
            return false;
        }
    }
    return true;
}

bool write_assembled(const std::vector<PageFile>& pages, const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    for (const PageFile& page : pages) {
        if (!zorvi::tools::write_text_file(folder / page.name,
                                           std::string(page.bytes.begin(), page.bytes.end()))) {
            return false;
        }
    }
    return !ec;
}

std::optional<std::vector<uint8_t>> compress(const std::vector<uint8_t>& input) {
    std::vector<uint8_t> out(BrotliEncoderMaxCompressedSize(input.size()) + 16);
    size_t out_size = out.size();
    if (!BrotliEncoderCompress(quality, window_bits, BROTLI_MODE_TEXT, input.size(), input.data(),
                               &out_size, out.data())) {
        return std::nullopt;
    }
    out.resize(out_size);
    return out;
}

// Reads the stream header and the first meta-block header (RFC 7932, section 9): the stream must
// declare the 22-bit window and hold one meta-block, marked last, whose length is the whole file.
class BitReader {
public:
    explicit BitReader(const std::vector<uint8_t>& bytes) : m_bytes(bytes) {}
    std::optional<uint32_t> take(int count) {
        uint32_t value = 0;
        for (int i = 0; i < count; ++i) {
            if (m_bit / 8 >= m_bytes.size()) {
                return std::nullopt;
            }
            uint32_t bit = (m_bytes[m_bit / 8] >> (m_bit % 8)) & 1u;
            value |= bit << i;
            ++m_bit;
        }
        return value;
    }

private:
    const std::vector<uint8_t>& m_bytes;
    size_t m_bit = 0;
};

bool is_single_last_meta_block(const std::vector<uint8_t>& stream, size_t file_size) {
    BitReader bits(stream);
    // WBITS 22 is written as the bit 1 followed by the three bits 22 - 17.
    if (bits.take(1) != 1u || bits.take(3) != uint32_t{window_bits - 17}) {
        return false;
    }
    if (bits.take(1) != 1u) {
        return false; // ISLAST
    }
    auto is_last_empty = bits.take(1);
    if (!is_last_empty) {
        return false;
    }
    if (*is_last_empty == 1u) {
        return file_size == 0;
    }
    auto nibbles_code = bits.take(2);
    if (!nibbles_code || *nibbles_code == 3u) {
        return false;
    }
    auto length_minus_one = bits.take(static_cast<int>((*nibbles_code + 4) * 4));
    return length_minus_one && size_t{*length_minus_one} + 1 == file_size;
}

std::string_view as_text(const std::vector<uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::span<const uint8_t> as_bytes(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s <ui folder> <output .cpp> [<assembled folder>]\n", argv[0]);
        return 2;
    }
    const fs::path folder = argv[1];
    std::string error;
    auto pages = read_folder(folder, error);
    // The shell's own scripts are optional: a build without them injects none.
    std::optional<std::vector<PageFile>> shell = std::vector<PageFile>{};
    if (pages && fs::is_directory(folder / "shell")) {
        shell = read_folder(folder / "shell", error);
    }
    if (!pages || !shell || !assemble_pages(*pages, folder, error)) {
        std::fprintf(stderr, "zorvi_pack_pages: %s\n", error.c_str());
        return 1;
    }
    if (argc == 4 && !write_assembled(*pages, argv[3])) {
        std::fprintf(stderr, "zorvi_pack_pages: cannot write the assembled files to %s\n", argv[3]);
        return 1;
    }

    std::ostringstream out;
    out << "// Generated by zorvi_pack_pages from the ui folder; do not edit.\n"
        << "#include \"assets/packed_table.h\"\n\n"
        << "namespace zorvi {\nnamespace {\n\n";
    std::vector<std::string> hashes;
    std::vector<std::pair<std::string, std::string>> policies;
    for (size_t i = 0; i < pages->size(); ++i) {
        const PageFile& page = (*pages)[i];
        auto stream = compress(page.bytes);
        if (!stream) {
            std::fprintf(stderr, "zorvi_pack_pages: cannot compress %s\n", page.name.c_str());
            return 1;
        }
        // The encoder writes one last meta-block for every page of some size; for a file of a few
        // bytes it may write an uncompressed block and an empty last one, still a standard stream.
        if (!is_single_last_meta_block(*stream, page.bytes.size())) {
            std::fprintf(stderr, "zorvi_pack_pages: note: %s packed as more than one meta-block\n",
                         page.name.c_str());
        }
        if (is_script(page.name)) {
            hashes.push_back(zorvi::script_hash_source(as_text(page.bytes)));
        } else {
            // The page's policy, whose inline scripts are hashed here once rather than at every
            // load.
            std::vector<std::string> inline_hashes;
            for (std::string_view script : zorvi::inline_scripts(as_text(page.bytes))) {
                inline_hashes.push_back(zorvi::script_hash_source(script));
            }
            policies.emplace_back("/" + page.name, zorvi::page_security_policy(inline_hashes));
        }
        out << "// " << page.bytes.size() << " bytes\n"
            << "constexpr uint8_t stream_" << i << "[] =";
        write_literal(out, *stream);
        out << ";\n\n";
    }
    if (!pages->empty()) {
        out << "constexpr PackedEntry entries[] = {\n";
        for (size_t i = 0; i < pages->size(); ++i) {
            out << "    {";
            write_literal(out, as_bytes("/" + (*pages)[i].name));
            out << ", {stream_" << i << ", sizeof stream_" << i << " - 1}},\n";
        }
        out << "};\n\n";
    }
    if (!hashes.empty()) {
        out << "constexpr std::string_view global_script_hashes[] = {\n";
        for (const std::string& hash : hashes) {
            out << "    \"" << hash << "\",\n";
        }
        out << "};\n\n";
    }
    if (!policies.empty()) {
        out << "constexpr PagePolicy page_policies[] = {\n";
        for (const auto& [path, policy] : policies) {
            out << "    {";
            write_literal(out, as_bytes(path));
            out << ", ";
            write_literal(out, as_bytes(policy));
            out << "},\n";
        }
        out << "};\n\n";
    }
    for (size_t i = 0; i < shell->size(); ++i) {
        out << "constexpr char shell_script_" << i << "[] =";
        write_literal(out,
                      as_bytes(std::string((*shell)[i].bytes.begin(), (*shell)[i].bytes.end())));
        out << ";\n\n";
    }
    if (!shell->empty()) {
        out << "constexpr ShellScript shell_scripts[] = {\n";
        for (size_t i = 0; i < shell->size(); ++i) {
            out << "    {";
            write_literal(out, as_bytes((*shell)[i].name));
            out << ", {shell_script_" << i << ", sizeof shell_script_" << i << " - 1}},\n";
        }
        out << "};\n\n";
    }
    // An empty list is an empty span: C++ has no arrays of length zero.
    out << "constexpr PackedTable table = {" << (pages->empty() ? "{}" : "entries") << ", "
        << (hashes.empty() ? "{}" : "global_script_hashes") << ", {}, "
        << (policies.empty() ? "{}" : "page_policies") << "};\n\n"
        << "} // namespace\n\n"
        << "const PackedTable& packed_pages() {\n    return table;\n}\n\n"
        << "std::span<const ShellScript> packed_shell_scripts() {\n    return "
        << (shell->empty() ? "{}" : "shell_scripts") << ";\n}\n\n"
        << "} // namespace zorvi\n";
    if (!zorvi::tools::write_text_file(argv[2], out.str())) {
        std::fprintf(stderr, "zorvi_pack_pages: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
