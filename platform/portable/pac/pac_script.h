#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/winhttp.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::pac {

// What one script may use. `deadline` bounds the script's own running, once for its top level
// in Load and once per FindProxy; the time it waits on name lookups is bounded apart, by
// `lookup_deadline` for each of at most `most_name_lookups` distinct names per evaluation. So an
// evaluation lasts at most deadline + most_name_lookups * lookup_deadline. The default deadline
// leaves room for noticing it (every few hundred thousand instructions) and handing the answer
// back, so that a script that loops is done with within a second.
struct PacLimits {
  std::chrono::milliseconds deadline{900};
  std::size_t memory_bytes = 32 * 1024 * 1024;  // The whole heap of one script.
  int most_name_lookups = 20;
  std::chrono::milliseconds lookup_deadline{1000};
};

// Which addresses a name lookup asks for: dnsResolve and isResolvable want IPv4 only, their
// Ex forms every family.
enum class AddressFamilies { kIpv4, kAll };

// What the helpers ask of the system. Called on the thread that evaluates, during Load or
// FindProxy, never concurrently for one script.
class PacHost {
 public:
  virtual ~PacHost() = default;

  // The addresses of `name` (never an address literal: the engine answers those itself) as
  // text, in the resolver's order; empty when it has none or did not answer within `deadline`.
  virtual std::vector<std::string> ResolveName(const std::string& name, AddressFamilies families,
                                               std::chrono::milliseconds deadline) = 0;

  // The addresses of the interface that routes outward: for kIpv4 one IPv4 address, for kAll
  // that of each family that has a route. Empty when there is none; the helpers then answer
  // 127.0.0.1.
  virtual std::vector<std::string> OutwardAddresses(AddressFamilies families) = 0;

  // Now, for weekdayRange, dateRange and timeRange.
  virtual std::chrono::system_clock::time_point Now() = 0;

  // The offset of local time from UTC at `when` (east positive), for the helpers' local forms.
  virtual std::chrono::seconds UtcOffset(std::chrono::system_clock::time_point when) = 0;
};

// How one evaluation ended.
enum class PacOutcome {
  kAnswer,       // `text` is what the function returned.
  kThrew,        // The script threw, or a helper refused its arguments.
  kTimedOut,     // It ran past the deadline and was stopped.
  kOutOfMemory,  // It asked for more than its memory limit.
  kNotAString,   // It returned something other than a string.
};

struct PacResult {
  PacOutcome outcome = PacOutcome::kThrew;
  std::string text;  // The answer for kAnswer, else a one-line diagnostic for logs.
};

// Why a script could not be loaded.
enum class PacLoadError {
  kNone,
  kSyntaxError,  // Or any error its top level threw.
  kNoFunction,   // Neither FindProxyForURLEx nor FindProxyForURL is a function.
  kOutOfMemory,  // Its top level asked for more than its memory limit.
  kTimedOut,     // Its top level ran past the deadline.
};

class PacScript;

struct PacLoadResult {
  std::unique_ptr<PacScript> script;  // Set when error is kNone.
  PacLoadError error = PacLoadError::kNone;
  std::string message;  // A one-line diagnostic when loading failed.
};

// One compiled proxy script in a heap of its own, which reaches nothing but the helpers.
// Thread rule: a script may be used from any thread, but by one at a time (its owner serialises
// the calls, e.g. with a mutex); calls block for up to the limits above, so they belong on the
// library's pool threads, never on the JavaScript thread. The host must outlive the script.
class PacScript {
 public:
  static PacLoadResult Load(std::string source, PacHost& host, PacLimits limits = {});

  ~PacScript();
  PacScript(const PacScript&) = delete;
  PacScript& operator=(const PacScript&) = delete;

  // FindProxyForURLEx(url, host) when the script defines it, else FindProxyForURL(url, host).
  PacResult FindProxy(const std::string& url, const std::string& host);

  // Whether the script defines FindProxyForURLEx, whose answers may name IPv6 addresses.
  bool UsesIpv6Extensions() const;

  class Heap;

 private:
  explicit PacScript(std::unique_ptr<Heap> heap);

  std::unique_ptr<Heap> heap_;
  bool extended_ = false;
};

// A script's answer as entries, in order: "PROXY h:p; SOCKS h:p; DIRECT" split on ';', kinds
// matched case-blind (PROXY, HTTP, HTTPS, SOCKS, SOCKS4, SOCKS5, DIRECT), surrounding white space
// ignored. Entries of unknown kinds, and proxy entries without a server, are passed over; an
// answer with no usable entry gives an empty list.
std::vector<ProxyEntry> ParsePacAnswer(std::string_view answer);

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::pac
