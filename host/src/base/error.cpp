/*
 * Builds the long text by walking the cause chain, joining each message with ": ".
 */
#include "base/error.h"

namespace zorvi {

std::string Error::long_text() const {
    std::string out = m_message;
    for (const Error* e = cause(); e != nullptr; e = e->cause()) {
        out += ": ";
        out += e->message();
    }
    return out;
}

} // namespace zorvi
