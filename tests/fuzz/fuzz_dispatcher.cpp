// The dispatcher over the fakes: a run of calls, each to one of the commands (or to a near miss
// of a name), with arguments, headers, bodies and callers made from the input. Every call of a
// known name is handled and gets exactly one reply, once the asynchronous ones have finished; an
// unknown name is not handled and gets none; no call crashes.
#include "base/utf8.h"
#include "commands/dispatcher.h"
#include "fakes/fake_platform.h"
#include "fakes/fake_recognizer.h"
#include "fakes/recording_responder.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_home.h"
#include "output/png.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace zorvi {
namespace {

// The names the calls pick from; the unit tests check that they are the seventeen.
std::vector<std::string> command_names() {
    // Each name is read from the command table, so a name added to that table is fuzzed and is
    // expected to be handled without any change here.
    std::vector<std::string> names;
    for (const auto& row : command_table()) {
        names.emplace_back(row.name);
    }
    return names;
}
// Built once at load time and shared by call_name, which picks from it, and is_command_name, which
// judges every dispatch against it.
const std::vector<std::string> kNames = command_names();

// Object keys in generated arguments come from this list half of the time, so objects often carry
// the names the commands actually look up rather than only random keys.
constexpr std::array<const char*, 14> kKeys = {"monitor", "fetchMs", "drawMs",  "x",      "y",
                                               "width",   "height",  "text",    "url",    "config",
                                               "factor",  "general", "hotkeys", "capture"};

constexpr std::array<const char*, 12> kTexts = {"http://a.example/",
                                                "https://a.example/x",
                                                "http://",
                                                "zh",
                                                "en",
                                                "Cmd+Shift+A",
                                                "Super+F5",
                                                "copy",
                                                "save",
                                                "pin",
                                                "zh-Hant",
                                                "ja"};

// This is the oracle for "handled": a name counts as a command only by exact byte equality with a
// table name.
bool is_command_name(const std::string& name) {
    return std::find(kNames.begin(), kNames.end(), name) != kNames.end();
}

// An application on fakes with two displays' overlays, a capture of both, a recogniser and one
// worker, its files in the private home.
struct World {
    FakePlatform fakes;
    FakeRecognizer recognizer;
    App app;
    // Last, so that its tasks end before the application they reach goes.
    WorkerPool pool{1};

    // Overlays labelled overlay-1 and overlay-7 match the two capture frames, so a caller label
    // picked from the shell's windows names a real overlay.
    World() {
        fakes.wire(app);
        app.platform.recognizer = &recognizer;
        app.pool = &pool;
        // A single recognised line means recognition gives a non-empty result unless a run sets
        // fail_with.
        recognizer.lines = {OcrLine{"text", 1, 2, 3, 4}};
        for (uint32_t id : {1u, 7u}) {
            WindowDesc overlay;
            overlay.label = "overlay-" + std::to_string(id);
            overlay.page = "overlay.html";
            (void)fakes.shell.build_window(overlay);
        }
        open_capture();
        keep_files_private();
    }

    // The session is replaced whole, and the fuzz loop calls this again between calls to bring
    // back a fresh capture of both displays.
    void open_capture() {
        CaptureSession session;
        for (uint32_t id : {1u, 7u}) {
            DisplayFrame frame;
            frame.display_id = id;
            // Width is 3 + id at four bytes per pixel: display 1 is 4×2 with 32 bytes, display 7
            // is 10×2 with 80 bytes, every byte 200.
            frame.image = RgbaImage{3 + id, 2, std::vector<uint8_t>((3 + id) * 2 * 4, 200)};
            // Display 7 sits at x 1280 with scale 2.0 and display 1 at the origin with scale 1.0,
            // so the two frames differ in position and scale.
            frame.x = id == 1 ? 0 : 1280;
            frame.scale = id == 1 ? 1.0f : 2.0f;
            session.frames.push_back(std::move(frame));
        }
        session.started = mono_now();
        app.state.session.set(std::move(session));
    }

    // Whatever set_config stored, files the commands write stay in the private home.
    void keep_files_private() {
        // Run again after every call, since a call can replace the stored config and point the
        // save folder outside the private home.
        const std::string save = (private_home() / "save").string();
        app.state.config.with([&](Config& c) { c.capture.save_dir = save; });
    }
};

// Encoded once per process; if encoding fails, the body is simply empty.
const std::vector<uint8_t>& sample_png() {
    static const std::vector<uint8_t> png = [] {
        auto encoded = encode_png(RgbaImage{4, 2, std::vector<uint8_t>(32, 90)});
        return encoded.ok() ? *encoded : std::vector<uint8_t>{};
    }();
    return png;
}

std::string some_text(FuzzedDataProvider& in) {
    if (in.ConsumeBool()) {
        return kTexts[in.ConsumeIntegralInRange<size_t>(0, kTexts.size() - 1)];
    }
    return in.ConsumeRandomLengthString(40);
}

// At depth above 2 the range stops at 7, so only scalars are made and recursion ends: a top-level
// object's members are at depth 1, theirs at 2, and values at depth 3 are never arrays or objects.
nlohmann::json some_value(FuzzedDataProvider& in, int depth) {
    switch (in.ConsumeIntegralInRange(0, depth > 2 ? 7 : 9)) {
    case 0:
        return nullptr;
    case 1:
        return in.ConsumeBool();
    case 2:
        // The range 0..8 takes in the display ids 1 and 7 that the World sets up, as well as ids
        // that match no display.
        return in.ConsumeIntegralInRange<uint32_t>(0, 8);
    case 3:
        return in.ConsumeIntegral<int64_t>();
    case 4:
        return in.ConsumeIntegral<uint64_t>();
    case 5:
        return in.ConsumeFloatingPoint<double>();
    case 6:
    case 7: {
        // Texts arrive from the page as JSON strings, so valid UTF-8.
        return lossy_utf8(some_text(in));
    }
    case 8: {
        auto array = nlohmann::json::array();
        // Between zero and five elements, so an empty array is also tried.
        for (int n = in.ConsumeIntegralInRange(0, 5); n > 0; --n) {
            array.push_back(some_value(in, depth + 1));
        }
        return array;
    }
    default: {
        auto object = nlohmann::json::object();
        for (int n = in.ConsumeIntegralInRange(0, 6); n > 0; --n) {
            // A random key goes through lossy_utf8 because JSON keys are strings; a repeated key
            // overwrites the earlier member, so an object can end up with fewer than n members.
            const std::string key =
                in.ConsumeBool() ? kKeys[in.ConsumeIntegralInRange<size_t>(0, kKeys.size() - 1)]
                                 : lossy_utf8(in.ConsumeRandomLengthString(12));
            object[key] = some_value(in, depth + 1);
        }
        return object;
    }
    }
}

// There are size + 2 outcomes: with seventeen names, picks 0 to 16 give a real name, 17 gives up
// to 30 random bytes, and 18 gives a near miss.
std::string call_name(FuzzedDataProvider& in) {
    const auto pick = in.ConsumeIntegralInRange<size_t>(0, kNames.size() + 1);
    if (pick < kNames.size()) {
        return kNames[pick];
    }
    if (pick == kNames.size()) {
        return in.ConsumeRandomLengthString(30);
    }
    // A near miss: one byte of a real name changed.
    std::string name = kNames[in.ConsumeIntegralInRange<size_t>(0, kNames.size() - 1)];
    // The new byte may equal the old one and give back the real name; the check after dispatch
    // judges the resulting name, so its verdict still holds.
    name[in.ConsumeIntegralInRange<size_t>(0, name.size() - 1)] = in.ConsumeIntegral<char>();
    return name;
}

// The caller is absent, the existing overlay-7, one of the shell's current labels (empty if it has
// none), or up to 16 random bytes.
std::optional<std::string> caller(FuzzedDataProvider& in, FakeShell& shell) {
    switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0:
        return std::nullopt;
    case 1:
        return std::string("overlay-7");
    case 2: {
        const auto labels = shell.window_labels();
        return labels.empty() ? std::string()
                              : labels[in.ConsumeIntegralInRange<size_t>(0, labels.size() - 1)];
    }
    default:
        return in.ConsumeRandomLengthString(16);
    }
}

// A call carries either a raw body with headers or a JSON payload, never both.
CommandCall make_call(FuzzedDataProvider& in, World& world) {
    CommandCall call;
    call.name = call_name(in);
    call.caller_label = caller(in, world.fakes.shell);
    if (in.ConsumeBool()) {
        std::vector<uint8_t> body;
        if (in.ConsumeBool()) {
            body = sample_png();
        } else {
            body = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 64));
        }
        call.payload = std::move(body);
        // The list holds both "x-action" and "X-Action", and headers may repeat, so
        // case-insensitive lookup among duplicates is exercised.
        static constexpr std::array<const char*, 7> kHeaders = {
            "x-action", "x-monitor", "x-x", "x-y", "x-w", "x-h", "X-Action"};
        for (int n = in.ConsumeIntegralInRange(0, 8); n > 0; --n) {
            std::string name =
                in.ConsumeBool()
                    ? kHeaders[in.ConsumeIntegralInRange<size_t>(0, kHeaders.size() - 1)]
                    : in.ConsumeRandomLengthString(10);
            // Numbers from -2 to 500 include negatives and zero, which unsigned headers must
            // refuse, next to plausible coordinates and sizes.
            std::string value = in.ConsumeBool()
                                    ? std::to_string(in.ConsumeIntegralInRange<int>(-2, 500))
                                    : some_text(in);
            call.headers.emplace_back(std::move(name), std::move(value));
        }
    } else {
        call.payload = some_value(in, 0);
    }
    return call;
}

} // namespace
} // namespace zorvi

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zorvi;
    // Called before the World is built, so HOME, XDG_CONFIG_HOME and TMPDIR already point at the
    // private folder when the application is set up.
    private_home();
    FuzzedDataProvider in(data, size);
    World world;
    struct Sent {
        std::string name;
        bool handled;
        std::shared_ptr<RecordingResponder> responder;
    };
    std::vector<Sent> sent;
    // At most 24 calls per input. Control steps do not count toward that limit, but they use up
    // bytes, so the loop ends when the input is used up.
    while (in.remaining_bytes() > 0 && sent.size() < 24) {
        switch (in.ConsumeIntegralInRange(0, 9)) {
        case 0:
            world.open_capture();
            continue;
        case 1:
            // Each control step sets three fakes independently: recognition failing or not,
            // clipboard writes refused or not, and the save panel answering a path in the private
            // home or being cancelled.
            world.recognizer.fail_with = in.ConsumeBool()
                                             ? std::optional<RecognitionError>(RecognitionError{
                                                   RecognitionFailure::EngineFailed, "no engine"})
                                             : std::nullopt;
            world.fakes.clipboard.fail_write =
                in.ConsumeBool() ? std::optional<std::string>("refused") : std::nullopt;
            world.fakes.panels.answer =
                in.ConsumeBool()
                    ? std::optional<std::string>((private_home() / "save" / "chosen.png").string())
                    : std::nullopt;
            continue;
        default:
            break;
        }
        CommandCall call = make_call(in, world);
        auto responder = std::make_shared<RecordingResponder>();
        call.responder = responder;
        // The name is copied before the call is moved into the dispatcher, so the check and the
        // record can still use it.
        const std::string name = call.name;
        const bool handled = dispatch_command(world.app, std::move(call));
        require(handled == is_command_name(name), "exactly the command names are handled", name);
        sent.push_back({name, handled, responder});
        world.keep_files_private();
    }
    // Stopping the pool comes before any count is read, since a reply from a call run on the
    // worker can otherwise still be on its way.
    world.pool.stop();
    for (const auto& s : sent) {
        // Requiring exactly one reply catches a handled call that never answers as well as one
        // that answers twice.
        require(s.responder->count() == (s.handled ? 1u : 0u),
                "a handled call gets exactly one reply, an unhandled one none", s.name);
        for (const auto& reply : s.responder->replies) {
            if (reply.kind == Reply::Kind::Json) {
                require(nlohmann::json::accept(reply.text), "a JSON reply is JSON", s.name);
            }
            if (reply.kind == Reply::Kind::Error) {
                require(is_valid_utf8(reply.text), "an error text is UTF-8", s.name);
            }
        }
    }
    return 0;
}
