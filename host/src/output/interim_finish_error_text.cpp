// Stand-in for the reply-text helpers until the page-command subsystem is merged; the merge
// deletes this file.
#include "commands/error_text.h"

namespace zorvi {

std::string error_text(const Error& error) {
    return error.short_text();
}

std::string write_error_text(bool chinese, const std::error_code& file_error) {
    return (chinese ? "写文件失败：" : "Could not write file: ") + file_error.message();
}

} // namespace zorvi
