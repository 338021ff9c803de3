#include "platform/linux/bridge_body.h"

#include "base/json_document.h"
#include "platform/platform_failure.h"

#include <algorithm>
#include <string_view>

namespace zorvi {
namespace {

// Bodies up to this size (every JSON argument object but a settings record near its cap) are
// read in the call that received them: a few copies from memory, cheaper than a thread's hop.
constexpr size_t k_inline_bytes = 256 * 1024;
constexpr size_t k_chunk_bytes = 1024 * 1024;
// Reserved up front for a body allowed to be larger, so that it does not grow by copies; pages
// that are never written cost no memory.
constexpr size_t k_max_reserve = 64 * 1024 * 1024;

enum class Step { Ended, Budget, TooLarge, Failed };

// Reads until the stream ends, the body passes `limit`, or it reaches `budget` bytes.
Step read_into(GInputStream* stream, std::vector<uint8_t>& body, size_t limit, size_t budget,
               std::string& error) {
    for (;;) {
        if (body.size() > limit) {
            return Step::TooLarge;
        }
        if (body.size() >= budget) {
            return Step::Budget;
        }
        // One byte past the limit is enough to know it is passed.
        const size_t room =
            limit - body.size() < k_chunk_bytes ? limit - body.size() + 1 : k_chunk_bytes;
        const size_t want = std::min(room, std::max<size_t>(budget - body.size(), 1));
        const size_t had = body.size();
        body.resize(had + want);
        GError* failure = nullptr;
        const gssize n = g_input_stream_read(stream, body.data() + had, want, nullptr, &failure);
        body.resize(had + static_cast<size_t>(std::max<gssize>(n, 0)));
        if (n < 0) {
            error = failure != nullptr && failure->message != nullptr
                        ? failure->message
                        : platform_failure_text(PlatformFailure::RequestBodyUnread);
            g_clear_error(&failure);
            return Step::Failed;
        }
        if (n == 0) {
            return Step::Ended;
        }
    }
}

RequestBody outcome_of(Step step, std::vector<uint8_t> bytes, bool as_json, std::string error) {
    RequestBody body;
    if (step == Step::TooLarge) {
        body.kind = RequestBody::Kind::TooLarge;
        return body;
    }
    if (step == Step::Failed) {
        body.kind = RequestBody::Kind::Failed;
        body.error = std::move(error);
        return body;
    }
    if (!as_json) {
        body.bytes = std::move(bytes);
        return body;
    }
    body.json = bytes.empty() ? std::optional(nlohmann::json::object())
                              : parse_json_document(std::string_view(
                                    reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return body;
}

struct PendingRead {
    GInputStream* stream;
    size_t limit;
    bool as_json;
    std::vector<uint8_t> bytes;
    std::function<void(RequestBody)> done;
    RequestBody result;

    ~PendingRead() { g_object_unref(stream); }
};

void read_rest(GTask* task, gpointer, gpointer data, GCancellable*) {
    auto* read = static_cast<PendingRead*>(data);
    read->bytes.reserve(std::min(read->limit, k_max_reserve) + 1);
    std::string error;
    const Step step = read_into(read->stream, read->bytes, read->limit, SIZE_MAX, error);
    read->result = outcome_of(step, std::move(read->bytes), read->as_json, std::move(error));
    g_task_return_boolean(task, TRUE);
}

// Runs in the main context the read was started from.
void rest_read(GObject*, GAsyncResult* result, gpointer) {
    auto* read = static_cast<PendingRead*>(g_task_get_task_data(G_TASK(result)));
    auto done = std::move(read->done);
    done(std::move(read->result));
}

} // namespace

void read_request_body(GInputStream* stream, size_t limit, bool as_json,
                       std::function<void(RequestBody)> done) {
    if (stream == nullptr) {
        done(outcome_of(Step::Ended, {}, as_json, {}));
        return;
    }
    std::vector<uint8_t> bytes;
    bytes.reserve(std::min(limit, k_inline_bytes) + 1);
    std::string error;
    const Step step = read_into(stream, bytes, limit, k_inline_bytes, error);
    if (step != Step::Budget) {
        g_object_unref(stream);
        done(outcome_of(step, std::move(bytes), as_json, std::move(error)));
        return;
    }
    auto* pending = new PendingRead{stream, limit, as_json, std::move(bytes), std::move(done), {}};
    GTask* task = g_task_new(nullptr, nullptr, rest_read, nullptr);
    g_task_set_task_data(task, pending, [](gpointer p) { delete static_cast<PendingRead*>(p); });
    g_task_run_in_thread(task, read_rest);
    g_object_unref(task);
}

} // namespace zorvi
