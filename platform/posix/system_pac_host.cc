#include "platform/posix/system_pac_host.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "platform/posix/deadline_lookup.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::posix {
namespace {

// The source address the system would pick to reach `destination`: a UDP socket's connect sends
// nothing, it only chooses the route.
std::string SourceAddressToward(int family, const char* destination) {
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

class SystemPacHost final : public pac::PacHost {
 public:
  std::vector<std::string> ResolveName(const std::string& name, pac::AddressFamilies families,
                                       std::chrono::milliseconds deadline) override {
    const LookupFamilies asked =
        families == pac::AddressFamilies::kIpv4 ? LookupFamilies::kIpv4 : LookupFamilies::kAll;
    return LookUpWithin({name}, deadline, asked).front().addresses;
  }

  std::vector<std::string> OutwardAddresses(pac::AddressFamilies families) override {
    // Documentation addresses (never answered, but routed as any other would be).
    std::vector<std::string> addresses;
    if (families == pac::AddressFamilies::kAll) {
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
    return std::chrono::seconds(local.tm_gmtoff);
  }
};

}  // namespace

std::unique_ptr<pac::PacHost> MakeSystemPacHost() { return std::make_unique<SystemPacHost>(); }

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::posix
