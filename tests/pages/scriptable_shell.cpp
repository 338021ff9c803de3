/*
 * Runs a script in a page's web view and turns the engine's asynchronous answer into JSON text or
 * an error for the caller. call_script posts the window lookup and the call to the shell, and
 * boxes the callback in a ScriptCall that travels as the engine's user data. script_finished takes
 * that box back, reads the value and hands the result to the callback.
 */
#include "scriptable_shell.h"

#include "platform/linux/shell_gtk_impl.h"

#include <memory>

namespace zorvi::pages {
namespace {

struct ScriptCall {
    std::function<void(Result<std::string>)> done;
};

void script_finished(GObject* source, GAsyncResult* result, gpointer data) {
    // Owning the box here frees it on both return paths.
    std::unique_ptr<ScriptCall> call(static_cast<ScriptCall*>(data));
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source),
                                                                            result, &error);
    if (value == nullptr) {
        std::string text = error != nullptr ? error->message : "script failed";
        g_clear_error(&error);
        call->done(Error(text));
        return;
    }
    // An undefined result, or one with no JSON form, reads as undefined.
    std::string json = "undefined";
    if (!jsc_value_is_undefined(value)) {
        char* text = jsc_value_to_json(value, 0);
        json = text != nullptr ? text : "undefined";
        g_free(text);
    }
    g_object_unref(value);
    call->done(std::move(json));
}

} // namespace

void ScriptableShell::call_script(std::string_view label, std::string body,
                                  std::function<void(Result<std::string>)> done) {
    post([this, label = std::string(label), body = std::move(body),
          done = std::move(done)]() mutable {
        auto* w = impl().find(label);
        if (w == nullptr) {
            done(impl().no_window(label));
            return;
        }
        webkit_web_view_call_async_javascript_function(
            w->view, body.c_str(), static_cast<gssize>(body.size()), nullptr, nullptr, nullptr,
            nullptr, script_finished, new ScriptCall{std::move(done)});
    });
}

} // namespace zorvi::pages
