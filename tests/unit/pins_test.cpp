/*
 * Exercises the pin windows. open_pin_window stores an image under a fresh pin-N label and builds
 * a hidden, borderless window for it. The pin commands then serve, copy, show and close that
 * entry, keyed by the label of the calling window. Labels come from app.state.pin_seq and are not
 * handed out twice, and an entry in app.state.pins goes away when its pin is closed, either by the
 * page or by the window manager. pin_scale resizes a pin about its centre within width limits, and
 * the zoom tests check that sequences on a whole-pixel shell end at the exact start.
 */
#include "commands/pins.h"
#include "unit/finish_world.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace zorvi {
namespace {

// Builds a call with empty arguments whose caller is the given window label; the pin commands look
// up entries by that label.
CommandCall from(const std::string& name, const std::string& caller) {
    return args_call(name, nlohmann::json::object(), caller);
}

TEST(PinWindow, LabelsCountUpAndAreNeverReused) {
    FinishWorld world;
    // Three opens take the labels pin-1 to pin-3.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(open_pin_window(world.app, bytes_of("png"), 0, 0, 100, 50).ok());
    }
    EXPECT_EQ(outcome(pin_close(world.app, from("pin_close", "pin-1"))), "null");
    EXPECT_EQ(outcome(pin_close(world.app, from("pin_close", "pin-2"))), "null");
    // With pin-1 and pin-2 closed, the next label is still pin-4, not a freed number.
    ASSERT_TRUE(open_pin_window(world.app, bytes_of("png"), 0, 0, 100, 50).ok());

    // overlay-7 is a window the test world already holds, so it is listed beside the remaining
    // pins.
    EXPECT_EQ(world.shell.window_labels(),
              (std::vector<std::string>{"overlay-7", "pin-3", "pin-4"}));
    // The counter holds the last number handed out.
    EXPECT_EQ(world.app.state.pin_seq.get(), 4u);
}

// Records whether the image was already stored when its window was built, as the page asks for
// it as soon as it loads.
class StoreObservingShell : public FakeShell {
public:
    Result<void> build_window(const WindowDesc& desc) override {
        // Counts as stored only if the label's entry is present at the moment build_window is
        // called, before FakeShell records the window.
        stored_at_build = app->state.pins.get().count(desc.label) == 1;
        return FakeShell::build_window(desc);
    }
    App* app = nullptr;
    bool stored_at_build = false;
};

TEST(PinWindow, TheImageIsStoredBeforeTheWindowExists) {
    App app;
    StoreObservingShell shell;
    shell.app = &app;
    // The shell is wired in by hand so that its build_window override can read the app's state.
    app.platform.shell = &shell;
    ASSERT_TRUE(open_pin_window(app, bytes_of("png"), 0, 0, 10, 10).ok());
    EXPECT_TRUE(shell.stored_at_build);
}

TEST(PinWindow, IsAFloatingBorderlessTransparentWindowOfThePinPage) {
    FinishWorld world;
    // A negative x passes unchanged into the window description.
    ASSERT_TRUE(open_pin_window(world.app, bytes_of("png"), -1390, 25, 200, 150).ok());
    const auto& w = world.shell.windows.at("pin-1");
    EXPECT_EQ(w.desc.page, "pin.html");
    EXPECT_EQ(w.desc.title, "Zorvi 贴图");
    EXPECT_EQ(w.desc.kind, WindowKind::Toplevel);
    ASSERT_TRUE(w.desc.position.has_value());
    EXPECT_EQ(w.desc.position->x, -1390.0);
    EXPECT_EQ(w.desc.position->y, 25.0);
    EXPECT_EQ(w.desc.inner_size.width, 200.0);
    EXPECT_EQ(w.desc.inner_size.height, 150.0);
    EXPECT_FALSE(w.desc.resizable);
    // Shown once its page has drawn (pin_ready).
    EXPECT_FALSE(w.desc.visible);
    EXPECT_FALSE(w.desc.decorations);
    EXPECT_TRUE(w.desc.transparent);
    EXPECT_TRUE(w.desc.always_on_top);
    EXPECT_TRUE(w.desc.all_workspaces);
    EXPECT_TRUE(w.desc.skip_taskbar);
    EXPECT_TRUE(w.desc.shadow);
}

TEST(PinWindow, ValuesThatAreNotFiniteNeverReachTheShell) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A NaN x alone is enough to leave the position unset, even with a finite y. The infinite
    // width and the NaN height each become 1.
    WindowDesc desc = pin_window("pin-9", nan, 10, inf, nan);
    EXPECT_FALSE(desc.position.has_value());
    EXPECT_EQ(desc.inner_size.width, 1.0);
    EXPECT_EQ(desc.inner_size.height, 1.0);
}

TEST(PinWindow, AFailedBuildKeepsTheEntryAndUsesUpTheNumber) {
    FinishWorld world;
    // Every build_window fails with this text until the field is reset.
    world.shell.fail_build = "cannot make windows";
    auto r = open_pin_window(world.app, bytes_of("first"), 0, 0, 10, 10);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().short_text(), "cannot make windows");
    // The image stays stored under pin-1 even though its window was never built.
    EXPECT_EQ(world.app.state.pins.get().at("pin-1"), bytes_of("first"));

    world.shell.fail_build.reset();
    // The failed attempt used up pin-1, so the next window is pin-2 and no pin-1 window exists.
    ASSERT_TRUE(open_pin_window(world.app, bytes_of("second"), 0, 0, 10, 10).ok());
    EXPECT_TRUE(world.shell.has_window("pin-2"));
    EXPECT_FALSE(world.shell.has_window("pin-1"));
}

TEST(PinCommands, GetPinRepliesTheStoredBytesEveryTime) {
    FinishWorld world;
    const auto png = small_png();
    ASSERT_TRUE(open_pin_window(world.app, png, 0, 0, 10, 10).ok());
    // The image is asked for twice, showing that reading it does not consume the entry.
    for (int i = 0; i < 2; ++i) {
        Reply r = get_pin(world.app, from("get_pin", "pin-1"));
        ASSERT_EQ(r.kind, Reply::Kind::Bytes);
        EXPECT_EQ(r.bytes, png);
    }
}

TEST(PinCommands, OnlyALivePinWindowHasAnImage) {
    FinishWorld world;
    ASSERT_TRUE(open_pin_window(world.app, small_png(), 0, 0, 10, 10).ok());
    // overlay-7 exists but holds no pin, pin-2 was never opened, and settings is not a pin label.
    // Each gets the same error from both commands.
    for (const char* caller : {"overlay-7", "pin-2", "settings"}) {
        SCOPED_TRACE(caller);
        EXPECT_EQ(outcome(get_pin(world.app, from("get_pin", caller))), "error 贴图不存在");
        EXPECT_EQ(outcome(pin_copy(world.app, from("pin_copy", caller))), "error 贴图不存在");
    }
    // A failed copy leaves the clipboard untouched.
    EXPECT_TRUE(world.clipboard.images.empty());
}

TEST(PinCommands, TwoPinsOfTheSameBytesHoldTwoEntries) {
    FinishWorld world;
    // Identical bytes are stored once per label, not shared between pins.
    ASSERT_TRUE(open_pin_window(world.app, bytes_of("same"), 0, 0, 10, 10).ok());
    ASSERT_TRUE(open_pin_window(world.app, bytes_of("same"), 0, 0, 10, 10).ok());
    EXPECT_EQ(outcome(pin_close(world.app, from("pin_close", "pin-1"))), "null");
    // After pin-1 is gone, pin-2 still replies with its own four bytes.
    EXPECT_EQ(outcome(get_pin(world.app, from("get_pin", "pin-2"))), "bytes 4");
}

TEST(PinCommands, CopyPutsTheImageOnTheClipboardAndKeepsTheEntry) {
    FinishWorld world;
    const auto png = small_png();
    ASSERT_TRUE(open_pin_window(world.app, png, 0, 0, 10, 10).ok());

    EXPECT_EQ(outcome(pin_copy(world.app, from("pin_copy", "pin-1"))), "null");
    ASSERT_EQ(world.clipboard.images.size(), 1u);
    // The clipboard gets the original PNG bytes and also a decoded image, whose width of 2 comes
    // from small_png.
    EXPECT_EQ(world.clipboard.images[0].png, png);
    EXPECT_EQ(world.clipboard.images[0].image.width, 2u);
    EXPECT_EQ(get_pin(world.app, from("get_pin", "pin-1")).bytes, png);
}

TEST(PinCommands, CopyFailuresReplyTheShortTextAndKeepTheEntry) {
    struct Row {
        const char* name;
        std::vector<uint8_t> png;
        std::optional<std::string> fail_open;
        std::optional<std::string> fail_write;
        const char* expected;
    };
    // Each row fails a different step: decoding the bytes, opening the clipboard, or writing to
    // it. The reply is the short error text for that step.
    const Row rows[] = {
        {"no image", bytes_of("not an image"), std::nullopt, std::nullopt, "error 解码 PNG 失败"},
        {"no clipboard", small_png(), "no display", std::nullopt, "error 打开剪贴板失败"},
        {"write refused", small_png(), std::nullopt, "owner lost", "error 写入剪贴板失败"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FinishWorld world;
        world.clipboard.fail_open = row.fail_open;
        world.clipboard.fail_write = row.fail_write;
        ASSERT_TRUE(open_pin_window(world.app, row.png, 0, 0, 10, 10).ok());
        EXPECT_EQ(outcome(pin_copy(world.app, from("pin_copy", "pin-1"))), row.expected);
        // Whatever failed, the entry stays and can be copied again.
        EXPECT_EQ(world.app.state.pins.get().at("pin-1"), row.png);
    }
}

TEST(PinCommands, CloseDropsTheEntryAndClosesTheCallingWindow) {
    FinishWorld world;
    // The close is only queued here, so the state can be checked between the request and the
    // window going away.
    world.shell.defer_close = true;
    ASSERT_TRUE(open_pin_window(world.app, small_png(), 0, 0, 10, 10).ok());

    EXPECT_EQ(outcome(pin_close(world.app, from("pin_close", "pin-1"))), "null");
    // The entry is dropped at once, before the window actually closes.
    EXPECT_TRUE(world.app.state.pins.get().empty());
    EXPECT_EQ(world.shell.closes_requested, (std::vector<std::string>{"pin-1"}));
    EXPECT_EQ(outcome(get_pin(world.app, from("get_pin", "pin-1"))), "error 贴图不存在");
    // Runs the queued close, after which the window no longer exists.
    world.shell.run_deferred();
    EXPECT_FALSE(world.shell.has_window("pin-1"));

    // A window without an entry is closed all the same.
    EXPECT_EQ(outcome(pin_close(world.app, from("pin_close", "overlay-7"))), "null");
    EXPECT_EQ(world.shell.closes_requested, (std::vector<std::string>{"pin-1", "overlay-7"}));
}

TEST(PinCommands, APinShowsWhenItsPageIsReadyOnce) {
    FinishWorld world;
    ASSERT_TRUE(open_pin_window(world.app, small_png(), 0, 0, 10, 10).ok());
    ASSERT_TRUE(open_pin_window(world.app, small_png(), 0, 0, 10, 10).ok());
    // Pins are built hidden and stay hidden until their page reports ready.
    EXPECT_FALSE(world.shell.windows.at("pin-1").visible);

    // pin_ready shows only the calling pin, so pin-2 stays hidden.
    EXPECT_EQ(outcome(pin_ready(world.app, from("pin_ready", "pin-1"))), "null");
    EXPECT_TRUE(world.shell.windows.at("pin-1").visible);
    EXPECT_FALSE(world.shell.windows.at("pin-2").visible);
    // Ready again, from a window that is no pin and from a closed pin: nothing more is shown.
    EXPECT_EQ(outcome(pin_ready(world.app, from("pin_ready", "pin-1"))), "null");
    EXPECT_EQ(outcome(pin_ready(world.app, from("pin_ready", "overlay-7"))), "null");
    EXPECT_EQ(outcome(pin_close(world.app, from("pin_close", "pin-2"))), "null");
    EXPECT_EQ(outcome(pin_ready(world.app, from("pin_ready", "pin-2"))), "null");
    // Collects the show requests from the shell's log, so the test can check that only one was
    // ever made.
    std::vector<std::string> shows;
    for (const auto& line : world.shell.log) {
        if (line.starts_with("show ")) {
            shows.push_back(line);
        }
    }
    EXPECT_EQ(shows, (std::vector<std::string>{"show pin-1"}));
}

TEST(PinCommands, APinWhosePageNeverSaysReadyShowsAfterAWhile) {
    FinishWorld world;
    // A one-thread pool is attached before the pin opens. The show that follows comes without any
    // pin_ready call.
    WorkerPool pool(1);
    world.app.pool = &pool;
    ASSERT_TRUE(open_pin_window(world.app, small_png(), 0, 0, 10, 10).ok());
    EXPECT_FALSE(*world.shell.is_visible("pin-1"));

    // Polls every 20 ms for up to four times the fallback delay, so a slow machine still sees the
    // show while the test cannot hang.
    const auto deadline = std::chrono::steady_clock::now() + k_pin_show_fallback * 4;
    while (!*world.shell.is_visible("pin-1") && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The pool is stopped before the final check.
    pool.stop();
    EXPECT_TRUE(*world.shell.is_visible("pin-1"));
}

TEST(PinCommands, APinClosedByTheWindowManagerDropsItsEntryAndNoOther) {
    FinishWorld world;
    // This must be called for user_closes to reach the pin entries.
    watch_closed_pins(world.app);
    ASSERT_TRUE(open_pin_window(world.app, small_png(), 0, 0, 10, 10).ok());
    ASSERT_TRUE(open_pin_window(world.app, small_png(), 0, 0, 10, 10).ok());

    // Simulates the window manager closing pin-1, not a pin_close call from the page.
    world.shell.user_closes("pin-1");
    EXPECT_EQ(outcome(get_pin(world.app, from("get_pin", "pin-1"))), "error 贴图不存在");
    EXPECT_EQ(world.app.state.pins.get().count("pin-2"), 1u);
    // A closed window that is no pin leaves the pins alone.
    world.shell.user_closes("overlay-7");
    EXPECT_EQ(world.app.state.pins.get().count("pin-2"), 1u);
    // These windows were closed by the window manager, so nothing asks the shell to close them
    // again.
    EXPECT_TRUE(world.shell.closes_requested.empty());
}

TEST(PinScale, WidthTimesFactorWithinLimitsAboutTheCentre) {
    struct Row {
        const char* name;
        double scale;
        SizeD size;
        PointD position;
        double factor;
        SizeD expected_size;
        PointD expected_position;
    };
    // Width is multiplied by the factor and clamped to 40 to 8000, height follows by the same
    // ratio, and the position moves so the centre stays put. In the ceiling row, 7500 × 1.1 = 8250
    // is cut to 8000, a ratio of 16/15, so 300 becomes 320 and the centre (3750, 150) gives (−250,
    // −10). With factor 0 the width becomes 40, the height becomes 50 × 0.4 = 20, and the centre
    // (50, 25) puts the corner at (30, 15).
    const Row rows[] = {
        {"zoom in", 1, {100, 50}, {200, 100}, 1.25, {125, 62.5}, {187.5, 93.75}},
        {"zoom in at scale 2", 2, {100, 50}, {200, 100}, 1.25, {125, 62.5}, {187.5, 93.75}},
        {"zoom out at the floor", 1, {40, 30}, {10, 10}, 1 / 1.1, {40, 30}, {10, 10}},
        {"narrower than the floor grows at factor 1",
         1,
         {20, 10},
         {100, 100},
         1,
         {40, 20},
         {90, 95}},
        {"ceiling", 1, {7500, 300}, {0, 0}, 1.1, {8000, 320}, {-250, -10}},
        {"factor 0", 1, {100, 50}, {0, 0}, 0, {40, 20}, {30, 15}},
        {"negative factor", 1, {100, 50}, {0, 0}, -3, {40, 20}, {30, 15}},
        {"only the width is clamped", 1, {1000, 10}, {0, 0}, 0.01, {40, 0.4}, {480, 4.8}},
        {"no width keeps its height", 1, {0, 0}, {0, 0}, 1.1, {40, 0}, {-20, 0}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FinishWorld world;
        // The expected numbers are the same at scale 1 and scale 2, so these sizes are in the
        // shell's logical units.
        world.shell.scale = row.scale;
        WindowDesc desc;
        desc.label = "pin-1";
        desc.inner_size = row.size;
        desc.position = row.position;
        // The window is built straight on the shell, so pin_scale works here on a window that has
        // no stored image.
        ASSERT_TRUE(world.shell.build_window(desc).ok());

        // pin_scale takes the window label directly rather than a caller.
        EXPECT_EQ(outcome(pin_scale(world.app, "pin-1", row.factor)), "null");
        const auto& w = world.shell.windows.at("pin-1");
        EXPECT_DOUBLE_EQ(w.size.width, row.expected_size.width);
        EXPECT_DOUBLE_EQ(w.size.height, row.expected_size.height);
        EXPECT_DOUBLE_EQ(w.position.x, row.expected_position.x);
        EXPECT_DOUBLE_EQ(w.position.y, row.expected_position.y);
    }
}

// Encodes an all-zero RGBA image of the given size, so the one-to-one factor has real image
// dimensions to match.
std::vector<uint8_t> png_of_size(uint32_t width, uint32_t height) {
    auto png =
        encode_png(RgbaImage{width, height, std::vector<uint8_t>(size_t{width} * height * 4)});
    EXPECT_TRUE(png.ok());
    return png.ok() ? *png : std::vector<uint8_t>{};
}

// Zoom sequences on a shell that keeps whole pixels, as GTK does: the steps must not add up its
// rounding, and the one-to-one factor the page computes from the width it sees gives the image.
TEST(PinScale, RoundTripsEndAtTheExactSizeAndPlace) {
    constexpr double k_one_to_one = 0; // stands for the page's meta+0 factor
    struct Row {
        const char* name;
        double scale;
        uint32_t image_width, image_height;
        SizeD size;
        PointD position;
        std::vector<double> factors;
        SizeD expected_size;
        PointD expected_position;
    };
    // Expands (factor, count) runs into a flat list of factors.
    auto repeat = [](std::initializer_list<std::pair<double, int>> runs) {
        std::vector<double> factors;
        for (auto [factor, times] : runs) {
            factors.insert(factors.end(), static_cast<size_t>(times), factor);
        }
        return factors;
    };
    // In the scale 2 row, the 361 × 131 image covers 180.5 × 65.5 logical pixels. The whole-pixel
    // shell keeps that as 181 × 66, which one to one must return to after five zooms in.
    const Row rows[] = {
        {"six out and six back",
         1,
         180,
         65,
         {180, 65},
         {100, 100},
         repeat({{1 / 1.1, 6}, {1.1, 6}}),
         {180, 65},
         {100, 100}},
        {"six out then one to one",
         1,
         180,
         65,
         {180, 65},
         {100, 100},
         repeat({{1 / 1.1, 6}, {k_one_to_one, 1}}),
         {180, 65},
         {100, 100}},
        {"down to the floor then one to one",
         1,
         650,
         190,
         {650, 190},
         {0, 0},
         repeat({{1 / 1.1, 30}, {k_one_to_one, 1}}),
         {650, 190},
         {0, 0}},
        {"the centre stays over ten cycles",
         1,
         181,
         67,
         {181, 67},
         {33, 47},
         repeat({{1.1, 1},     {1 / 1.1, 1}, {1.1, 1},     {1 / 1.1, 1}, {1.1, 1},
                 {1 / 1.1, 1}, {1.1, 1},     {1 / 1.1, 1}, {1.1, 1},     {1 / 1.1, 1},
                 {1.1, 1},     {1 / 1.1, 1}, {1.1, 1},     {1 / 1.1, 1}, {1.1, 1},
                 {1 / 1.1, 1}, {1.1, 1},     {1 / 1.1, 1}, {1.1, 1},     {1 / 1.1, 1}}),
         {181, 67},
         {33, 47}},
        {"zoomed in, then one to one at scale 2",
         2,
         361,
         131,
         {180.5, 65.5},
         {20, 20},
         repeat({{1.1, 5}, {k_one_to_one, 1}}),
         {181, 66},
         {20, 20}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FinishWorld world;
        world.shell.scale = row.scale;
        world.shell.whole_pixels = true;
        ASSERT_TRUE(open_pin_window(world.app, png_of_size(row.image_width, row.image_height),
                                    row.position.x, row.position.y, row.size.width, row.size.height)
                        .ok());
        auto& w = world.shell.windows.at("pin-1");
        // The starting size is rounded as the whole-pixel shell would keep it, so 180.5 becomes
        // 181.
        w.size = {std::round(row.size.width), std::round(row.size.height)};
        w.position = row.position;
        for (double factor : row.factors) {
            // The page: image width / (device pixel ratio × the window's inner width).
            const double sent =
                factor == k_one_to_one ? row.image_width / (row.scale * w.size.width) : factor;
            ASSERT_EQ(outcome(pin_scale(world.app, "pin-1", sent)), "null");
        }
        // Exact equality is required, so any drift from repeated rounding shows here.
        EXPECT_EQ(w.size.width, row.expected_size.width);
        EXPECT_EQ(w.size.height, row.expected_size.height);
        EXPECT_EQ(w.position.x, row.expected_position.x);
        EXPECT_EQ(w.position.y, row.expected_position.y);
    }
}

TEST(PinScale, AMovedWindowZoomsAboutItsNewCentre) {
    FinishWorld world;
    world.shell.whole_pixels = true;
    ASSERT_TRUE(open_pin_window(world.app, png_of_size(100, 50), 0, 0, 100, 50).ok());
    auto& w = world.shell.windows.at("pin-1");
    w.size = {100, 50};
    ASSERT_EQ(outcome(pin_scale(world.app, "pin-1", 1.1)), "null");
    // The second zoom must start from this dragged position. The window is then 110 × 55, so its
    // centre is (355, 227.5); shrinking it to 100 × 50 puts the corner at (305, 202.5), which the
    // whole-pixel shell holds as 203.
    w.position = {300, 200}; // dragged by the user
    ASSERT_EQ(outcome(pin_scale(world.app, "pin-1", 1 / 1.1)), "null");
    EXPECT_EQ(w.size.width, 100);
    EXPECT_EQ(w.size.height, 50);
    EXPECT_EQ(w.position.x, 305);
    EXPECT_EQ(w.position.y, 203);
}

TEST(PinScale, AFailedWindowQueryIsTheReply) {
    FinishWorld world;
    // On an unknown label, pin_scale passes the shell's query error through as its reply.
    EXPECT_EQ(outcome(pin_scale(world.app, "pin-5", 1.1)), "error window not found");
}

} // namespace
} // namespace zorvi
