// The composition root: the one place that wires the Linux implementations into the core.
#include "app/app.h"
#include "app/ocr_file_mode.h"
#include "app/setup.h"
#include "base/log.h"
#include "platform/linux/recognizer_tesseract.h"

#include <cstdlib>
#include <gtk/gtk.h>

namespace {

bool env_present(const char* name) {
    return std::getenv(name) != nullptr;
}

} // namespace

int main(int argc, char** argv) {
    using namespace zorvi;
    ensure_single_thread_openmp(argv);
    if (const char* ocr_file = std::getenv("ZORVI_OCR_FILE")) {
        TesseractRecognizer recognizer;
        run_ocr_file_mode(recognizer, ocr_file);
        return 0;
    }
    (void)env_present;
    gtk_init(&argc, &argv);
    // Before the app and its worker pool, so that no request outlives the engines.
    TesseractRecognizer recognizer;
    App app;
    app.platform.recognizer = &recognizer;
    if (auto r = setup_app(app); !r) {
        std::fprintf(stderr, "error while running Zorvi: %s\n", r.error().long_text().c_str());
        return 1;
    }
    gtk_main();
    return 0;
}
