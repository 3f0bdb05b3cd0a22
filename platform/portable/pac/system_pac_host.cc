/*
 * Answers the helpers' questions from the operating system: names through getaddrinfo, outward
 * addresses through the routing table, and time from the system clock and zone. getaddrinfo has no
 * timeout of its own, so each lookup runs on a detached thread while the caller waits for a
 * limited time. The two share a Lookup, which lives until both have let go of it. One process-wide
 * count bounds the lookup threads across all hosts.
 */
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/portable/pac/pac_script.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::pac {
namespace {

// Lookups whose caller stopped waiting still hold a thread until getaddrinfo returns; past
// this many, new lookups fail at once instead of piling up threads on a silent resolver.
constexpr int kMostLookupsInFlight = 8;
// Raised by ResolveName before the thread starts and lowered once for each raise: by RunLookup at
// its end, or by ResolveName when it refuses or cannot start the thread. A missed decrement would
// use up one of the eight places for good.
std::atomic<int> lookups_in_flight{0};

// The result passed from a lookup thread to its waiter. `mutex` guards `done` and `addresses`;
// `done` tells a finished lookup without addresses from one still running.
struct Lookup {
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  std::vector<std::string> addresses;
};

// Keeps the resolver's order and the first of any duplicates. Entries of other families, or that
// cannot be written as text, are passed over.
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

// Takes its arguments by value because the caller may have returned long before getaddrinfo does.
void RunLookup(std::shared_ptr<Lookup> lookup, std::string name, int family) {
  addrinfo hints{};
  hints.ai_family = family;
  // Without a socket type, getaddrinfo may list the same address once for each type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* answers = nullptr;
  std::vector<std::string> addresses;
  if (getaddrinfo(name.c_str(), nullptr, &hints, &answers) == 0) {
    addresses = AddressesOf(answers);
    // The list exists only after success, and the addresses were copied to strings first, so it
    // can be released here.
    freeaddrinfo(answers);
  }
  {
    std::lock_guard<std::mutex> lock(lookup->mutex);
    lookup->addresses = std::move(addresses);
    lookup->done = true;
  }
  // The waiter may have given up by now; this thread's own shared_ptr keeps the condition variable
  // alive.
  lookup->finished.notify_all();
  lookups_in_flight.fetch_sub(1);
}

// The source address the system would pick to reach `destination`: a UDP socket's connect sends
// nothing, it only chooses the route.
std::string SourceAddressToward(int family, const char* destination) {
  // Large enough for an address of either family; `remote_size` tells connect how much of it is
  // used.
  sockaddr_storage remote{};
  socklen_t remote_size = 0;
  if (family == AF_INET) {
    auto* address = reinterpret_cast<sockaddr_in*>(&remote);
    address->sin_family = AF_INET;
    address->sin_port = htons(80);
    inet_pton(AF_INET, destination, &address->sin_addr);
    remote_size = sizeof *address;
  } else {
    auto* address = reinterpret_cast<sockaddr_in6*>(&remote);
    address->sin6_family = AF_INET6;
    address->sin6_port = htons(80);
    inet_pton(AF_INET6, destination, &address->sin6_addr);
    remote_size = sizeof *address;
  }
  const int socket_fd = socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (socket_fd < 0) return {};
  std::string source;
  sockaddr_storage local{};
  socklen_t local_size = sizeof local;
  // connect fails when there is no route for the family, which leaves `source` empty. After
  // success, getsockname reads the local address the system chose.
  if (connect(socket_fd, reinterpret_cast<sockaddr*>(&remote), remote_size) == 0 &&
      getsockname(socket_fd, reinterpret_cast<sockaddr*>(&local), &local_size) == 0) {
    char text[INET6_ADDRSTRLEN] = {};
    const void* bytes =
        family == AF_INET
            ? static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(&local)->sin_addr)
            : &reinterpret_cast<sockaddr_in6*>(&local)->sin6_addr;
    if (inet_ntop(family, bytes, text, sizeof text) != nullptr) source = text;
  }
  close(socket_fd);
  return source;
}

class SystemPacHost final : public PacHost {
 public:
  std::vector<std::string> ResolveName(const std::string& name, AddressFamilies families,
                                       std::chrono::milliseconds deadline) override {
    // fetch_add returns the count before the increase, so with 8 in flight the ninth caller sees
    // 8, takes its own increase back and gets no addresses.
    if (lookups_in_flight.fetch_add(1) >= kMostLookupsInFlight) {
      lookups_in_flight.fetch_sub(1);
      return {};
    }
    auto lookup = std::make_shared<Lookup>();
    try {
      std::thread(RunLookup, lookup, name, families == AddressFamilies::kIpv4 ? AF_INET : AF_UNSPEC)
          .detach();
    } catch (const std::system_error&) {
      lookups_in_flight.fetch_sub(1);
      return {};
    }
    std::unique_lock<std::mutex> lock(lookup->mutex);
    // The predicate covers a lookup that finished before the wait began, as well as spurious
    // wakeups. On a timeout the thread is left to finish alone and its result is dropped.
    if (!lookup->finished.wait_for(lock, deadline, [&] { return lookup->done; })) return {};
    return lookup->addresses;
  }

  std::vector<std::string> OutwardAddresses(AddressFamilies families) override {
    // Documentation addresses (never answered, but routed as any other would be).
    std::vector<std::string> addresses;
    // IPv6 comes first when every family is wanted; a family without a route adds nothing.
    if (families == AddressFamilies::kAll) {
      std::string ipv6 = SourceAddressToward(AF_INET6, "2001:db8::1");
      if (!ipv6.empty()) addresses.push_back(std::move(ipv6));
    }
    std::string ipv4 = SourceAddressToward(AF_INET, "198.51.100.1");
    if (!ipv4.empty()) addresses.push_back(std::move(ipv4));
    return addresses;
  }

  std::chrono::system_clock::time_point Now() override { return std::chrono::system_clock::now(); }

  std::chrono::seconds UtcOffset(std::chrono::system_clock::time_point when) override {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    if (localtime_r(&seconds, &local) == nullptr) return std::chrono::seconds(0);
    // tm_gmtoff is in seconds east of UTC and includes daylight saving time as it applies at
    // `when`, so the offset can differ between two moments.
    return std::chrono::seconds(local.tm_gmtoff);
  }
};

}  // namespace

std::unique_ptr<PacHost> MakeSystemPacHost() { return std::make_unique<SystemPacHost>(); }

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::pac
