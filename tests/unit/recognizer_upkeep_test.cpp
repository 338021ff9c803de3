// The recogniser's models: loaded for the configured language once an overlay is on screen, and
// given back after a quiet while in which no capture is open and nothing is recognised.
#include "base/worker_pool.h"
#include "capture/overlays.h"
#include "context/app.h"
#include "fakes/fake_recognizer.h"
#include "fakes/fake_shell.h"
#include "ocr/recognize_text.h"
#include "ocr/recognizer_upkeep.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace zorvi {
namespace {

using namespace std::chrono_literals;

// Waits up to two seconds for `done`.
bool eventually(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + 2s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

class RecognizerUpkeep : public ::testing::Test {
protected:
    void SetUp() override {
        app.platform.recognizer = &recognizer;
        app.platform.shell = &shell;
        app.pool = &pool;
        app.recognizer_quiet = 40ms;
    }
    void TearDown() override { pool.stop(); }

    void set_ocr_lang(const std::string& lang) {
        app.state.config.with([&](Config& c) { c.capture.ocr_lang = lang; });
    }

    FakeRecognizer recognizer;
    FakeShell shell;
    WorkerPool pool{2};
    App app;
};

TEST_F(RecognizerUpkeep, TheShownOverlayPreparesTheConfiguredLanguagesModels) {
    struct Row {
        const char* ocr_lang;
        std::vector<std::string> models;
    };
    const Row rows[] = {
        {"zh-Hans", {k_line_model}},
        {"en", {k_line_model}},
        {"zh-Hant", {k_line_model, k_traditional_chinese_model}},
        {"ja", {"jpn", "eng"}},
        {"ko", {"kor", "eng"}},
    };
    app.overlay_shown = prepare_recognizer;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.ocr_lang);
        set_ocr_lang(row.ocr_lang);
        const size_t before = recognizer.prepared().size();
        show_overlay(app, 1, 2, 3);
        ASSERT_EQ(recognizer.prepared().size(), before + 1);
        EXPECT_EQ(recognizer.prepared().back(), row.models);
    }
}

TEST_F(RecognizerUpkeep, ModelsGoBackOnceNothingUsedThemForTheQuietWhile) {
    prepare_recognizer(app);
    EXPECT_TRUE(eventually([&] { return recognizer.releases() == 1; }));
    // One release for the last use only: an earlier timer sees a later use.
    prepare_recognizer(app);
    note_recognizer_use(app);
    note_recognizer_use(app);
    EXPECT_TRUE(eventually([&] { return recognizer.releases() == 2; }));
    std::this_thread::sleep_for(4 * app.recognizer_quiet);
    EXPECT_EQ(recognizer.releases(), 2u);
}

TEST_F(RecognizerUpkeep, AnOpenCaptureKeepsTheModels) {
    app.state.session.set(CaptureSession{});
    prepare_recognizer(app);
    std::this_thread::sleep_for(5 * app.recognizer_quiet);
    EXPECT_EQ(recognizer.releases(), 0u);
    // The capture ends: the next quiet while gives them back.
    app.state.session.take();
    EXPECT_TRUE(eventually([&] { return recognizer.releases() == 1; }));
}

} // namespace
} // namespace zorvi
