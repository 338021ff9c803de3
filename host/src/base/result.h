/*
 * Holds either a value or an Error in a variant, with index 0 for the value and index 1 for the
 * error. Every accessor checks the index and aborts on the wrong side, so callers test ok() first.
 * Result<void> keeps only an optional Error, where an empty optional means success.
 */
#pragma once

#include "base/error.h"

#include <cstdlib>
#include <optional>
#include <utility>
#include <variant>

namespace zorvi {

// A value or an Error. gcc 12 has no std::expected.
template <typename T> class [[nodiscard]] Result {
public:
    // Both constructors are implicit, so a function can return a plain value or an Error directly.
    Result(T value) : m_v(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : m_v(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return m_v.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return checked_value(); }
    // The const accessors cast away const so that they share one checked path; they still hand out
    // only const references.
    const T& value() const& { return const_cast<Result*>(this)->checked_value(); }
    // The rvalue form moves the value out, leaving this Result holding a moved-from value.
    T&& value() && { return std::move(checked_value()); }
    T* operator->() { return &checked_value(); }
    const T* operator->() const { return &const_cast<Result*>(this)->checked_value(); }
    T& operator*() & { return checked_value(); }
    const T& operator*() const& { return const_cast<Result*>(this)->checked_value(); }

    const Error& error() const {
        if (ok()) {
            std::abort();
        }
        return std::get<1>(m_v);
    }

private:
    T& checked_value() {
        if (!ok()) {
            std::abort();
        }
        return std::get<0>(m_v);
    }
    std::variant<T, Error> m_v;
};

template <> class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : m_error(std::move(error)) {}

    bool ok() const { return !m_error.has_value(); }
    explicit operator bool() const { return ok(); }
    const Error& error() const {
        if (ok()) {
            std::abort();
        }
        return *m_error;
    }

private:
    std::optional<Error> m_error;
};

// The success value of Result<void> is the default state, which holds no error.
inline Result<void> ok_result() {
    return {};
}

} // namespace zorvi
