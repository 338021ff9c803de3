// Raw-byte replies through the web process extension's shared memory, against the same replies
// through the scheme, in the real engine. `--bench` times both instead of checking.
#include "capture/capture_commands.h"
#include "commands/args.h"
#include "page_harness.h"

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

// Answers get_frame as the capture does: the frame of the display asked for, or the errors.
void serve_frames(PageHarness& h, const std::vector<uint8_t>& reply, bool* open) {
    h.host().on("get_frame", [&reply, open](CommandCall call) {
        auto monitor = take_u32(call, "monitor");
        if (!monitor) {
            call.responder->reply(Reply::error(monitor.error().short_text()));
        } else if (!*open) {
            call.responder->reply(Reply::error("没有进行中的截图"));
        } else if (*monitor != 7) {
            call.responder->reply(Reply::error("找不到该显示器的帧"));
        } else {
            call.responder->reply(Reply::raw(reply));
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

void same_bytes_and_errors(PageHarness& h) {
    const std::vector<uint8_t> reply = frame_reply(pattern(1280, 720));
    bool open = true;
    serve_frames(h, reply, &open);
    h.check("page loads", h.open(page_window("frame")));
    h.host().calls.clear();
    h.expect_eq("the shared frame is the streamed frame, byte for byte", h.eval("frame", k_compare),
                "[true,3686408,1280,720,[0,131,6,137],true]");
    h.check("the first request came as a message, the second through the scheme",
            h.host().calls.size() == 2 && came_by_message(h.host().calls[0]) &&
                !came_by_message(h.host().calls[1]));
    h.expect_eq("the web process keeps no reply memfd", std::to_string(web_process_memfds()), "0");
    h.expect_eq("the host keeps no reply descriptor", std::to_string(own_memfds()), "0");
    h.expect_eq(
        "errors are the same texts on both transports", h.eval("frame", k_errors),
        R"(["找不到该显示器的帧","找不到该显示器的帧","command get_frame missing required key monitor",)"
        R"("command get_frame missing required key monitor"])");
    open = false;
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
    h.shell().close("frame");
    h.wait_until([&] { return h.shell().window_labels().empty(); });
}

// Each round is one capture as the overlay lives it: the page holds its frame until the capture
// ends and the page reloads. Neither side may keep a reply's memfd.
void mappings_end_with_the_capture(PageHarness& h) {
    const std::vector<uint8_t> reply = frame_reply(pattern(640, 360));
    bool open = true;
    serve_frames(h, reply, &open);
    h.check("page loads", h.open(page_window("rounds")));
    int left_after_end = 0;
    bool all_fetched = true;
    bool all_reloaded = true;
    for (int round = 0; round < 50; ++round) {
        all_fetched = all_fetched &&
                      h.eval("rounds", "window.held = await window.__ZORVI__.invoke('get_frame', "
                                       "{monitor: 7}); return window.held.byteLength;") == "921608";
        h.eval("rounds", "setTimeout(() => location.reload(), 0);");
        all_reloaded = all_reloaded && h.wait_until([&] {
            return h.eval("rounds", "return typeof window.held + ' ' + document.readyState",
                          1000) == R"("undefined complete")";
        });
        left_after_end = std::max(left_after_end, web_process_memfds() + own_memfds());
    }
    h.check("every round received its frame", all_fetched);
    h.check("every round's page reloaded", all_reloaded);
    h.expect_eq("no reply memfd outlives its capture", std::to_string(left_after_end), "0");
    h.shell().close("rounds");
    h.wait_until([&] { return h.shell().window_labels().empty(); });
}

// get_frame as the overlay page times it, through each transport.
int bench(PageHarness& h) {
    bool open = true;
    for (auto [w, hgt] : {std::pair<uint32_t, uint32_t>{1920, 1080}, {3840, 2160}}) {
        const std::vector<uint8_t> frame = frame_reply(pattern(w, hgt));
        serve_frames(h, frame, &open);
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
    PageHarness h(std::string(ZORVI_SOURCE_DIR) + "/tests/pages/shell");
    if (argc > 1 && std::strcmp(argv[1], "--bench") == 0) {
        return bench(h);
    }
    std::printf("-- same_bytes_and_errors\n");
    same_bytes_and_errors(h);
    std::printf("-- mappings_end_with_the_capture\n");
    mappings_end_with_the_capture(h);
    return h.report();
}
