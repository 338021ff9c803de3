#include "ocr/recognizer_upkeep.h"

#include "ocr/recognize_text.h"

namespace zorvi {
namespace {

void arm_release(App& app, uint64_t use) {
    if (app.pool == nullptr) {
        return;
    }
    app.pool->submit_after(app.recognizer_quiet, [&app, use] {
        if (app.recognizer_uses.load() != use) {
            return; // a later use armed its own timer
        }
        const bool capturing =
            app.state.session.with([](std::optional<CaptureSession>& s) { return s.has_value(); });
        if (capturing) {
            // The overlay is still open: the user may ask for its text yet.
            arm_release(app, use);
            return;
        }
        app.platform.recognizer->release();
    });
}

} // namespace

void note_recognizer_use(App& app) {
    arm_release(app, ++app.recognizer_uses);
}

void prepare_recognizer(App& app) {
    const auto languages =
        app.state.config.with([](Config& c) { return recognition_languages(c.capture.ocr_lang); });
    if (auto models = recognition_models(languages)) {
        app.platform.recognizer->prepare(*models);
    }
    note_recognizer_use(app);
}

} // namespace zorvi
