// The settings file: whatever bytes the file holds, loading gives a record, and every record
// survives the file form, the reply form and a real save followed by a load unchanged.
#include "base/utf8.h"
#include "config/config_file.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_home.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace zorvi {
namespace {

std::string file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The checks of a record however it was made. The rule that trailing bytes after the document
// make the file unreadable is left to the unit tests until a NUL byte after the document is
// refused too (hardening item 3, mended on its own branch).
void check_record(const Config& config, bool with_file) {
    const std::string pretty = pretty_config(config);
    require(is_valid_utf8(pretty), "the file form is UTF-8");
    require(pretty.size() >= 2 && pretty.compare(pretty.size() - 2, 2, "}\n") == 0,
            "the file form ends with the closing brace and one line feed");
    require(config_from_file_text(pretty) == config, "the file form reads back to the record");

    const std::string compact = compact_config(config);
    require(compact.find_first_of("\n\r\t") == std::string::npos, "the reply form is compact");
    auto doc = nlohmann::json::parse(compact, nullptr, false);
    require(!doc.is_discarded(), "the reply form is JSON");
    require(doc == nlohmann::json::parse(pretty), "both forms hold the same document");
    auto read = read_config(doc);
    require(read.ok() && *read == config, "the reply form reads back to the record");

    if (!with_file) {
        return;
    }
    // A save syncs the disk, so one record an input goes through the file.
    require(save_config(config).ok(), "saving into a writable folder succeeds");
    require(file_bytes(config_file_path()) == pretty, "the saved file is the file form");
    require(load_config() == config, "loading the saved file gives the record");
}

std::string text_field(FuzzedDataProvider& in) {
    return lossy_utf8(in.ConsumeRandomLengthString(64));
}

} // namespace
} // namespace zorvi

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zorvi;
    private_home();
    // The bytes as the file's content.
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    check_record(config_from_file_text(bytes), false);

    // The same bytes as the eight values of a record, control characters and all.
    FuzzedDataProvider in(data, size);
    Config config;
    config.general.language = text_field(in);
    config.general.launch_at_login = in.ConsumeBool();
    config.hotkeys.capture = text_field(in);
    config.capture.save_dir = text_field(in);
    config.capture.auto_save = in.ConsumeBool();
    config.capture.mode_bar = in.ConsumeBool();
    config.capture.magnifier = in.ConsumeBool();
    config.capture.ocr_lang = in.ConsumeRemainingBytesAsString();
    config.capture.ocr_lang = lossy_utf8(config.capture.ocr_lang);
    check_record(config, true);
    return 0;
}
