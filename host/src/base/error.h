#pragma once

#include <memory>
#include <string>
#include <utility>

namespace zorvi {

// An error with a chain of causes. The short form is what a reply or the user sees; the long
// form is for diagnostics.
class Error {
public:
    Error() = default;
    explicit Error(std::string message) : m_message(std::move(message)) {}
    Error(std::string message, Error cause)
        : m_message(std::move(message)), m_cause(std::make_shared<Error>(std::move(cause))) {}

    const std::string& message() const { return m_message; }
    const Error* cause() const { return m_cause.get(); }

    // The outermost message alone.
    const std::string& short_text() const { return m_message; }
    // The message followed by ": " and each cause's message.
    std::string long_text() const;

    // Wraps this error as the cause of a new message.
    Error wrap(std::string message) const& { return Error(std::move(message), *this); }

private:
    std::string m_message;
    std::shared_ptr<const Error> m_cause;
};

} // namespace zorvi
