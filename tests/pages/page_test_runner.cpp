// Runs one page test in the real engine: serves the files under a root folder on the scheme
// zorvi-test://localhost/, loads the given test page in a shown window, waits until the page's
// harness (tests/pages/harness.js) has published window.zorviTestResult and prints its lines and
// "N passed, M failed". The exit code is 0 only when something passed and nothing failed.
//   zorvi_page_test [--ui <served folder>] <root folder> <page path, such as
//                   /tests/pages/suite.html?i18n_test.js> [<script>]
// With --ui, the paths under /ui/ are served from the served folder, where the packer leaves the
// files as the program serves them (the pages assembled from their modules), not from the root.
// The optional script (a path under the root) runs at the start of every document in every frame
// before the document's own scripts, as the window shell's bridge does; a test page uses it to
// give a page in a frame a scripted host.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtk/gtk.h>
#include <iterator>
#include <string>
#include <vector>
#include <webkit2/webkit2.h>

namespace {

constexpr const char* scheme = "zorvi-test";
// Well under the ctest limit of 90 s, and long enough for the longer pages on a loaded machine.
constexpr guint timeout_seconds = 75;
constexpr guint poll_milliseconds = 50;

struct Run {
    std::filesystem::path root;
    std::filesystem::path ui;
    WebKitWebView* view = nullptr;
    bool polling = false;
    int exit_code = 1;
};

const char* content_type(const std::filesystem::path& path) {
    const std::string ext = path.extension().string();
    if (ext == ".html") {
        return "text/html";
    }
    if (ext == ".js") {
        return "text/javascript";
    }
    if (ext == ".css") {
        return "text/css";
    }
    if (ext == ".png") {
        return "image/png";
    }
    return "application/octet-stream";
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
    const Run& run = *static_cast<const Run*>(data);
    const std::string path = webkit_uri_scheme_request_get_path(request);
    std::filesystem::path relative = std::filesystem::path(path).relative_path();
    bool escapes = false;
    for (const auto& part : relative) {
        escapes = escapes || part == "..";
    }
    std::filesystem::path file = run.root / relative;
    if (!run.ui.empty() && relative.begin() != relative.end() && *relative.begin() == "ui") {
        file = run.ui / relative.lexically_relative("ui");
    }
    std::ifstream in(file, std::ios::binary);
    if (escapes || path.empty() || !in) {
        GError* error =
            g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found: %s", path.c_str());
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    GBytes* body = g_bytes_new(bytes.data(), bytes.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(bytes.size()),
                                     content_type(relative));
    g_object_unref(stream);
    g_bytes_unref(body);
}

// The harness's result as JSON text, or "null" while the tests still run.
constexpr const char* result_query =
    "JSON.stringify(window.zorviTestResult === undefined ? null : window.zorviTestResult)";

void report(Run& run, const std::string& json) {
    JSCContext* context = jsc_context_new();
    JSCValue* result = jsc_value_new_from_json(context, json.c_str());
    JSCValue* lines = jsc_value_object_get_property(result, "lines");
    JSCValue* length = jsc_value_object_get_property(lines, "length");
    const int32_t count = jsc_value_to_int32(length);
    for (int32_t i = 0; i < count; ++i) {
        JSCValue* line = jsc_value_object_get_property_at_index(lines, static_cast<guint>(i));
        char* text = jsc_value_to_string(line);
        std::printf("%s\n", text);
        g_free(text);
        g_object_unref(line);
    }
    JSCValue* passed_value = jsc_value_object_get_property(result, "passed");
    JSCValue* failed_value = jsc_value_object_get_property(result, "failed");
    const int32_t passed = jsc_value_to_int32(passed_value);
    const int32_t failed = jsc_value_to_int32(failed_value);
    std::printf("%d passed, %d failed\n", passed, failed);
    run.exit_code = passed > 0 && failed == 0 ? 0 : 1;
    for (JSCValue* value : {passed_value, failed_value, length, lines, result}) {
        g_object_unref(value);
    }
    g_object_unref(context);
}

void on_result(GObject* source, GAsyncResult* async, gpointer data) {
    Run& run = *static_cast<Run*>(data);
    GError* error = nullptr;
    JSCValue* value =
        webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), async, &error);
    run.polling = false;
    if (!value) {
        std::printf("cannot read the result: %s\n", error ? error->message : "unknown error");
        g_clear_error(&error);
        gtk_main_quit();
        return;
    }
    char* text = jsc_value_to_string(value);
    const std::string json = text ? text : "null";
    g_free(text);
    g_object_unref(value);
    if (json != "null") {
        report(run, json);
        gtk_main_quit();
    }
}

gboolean poll(gpointer data) {
    Run& run = *static_cast<Run*>(data);
    if (!run.polling) {
        run.polling = true;
        webkit_web_view_evaluate_javascript(run.view, result_query, -1, nullptr, nullptr, nullptr,
                                            on_result, &run);
    }
    return G_SOURCE_CONTINUE;
}

gboolean give_up(gpointer) {
    std::printf("no result after %u s\n", timeout_seconds);
    gtk_main_quit();
    return G_SOURCE_REMOVE;
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer) {
    std::printf("cannot load %s: %s\n", uri, error->message);
    gtk_main_quit();
    return TRUE;
}

} // namespace

int main(int argc, char** argv) {
    Run run;
    if (argc >= 3 && std::string(argv[1]) == "--ui") {
        run.ui = argv[2];
        argv[2] = argv[0];
        argv += 2;
        argc -= 2;
    }
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr,
                     "usage: %s [--ui <served folder>] <root folder> <page path> "
                     "[<start-up script path>]\n",
                     argv[0]);
        return 2;
    }
    gtk_init(&argc, &argv);
    // Pages follow the desktop's dark preference through prefers-color-scheme.
    if (std::getenv("ZORVI_TEST_DARK") != nullptr) {
        g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE,
                     nullptr);
    }
    run.root = argv[1];

    WebKitWebContext* context = webkit_web_context_get_default();
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
    webkit_web_context_register_uri_scheme(context, scheme, serve, &run, nullptr);

    run.view = WEBKIT_WEB_VIEW(webkit_web_view_new());
    webkit_settings_set_enable_write_console_messages_to_stdout(
        webkit_web_view_get_settings(run.view), TRUE);
    g_signal_connect(run.view, "load-failed", G_CALLBACK(on_load_failed), nullptr);
    if (argc == 4) {
        const std::filesystem::path script_path =
            run.root / std::filesystem::path(argv[3]).relative_path();
        std::ifstream in(script_path, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", script_path.c_str());
            return 2;
        }
        const std::string source((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());
        WebKitUserScript* script =
            webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(run.view),
                                               script);
        webkit_user_script_unref(script);
    }

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(run.view));
    gtk_widget_show_all(window);

    const std::string uri = std::string(scheme) + "://localhost" + argv[2];
    webkit_web_view_load_uri(run.view, uri.c_str());
    g_timeout_add(poll_milliseconds, poll, &run);
    g_timeout_add_seconds(timeout_seconds, give_up, nullptr);
    gtk_main();
    return run.exit_code;
}
