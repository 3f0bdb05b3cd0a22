#include "platform/posix/deadline_lookup.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace norvo::qvlibrary::nodeproxyresolver::platform::posix {

namespace {

constexpr int kMaxRunningLookups = 16;
std::atomic<int> running_lookups{0};

// Shared by the waiting caller and the lookup threads, which may outlive it.
struct Lookups {
  std::mutex mutex;
  std::condition_variable answered;
  std::vector<LookupAnswer> answers;
  std::size_t pending = 0;
};

std::vector<std::string> AddressesOf(const addrinfo* answers) {
  std::vector<std::string> addresses;
  for (const addrinfo* answer = answers; answer != nullptr; answer = answer->ai_next) {
    char text[INET6_ADDRSTRLEN] = {};
    const void* bytes = nullptr;
    if (answer->ai_family == AF_INET) {
      bytes = &reinterpret_cast<const sockaddr_in*>(answer->ai_addr)->sin_addr;
    } else if (answer->ai_family == AF_INET6) {
      bytes = &reinterpret_cast<const sockaddr_in6*>(answer->ai_addr)->sin6_addr;
    }
    if (bytes == nullptr || inet_ntop(answer->ai_family, bytes, text, sizeof text) == nullptr) {
      continue;
    }
    if (std::find(addresses.begin(), addresses.end(), text) == addresses.end()) {
      addresses.emplace_back(text);
    }
  }
  return addresses;
}

LookupAnswer LookUp(const std::string& name, LookupFamilies families) {
  addrinfo hints{};
  hints.ai_family = families == LookupFamilies::kIpv4 ? AF_INET : AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_CANONNAME;
  addrinfo* found = nullptr;
  if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0) {
    return {LookupAnswer::Status::kMissing, std::string(), {}};
  }
  const std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> answers(found, &freeaddrinfo);
  const char* canonical = answers->ai_canonname;
  return {LookupAnswer::Status::kFound,
          canonical != nullptr && *canonical != '\0' ? canonical : name,
          AddressesOf(answers.get())};
}

void Answer(const std::shared_ptr<Lookups>& lookups, std::size_t index, LookupAnswer answer) {
  const std::lock_guard<std::mutex> lock(lookups->mutex);
  lookups->answers[index] = std::move(answer);
  --lookups->pending;
  lookups->answered.notify_all();
}

}  // namespace

std::vector<LookupAnswer> LookUpWithin(const std::vector<std::string>& names,
                                       std::chrono::milliseconds deadline,
                                       LookupFamilies families) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  auto lookups = std::make_shared<Lookups>();
  lookups->answers.resize(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Copied before a slot is taken, so that a copy that fails leaves every count as it was.
    std::string name = names[i];
    if (running_lookups.fetch_add(1) >= kMaxRunningLookups) {
      --running_lookups;
      continue;
    }
    {
      const std::lock_guard<std::mutex> lock(lookups->mutex);
      ++lookups->pending;
    }
    try {
      std::thread([lookups, i, name = std::move(name), families] {
        LookupAnswer answer;
        try {
          answer = LookUp(name, families);
        } catch (const std::bad_alloc&) {
          // No memory for the answer's text: the name has no answer, as at the deadline.
        }
        --running_lookups;
        Answer(lookups, i, std::move(answer));
      }).detach();
    } catch (const std::exception&) {
      --running_lookups;
      Answer(lookups, i, LookupAnswer{});
    }
  }
  std::unique_lock<std::mutex> lock(lookups->mutex);
  lookups->answered.wait_until(lock, until, [&] { return lookups->pending == 0; });
  return lookups->answers;
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::posix
