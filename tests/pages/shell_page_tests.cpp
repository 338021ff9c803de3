// The window shell, its bridge and its page script in the real engine. Each case builds its
// own windows and closes them; `--last-window` runs the one case that ends the process.
#include "ipc/args.h"
#include "page_harness.h"

#include <gtk/gtk.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <future>
#include <thread>

namespace zorvi::pages {
namespace {

// Builds the description every case starts from: a hidden 320x240 window at 40,40 showing
// probe.html. Cases change fields such as visibility, kind or size on the copy they get back.
WindowDesc page_window(std::string label, bool visible = false, std::string page = "probe.html") {
    WindowDesc d;
    d.label = std::move(label);
    d.page = std::move(page);
    d.title = "probe";
    d.inner_size = {320, 240};
    d.position = PointD{40, 40};
    d.visible = visible;
    return d;
}

// Closes every open window and waits until the shell lists none. The next case on the same harness
// then starts with no windows and may reuse labels, which build_window refuses while a window with
// that label exists.
void close_all(PageHarness& h) {
    for (const auto& label : h.shell().window_labels()) {
        h.shell().close(label);
    }
    h.wait_until([&] { return h.shell().window_labels().empty(); });
}

// Renders bytes as a JSON array of numbers, so {0, 1, 255} becomes "[0,1,255]" and compares as one
// string.
std::string text_of(const std::vector<uint8_t>& bytes) {
    return nlohmann::json(bytes).dump();
}

// Exercises the JSON path of invoke from a window that was never shown, so a hidden page must load
// and answer as a visible one does.
void hidden_window_answers_invoke(PageHarness& h) {
    // Replies with the JSON payload unchanged, so what the page gets back is what the host parsed.
    h.host().on("echo", [](CommandCall call) {
        call.responder->reply(Reply::json_value(std::get<nlohmann::json>(call.payload)));
    });
    h.host().answer("nothing", Reply::null());
    h.check("hidden page loads", h.open(page_window("probe")));
    h.expect_eq("hidden window is not visible",
                h.shell().is_visible("probe").value() ? "shown" : "hidden", "hidden");
    // Clearing the record first makes the last recorded call the one this case sends, which the
    // caller check reads.
    h.host().calls.clear();
    h.expect_eq("JSON arguments come back",
                h.eval("probe", "return await window.__ZORVI__.invoke('echo', {n: 5, s: '字'})"),
                R"({"n":5,"s":"字"})");
    h.check("the caller is the calling window",
            !h.host().calls.empty() && h.host().calls.back().caller_label == "probe");
    // invoke with no arguments must arrive as an empty object rather than null for echo to hand
    // back "{}".
    h.expect_eq("no arguments send an empty object",
                h.eval("probe", "return await window.__ZORVI__.invoke('echo')"), "{}");
    h.expect_eq("a null reply", h.eval("probe", "return await window.__ZORVI__.invoke('nothing')"),
                "null");
    close_all(h);
}

void raw_bytes_round_trip(PageHarness& h) {
    // Reads the payload as raw bytes; a JSON payload would make std::get throw, so this command
    // only serves byte bodies.
    h.host().on("reverse", [](CommandCall call) {
        auto bytes = std::get<std::vector<uint8_t>>(call.payload);
        std::reverse(bytes.begin(), bytes.end());
        call.responder->reply(Reply::raw(std::move(bytes)));
    });
    // Replies with [length, weighted sum], where byte i weighs i % 7 + 1; bytes {3, 4} give 3*1 +
    // 4*2 = 11. The page computes the same sum, so a dropped, doubled or reordered chunk changes
    // it even when the length matches.
    h.host().on("measure", [](CommandCall call) {
        const auto& bytes = std::get<std::vector<uint8_t>>(call.payload);
        uint64_t sum = 0;
        for (size_t i = 0; i < bytes.size(); ++i) {
            sum += bytes[i] * (i % 7 + 1);
        }
        call.responder->reply(Reply::json_value({bytes.size(), sum}));
    });
    h.check("page loads", h.open(page_window("bytes")));
    h.host().calls.clear();
    h.expect_eq("bytes and headers go out, bytes come back", h.eval("bytes", R"(
                    const sent = new Uint8Array([0, 1, 2, 255, 128]);
                    const r = await window.__ZORVI__.invoke('reverse', sent.buffer,
                        {headers: {'x-action': 'copy', 'x-monitor': '7'}});
                    return [r instanceof ArrayBuffer, Array.from(new Uint8Array(r))];)"),
                "[true,[128,255,2,1,0]]");
    // The headers and body are read back from the recorded call, because the reply alone only
    // shows the reversed bytes.
    bool headers_seen = false;
    if (!h.host().calls.empty()) {
        const auto& call = h.host().calls.back();
        // find_header takes a CommandCall, so a throwaway one carries the recorded headers for the
        // lookup.
        CommandCall probe;
        probe.headers = call.headers;
        const auto* action = find_header(probe, "x-action");
        const auto* monitor = find_header(probe, "x-monitor");
        headers_seen = action != nullptr && *action == "copy" && monitor != nullptr &&
                       *monitor == "7" &&
                       text_of(std::get<std::vector<uint8_t>>(call.payload)) == "[0,1,2,255,128]";
    }
    h.check("the host read the raw body and the headers", headers_seen);
    h.expect_eq("a Blob body arrives as its bytes", h.eval("bytes", R"(
                    const r = await window.__ZORVI__.invoke('reverse',
                        new Blob([new Uint8Array([9, 8, 7])]), {headers: {'x-action': 'pin'}});
                    return Array.from(new Uint8Array(r));)"),
                "[7,8,9]");
    // subarray(1, 3) views bytes [2, 3] of a five-byte buffer; sending the whole buffer would come
    // back as [5,4,3,2,1] instead of [3,2].
    h.expect_eq("a typed array view sends only its own bytes", h.eval("bytes", R"(
                    const all = new Uint8Array([1, 2, 3, 4, 5]);
                    const r = await window.__ZORVI__.invoke('reverse', all.subarray(1, 3));
                    return Array.from(new Uint8Array(r));)"),
                "[3,2]");
    // 3 MiB spans many reads of the request body.
    h.expect_eq("a large body arrives whole", h.eval("bytes", R"(
                    const big = new Uint8Array(3 * 1024 * 1024);
                    for (let i = 0; i < big.length; i++) big[i] = (i * 31) & 255;
                    let sum = 0;
                    for (let i = 0; i < big.length; i++) sum += big[i] * (i % 7 + 1);
                    const [n, s] = await window.__ZORVI__.invoke('measure', big.buffer);
                    return [n, s === sum];)"),
                "[3145728,true]");
    close_all(h);
}

// A body longer than its command may take is refused with one error text before the host has
// read it whole, whether bytes or JSON; the command never sees it. Long bodies that are allowed
// still arrive whole, read off the main thread.
void bodies_over_their_limit_are_refused(PageHarness& h) {
    // The limit is chosen per command name: 1000 bytes for small, and SIZE_MAX, no limit of its
    // own, for every other name.
    h.shell().set_body_limit(
        [](std::string_view name) -> size_t { return name == "small" ? 1000 : SIZE_MAX; });
    h.host().on("small", [](CommandCall call) {
        // Answers with the byte count, or 0 when the body arrived as JSON, so any reply proves the
        // call got through.
        const auto* bytes = std::get_if<std::vector<uint8_t>>(&call.payload);
        call.responder->reply(Reply::json_value(bytes != nullptr ? bytes->size() : 0));
    });
    h.host().on("echo_length", [](CommandCall call) {
        const auto& args = std::get<nlohmann::json>(call.payload);
        call.responder->reply(Reply::json_value(args.at("s").get<std::string>().size()));
    });
    h.check("page loads", h.open(page_window("limits")));
    // A script template whose %s takes a JS array literal of bodies; each body goes to small in
    // turn and a rejection is kept as its text.
    const char* send = R"(
        const host = window.__ZORVI__;
        const out = [];
        for (const body of %s) {
            try { out.push(await host.invoke('small', body, {headers: {'x-action': 'copy'}})); }
            catch (e) { out.push(e); }
        }
        return out;)";
    // Fills the template into a 1024-byte buffer, so the bodies expression must stay short enough
    // for the whole script to fit; snprintf would cut a longer one.
    auto sent = [&](const char* bodies, int timeout_ms = 5000) {
        char script[1024];
        std::snprintf(script, sizeof script, send, bodies);
        return h.eval("limits", script, timeout_ms);
    };
    // Quoted because eval answers in JSON, where a rejection text is a JSON string.
    const std::string refused = R"("the body of command small is larger than 1000 bytes")";
    h.host().calls.clear();
    // The limit is inclusive: exactly 1000 bytes reach the command and answer 1000, while 1001 are
    // refused.
    h.expect_eq("raw bytes up to the limit arrive, one byte more is refused",
                sent("[new Uint8Array(1000), new Uint8Array(1001)]"), "[1000," + refused + "]");
    // The JSON text {"s":"x…"} is 6 + 1000 + 2 = 1008 bytes, eight over the limit, so JSON bodies
    // are measured by their serialised length too.
    h.expect_eq("JSON arguments over the limit are refused alike", h.eval("limits", R"(
                    try { await window.__ZORVI__.invoke('small', {s: 'x'.repeat(1000)}); return 'sent'; }
                    catch (e) { return e; })"),
                refused);
    // Far more than the limit: the host stops reading one byte past it.
    h.expect_eq("a body of 100 MiB is refused", sent("[new Uint8Array(100 * 1024 * 1024)]", 60000),
                "[" + refused + "]");
    // Only the 1000-byte body reached the handler; neither refused body nor the 100 MiB one was
    // recorded as a call.
    h.check("the command saw only the body within its limit",
            h.host().calls.size() == 1 && h.host().calls[0].name == "small");
    // event:listen keeps a 65536-byte limit of its own although the limit function above would
    // give it SIZE_MAX; a 70000-character name passes that.
    h.expect_eq("the shell's own operations take an event name, not more", h.eval("limits", R"(
                    try { await window.__ZORVI__.event.listen('x'.repeat(70000), () => {}); return 'ok'; }
                    catch (e) { return e; })"),
                R"("the body of command event:listen is larger than 65536 bytes")");
    // 'é' is two bytes in UTF-8, so 400000 of them make an 800000-byte string, which arrives whole
    // and is measured in bytes by echo_length.
    h.expect_eq("long JSON arguments within their limit are read and parsed whole",
                h.eval("limits", R"(
                    return await window.__ZORVI__.invoke('echo_length', {s: 'é'.repeat(400000)});)"),
                "800000");
    // Resetting the limit function keeps the 1000-byte rule for small from carrying over into
    // later cases on the same shell.
    h.shell().set_body_limit({});
    close_all(h);
}

void errors_reject_with_their_text(PageHarness& h) {
    // A fixed error reply: the page must reject with exactly this text, not wrapped in an Error
    // object.
    h.host().answer("fail", Reply::error("没有进行中的截图"));
    // Returns without replying; the 'dropped' check below expects the page to be rejected with an
    // error anyway.
    h.host().on("dropped", [](CommandCall) {});
    // Replies twice from a detached thread after 30 ms; the page must resolve with the first
    // reply, and the second must change nothing.
    h.host().on("later", [](CommandCall call) {
        std::thread([responder = call.responder] {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            responder->reply(Reply::json("\"late\""));
            responder->reply(Reply::json("\"twice\""));
        }).detach();
    });
    h.check("page loads", h.open(page_window("errors")));
    const char* rejection = R"(
        try { await window.__ZORVI__.invoke(%s); return 'resolved'; }
        catch (e) { return [typeof e, e]; })";
    // Fills the invoke arguments into the rejection script and returns [typeof e, e], which shows
    // that the rejection value is a plain string.
    auto rejected = [&](const char* args) {
        char script[512];
        std::snprintf(script, sizeof script, rejection, args);
        return h.eval("errors", script);
    };
    h.expect_eq("an error text rejects with exactly that text", rejected("'fail'"),
                R"(["string","没有进行中的截图"])");
    h.expect_eq("an unknown command", rejected("'x'"), R"(["string","Command x not found"])");
    // Names are not trimmed: 'get_config ' with its trailing blank is looked up as given and not
    // found.
    h.expect_eq("a trailing blank is another name", rejected("'get_config '"),
                R"(["string","Command get_config  not found"])");
    // Shell operations are names with a colon, such as event:listen, yet a trailing colon alone
    // still makes an ordinary, unknown command.
    h.expect_eq("a colon does not make a command a shell operation", rejected("'get_frame:'"),
                R"(["string","Command get_frame: not found"])");
    h.expect_eq("a NUL in the name stays in it", rejected("'get_frame\\u0000'"),
                R"(["string","Command get_frame\u0000 not found"])");
    h.expect_eq("a call dropped without a reply still gets one", rejected("'dropped'"),
                R"(["string","command dropped ended without a reply"])");
    h.expect_eq("a reply from another thread, only the first counts",
                h.eval("errors", "return await window.__ZORVI__.invoke('later')"), "\"late\"");

    // A worker that answers after the caller's window has gone must do no harm.
    auto replied = std::make_shared<std::atomic<bool>>(false);
    // The worker replies 300 ms later, after the window is closed; replied is a shared_ptr copied
    // into the thread, so the flag outlives this function's frame.
    h.host().on("slow", [replied](CommandCall call) {
        std::thread([responder = call.responder, replied] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            responder->reply(Reply::raw({1, 2, 3}));
            *replied = true;
        }).detach();
    });
    h.check("page that leaves early loads", h.open(page_window("gone")));
    // invoke is not awaited, so the script answers 1 at once while the call stays pending in the
    // host.
    h.eval("gone", "window.__ZORVI__.invoke('slow'); return 1");
    // Waits until the host has recorded the slow call, so the window is closed only after the
    // worker holds its responder.
    h.check("its call arrived", h.wait_until([&] {
        return !h.host().calls.empty() && h.host().calls.back().name == "slow";
    }));
    h.shell().close("gone");
    h.wait_until([&] { return !h.shell().has_window("gone"); });
    // The worker's reply goes to a window that no longer exists; the next call from the errors
    // window shows the shell kept working.
    h.check("the worker replied after its window had gone",
            h.wait_until([&] { return replied->load(); }));
    h.expect_eq("the other page still answers",
                h.eval("errors", "return await window.__ZORVI__.invoke('later')"), "\"late\"");
    close_all(h);
}

void events_reach_only_their_window(PageHarness& h) {
    h.check("page a loads", h.open(page_window("ev-a")));
    h.check("page b loads", h.open(page_window("ev-b")));
    // Keeps the unlisten function of the frame listener in window.stop and counts resets in a
    // separate listener, which stays after stop().
    const char* subscribe = R"(
        window.got = []; window.resets = 0;
        window.stop = await window.__ZORVI__.event.listen('zorvi://frame',
            (e) => got.push(e.payload));
        await window.__ZORVI__.event.listen('zorvi://reset', () => resets++);
        return typeof window.stop;)";
    h.expect_eq("a listens", h.eval("ev-a", subscribe), "\"function\"");
    h.expect_eq("b listens", h.eval("ev-b", subscribe), "\"function\"");
    // An event name with a blank is refused by listen itself.
    h.expect_eq("a listener needs an event name", h.eval("ev-a", R"(
        try { await window.__ZORVI__.event.listen('bad name', () => {}); }
        catch (e) { return e; })"),
                "\"shell operation event:listen needs an event name\"");
    // Events are sent to ev-a only; ev-b has the same listeners and must see nothing.
    h.shell().emit_to("ev-a", "zorvi://frame", "5");
    h.shell().emit_to("ev-a", "zorvi://frame", "{");      // not JSON: not sent
    h.shell().emit_to("ev-a", "zorvi://frame'+1+'", "7"); // not an event name: not sent
    // The reset is emitted last and the check waits for it before reading got, so it relies on one
    // window's events arriving in the order they were emitted.
    h.shell().emit_to("ev-a", "zorvi://reset", "null");
    h.check("a got its reset",
            h.wait_until([&] { return h.eval("ev-a", "return resets") == "1"; }));
    h.expect_eq("a got exactly its frame", h.eval("ev-a", "return got"), "[5]");
    h.expect_eq("b got nothing", h.eval("ev-b", "return [got, resets]"), "[[],0]");
    // Stopping removes only the frame listener, so the second reset still arrives and marks the
    // point by which frame 6 would have been delivered.
    h.eval("ev-a", "stop(); return true");
    h.shell().emit_to("ev-a", "zorvi://frame", "6");
    h.shell().emit_to("ev-a", "zorvi://reset", "null");
    h.check("a got its second reset",
            h.wait_until([&] { return h.eval("ev-a", "return resets") == "2"; }));
    h.expect_eq("after unlisten no more frames", h.eval("ev-a", "return got"), "[5]");
    close_all(h);
}

void pages_stay_on_their_origin(PageHarness& h) {
    h.host().answer("get_config", Reply::json(R"({"general":{"language":"en"}})"));
    h.check("page loads", h.open(page_window("nav", true)));
    // After 300 ms the page is still the probe page, so the assignment to an outside address was
    // refused rather than merely slow.
    h.expect_eq("navigation elsewhere is refused", h.eval("nav", R"(
        location.href = 'https://example.com/';
        await new Promise((r) => setTimeout(r, 300));
        return location.href;)"),
                "\"zorvi://localhost/probe.html\"");
    // window.open returns null when no window is made; the shell must still hold only nav.
    h.expect_eq("no new window opens", h.eval("nav", R"(
        return window.open('zorvi://localhost/other.html') === null;)"),
                "true");
    h.check("still one window", h.shell().window_labels() == std::vector<std::string>{"nav"});
    h.expect_eq("an unknown page is not found", h.eval("nav", R"(
        const r = await fetch('zorvi://localhost/index.html');
        return [r.status, await r.text()];)"),
                R"([404,"not found"])");
    // %2e%2e is an escaped "..", which must not climb out of the page folder to a file beside it.
    h.expect_eq("an escaped climb out of the folder is not found", h.eval("nav", R"(
        const r = await fetch('zorvi://localhost/%2e%2e/shell_tests.cmake');
        return r.status;)"),
                "404");
    h.expect_eq("a page is served with its type", h.eval("nav", R"(
        const r = await fetch('zorvi://localhost/other.html');
        return [r.status, r.headers.get('Content-Type')];)"),
                R"([200,"text/html; charset=utf-8"])");
    // An operation the page was not granted is refused as not allowed; menu:new below is granted
    // but this shell lacks it, which gives a different text.
    h.expect_eq("a refused built-in operation", h.eval("nav", R"(
        try { await window.__ZORVI__.invoke('global_shortcut:register', {shortcut: 'Ctrl+A'}); }
        catch (e) { return e; })"),
                "\"shell operation global_shortcut:register is not allowed\"");
    h.expect_eq("the program's own command still works",
                h.eval("nav", "return await window.__ZORVI__.invoke('get_config')"),
                R"({"general":{"language":"en"}})");
    h.expect_eq("a granted operation this shell lacks", h.eval("nav", R"(
        try { await window.__ZORVI__.invoke('menu:new'); } catch (e) { return e; })"),
                "\"shell operation menu:new is not available\"");
    // startDragging needs a primary button press in progress; called from a script there is none,
    // so it rejects.
    h.expect_eq("dragging needs a press", h.eval("nav", R"(
        try { await window.__ZORVI__.window.getCurrent().startDragging(); }
        catch (e) { return e; })"),
                "\"no primary press to start dragging from\"");
    h.eval("nav", "location.href = 'other.html'; return true");
    h.check("navigation inside the origin works",
            h.wait_loaded("nav", "zorvi://localhost/other.html"));
    close_all(h);
}

// A page's own requests to the IPC path, whatever their body, never reach the host: WebKitGTK's
// UI process crashes reading a body that holds a Blob. Only the bridge's requests get through.
void own_requests_to_the_ipc_path_are_cancelled(PageHarness& h) {
    h.host().on("reverse", [](CommandCall call) {
        auto bytes = std::get<std::vector<uint8_t>>(call.payload);
        std::reverse(bytes.begin(), bytes.end());
        call.responder->reply(Reply::raw(std::move(bytes)));
    });
    // echo answers any call, so a request to its IPC path that reached the host would be both
    // answered and recorded in calls.
    h.host().answer("echo", Reply::null());
    h.check("page loads", h.open(page_window("blob")));
    h.host().calls.clear();
    // Even the plain JSON fetch with the same Content-Type header is cancelled: the path and
    // header alone do not make a request the bridge's.
    h.expect_eq("fetch, a Request, FormData and XHR with a Blob body are cancelled",
                h.eval("blob", R"(
        const ipc = 'zorvi://localhost/__ipc/echo';
        const blob = new Blob(['{"n":1}'], {type: 'application/json'});
        const form = new FormData();
        form.append('f', blob, 'f.json');
        const outcome = async (p) => {
            try { return 'answered ' + (await p).status; } catch (e) { return 'cancelled'; }
        };
        const xhr = (body) => new Promise((resolve) => {
            const x = new XMLHttpRequest();
            x.open('POST', ipc);
            x.onload = () => resolve('answered ' + x.status);
            x.onerror = () => resolve('cancelled');
            x.send(body);
        });
        return [
            await outcome(fetch(ipc, {method: 'POST', body: blob})),
            await outcome(fetch(ipc, {method: 'POST', body: form})),
            await outcome(fetch(new Request(ipc, {method: 'POST', body: blob}))),
            await outcome(fetch(ipc, {method: 'POST', body: '{}',
                                      headers: {'Content-Type': 'application/json'}})),
            await xhr(blob),
            await xhr(form),
        ];)"),
                R"(["cancelled","cancelled","cancelled","cancelled","cancelled","cancelled"])");
    // sendBeacon gives no result to await, so the case waits 500 ms and then checks that no call
    // was recorded.
    h.eval("blob", R"(
        navigator.sendBeacon('zorvi://localhost/__ipc/echo', new Blob(['x']));
        return true;)");
    h.settle(500);
    h.check("none of them reached the host", h.host().calls.empty());
    h.expect_eq("the bridge still sends a Blob, as its bytes", h.eval("blob", R"(
        const r = await window.__ZORVI__.invoke('reverse', new Blob([new Uint8Array([1, 2, 3])]));
        return Array.from(new Uint8Array(r));)"),
                "[3,2,1]");

    // A form that submits a file made in the page navigates with a Blob body.
    h.check("form page loads", h.open(page_window("blob-form")));
    h.host().calls.clear();
    h.eval("blob-form", R"(
        const f = document.createElement('form');
        f.method = 'post';
        f.enctype = 'multipart/form-data';
        f.action = '__ipc/echo';
        const input = document.createElement('input');
        input.type = 'file';
        input.name = 'f';
        const files = new DataTransfer();
        files.items.add(new File(['x'], 'x.txt'));
        input.files = files.files;
        f.append(input);
        document.body.append(f);
        f.submit();
        return true;)");
    // The navigation is not awaited either; after 800 ms the recorded calls must still be empty.
    h.settle(800);
    h.check("the submitted form did not reach the host", h.host().calls.empty());
    h.expect_eq("the host still answers", h.eval("blob", R"(
        const r = await window.__ZORVI__.invoke('reverse', new Uint8Array([4, 5]).buffer);
        return Array.from(new Uint8Array(r));)"),
                "[5,4]");
    close_all(h);
}

// Counts the connections made to a port of 127.0.0.1 until it is destroyed.
class ConnectionCounter {
public:
    ConnectionCounter() {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
            ::listen(m_fd, 16) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
            return;
        }
        m_port = ntohs(addr.sin_port);
        m_thread = std::thread([this] {
            // poll waits at most 50 ms, so the thread sees m_stop soon after the destructor sets
            // it and join does not hang.
            while (!m_stop) {
                pollfd p{m_fd, POLLIN, 0};
                if (::poll(&p, 1, 50) > 0) {
                    int c = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
                    if (c >= 0) {
                        // Each accepted connection is counted and closed at once; nothing is read
                        // or answered.
                        ++m_count;
                        ::close(c);
                    }
                }
            }
        });
    }
    ~ConnectionCounter() {
        // The flag is set before the join, because the thread only leaves its loop once it sees
        // it.
        m_stop = true;
        if (m_thread.joinable()) {
            m_thread.join();
        }
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    int port() const { return m_port; }
    int count() const { return m_count; }

private:
    int m_fd = -1;
    int m_port = 0;
    // Atomic, since the accept thread writes it while the test thread reads it.
    std::atomic<int> m_count{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

void pages_reach_only_their_origin(PageHarness& h) {
    // The server stays alive until after the direct connection below, which proves a zero count
    // means nothing came, not that nothing listened.
    ConnectionCounter server;
    h.check("the local server listens", server.port() > 0);
    h.check("page loads", h.open(page_window("confined")));
    const std::string base = "127.0.0.1:" + std::to_string(server.port());
    // The four awaited requests must each fail; the beacon, the style image and the style sheet
    // are started but not awaited, and are checked through the engine's violation reports.
    h.expect_eq(
        "fetches, an image, a style image and a socket elsewhere all fail", h.eval("confined", R"(
        const base = 'http://)" + base + R"(/';
        const outcome = async (p) => {
            try { await p; return 'reached'; } catch (e) { return 'refused'; }
        };
        const image = (src) => new Promise((ok, no) => {
            const i = new Image();
            i.onload = ok;
            i.onerror = no;
            i.src = src;
        });
        const socket = () => new Promise((ok, no) => {
            try {
                const w = new WebSocket('ws://)" + base + R"(/s');
                w.onopen = ok;
                w.onerror = no;
            } catch (e) { no(e); }
        });
        window.refused = [];
        document.addEventListener('securitypolicyviolation',
                                  (e) => refused.push(e.effectiveDirective));
        navigator.sendBeacon(base + 'beacon', 'data');
        const styled = document.createElement('div');
        styled.style.backgroundImage = 'url(' + base + 'styled.png)';
        styled.style.width = styled.style.height = '10px';
        document.body.append(styled);
        getComputedStyle(styled).backgroundImage;
        const link = document.createElement('link');
        link.rel = 'stylesheet';
        link.href = base + 'sheet.css';
        document.head.append(link);
        return [
            await outcome(fetch(base + 'no-cors', {mode: 'no-cors'})),
            await outcome(fetch(base + 'cors')),
            await outcome(image(base + 'image.png')),
            await outcome(socket()),
        ];)"),
        R"(["refused","refused","refused","refused"])");
    // The beacon, the style image and the style sheet are not waited for by the page: the
    // engine's own reports of what it refused say they never left.
    h.check("the engine refused each request", h.wait_until([&] {
        // Sorted directives: four connect-src for the two fetches, the socket and the beacon, two
        // img-src for the image and the background image, and one style-src-elem for the sheet.
        return h.eval("confined", "return refused.slice().sort()") ==
               R"(["connect-src","connect-src","connect-src","connect-src","img-src","img-src",)"
               R"("style-src-elem"])";
    }));
    h.expect_eq("nothing arrived at the server", std::to_string(server.count()), "0");
    h.expect_eq("the page's own origin is still reached", h.eval("confined", R"(
        const r = await fetch('zorvi://localhost/other.html');
        return r.status;)"),
                "200");

    // The server does count what reaches it.
    int c = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(server.port()));
    // Connects directly, outside the engine, to show that the counter counts what reaches it.
    h.check("a direct connection",
            ::connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0);
    ::close(c);
    h.check("is counted", h.wait_until([&] { return server.count() == 1; }));
    close_all(h);
}

void start_up_script_runs_first(PageHarness& h) {
    auto desc = page_window("init");
    // The init script sets a global before the page's own scripts run; the page's seenAtStart and
    // bridgeAtStart are expected to hold 5 and an object.
    desc.init_script = "window.__ZORVI_TEST__ = 5;";
    h.check("page loads", h.open(desc));
    h.expect_eq("the global is set before the page's scripts",
                h.eval("init", "return [seenAtStart, bridgeAtStart]"), R"([5,"object"])");
    // marker is set on the old document; its absence after the wait shows that a new document
    // loaded.
    h.eval("init", "window.marker = 1; location.reload(); return true");
    h.check("the page reloads", h.wait_until([&] {
        return h.eval("init", "return [window.marker === undefined, document.readyState]") ==
               R"([true,"complete"])";
    }));
    h.expect_eq("the global is set again after a reload",
                h.eval("init", "return [seenAtStart, bridgeAtStart]"), R"([5,"object"])");
    // The assignment may throw or be ignored; either way invoke must still be a function
    // afterwards.
    h.expect_eq("the bridge object cannot be replaced", h.eval("init", R"(
        try { window.__ZORVI__ = {}; } catch (e) {}
        return typeof window.__ZORVI__.invoke;)"),
                "\"function\"");
    close_all(h);
}

void windows_follow_the_shell(PageHarness& h) {
    auto desc = page_window("ops", true);
    desc.position = PointD{100, 120};
    desc.inner_size = {300, 200};
    h.check("visible page loads", h.open(desc));
    // A visible window is mapped asynchronously, so is_visible is polled rather than read once.
    h.check("the window is mapped", h.wait_until([&] { return *h.shell().is_visible("ops"); }));
    auto size = h.shell().inner_size("ops");
    h.check("inner size in pixels", size && *size == SizeU{300, 200},
            size ? std::to_string(size->width) + "x" + std::to_string(size->height) : "error");
    // Building a second window with a held label fails with an error naming the label.
    auto again = h.shell().build_window(desc);
    h.expect_eq("a held label is refused", again ? "built" : again.error().short_text(),
                "a window labelled ops already exists");
    h.check("second window", h.open(page_window("ops-2")));
    h.check("labels in creation order",
            h.shell().window_labels() == std::vector<std::string>{"ops", "ops-2"});
    // A query from another thread waits for the main thread's answer.
    auto from_worker = std::async(std::launch::async, [&] { return h.shell().is_visible("ops"); });
    // The future is polled with a zero wait inside wait_until rather than taken with get() at
    // once: the worker's query needs the main thread to answer it.
    h.wait_until(
        [&] { return from_worker.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    auto visible = from_worker.get();
    h.check("query from a worker", visible && *visible);
    h.shell().hide("ops");
    // hide takes effect before it returns, so visibility is read at once without waiting.
    h.check("hidden", !*h.shell().is_visible("ops"));
    auto missing = h.shell().inner_size("nowhere");
    h.expect_eq("a query of an unknown label", missing ? "answered" : missing.error().short_text(),
                "no window labelled nowhere");
    h.shell().close("ops");
    // close does not remove the window within the call; it stays listed until a later step of the
    // main loop.
    h.check("close waits for the current step", h.shell().has_window("ops"));
    h.check("then the window goes", h.wait_until([&] { return !h.shell().has_window("ops"); }));
    // The page goes with its window: the close is asked after the script's answer is on its way.
    h.expect_eq("the page asks to close its own window",
                h.eval("ops-2",
                       "setTimeout(() => window.__ZORVI__.window.getCurrent().close(), 100); "
                       "return 1"),
                "1");
    // The page schedules its own close 100 ms after answering, so the eval gets its 1 before the
    // window goes.
    h.check("closed by its page", h.wait_until([&] { return !h.shell().has_window("ops-2"); }));

    // An overlay is placed at absolute screen coordinates; its outer position must read back as
    // 0,0.
    WindowDesc overlay = page_window("overlay-1", false);
    overlay.kind = WindowKind::Overlay;
    overlay.position = PointD{0, 0};
    overlay.inner_size = {400, 300};
    overlay.transparent = true;
    h.check("overlay page loads", h.open(overlay));
    h.shell().show("overlay-1");
    h.check("overlay shown", h.wait_until([&] { return *h.shell().is_visible("overlay-1"); }));
    auto where = h.shell().outer_position("overlay-1");
    h.check("overlay at its absolute place", where && *where == PointI{0, 0});
    h.shell().hide("overlay-1");
    h.check("overlay hidden", !*h.shell().is_visible("overlay-1"));
    close_all(h);
}

// A window the user may not resize (a pinned image) still follows the program's set_size, both
// larger and smaller than its first size, and its page sees each size.
void fixed_size_window_follows_set_size(PageHarness& h) {
    auto desc = page_window("fixed", true);
    desc.position = PointD{100, 120};
    desc.inner_size = {300, 200};
    // A window the user cannot resize and without decorations, so its inner size is exactly what
    // set_size sets.
    desc.resizable = false;
    desc.decorations = false;
    h.check("page loads", h.open(desc));
    h.check("mapped", h.wait_until([&] { return *h.shell().is_visible("fixed"); }));
    auto size_text = [&] {
        auto size = h.shell().inner_size("fixed");
        return size ? std::to_string(size->width) + "x" + std::to_string(size->height) : "error";
    };
    // Larger, back to the first size, then smaller twice, each with the text its size should read
    // as.
    const std::pair<SizeD, const char*> steps[] = {
        {{440, 330}, "440x330"},
        {{300, 200}, "300x200"},
        {{120, 80}, "120x80"},
        {{40, 30}, "40x30"},
    };
    for (const auto& [size, text] : steps) {
        h.check(std::string("set to ") + text, bool(h.shell().set_size("fixed", size)));
        // The wait's result is not checked; expect_eq then reports the actual size when the window
        // did not reach it in time.
        h.wait_until([&] { return size_text() == text; });
        h.expect_eq(std::string("window size after ") + text, size_text(), text);
        // The page's innerWidth and innerHeight follow the window later, so they are awaited
        // separately.
        h.wait_until([&] {
            return h.eval("fixed", "return innerWidth + 'x' + innerHeight") ==
                   "\"" + std::string(text) + "\"";
        });
        h.expect_eq(std::string("page size after ") + text,
                    h.eval("fixed", "return innerWidth + 'x' + innerHeight"),
                    "\"" + std::string(text) + "\"");
    }
    close_all(h);
}

// Moves a real pointer with xdotool over an undecorated window at 100,100, so screen and page
// coordinates differ by 100 each way.
void drag_region_moves_the_window(PageHarness& h) {
    auto desc = page_window("drag", true);
    desc.position = PointD{100, 100};
    desc.decorations = false;
    h.check("page loads", h.open(desc));
    h.check("mapped", h.wait_until([&] { return *h.shell().is_visible("drag"); }));
    h.settle(200);
    // Presses, moves and releases with pauses between steps so each event reaches the page, then
    // reports the window's outer position as "x,y".
    auto drag = [&](int from_x, int from_y, int to_x, int to_y) {
        h.xdotool({"mousemove", std::to_string(from_x), std::to_string(from_y)});
        h.settle(100);
        h.xdotool({"mousedown", "1"});
        h.settle(300);
        h.xdotool({"mousemove", std::to_string(to_x), std::to_string(to_y)});
        h.settle(300);
        h.xdotool({"mouseup", "1"});
        h.settle(300);
        auto at = h.shell().outer_position("drag");
        return at ? std::to_string(at->x) + "," + std::to_string(at->y) : "error";
    };
    // The press at 110,110 lands on a button inside the drag region, which must not start a drag,
    // so the window stays at 100,100.
    h.expect_eq("a press on the button inside the region does not move", drag(110, 110, 160, 170),
                "100,100");
    // The move from 250,250 to 300,310 is 50 right and 60 down, taking the window from 100,100 to
    // 150,160.
    h.expect_eq("a press on the marked element moves the window", drag(250, 250, 300, 310),
                "150,160");
    close_all(h);
}

void overlay_takes_the_keyboard(PageHarness& h) {
    WindowDesc overlay = page_window("overlay-2", false);
    overlay.kind = WindowKind::Overlay;
    overlay.position = PointD{0, 0};
    overlay.inner_size = {640, 480};
    h.check("overlay page loads", h.open(overlay));
    // The key listener is installed while the overlay is hidden, before it is shown and can take
    // focus.
    h.eval("overlay-2", "window.keys = []; addEventListener('keydown', (e) => keys.push(e.key)); "
                        "return true");
    h.shell().show("overlay-2");
    h.check("overlay shown", h.wait_until([&] { return *h.shell().is_visible("overlay-2"); }));
    h.settle(300);
    // xdotool sends the key to whichever window has the keyboard; the page sees it only if the
    // overlay took focus when shown.
    h.xdotool({"key", "Escape"});
    h.check("the page gets the key",
            h.wait_until([&] { return h.eval("overlay-2", "return keys") == R"(["Escape"])"; }));
    close_all(h);
}

void right_click_opens_no_engine_menu(PageHarness& h) {
    WindowDesc overlay = page_window("overlay-3", false);
    overlay.kind = WindowKind::Overlay;
    overlay.position = PointD{0, 0};
    overlay.inner_size = {640, 480};
    h.check("overlay page loads", h.open(overlay));
    h.eval("overlay-3", "window.seen = []; addEventListener('keydown', (e) => seen.push(e.key)); "
                        "addEventListener('contextmenu', () => seen.push('menu')); return true");
    h.shell().show("overlay-3");
    h.check("overlay shown", h.wait_until([&] { return *h.shell().is_visible("overlay-3"); }));
    h.settle(300);
    h.xdotool({"mousemove", "200", "200"});
    h.xdotool({"click", "3"});
    // The pause lets any menu the click might open appear before the key is sent.
    h.settle(500);
    // An engine menu would hold the keyboard now, and the page would not see the key.
    h.xdotool({"key", "a"});
    h.check("the page sees the right click and then the key",
            h.wait_until([&] { return h.eval("overlay-3", "return seen") == R"(["menu","a"])"; }));
    close_all(h);
}

// A named test case; main runs each in table order, or only the one whose name is given.
struct Case {
    const char* name;
    void (*run)(PageHarness&);
};

// All cases share one harness; each closes its windows before returning, and the case that sets a
// body limit clears it again.
const Case k_cases[] = {
    {"hidden_window_answers_invoke", hidden_window_answers_invoke},
    {"raw_bytes_round_trip", raw_bytes_round_trip},
    {"errors_reject_with_their_text", errors_reject_with_their_text},
    {"events_reach_only_their_window", events_reach_only_their_window},
    {"pages_stay_on_their_origin", pages_stay_on_their_origin},
    {"own_requests_to_the_ipc_path_are_cancelled", own_requests_to_the_ipc_path_are_cancelled},
    {"pages_reach_only_their_origin", pages_reach_only_their_origin},
    {"start_up_script_runs_first", start_up_script_runs_first},
    {"windows_follow_the_shell", windows_follow_the_shell},
    {"fixed_size_window_follows_set_size", fixed_size_window_follows_set_size},
    {"drag_region_moves_the_window", drag_region_moves_the_window},
    {"overlay_takes_the_keyboard", overlay_takes_the_keyboard},
    {"right_click_opens_no_engine_menu", right_click_opens_no_engine_menu},
    {"bodies_over_their_limit_are_refused", bodies_over_their_limit_are_refused},
};

// The process must end with 0 by itself once its last window is gone.
int last_window_ends_the_process() {
    // This mode builds its own GtkShell without the harness, so GTK is set up here first.
    gtk_init(nullptr, nullptr);
    DirAssetSource pages(std::string(ZORVI_SOURCE_DIR) + "/tests/pages/shell");
    GtkShell shell(pages, bridge_script());
    auto desc = page_window("only");
    // The page closes its only window as soon as it has loaded, which should end run with 0.
    desc.init_script = "addEventListener('load', () => "
                       "window.__ZORVI__.window.getCurrent().close());";
    if (!shell.build_window(desc)) {
        return 2;
    }
    // run's setup adds a 20-second timer that exits with 3, so a process that does not end by
    // itself fails with 3 instead of hanging; a failed build gives 2.
    return shell.run([&shell]() -> Result<void> {
        g_timeout_add_seconds(
            20,
            [](gpointer data) {
                static_cast<GtkShell*>(data)->request_exit(3);
                return G_SOURCE_REMOVE;
            },
            &shell);
        return ok_result();
    });
}

} // namespace
} // namespace zorvi::pages

// With no argument every case runs, with a case name only that one; --last-window runs the
// standalone mode instead.
int main(int argc, char** argv) {
    using namespace zorvi::pages;
    if (argc > 1 && std::strcmp(argv[1], "--last-window") == 0) {
        return last_window_ends_the_process();
    }
    PageHarness h(std::string(ZORVI_SOURCE_DIR) + "/tests/pages/shell");
    for (const auto& c : k_cases) {
        // An argument that matches no case name runs no case.
        if (argc > 1 && std::strcmp(argv[1], c.name) != 0) {
            continue;
        }
        std::printf("-- %s\n", c.name);
        c.run(h);
    }
    return h.report();
}
