#pragma once

#include <type_traits>
#include <utility>

namespace norvo::qvlibrary::nodeproxyresolver::platform {

namespace scoped_resource_detail {

// Handles that are plain values compare with the invalid value; a traits type whose handle is
// a record without == (an SSPI handle pair) says itself whether a value is owned.
template <typename Traits, typename T, typename = void>
struct HasIsValid : std::false_type {};
template <typename Traits, typename T>
struct HasIsValid<
    Traits, T,
    std::void_t<decltype(std::declval<const Traits&>().IsValid(std::declval<const T&>()))>>
    : std::true_type {};

}  // namespace scoped_resource_detail

// Owns one OS resource of type T and frees it when it goes out of scope. Traits gives
// `static T InvalidValue()` (what "owns nothing" looks like) and `Free(T)`, static or a member
// when freeing needs state (an entry-point table); optionally `IsValid(const T&)`. The traits
// object is stored, so a stateful one travels with the resource it frees.
template <typename T, typename Traits>
class ScopedResource {
 public:
  ScopedResource() = default;
  explicit ScopedResource(Traits traits) : traits_(std::move(traits)) {}
  explicit ScopedResource(T value, Traits traits = Traits())
      : value_(value), traits_(std::move(traits)) {}

  ScopedResource(ScopedResource&& other) noexcept
      : value_(other.release()), traits_(std::move(other.traits_)) {}
  ScopedResource& operator=(ScopedResource&& other) noexcept {
    if (this != &other) {
      reset(other.release());
      traits_ = std::move(other.traits_);
    }
    return *this;
  }
  ScopedResource(const ScopedResource&) = delete;
  ScopedResource& operator=(const ScopedResource&) = delete;

  ~ScopedResource() { FreeIfOwned(); }

  const T& get() const { return value_; }
  bool is_valid() const { return IsValid(value_); }

  // Gives the resource up unfreed, for a call that takes it over.
  T release() { return std::exchange(value_, Traits::InvalidValue()); }

  // Frees what is owned and takes `value` instead.
  void reset(T value = Traits::InvalidValue()) {
    FreeIfOwned();
    value_ = value;
  }

  // For a call that hands its resource out through a pointer: whatever was owned is freed first,
  // and the call's result is owned from then on, on every path after it returns.
  T* receive() {
    reset();
    return &value_;
  }

  // For a call that reads the resource and may replace it in place (a security context that
  // the next leg continues): the owned value's address, nothing freed.
  T* in_out() { return &value_; }

 private:
  bool IsValid(const T& value) const {
    if constexpr (scoped_resource_detail::HasIsValid<Traits, T>::value) {
      return traits_.IsValid(value);
    } else {
      return value != Traits::InvalidValue();
    }
  }

  void FreeIfOwned() {
    if (IsValid(value_)) {
      traits_.Free(std::exchange(value_, Traits::InvalidValue()));
    }
  }

  T value_ = Traits::InvalidValue();
  Traits traits_;
};

// Traits for the common shape: a pointer-like handle, null when nothing is owned, given back by
// one call that takes the handle alone.
template <typename T, auto free>
struct FreedBy {
  static T InvalidValue() { return nullptr; }
  static void Free(T value) { free(value); }
};

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform
