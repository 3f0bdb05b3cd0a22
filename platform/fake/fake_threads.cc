#include "platform/fake/fake_threads.h"

#include <system_error>
#include <thread>
#include <utility>

namespace norvo::qvlibrary::nodeproxyresolver::platform::fake {

void FakeThreads::StartDetached(std::function<void()> body) {
  if (script_.Take(FakeCall::kStartThread)) {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  }
  ++running_;
  try {
    std::thread([this, body = std::move(body)]() mutable {
      body();
      body = nullptr;  // the body's captures go before the count does
      --running_;
    }).detach();
  } catch (...) {
    --running_;
    throw;
  }
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::fake
