/*
 * Builds reply texts for failures: an error's outermost message, and a file-write failure with a
 * Chinese or English prefix.
 */
#include "commands/error_text.h"

#include "base/atomic_file.h"

namespace zorvi {

std::string error_text(const Error& error) {
    return error.short_text();
}

std::string write_error_text(bool chinese, const std::error_code& file_error) {
    return write_error_text(chinese, os_error_text(file_error.value()));
}

std::string write_error_text(bool chinese, std::string_view file_error_text) {
    return (chinese ? "写文件失败：" : "Could not write file: ") + std::string(file_error_text);
}

} // namespace zorvi
