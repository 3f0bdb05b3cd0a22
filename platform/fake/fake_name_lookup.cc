#include "platform/fake/fake_name_lookup.h"

#include <utility>

namespace norvo::qvlibrary::nodeproxyresolver::platform::fake {

void FakeNameLookup::Script(const std::string& host, const CanonicalNameResult& answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  answers_[host] = answer;
}

void FakeNameLookup::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  answers_.clear();
  hosts_.clear();
}

std::vector<std::string> FakeNameLookup::TakeHosts() {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::move(hosts_);
}

CanonicalNameResult FakeNameLookup::CanonicalName(const std::string& host) {
  std::lock_guard<std::mutex> lock(mutex_);
  hosts_.push_back(host);
  const auto scripted = answers_.find(host);
  return scripted != answers_.end() ? scripted->second : CanonicalNameResult{0, host};
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::fake
