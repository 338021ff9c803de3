// Raw-byte replies through the web process extension's shared memory, against the same replies
// through the scheme, in the real engine. `--bench` times both instead of checking.
#include "ipc/args.h"
#include "page_harness.h"
#include "records/records.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

namespace zorvi::pages {
namespace {

WindowDesc page_window(std::string label) {
    WindowDesc d;
    d.label = std::move(label);
    d.page = "probe.html";
    d.title = "probe";
    d.inner_size = {320, 240};
    d.position = PointD{40, 40};
    d.visible = false;
    return d;
}

// A frame whose bytes differ at every offset that matters: no two neighbouring pixels match.
RgbaImage pattern(uint32_t w, uint32_t h) {
    RgbaImage image;
    image.width = w;
    image.height = h;
    image.pixels.resize(size_t{w} * h * 4);
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        image.pixels[i] = static_cast<uint8_t>((i * 131 + i / 4093) & 0xff);
    }
    return image;
}

// The frame of a capture as the capture stores it: in the shell's reply memory.
std::shared_ptr<const ByteBlock> stored_frame(PageHarness& h, uint32_t w, uint32_t hgt) {
    return frame_block(pattern(w, hgt), [&h](size_t size) { return h.shell().reply_block(size); });
}

// Answers get_frame as the capture does: the frame of the display asked for, or the errors.
// `frame` is the open capture's frame, null when there is none; with `copied` the reply carries
// a copy of its bytes, as get_pin's replies do, instead of the block.
void serve_frames(PageHarness& h, const std::shared_ptr<const ByteBlock>* frame,
                  const bool* copied) {
    h.host().on("get_frame", [frame, copied](CommandCall call) {
        auto monitor = take_u32(call, "monitor");
        if (!monitor) {
            call.responder->reply(Reply::error(monitor.error().short_text()));
        } else if (!*frame) {
            call.responder->reply(Reply::error("没有进行中的截图"));
        } else if (*monitor != 7) {
            call.responder->reply(Reply::error("找不到该显示器的帧"));
        } else if (*copied) {
            const auto bytes = (*frame)->bytes();
            call.responder->reply(Reply::raw(std::vector<uint8_t>(bytes.begin(), bytes.end())));
        } else {
            call.responder->reply(Reply::raw(*frame));
        }
    });
}

// Children of this process, and theirs: the web processes.
std::vector<pid_t> descendants() {
    std::vector<pid_t> found;
    std::set<pid_t> parents{getpid()};
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            const std::string name = entry.path().filename();
            if (name.find_first_not_of("0123456789") != std::string::npos) {
                continue;
            }
            std::ifstream stat(entry.path() / "stat");
            std::string line;
            std::getline(stat, line);
            const auto close = line.rfind(')');
            if (close == std::string::npos) {
                continue;
            }
            std::istringstream rest(line.substr(close + 2));
            char state = 0;
            pid_t ppid = 0;
            rest >> state >> ppid;
            const pid_t pid = std::stoi(name);
            if (parents.count(ppid) != 0 && parents.insert(pid).second) {
                found.push_back(pid);
                grew = true;
            }
        }
    }
    return found;
}

bool is_reply_memfd(const std::string& text) {
    return text.find("memfd:zorvi-reply") != std::string::npos;
}

int open_memfds(const std::string& process) {
    int n = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + process + "/fd", ec)) {
        std::error_code link_ec;
        n += is_reply_memfd(std::filesystem::read_symlink(entry.path(), link_ec).string()) ? 1 : 0;
    }
    return n;
}

int own_memfds() {
    return open_memfds("self");
}

// Mappings and descriptors of our reply memfds in every web process.
int web_process_memfds() {
    int n = 0;
    for (pid_t pid : descendants()) {
        std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
        for (std::string line; std::getline(maps, line);) {
            n += is_reply_memfd(line) ? 1 : 0;
        }
        n += open_memfds(std::to_string(pid));
    }
    return n;
}

// The user-message transport delivers JSON arguments with this one header; the scheme's fetch
// sends the engine's own headers too.
bool came_by_message(const ScriptedHost::Seen& seen) {
    return seen.headers.size() == 1 && seen.headers[0].first == "Content-Type" &&
           seen.headers[0].second == "application/json";
}

// The page compares the two replies itself, so that 3.7 MB need not travel back as JSON.
constexpr const char* k_compare = R"(
    const host = window.__ZORVI__;
    const shared = await host.invoke('get_frame', {monitor: 7});
    const streamed = await host.invoke('get_frame', {monitor: 7}, {headers: {}});
    const a = new Uint8Array(shared), b = new Uint8Array(streamed);
    let same = a.length === b.length;
    for (let i = 0; same && i < a.length; i++) same = a[i] === b[i];
    const head = new DataView(shared, 0, 8);
    window.held = shared;
    return [shared instanceof ArrayBuffer, a.length, head.getUint32(0, true),
            head.getUint32(4, true), Array.from(a.slice(8, 12)), same];)";

constexpr const char* k_errors = R"(
    const host = window.__ZORVI__;
    const texts = [];
    for (const [args, options] of [[{monitor: 3}, undefined], [{monitor: 3}, {headers: {}}],
                                   [{}, undefined], [{}, {headers: {}}]]) {
        try { await host.invoke('get_frame', args, options); texts.push('resolved'); }
        catch (e) { texts.push(e); }
    }
    return texts;)";

// Whether the web processes lay a buffer over the memfd (and keep it mapped while the page holds
// the buffer) instead of copying it.
bool g_mapped = false;

void same_bytes_and_errors(PageHarness& h) {
    std::shared_ptr<const ByteBlock> frame = stored_frame(h, 1280, 720);
    bool copied = false;
    serve_frames(h, &frame, &copied);
    h.check("the shell's reply memory can be handed to a web process",
            frame->descriptor() >= 0 && own_memfds() == 1);
    h.check("page loads", h.open(page_window("frame")));
    for (bool copy : {false, true}) {
        copied = copy;
        const std::string form = copy ? " (a copied reply)" : " (the stored block)";
        h.host().calls.clear();
        h.expect_eq("the shared frame is the streamed frame, byte for byte" + form,
                    h.eval("frame", k_compare), "[true,3686408,1280,720,[0,131,6,137],true]");
        h.check("the first request came as a message, the second through the scheme" + form,
                h.host().calls.size() == 2 && came_by_message(h.host().calls[0]) &&
                    !came_by_message(h.host().calls[1]));
        // A buffer the page has dropped stays mapped until the engine collects it.
        const int mapped = web_process_memfds();
        h.check("the web process maps the frame it handed out, or keeps nothing" + form,
                g_mapped ? mapped >= 1 : mapped == 0);
        h.expect_eq("the host keeps only the stored frame's descriptor" + form,
                    std::to_string(own_memfds()), "1");
    }
    h.expect_eq(
        "errors are the same texts on both transports", h.eval("frame", k_errors),
        R"(["找不到该显示器的帧","找不到该显示器的帧","command get_frame missing required key monitor",)"
        R"("command get_frame missing required key monitor"])");
    frame.reset();
    h.expect_eq("the page's buffer stays readable after the capture dropped its frame",
                h.eval("frame", "return new Uint8Array(window.held)[11];"), "137");
    h.expect_eq("no capture: the same text on both transports",
                h.eval("frame", R"(
                    const host = window.__ZORVI__;
                    const texts = [];
                    for (const o of [undefined, {headers: {}}]) {
                        try { await host.invoke('get_frame', {monitor: 7}, o); texts.push('resolved'); }
                        catch (e) { texts.push(e); }
                    })"
                                "\nreturn texts;"),
                R"(["没有进行中的截图","没有进行中的截图"])");
    h.expect_eq("the ended capture's descriptor is closed", std::to_string(own_memfds()), "0");
    h.shell().close("frame");
    h.wait_until([&] { return h.shell().window_labels().empty(); });
}

// Arguments longer than their command may take are refused with the same text on both
// transports, and the command never sees them.
void bodies_over_their_limit_on_both_transports(PageHarness& h) {
    std::shared_ptr<const ByteBlock> frame = stored_frame(h, 4, 2);
    bool copied = false;
    serve_frames(h, &frame, &copied);
    h.shell().set_body_limit(
        [](std::string_view name) -> size_t { return name == "get_frame" ? 200 : SIZE_MAX; });
    h.check("page loads", h.open(page_window("limits")));
    h.host().calls.clear();
    h.expect_eq("within the limit both answer, past it both refuse", h.eval("limits", R"(
                    const host = window.__ZORVI__;
                    const out = [];
                    for (const pad of ['x'.repeat(150), 'x'.repeat(200)]) {
                        for (const o of [undefined, {headers: {}}]) {
                            try { out.push((await host.invoke('get_frame', {monitor: 7, pad}, o)).byteLength); }
                            catch (e) { out.push(e); }
                        }
                    }
                    return out;)"),
                R"([40,40,"the body of command get_frame is larger than 200 bytes",)"
                R"("the body of command get_frame is larger than 200 bytes"])");
    h.check("the command saw only the calls within the limit, one by each transport",
            h.host().calls.size() == 2 && came_by_message(h.host().calls[0]) &&
                !came_by_message(h.host().calls[1]));
    h.shell().set_body_limit({});
    h.shell().close("limits");
    h.wait_until([&] { return h.shell().window_labels().empty(); });
}

// Each round is one capture as the overlay lives it: a new stored frame, which the page fetches
// and holds until the capture ends and the page reloads. Neither side may keep a reply's memfd
// once its capture has ended.
void mappings_end_with_the_capture(PageHarness& h) {
    std::shared_ptr<const ByteBlock> frame;
    const bool copied = false;
    serve_frames(h, &frame, &copied);
    h.check("page loads", h.open(page_window("rounds")));
    int host_after_end = 0;
    int pages_after_end = 0;
    int most_during = 0;
    bool all_fetched = true;
    bool all_reloaded = true;
    for (int round = 0; round < 50; ++round) {
        frame = stored_frame(h, 640, 360);
        all_fetched = all_fetched &&
                      h.eval("rounds", "window.held = await window.__ZORVI__.invoke('get_frame', "
                                       "{monitor: 7}); return window.held.byteLength;") == "921608";
        most_during = std::max(most_during, web_process_memfds() + own_memfds());
        frame.reset();
        h.eval("rounds", "setTimeout(() => location.reload(), 0);");
        all_reloaded = all_reloaded && h.wait_until([&] {
            return h.eval("rounds", "return typeof window.held + ' ' + document.readyState",
                          1000) == R"("undefined complete")";
        });
        // The dropped buffer goes with the engine's collections after the load.
        h.wait_until([&] { return web_process_memfds() + own_memfds() == 0; }, 3000);
        host_after_end = std::max(host_after_end, own_memfds());
        pages_after_end = std::max(pages_after_end, web_process_memfds());
    }
    h.check("every round received its frame", all_fetched);
    h.check("every round's page reloaded", all_reloaded);
    h.expect_eq("the host keeps no frame once its capture has ended",
                std::to_string(host_after_end), "0");
    // A collection now and then still finds the dropped buffer reachable (the engine scans its
    // stacks conservatively); a later one takes it. What matters is that nothing accumulates.
    h.check("at most one dropped buffer is still mapped after a capture, never more",
            g_mapped ? pages_after_end <= 1 : pages_after_end == 0);
    h.check("while a capture is open: its stored frame, the page's buffer, at most one dropped",
            most_during <= (g_mapped ? 3 : 1) && most_during >= 1);
    h.shell().close("rounds");
    h.wait_until([&] { return h.shell().window_labels().empty(); });
}

// get_frame as the overlay page times it, through each transport.
int bench(PageHarness& h) {
    const bool copied = false;
    for (auto [w, hgt] : {std::pair<uint32_t, uint32_t>{1920, 1080}, {3840, 2160}}) {
        const std::shared_ptr<const ByteBlock> frame = stored_frame(h, w, hgt);
        serve_frames(h, &frame, &copied);
        if (!h.open(page_window("bench"))) {
            return 2;
        }
        for (const char* options : {"undefined", "{headers: {}}"}) {
            const std::string out = h.eval("bench",
                                           std::string(R"(
                const times = [];
                for (let i = 0; i < 20; i++) {
                    const t = performance.now();
                    const r = await window.__ZORVI__.invoke('get_frame', {monitor: 7}, )") +
                                               options + R"();
                    times.push(performance.now() - t);
                    new Uint8Array(r)[r.byteLength - 1];
                }
                times.sort((a, b) => a - b);
                return [times[10], times[18]];)",
                                           300000);
            std::printf("%ux%u %s: median, p95 ms %s\n", w, hgt,
                        std::strcmp(options, "undefined") == 0 ? "shared memory" : "scheme",
                        out.c_str());
        }
        h.shell().close("bench");
        h.wait_until([&] { return h.shell().window_labels().empty(); });
    }
    return 0;
}

} // namespace
} // namespace zorvi::pages

int main(int argc, char** argv) {
    using namespace zorvi::pages;
    // `--copied` runs the web processes as a system whose engine keeps its gigacage would.
    const bool copied = argc > 1 && std::strcmp(argv[argc - 1], "--copied") == 0;
    if (copied) {
        unsetenv("GIGACAGE_ENABLED");
    } else {
        zorvi::allow_mapped_replies();
    }
    const char* cage = std::getenv("GIGACAGE_ENABLED");
    g_mapped = cage != nullptr && std::strcmp(cage, "0") == 0;
    std::printf("web processes %s reply buffers\n", g_mapped ? "map" : "copy");
    PageHarness h(std::string(ZORVI_SOURCE_DIR) + "/tests/pages/shell");
    if (argc > 1 && std::strcmp(argv[1], "--bench") == 0) {
        return bench(h);
    }
    std::printf("-- same_bytes_and_errors\n");
    same_bytes_and_errors(h);
    std::printf("-- mappings_end_with_the_capture\n");
    mappings_end_with_the_capture(h);
    std::printf("-- bodies_over_their_limit_on_both_transports\n");
    bodies_over_their_limit_on_both_transports(h);
    return h.report();
}
