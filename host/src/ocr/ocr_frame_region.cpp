/*
 * Crops one display's frame of the current capture to a region, encodes it as PNG, writes it to a
 * fresh temporary file and runs recognition on that file. The lines that come back are turned into
 * a JSON array for the reply. ocr_region queues the work on app.pool, and the worker converts the
 * result, or any exception, into one Reply. The session lock is held only while the frame is
 * found, cropped and encoded. The PNG bytes are dropped before recognition, the file is unlinked
 * once recognize_text returns, and each attempt notes a recogniser use so the idle release is
 * armed again.
 */
#include "ocr/ocr_frame_region.h"

#include "base/atomic_file.h"
#include "base/clock.h"
#include "base/fd_io.h"
#include "base/file_write.h"
#include "base/log.h"
#include "base/temp_folder.h"
#include "base/utf8.h"
#include "capture/crop.h"
#include "ocr/recognize_text.h"
#include "ocr/recognizer_upkeep.h"
#include "output/png.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <exception>
#include <filesystem>
#include <system_error>
#include <unistd.h>

#include <nlohmann/json.hpp>

namespace zorvi {
namespace {

// Numbers the temporary files of this process. The temporary folder is shared with every
// local user, so a name that others can predict is never opened unless this call created it.
std::atomic<uint64_t> temp_file_seq{0};

// Wraps an errno value in an Error that carries the system's text for it.
Error file_error(int err) {
    return Error(os_error_text(err));
}

// Writes the bytes to a new file of mode 0600 that no other request shares. A file whose
// write fails part way is left where it is.
Result<std::filesystem::path> write_temp_png(const std::vector<uint8_t>& png) {
    const std::filesystem::path dir = temp_folder();
    // The pid keeps processes apart in the shared folder, and the sequence number keeps calls
    // within one process apart.
    const std::string prefix = "zorvi-ocr-" + std::to_string(::getpid()) + "-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path path = dir / (prefix + std::to_string(temp_file_seq++) + ".png");
        int fd = open_new_file(path, 0600);
        // A name that exists already moves on to the next number. After 100 taken names the call
        // gives up with the EEXIST text.
        if (fd < 0 && errno == EEXIST) {
            continue;
        }
        if (fd < 0) {
            return file_error(errno);
        }
        if (int err = write_all(fd, png); err != 0) {
            ::close(fd);
            return file_error(err);
        }
        // A close interrupted by a signal is not reported as a failure, and the path is returned.
        if (::close(fd) != 0 && errno != EINTR) {
            return file_error(errno);
        }
        return path;
    }
    return file_error(EEXIST);
}

nlohmann::ordered_json line_json(const OcrLine& line) {
    nlohmann::ordered_json j;
    j["text"] = line.text;
    j["x"] = line.x;
    j["y"] = line.y;
    j["w"] = line.w;
    j["h"] = line.h;
    return j;
}

} // namespace

Result<std::vector<OcrLine>> ocr_frame_region(App& app, const FrameRegion& region) {
    const MonoTime t0 = mono_now();
    // The message language is read under the config lock, which is released again before the
    // session lock is taken.
    const bool chinese = app.state.config.with([](Config& c) { return is_chinese(c); });
    // Only the frame lookup, the crop and the encoding run under the session lock; recognition
    // runs after it is released.
    auto png = app.state.session.with(
        [&](std::optional<CaptureSession>& session) -> Result<std::vector<uint8_t>> {
            if (!session) {
                return Error(chinese ? "没有进行中的截图" : "No capture in progress");
            }
            // The frame is matched by display id, and the first frame with that id wins.
            auto frame =
                std::find_if(session->frames.begin(), session->frames.end(),
                             [&](const DisplayFrame& f) { return f.display_id == region.monitor; });
            if (frame == session->frames.end()) {
                return Error(chinese ? "找不到该显示器的帧" : "No frame for this display");
            }
            return encode_png(
                crop_image(frame->image, region.x, region.y, region.width, region.height));
        });
    if (!png) {
        // Only the short text of a lookup or encoding error is kept.
        return Error(png.error().short_text());
    }
    const auto languages =
        app.state.config.with([](Config& c) { return recognition_languages(c.capture.ocr_lang); });
    auto path = write_temp_png(*png);
    if (!path) {
        return path.error();
    }
    // The bytes are on disk now; clearing and shrinking asks for their memory back while the
    // engine runs.
    png->clear();
    png->shrink_to_fit();
    auto lines = recognize_text(*app.platform.recognizer, path_text(*path), languages);
    ::unlink(path->c_str());
    // Counts as a use even when recognition failed, so the release timer restarts either way.
    note_recognizer_use(app);
    if (!lines) {
        return Error(lines.error().short_text());
    }
    log_line("OCR " + std::to_string(lines->size()) + " 行，用时 " +
             std::to_string(elapsed_ms(t0)) + "ms");
    return lines;
}

std::string ocr_lines_json(const std::vector<OcrLine>& lines) {
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const auto& line : lines) {
        array.push_back(line_json(line));
    }
    // Compact output with no indentation. Invalid UTF-8 in a line's text is replaced instead of
    // throwing.
    return array.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void ocr_region(App& app, CommandCall call, const FrameRegion& region) {
    // The job holds app by reference, so app must outlive every queued job. The call is moved in
    // so that its responder travels with the job.
    app.pool->submit([&app, call = std::move(call), region] {
        Reply reply;
        try {
            auto lines = ocr_frame_region(app, region);
            reply = lines ? Reply::json(ocr_lines_json(*lines))
                          : Reply::error(lines.error().short_text());
        } catch (const std::exception& e) {
            // A worker must answer every request, also when memory runs out mid-way.
            reply = Reply::error(std::string("OCR 失败：") + e.what());
        }
        // Without a responder the work is still done, but nobody is answered.
        if (call.responder) {
            call.responder->reply(std::move(reply));
        }
    });
}

} // namespace zorvi
