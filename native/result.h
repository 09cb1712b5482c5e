/*
 * Holds either a value or an error text in one variant; callers test which it is before reading
 * that side.
 */
#pragma once
// Errors travel as values with user-facing texts; nothing here throws across the bridge.
#include <string>
#include <utility>
#include <variant>

namespace ovrel {

struct Error {
    std::string text;
};

template <class T>
class Result {
public:
    // Implicit, like the next one, so a function can return a plain value or an Error directly.
    Result(T value) : v_(std::move(value)) {}
    Result(Error error) : v_(std::move(error)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }
    // Throws std::bad_variant_access when an Error is held; * and -> go through here too.
    T& value() { return std::get<0>(v_); }
    const T& value() const { return std::get<0>(v_); }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    // Valid only after a failure: on a success std::get throws.
    const std::string& error() const { return std::get<1>(v_).text; }

private:
    std::variant<T, Error> v_;
};

}  // namespace ovrel
