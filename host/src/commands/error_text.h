#pragma once

#include "base/error.h"

#include <string>
#include <string_view>
#include <system_error>

namespace zorvi {

// The reply text of a failed operation: the outermost message alone, never its causes. The
// shell's own errors carry its message as their outermost one.
std::string error_text(const Error& error);

// "写文件失败：{}" when Chinese is wanted, else "Could not write file: {}", with the system's
// text of the file error in the braces, in the same form as every other file error the user
// sees: "Permission denied (os error 13)".
std::string write_error_text(bool chinese, const std::error_code& file_error);
// The same with the error's text already made, as the file helpers of base give it.
std::string write_error_text(bool chinese, std::string_view file_error_text);

} // namespace zorvi
