#pragma once

#include <cstdint>
#include <utility>

namespace norvo::qvlibrary::nodeproxyresolver::platform {

// Gives a handle back to the system. Implemented by the interface that handed the handle out.
class HandleCloser {
 public:
  // True when the system reports the handle closed.
  virtual bool CloseNative(std::uintptr_t value) noexcept = 0;

 protected:
  ~HandleCloser() = default;
};

// A system handle the caller owns: closed when destroyed unless Close() already gave it back.
// A default-constructed handle owns nothing; that is how a failed open or create is returned.
class OwnedHandle {
 public:
  OwnedHandle() = default;
  OwnedHandle(HandleCloser& closer, std::uintptr_t value) : closer_(&closer), value_(value) {}
  OwnedHandle(OwnedHandle&& other) noexcept
      : closer_(std::exchange(other.closer_, nullptr)), value_(other.value_) {}
  OwnedHandle& operator=(OwnedHandle&& other) noexcept {
    if (this != &other) {
      Close();
      closer_ = std::exchange(other.closer_, nullptr);
      value_ = other.value_;
    }
    return *this;
  }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  ~OwnedHandle() { Close(); }

  // Closes now, for callers that report a failed close. False when nothing was owned.
  bool Close() noexcept {
    HandleCloser* closer = std::exchange(closer_, nullptr);
    return closer != nullptr && closer->CloseNative(value_);
  }

  bool valid() const { return closer_ != nullptr; }
  std::uintptr_t value() const { return value_; }

 private:
  HandleCloser* closer_ = nullptr;
  std::uintptr_t value_ = 0;
};

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform
