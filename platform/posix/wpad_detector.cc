#include "platform/posix/wpad_detector.h"

#include <fcntl.h>
#include <unistd.h>

#include <climits>

#include "platform/posix/scoped_fd.h"
#include "platform/posix/wpad_candidates.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::posix {

namespace {

// Short: WPAD is looked for on every network, and most have none.
constexpr std::chrono::milliseconds kLookupDeadline{2000};
constexpr std::size_t kMaxResolvConfBytes = 64 * 1024;

std::string ReadResolvConf() {
  const ScopedFd fd(open("/etc/resolv.conf", O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  std::string text;
  if (!fd.is_valid()) return text;
  char buffer[4096];
  ssize_t got = 0;
  while (text.size() < kMaxResolvConfBytes && (got = read(fd.get(), buffer, sizeof buffer)) > 0) {
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return text;
}

std::string FullyQualifiedHostName() {
  char name[HOST_NAME_MAX + 1] = {};
  if (gethostname(name, sizeof name - 1) != 0) return std::string();
  const std::string host(name);
  if (host.empty() || host.find('.') != std::string::npos) return host;
  const std::vector<LookupAnswer> answer = LookUpWithin({host}, kLookupDeadline);
  return answer[0].status == LookupAnswer::Status::kFound ? answer[0].canonical_name : host;
}

}  // namespace

WpadResolver SystemWpadResolver() {
  return {
      [] {
        return WpadHostNames(ResolverSearchDomains(ReadResolvConf()), FullyQualifiedHostName());
      },
      [](const std::vector<std::string>& names) { return LookUpWithin(names, kLookupDeadline); }};
}

std::optional<std::string> WpadDetector::Detect(
    const std::function<bool(const std::string& url)>& usable) {
  const std::lock_guard<std::mutex> lock(mutex_);
  const unsigned generation = generation_;
  const auto now = clock_();
  if (outcome_generation_ == generation && now < outcome_until_) {
    return outcome_;
  }
  outcome_.reset();
  const std::vector<std::string> names = resolver_.host_names();
  const std::vector<LookupAnswer> answers = resolver_.look_up(names);
  for (std::size_t i = 0; i < names.size() && i < answers.size(); ++i) {
    if (answers[i].status != LookupAnswer::Status::kFound) continue;
    std::string url = "http://" + names[i] + "/wpad.dat";
    if (usable(url)) {
      outcome_ = std::move(url);
      break;
    }
  }
  // A change during the round leaves it unremembered: the next call looks again.
  outcome_generation_ = generation;
  outcome_until_ = now + kMaxRemembered;
  return outcome_;
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::posix
