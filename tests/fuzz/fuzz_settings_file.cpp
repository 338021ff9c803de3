// The settings file: whatever bytes the file holds, loading gives a record, and every record
// survives the file form, the reply form and a real save followed by a load unchanged. And the
// writer's round trip through the command: whatever set_config accepts (the input's bytes as a
// record, or a made record, near the size the loader reads), the next start loads back equal;
// whatever it refuses leaves the file as it was.
#include "base/utf8.h"
#include "commands/config_commands.h"
#include "config/config_file.h"
#include "fakes/fake_platform.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_home.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>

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

std::optional<std::string> file_now() {
    std::ifstream in(config_file_path(), std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// set_config on fakes with `submitted` as its argument, and what the next start makes of it.
void check_set_config(const nlohmann::json& submitted) {
    FakePlatform fakes;
    App app;
    fakes.wire(app);
    const auto before = file_now();
    CommandCall call;
    call.name = "set_config";
    call.payload = nlohmann::json{{"config", submitted}};
    const Reply reply = set_config(app, call);
    if (reply.kind != Reply::Kind::Json) {
        require(reply.kind == Reply::Kind::Error, "set_config answers a record or an error");
        require(file_now() == before, "a refused record leaves the file as it was");
        return;
    }
    auto replied = read_config(nlohmann::json::parse(reply.text));
    require(replied.ok(), "the reply is a record");
    require(*replied == app.state.config.get(), "the reply is the stored record");
    require(load_config() == *replied, "the next start loads what set_config accepted");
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

    // The input as the argument of set_config, when it is JSON; the made record, as
    // set_config normalises it; and, for one input in 64 (the record is a mebibyte, and
    // slow under the sanitizers), that record with its save folder grown to a few bytes either
    // side of the size the loader reads.
    if (auto doc = nlohmann::json::parse(bytes, nullptr, false); !doc.is_discarded()) {
        check_set_config(doc);
    }
    config.general.language = size % 2 == 0 ? "zh" : "en";
    config.hotkeys.capture = Hotkeys{}.capture;
    check_set_config(nlohmann::json::parse(compact_config(config)));
    const std::string pretty = pretty_config(config);
    if (size % 64 == 0 && pretty.size() < k_config_file_max_bytes) {
        const size_t grow = k_config_file_max_bytes - pretty.size();
        config.capture.save_dir += std::string(grow - 8 + size % 17, 'x');
        check_set_config(nlohmann::json::parse(compact_config(config)));
    }
    return 0;
}
