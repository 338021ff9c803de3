#include "app/setup.h"
#include "fakes/fake_platform.h"
#include "fakes/log_capture.h"
#include "fakes/scoped_env.h"

#include <gtest/gtest.h>

#include <fstream>

namespace zorvi {
namespace {

TEST(SetupApp, StoresTheLoadedRecordAndLogsWhereTheFileIs) {
    TempFolder tmp;
    ScopedEnv env;
    env.set("XDG_CONFIG_HOME", (tmp.path() / "cfg").string());
    std::filesystem::create_directories(tmp.path() / "cfg" / "app.zorvi.desktop");
    std::ofstream(tmp.path() / "cfg" / "app.zorvi.desktop" / "config.json")
        << R"({"general":{"language":"zh"},"hotkeys":{"capture":" Alt+Q "}})";

    FakePlatform fakes;
    App app;
    fakes.wire(app);
    LogCapture log;
    auto r = setup_app(app);
    ASSERT_TRUE(r.ok()) << r.error().long_text();

    Config stored = app.state.config.get();
    EXPECT_EQ(stored.general.language, "zh");
    // Stored exactly as read; only set_config normalises.
    EXPECT_EQ(stored.hotkeys.capture, " Alt+Q ");
    EXPECT_EQ(stored.capture.ocr_lang, "zh-Hans");

    const std::string started = "[zorvi] 已启动。托盘菜单可退出。配置：" +
                                (tmp.path() / "cfg/app.zorvi.desktop/config.json").string() + "\n";
    auto lines = log.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), started), lines.end());
}

} // namespace
} // namespace zorvi
