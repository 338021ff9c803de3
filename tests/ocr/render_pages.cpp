// Renders HTML documents to PNG files with the engine the program ships (WebKitGTK), so that the
// recognition corpus is drawn by real fonts and the browser's own text layout. Needs a display
// (tests/gui_env.sh gives one).
//
//   zorvi_ocr_render_pages MANIFEST
//
// Each record of MANIFEST: a line "OUT WIDTH HEIGHT", then the document up to a line that is
// exactly "\x1e" (the record separator). Every image is the top-left WIDTH x HEIGHT of its
// page, drawn without compositing, so that what is read is what the page painted.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace {

struct Job {
    std::string out;
    int width = 0;
    int height = 0;
    std::string html;
};

struct Run {
    std::vector<Job> jobs;
    size_t next = 0;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    int failures = 0;
};

void start_next(Run& run);

void snapshot_done(GObject* source, GAsyncResult* result, gpointer data) {
    auto& run = *static_cast<Run*>(data);
    const Job& job = run.jobs[run.next];
    GError* error = nullptr;
    cairo_surface_t* surface =
        webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (surface == nullptr) {
        std::fprintf(stderr, "%s: %s\n", job.out.c_str(), error ? error->message : "no snapshot");
        g_clear_error(&error);
        ++run.failures;
    } else {
        cairo_surface_t* cut =
            cairo_image_surface_create(CAIRO_FORMAT_RGB24, job.width, job.height);
        cairo_t* cr = cairo_create(cut);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_set_source_surface(cr, surface, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        if (cairo_surface_write_to_png(cut, job.out.c_str()) != CAIRO_STATUS_SUCCESS) {
            std::fprintf(stderr, "%s: cannot write\n", job.out.c_str());
            ++run.failures;
        }
        cairo_surface_destroy(cut);
        cairo_surface_destroy(surface);
    }
    ++run.next;
    start_next(run);
}

// Fonts load after the document: the snapshot waits for them and two paints.
void fonts_ready(GObject* source, GAsyncResult* result, gpointer data) {
    auto& run = *static_cast<Run*>(data);
    JSCValue* value =
        webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
    if (value != nullptr) {
        g_object_unref(value);
    }
    webkit_web_view_get_snapshot(run.view, WEBKIT_SNAPSHOT_REGION_VISIBLE,
                                 WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr, snapshot_done, &run);
}

void load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    if (event != WEBKIT_LOAD_FINISHED) {
        return;
    }
    static const char* wait =
        "await document.fonts.ready;"
        "await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)));"
        "return 1;";
    webkit_web_view_call_async_javascript_function(view, wait, -1, nullptr, nullptr, nullptr,
                                                   nullptr, fonts_ready, data);
}

void start_next(Run& run) {
    if (run.next >= run.jobs.size()) {
        gtk_main_quit();
        return;
    }
    const Job& job = run.jobs[run.next];
    gtk_window_resize(GTK_WINDOW(run.window), job.width, job.height);
    gtk_widget_set_size_request(GTK_WIDGET(run.view), job.width, job.height);
    webkit_web_view_load_html(run.view, job.html.c_str(), "file:///");
}

std::vector<Job> read_manifest(const char* path) {
    std::ifstream in(path);
    std::vector<Job> jobs;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) {
            continue;
        }
        Job job;
        std::istringstream head(line);
        head >> job.out >> job.width >> job.height;
        while (std::getline(in, line) && line != "\x1e") {
            job.html += line + "\n";
        }
        jobs.push_back(std::move(job));
    }
    return jobs;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s MANIFEST\n", argv[0]);
        return 2;
    }
    // The same paint path as the overlay's under Xvfb, and no GPU process.
    g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", FALSE);
    gtk_init(&argc, &argv);
    Run run;
    run.jobs = read_manifest(argv[1]);
    if (run.jobs.empty()) {
        std::fprintf(stderr, "%s: no records\n", argv[1]);
        return 2;
    }
    run.window = gtk_offscreen_window_new();
    run.view = WEBKIT_WEB_VIEW(webkit_web_view_new());
    WebKitSettings* settings = webkit_web_view_get_settings(run.view);
    webkit_settings_set_enable_javascript(settings, TRUE);
    webkit_settings_set_enable_smooth_scrolling(settings, FALSE);
    gtk_container_add(GTK_CONTAINER(run.window), GTK_WIDGET(run.view));
    gtk_widget_show_all(run.window);
    g_signal_connect(run.view, "load-changed", G_CALLBACK(load_changed), &run);
    start_next(run);
    gtk_main();
    return run.failures == 0 ? 0 : 1;
}
