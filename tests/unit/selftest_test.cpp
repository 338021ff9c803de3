/*
 * Tests the self-test mode. They check how it reads its pass limit and on switch from the
 * environment, then run single passes over a stored capture that recognise text in a region, save
 * a fixed crop, pin it and copy it, and check how failures, repeated passes and the loops of
 * several displays behave. Each fixture builds a World that wires the App to fake platform pieces,
 * a worker pool, a temporary folder used as TMPDIR and the self-test variable. A test starts
 * selftest_loop, blocks on ExitWatchShell until an exit code is asked for, then compares the
 * normalised log lines, the saved file, the pins and the clipboard. The last tests check that
 * replace_private_file puts a new file with mode 0600 in place of a symbolic link instead of
 * writing through it.
 */
#include "app/selftest.h"

#include "app/setup.h"

#include "base/atomic_file.h"
#include "base/worker_pool.h"
#include "capture/start_capture.h"
#include "fakes/fake_platform.h"
#include "fakes/fake_recognizer.h"
#include "fakes/log_capture.h"
#include "fakes/scoped_env.h"
#include "output/png.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

namespace zorvi {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

// Lets a test wait for the exit request that ends the run.
class ExitWatchShell : public FakeShell {
public:
    // The base shell handles the request first; the code is then stored under the lock and every
    // waiter is woken, so a test blocked in wait_exit returns as soon as the run ends.
    void request_exit(int code) override {
        FakeShell::request_exit(code);
        std::lock_guard lock(m_mutex);
        m_codes.push_back(code);
        m_changed.notify_all();
    }
    // The first exit code asked for, or none within the time.
    std::optional<int> wait_exit(seconds timeout = seconds(20)) {
        std::unique_lock lock(m_mutex);
        // The predicate covers an exit asked for before the wait began and spurious wakeups; on
        // timeout nullopt makes the ASSERT_EQ against 0 or 1 fail instead of hanging the test.
        if (!m_changed.wait_for(lock, timeout, [&] { return !m_codes.empty(); })) {
            return std::nullopt;
        }
        // Only the first code decides the run's result; codes() returns all of them so a test can
        // check that exactly one exit was asked for.
        return m_codes.front();
    }
    std::vector<int> codes() {
        std::lock_guard lock(m_mutex);
        return m_codes;
    }

    void emit_to(std::string_view label, std::string_view event,
                 std::string_view json_payload) override {
        FakeShell::emit_to(label, event, json_payload);
        std::lock_guard lock(m_mutex);
        // Stored as the label, a space and the event name, so a whole sequence compares against
        // one vector of strings.
        m_events.push_back(std::string(label) + " " + std::string(event));
        m_changed.notify_all();
    }
    // "label event" of the events sent so far, once there are `count` of them or the time is up.
    std::vector<std::string> wait_events(size_t count, seconds timeout = seconds(20)) {
        std::unique_lock lock(m_mutex);
        // Unlike wait_exit, a timeout isn't reported here; the caller sees a vector shorter than
        // expected and its comparison fails.
        m_changed.wait_for(lock, timeout, [&] { return m_events.size() >= count; });
        return m_events;
    }

private:
    // One mutex and one condition variable serve both exit codes and events; each notify wakes
    // both kinds of waiter, and each rechecks its own predicate.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<int> m_codes;
    std::vector<std::string> m_events;
};

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A frame whose pixel (x, y) has red x % 256 and green y % 256, so a crop's origin shows.
RgbaImage gradient(uint32_t width, uint32_t height) {
    // Four bytes per pixel in RGBA order, reserved up front: 800 x 600 needs 1,920,000 bytes.
    RgbaImage image{width, height, {}};
    image.pixels.reserve(size_t{width} * height * 4);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            // Red and green wrap every 256 pixels, so (300, 75) reads red 44, green 75; the
            // origins checked below all lie under 256, so there the values equal the coordinates.
            image.pixels.insert(image.pixels.end(), {static_cast<uint8_t>(x % 256),
                                                     static_cast<uint8_t>(y % 256), 0, 255});
        }
    }
    return image;
}

// The application over fakes, with a worker pool, a temporary folder and the variable set to 1.
struct World {
    // TMPDIR sends the saved file into the temporary folder, and the self-test variable's "1" is a
    // pass limit of one, so each test here ends after one pass unless it changes the value.
    explicit World(size_t workers = 1) : pool(workers) {
        fakes.wire(app);
        // Set after wire, so these two members are the shell and recognizer the app uses, whatever
        // wire assigned.
        app.platform.shell = &shell;
        app.platform.recognizer = &recognizer;
        app.pool = &pool;
        env.set("TMPDIR", tmp.path().string());
        env.set("ZORVI_SELFTEST", "1");
    }

    void store_capture(std::vector<std::pair<uint32_t, RgbaImage>> frames) {
        CaptureSession session;
        for (auto& [id, image] : frames) {
            // Each frame covers a display with the given id at origin (0, 0) and the image's own
            // size, so selftest_loop(app, id) finds it by that id.
            Display d{id, 0, 0, image.width, image.height};
            session.frames.push_back(make_frame(d, std::move(image)));
        }
        session.started = mono_now();
        // Replaces any session already stored; has_capture reports whether one is present.
        app.state.session.set(std::move(session));
    }
    bool has_capture() {
        return app.state.session.with([](auto& s) { return s.has_value(); });
    }

    // Without prefix and line feed, durations as "Nms".
    std::vector<std::string> lines() {
        // Matches the duration in the recognition summary line, so a run taking 37ms or 5ms logs
        // the same normalised line.
        static const std::regex duration("用时 [0-9]+ms");
        std::vector<std::string> out;
        for (auto line : log.lines()) {
            // Each captured line is taken to begin with the eight-character prefix and end with a
            // line feed; erase drops the first and pop_back the second.
            line.erase(0, std::string("[zorvi] ").size());
            line.pop_back();
            out.push_back(std::regex_replace(line, duration, "用时 Nms"));
        }
        return out;
    }
    // Polls the normalised log every 20 ms until the exact line appears or the timeout, 20 seconds
    // by default, passes; for lines that may be logged after the exit code is asked for.
    bool wait_for_line(const std::string& wanted, seconds timeout = seconds(20)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            for (const auto& l : lines()) {
                if (l == wanted) {
                    return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    fs::path saved_file() const { return tmp.path() / "zorvi-selftest.png"; }

    // Members are destroyed in reverse order: pool first, before the app and fakes its tasks use,
    // and env last, so the variables stay set until all else is gone.
    ScopedEnv env;
    TempFolder tmp;
    LogCapture log;
    FakePlatform fakes;
    ExitWatchShell shell;
    FakeRecognizer recognizer;
    App app;
    // One worker unless a test asks for more: a wait that slept on it would hold up everything
    // else.
    WorkerPool pool;
};

// Each TEST_F gets a fresh World with one worker; tests that need two workers or several Worlds
// build their own.
class SelfTest : public ::testing::Test, protected World {};

// Only a string of ASCII digits with at most one leading plus, valued 1 to 4294967295, is taken as
// is; zero, signs, blanks, overflow, bytes that aren't UTF-8 and a missing variable all give 1.
TEST_F(SelfTest, PassLimitReadsUnsignedDecimalsAndOneForAnythingElse) {
    struct Row {
        const char* name;
        std::optional<std::string_view> value;
        uint32_t limit;
    };
    const Row rows[] = {
        {"three", "3", 3},
        {"leading plus", "+2", 2},
        {"minus sign", "-1", 1},
        {"trailing letter", "2x", 1},
        {"leading blank", " 2", 1},
        {"trailing blank", "2 ", 1},
        {"empty", "", 1},
        {"plus alone", "+", 1},
        {"zero", "0", 1},
        {"two plus signs", "++2", 1},
        {"largest", "4294967295", 4294967295u},
        {"one past the largest", "4294967296", 1},
        {"far too long", "123456789012345678901234567890", 1},
        {"not UTF-8", "\xff\xfe", 1},
        {"missing", std::nullopt, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(selftest_pass_limit(row.value), row.limit);
    }
}

// Only whether the variable exists counts: an empty value and "no" both enable self-test mode.
TEST_F(SelfTest, EnabledByAnyValueTheEmptyOneIncluded) {
    env.set("ZORVI_SELFTEST", "");
    EXPECT_TRUE(selftest_enabled());
    env.set("ZORVI_SELFTEST", "no");
    EXPECT_TRUE(selftest_enabled());
    env.unset("ZORVI_SELFTEST");
    EXPECT_FALSE(selftest_enabled());
}

TEST_F(SelfTest, OnePassRunsEveryStepInOrderAndExitsWithZero) {
    for (int i = 1; i <= 7; ++i) {
        recognizer.lines.push_back({"line " + std::to_string(i), 0.1, 0.1 * i, 0.5, 0.05});
    }
    store_capture({{7, gradient(800, 600)}});

    // Display 7 matches the stored frame's id; the loop runs on the pool while the test blocks on
    // wait_exit.
    selftest_loop(app, 7);
    ASSERT_EQ(shell.wait_exit(), 0);

    // Read after the run because the expected save line quotes the file's size in bytes.
    const std::string size = std::to_string(fs::file_size(saved_file()));
    const std::vector<std::string> expected = {
        "OCR 7 行，用时 Nms",
        "自测 OCR：7 行",
        "  line 1",
        "  line 2",
        "  line 3",
        "  line 4",
        "  line 5",
        "自测保存：" + saved_file().string() + " (" + size + " 字节)",
        "自测贴图：窗口已创建 [\"pin-1\"]",
        "自测贴图：窗口存活",
        "自测通过：已复制 400×300",
    };
    // Compared whole, so any extra, missing or reordered log line fails.
    EXPECT_EQ(lines(), expected);
    EXPECT_EQ(shell.codes(), std::vector<int>{0});
    EXPECT_EQ(app.selftest_passes.load(), 1u);
    // The last pass clears the capture.
    EXPECT_FALSE(has_capture());

    // The recognition region: a quarter in, an eighth down, half the width, a third the height.
    ASSERT_EQ(recognizer.calls().size(), 1u);
    // The region's first pixel reads red 200 and green 75, its origin, because gradient stores
    // each pixel's coordinates.
    auto region = decode_png(recognizer.calls()[0].bytes);
    ASSERT_TRUE(region);
    EXPECT_EQ(region->width, 400u);
    EXPECT_EQ(region->height, 200u);
    EXPECT_EQ(region->pixels[0], 200); // x = 200
    EXPECT_EQ(region->pixels[1], 75);  // y = 75

    // The crop at (100, 100), 400 x 300: saved, pinned and on the clipboard alike.
    const std::string saved = read_file(saved_file());
    // The saved crop's first pixel reads (100, 100), the crop origin, and its size is 400 x 300.
    auto crop = decode_png(std::span(reinterpret_cast<const uint8_t*>(saved.data()), saved.size()));
    ASSERT_TRUE(crop);
    EXPECT_EQ(crop->width, 400u);
    EXPECT_EQ(crop->height, 300u);
    EXPECT_EQ(crop->pixels[0], 100);
    EXPECT_EQ(crop->pixels[1], 100);
    // std::get throws if the clipboard holds no image, which fails the test.
    const auto& copied = std::get<FakeClipboard::Image>(fakes.clipboard.contents);
    EXPECT_EQ(std::string(copied.png.begin(), copied.png.end()), saved);
    const auto pins = app.state.pins.get();
    ASSERT_EQ(pins.count("pin-1"), 1u);
    EXPECT_EQ(std::string(pins.at("pin-1").begin(), pins.at("pin-1").end()), saved);
    // The pin window sits at (200, 200) with half the crop's size: 200 x 150 for the 400 x 300
    // crop.
    const auto& pin = shell.windows.at("pin-1");
    EXPECT_EQ(pin.position.x, 200);
    EXPECT_EQ(pin.position.y, 200);
    EXPECT_EQ(pin.size.width, 200);
    EXPECT_EQ(pin.size.height, 150);
}

// With a single worker, a task submitted after the loop starts can run before recognition only if
// the loop gives the worker back while it waits instead of sleeping on it.
TEST_F(SelfTest, WaitsLeaveTheWorkerFreeForOtherTasks) {
    store_capture({{1, gradient(640, 480)}});
    bool other_ran_first = false;
    std::mutex m;
    bool other_ran = false;
    // Records, under m, whether the other task had already run when recognition was reached.
    recognizer.answer = [&](const FakeRecognizer::Call&) {
        std::lock_guard lock(m);
        other_ran_first = other_ran;
        return std::vector<OcrLine>{};
    };
    selftest_loop(app, 1);
    pool.submit([&] {
        std::lock_guard lock(m);
        other_ran = true;
    });
    ASSERT_EQ(shell.wait_exit(), 0);
    std::lock_guard lock(m);
    EXPECT_TRUE(other_ran_first);
}

// A 300 x 200 frame: from origin (100, 100) only 200 x 100 is left, which is what reaches the
// clipboard, yet the log still reports 400×300.
TEST_F(SelfTest, FrameSmallerThanTheCropStillReportsTheFixedSize) {
    store_capture({{1, gradient(300, 200)}});
    selftest_loop(app, 1);
    ASSERT_EQ(shell.wait_exit(), 0);
    EXPECT_TRUE(wait_for_line("自测通过：已复制 400×300"));
    const auto& copied = std::get<FakeClipboard::Image>(fakes.clipboard.contents);
    EXPECT_EQ(copied.image.width, 200u);
    EXPECT_EQ(copied.image.height, 100u);
}

// In every row the run exits with 1, saves no file, opens no window and counts no pass; only the
// last row gets as far as recognition.
TEST_F(SelfTest, AMissingFrameEndsTheRunWithCodeOne) {
    struct Row {
        const char* name;
        std::function<void(World&)> arrange;
        std::vector<std::string> lines;
        size_t recognitions;
    };
    const Row rows[] = {
        {"no capture", [](World&) {}, {"自测失败：没有帧"}, 0},
        {"no frame of this display",
         [](World& t) {
             t.store_capture({{2, gradient(640, 480)}});
         },
         {"自测失败：没有帧"},
         0},
        {"cancelled while the text is read",
         [](World& t) {
             t.store_capture({{1, gradient(640, 480)}});
             // Clears the session from inside recognition, so the frame is gone when the pass
             // looks for it after reading the text.
             t.recognizer.answer = [&t](const FakeRecognizer::Call&) {
                 t.app.state.session.set(std::nullopt);
                 return std::vector<OcrLine>{};
             };
         },
         {"OCR 0 行，用时 Nms", "自测 OCR：0 行", "自测失败：没有帧"},
         1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A World per row keeps session, log, windows and pass count from leaking between rows.
        World world;
        row.arrange(world);
        selftest_loop(world.app, 1);
        ASSERT_EQ(world.shell.wait_exit(), 1);
        EXPECT_EQ(world.lines(), row.lines);
        EXPECT_EQ(world.recognizer.calls().size(), row.recognitions);
        EXPECT_FALSE(fs::exists(world.saved_file()));
        EXPECT_TRUE(world.shell.windows.empty());
        EXPECT_EQ(world.app.selftest_passes.load(), 0u);
    }
}

TEST_F(SelfTest, FailuresOfTextFileWindowAndClipboardOnlyLogAndThePassGoesOn) {
    struct Row {
        const char* name;
        std::function<void(World&)> arrange;
        std::vector<std::string> reported;
    };
    // Rows cover a failing engine, a TMPDIR pointing at a folder that doesn't exist so the save
    // fails with error 2, a failing window build, which logs both its error and a later check
    // finding no window, and a clipboard that won't open.
    const Row rows[] = {
        {"recognition fails",
         [](World& t) {
             // The logged text is the engine's text for EngineFailed; the error's empty message
             // doesn't appear.
             t.recognizer.fail_with = RecognitionError{RecognitionFailure::EngineFailed, ""};
         },
         {"自测 OCR 失败：OCR 失败：the engine could not recognise the image"}},
        {"the file cannot be written",
         [](World& t) { t.env.set("TMPDIR", (t.tmp.path() / "missing").string()); },
         {"自测保存失败：No such file or directory (os error 2)"}},
        {"the pin window cannot be built",
         [](World& t) { t.shell.fail_build = "no display"; },
         {"自测贴图失败：no display", "自测贴图：窗口不存在"}},
        {"the clipboard cannot be opened",
         [](World& t) { t.fakes.clipboard.fail_open = "no owner"; },
         {"自测失败：打开剪贴板失败"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        World world;
        world.store_capture({{1, gradient(640, 480)}});
        row.arrange(world);
        selftest_loop(world.app, 1);
        ASSERT_EQ(world.shell.wait_exit(), 0);
        const auto logged = world.lines();
        // Only presence is checked, not position, since the rest of the pass logs around these
        // lines.
        for (const auto& line : row.reported) {
            EXPECT_NE(std::find(logged.begin(), logged.end(), line), logged.end()) << line;
        }
        EXPECT_EQ(world.app.selftest_passes.load(), 1u);
        EXPECT_FALSE(world.has_capture());
    }
}

// The limit is read from the environment after each pass: under 3, the pass ends the capture, logs
// the round end and starts a new capture; lowered to 2, the second pass ends the run.
TEST_F(SelfTest, UnderTheLimitAPassEndsTheCaptureAndStartsTheNextAndTheLimitIsReadAgain) {
    fakes.screen.add_display(1, 0, 0, 640, 480);
    env.set("ZORVI_SELFTEST", "3");
    // Over the fake display this opens the overlay and sends it its first frame event.
    start_capture(app);
    ASSERT_TRUE(has_capture());
    selftest_loop(app, 1);

    ASSERT_TRUE(wait_for_line("自测第 1 轮结束，开始下一轮"));
    // The next capture comes a moment later and sends the overlay its frame again.
    EXPECT_EQ(shell.wait_events(3),
              (std::vector<std::string>{"overlay-1 zorvi://frame", "overlay-1 zorvi://reset",
                                        "overlay-1 zorvi://frame"}));
    EXPECT_TRUE(has_capture());
    EXPECT_TRUE(shell.codes().empty());

    // Lowered between passes: the second pass is now the last.
    env.set("ZORVI_SELFTEST", "2");
    // The second pass brings the shared count to 2, equal to the limit, so the run exits with 0;
    // the window list then holds the overlay and both pins.
    selftest_loop(app, 1);
    ASSERT_EQ(shell.wait_exit(), 0);
    EXPECT_EQ(app.selftest_passes.load(), 2u);
    EXPECT_TRUE(wait_for_line("自测贴图：窗口已创建 [\"overlay-1\", \"pin-1\", \"pin-2\"]"));
}

// Both loops add to one counter: whichever finishes first counts 1, under the limit 2, and starts
// the next round; the other counts 2 and exits, so the round-end line appears once and the pass
// line twice.
TEST_F(SelfTest, LoopsOfTwoDisplaysShareThePassCounter) {
    env.set("ZORVI_SELFTEST", "2");
    store_capture({{1, gradient(640, 480)}, {2, gradient(640, 480)}});
    selftest_loop(app, 1);
    selftest_loop(app, 2);
    ASSERT_EQ(shell.wait_exit(), 0);
    EXPECT_EQ(app.selftest_passes.load(), 2u);
    const auto logged = lines();
    EXPECT_EQ(std::count(logged.begin(), logged.end(), "自测第 1 轮结束，开始下一轮"), 1);
    EXPECT_EQ(std::count(logged.begin(), logged.end(), "自测通过：已复制 400×300"), 2);
}

TEST(SelfTestDisplays, ALoopStillReadingItsFrameKeepsTheCaptureItsSiblingHasFinishedWith) {
    // Display 2's text takes longer than display 1's whole pass, as on a busy machine.
    World world(2);
    world.env.set("ZORVI_SELFTEST", "2");
    world.fakes.screen.add_display(1, 0, 0, 640, 480);
    world.fakes.screen.add_display(2, 640, 0, 800, 600);
    start_capture(world.app);
    ASSERT_TRUE(world.has_capture());
    bool sibling_ended = false;
    // Regions are half the frame's width: 320 for display 1, 400 for display 2. So only display
    // 2's recognition waits, on its second worker, until display 1 has logged its round end.
    world.recognizer.answer = [&world, &sibling_ended](const FakeRecognizer::Call& call) {
        auto region = decode_png(call.bytes);
        if (region && region->width == 400) {
            sibling_ended = world.wait_for_line("自测第 1 轮结束，开始下一轮");
        }
        return std::vector<OcrLine>{};
    };
    selftest_loop(world.app, 1);
    selftest_loop(world.app, 2);

    ASSERT_EQ(world.shell.wait_exit(), 0);
    EXPECT_TRUE(sibling_ended);
    const auto logged = world.lines();
    EXPECT_EQ(std::count(logged.begin(), logged.end(), "自测失败：没有帧"), 0);
    EXPECT_EQ(std::count(logged.begin(), logged.end(), "自测通过：已复制 400×300"), 2);
    // The first loop's next capture came while the capture was still open; the second ended it.
    EXPECT_EQ(std::count(logged.begin(), logged.end(), "已有截图进行中，忽略"), 1);
    EXPECT_FALSE(world.has_capture());
}

// setup_app returns before any capture exists; the first frame event comes from another thread no
// sooner than 800 ms after the start.
TEST_F(SelfTest, SetupStartsTheFirstCaptureFromAThreadAfterTheWait) {
    // Points configuration at the temporary folder so setup's files stay inside it.
    env.set("XDG_CONFIG_HOME", (tmp.path() / "config").string());
    fakes.screen.add_display(1, 0, 0, 640, 480);
    const auto started = std::chrono::steady_clock::now();

    ASSERT_TRUE(setup_app(app));
    EXPECT_FALSE(has_capture());

    EXPECT_EQ(shell.wait_events(1), std::vector<std::string>{"overlay-1 zorvi://frame"});
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(800));
    EXPECT_TRUE(has_capture());
}

TEST(PrivateFileReplace, APlantedLinkIsReplacedNotFollowed) {
    TempFolder tmp;
    const fs::path target = tmp.path() / "victim";
    const fs::path name = tmp.path() / "zorvi-selftest.png";
    { std::ofstream(target) << "keep"; }
    // The name starts as a symbolic link to an existing file whose contents must survive.
    fs::create_symlink(target, name);

    ASSERT_TRUE(replace_private_file(name, "new bytes"));

    EXPECT_EQ(read_file(target), "keep");
    EXPECT_FALSE(fs::is_symlink(name));
    EXPECT_EQ(read_file(name), "new bytes");
    struct stat st {};
    // lstat reads the entry itself, not a link's target; masking with 07777 keeps the permission
    // bits, which must be exactly owner read and write.
    ASSERT_EQ(::lstat(name.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    // An ordinary old file is replaced too, and nothing else is left in the folder.
    ASSERT_TRUE(replace_private_file(name, "again"));
    EXPECT_EQ(read_file(name), "again");
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(tmp.path())) {
        ++entries;
    }
    // Only the old target and the new file remain, so each replacement leaves no temporary file
    // behind.
    EXPECT_EQ(entries, 2u);
}

TEST(PrivateFileReplace, ALinkToAMissingFileIsReplacedWithoutCreatingItsTarget) {
    TempFolder tmp;
    const fs::path target = tmp.path() / "would-be-created";
    const fs::path name = tmp.path() / "zorvi-selftest.png";
    fs::create_symlink(target, name);

    ASSERT_TRUE(replace_private_file(name, "png"));

    // A link to a missing file is replaced without its target being created.
    EXPECT_FALSE(fs::exists(target));
    EXPECT_EQ(read_file(name), "png");
}

} // namespace
} // namespace zorvi
