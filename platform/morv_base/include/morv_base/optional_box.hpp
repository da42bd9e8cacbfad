#pragma once
// An optional value kept on the heap: the interface of std::optional for the parts callers
// use (test, ->, *, assignment from a value or an optional, equality), with the size of one
// pointer. For large, mostly absent members of values that are stored by the thousand.
#include <memory>
#include <optional>
#include <utility>

namespace morv_base {

template <typename T> class OptionalBox {
public:
    OptionalBox() = default;
    OptionalBox(std::nullopt_t) {}
    OptionalBox(const T& value) : ptr_(std::make_unique<T>(value)) {}
    OptionalBox(T&& value) : ptr_(std::make_unique<T>(std::move(value))) {}
    OptionalBox(const std::optional<T>& value) {
        if (value)
            ptr_ = std::make_unique<T>(*value);
    }
    OptionalBox(std::optional<T>&& value) {
        if (value)
            ptr_ = std::make_unique<T>(std::move(*value));
    }
    OptionalBox(const OptionalBox& other)
        : ptr_(other.ptr_ ? std::make_unique<T>(*other.ptr_) : nullptr) {}
    OptionalBox(OptionalBox&&) noexcept = default;
    OptionalBox& operator=(const OptionalBox& other) {
        if (this != &other) {
            ptr_ = other.ptr_ ? std::make_unique<T>(*other.ptr_) : nullptr;
        }
        return *this;
    }
    OptionalBox& operator=(OptionalBox&&) noexcept = default;
    OptionalBox& operator=(std::nullopt_t) {
        ptr_.reset();
        return *this;
    }

    bool has_value() const { return ptr_ != nullptr; }
    explicit operator bool() const { return has_value(); }
    T& operator*() { return *ptr_; }
    const T& operator*() const { return *ptr_; }
    T* operator->() { return ptr_.get(); }
    const T* operator->() const { return ptr_.get(); }
    const T& value() const { return *ptr_; }
    void reset() { ptr_.reset(); }
    template <typename... Args> T& emplace(Args&&... args) {
        ptr_ = std::make_unique<T>(std::forward<Args>(args)...);
        return *ptr_;
    }
    std::optional<T> as_optional() const { return ptr_ ? std::optional<T>(*ptr_) : std::nullopt; }

    friend bool operator==(const OptionalBox& a, const OptionalBox& b) {
        if (a.has_value() != b.has_value())
            return false;
        return !a.has_value() || *a == *b;
    }
    friend bool operator==(const OptionalBox& a, std::nullopt_t) { return !a.has_value(); }

private:
    std::unique_ptr<T> ptr_;
};

} // namespace morv_base
