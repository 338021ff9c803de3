// The program killed while it writes what the user saved: each writer runs in a child process
// whose file-size limit stops it half-way through the bytes (the kernel ends it with SIGXFSZ at
// that point, every time), and what is on disk afterwards is checked, before and after the next
// start.
#include "app/setup.h"
#include "commands/finish_capture.h"
#include "config/config_file.h"
#include "fakes/fake_platform.h"
#include "fakes/log_capture.h"
#include "fakes/scoped_env.h"
#include "finish_world.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <random>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zorvi {
namespace {

namespace fs = std::filesystem;

// Runs `write` in a child that the kernel kills once a file it writes reaches `limit` bytes.
// Answers whether it died that way, in the middle of its write.
bool killed_half_way(const std::function<void()>& write, rlim_t limit) {
    const pid_t child = ::fork();
    if (child == 0) {
        const rlimit no_core{0, 0};
        ::setrlimit(RLIMIT_CORE, &no_core);
        const rlimit size{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &size);
        std::signal(SIGXFSZ, SIG_DFL);
        write();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ;
}

std::string text_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A PNG of noise, which does not compress: about 5.8 MB, as a large capture is.
const std::vector<uint8_t>& noise_png() {
    static const std::vector<uint8_t> png = [] {
        RgbaImage image{1200, 1200, std::vector<uint8_t>(1200 * 1200 * 4)};
        std::mt19937 random(7);
        for (auto& b : image.pixels) {
            b = static_cast<uint8_t>(random());
        }
        auto encoded = encode_png(image);
        return encoded.ok() ? *encoded : std::vector<uint8_t>{};
    }();
    return png;
}

TEST(KilledWrites, NothingSavedIsLeftHalfWrittenAndTheNextStartClearsWhatWasCut) {
    ASSERT_GT(noise_png().size(), 5'000'000u);
    const std::string old_config =
        R"({"general":{"language":"zh"},"capture":{"save_dir":"SAVE","auto_save":true}})";
    struct Row {
        const char* name;
        // Runs in the child, with the folders of `save` and the settings set up.
        std::function<void(const fs::path& save)> write;
        // The names in the save folder while the cut-off write's temporary file is still there,
        // each with the bytes it must hold; the temporary file is the one name not listed.
        std::vector<std::pair<std::string, std::string>> kept;
        // Where the cut-off write was: the settings folder rather than the save folder.
        bool in_settings_folder = false;
    };
    const std::string older_png = "the older image the panel asked to replace";
    const Row rows[] = {
        {"an automatic save of a copy",
         [](const fs::path&) {
             FinishWorld world;
             world.app.state.config.set(load_config());
             (void)finish_capture(world.app,
                                  raw_call("finish_capture", noise_png(), finish_headers("copy")));
         },
         {}},
        {"the save panel's file over an older one",
         [](const fs::path& save) {
             FinishWorld world;
             world.app.state.config.set(load_config());
             world.panels.answer = (save / "chosen.png").string();
             (void)finish_capture(world.app,
                                  raw_call("finish_capture", noise_png(), finish_headers("save")));
         },
         {{"chosen.png", older_png}}},
        {"the settings file",
         [](const fs::path&) {
             Config big;
             big.capture.save_dir = std::string(800'000, 'x');
             (void)save_config(big);
         },
         {},
         true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TempFolder tmp;
        ScopedEnv env;
        env.set("XDG_CONFIG_HOME", (tmp.path() / "config").string());
        env.set("HOME", (tmp.path() / "home").string());
        env.unset("ZORVI_OPEN_SETTINGS");
        env.unset("ZORVI_SELFTEST");
        const fs::path save = tmp.path() / "save";
        const fs::path config = tmp.path() / "config" / "app.zorvi.desktop" / "config.json";
        fs::create_directories(save);
        fs::create_directories(config.parent_path());
        std::string stored = old_config;
        stored.replace(stored.find("SAVE"), 4, save.string());
        std::ofstream(config) << stored;
        for (const auto& [name, bytes] : row.kept) {
            std::ofstream(save / name) << bytes;
        }

        ASSERT_TRUE(killed_half_way([&] { row.write(save); }, 400'000));

        // Nothing under a real name is cut short: only one temporary file more.
        EXPECT_EQ(text_of(config), stored);
        const fs::path cut_folder = row.in_settings_folder ? config.parent_path() : save;
        const auto names = names_in(cut_folder);
        std::vector<std::string> others;
        for (const auto& name : names) {
            bool listed = name == "config.json";
            for (const auto& kept : row.kept) {
                listed = listed || kept.first == name;
            }
            if (!listed) {
                others.push_back(name);
            }
        }
        ASSERT_EQ(others.size(), 1u) << "the cut-off write's own file";
        EXPECT_EQ(others[0][0], '.') << others[0];
        EXPECT_EQ(fs::file_size(cut_folder / others[0]), 400'000u);
        for (const auto& [name, bytes] : row.kept) {
            EXPECT_EQ(text_of(save / name), bytes);
        }

        // The next start removes it and nothing else.
        FakePlatform fakes;
        App app;
        fakes.wire(app);
        LogCapture log;
        ASSERT_TRUE(setup_app(app).ok());
        EXPECT_EQ(app.state.config.get().capture.save_dir, save.string());
        std::vector<std::string> expected_names;
        for (const auto& [name, bytes] : row.kept) {
            expected_names.push_back(name);
        }
        EXPECT_EQ(names_in(save), expected_names);
        EXPECT_EQ(names_in(config.parent_path()), std::vector<std::string>{"config.json"});
    }
}

} // namespace
} // namespace zorvi
