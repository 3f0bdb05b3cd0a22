#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/name_lookup.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::fake {

// A resolver by script: a host scripted here gets its scripted answer, any other host comes
// back as its own canonical name. Every host asked for is recorded.
class FakeNameLookup final : public NameLookup {
 public:
  void Script(const std::string& host, const CanonicalNameResult& answer);
  void Reset();  // No answers scripted, no hosts recorded.
  std::vector<std::string> TakeHosts();

  CanonicalNameResult CanonicalName(const std::string& host) override;

 private:
  std::mutex mutex_;
  std::map<std::string, CanonicalNameResult> answers_;
  std::vector<std::string> hosts_;
};

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::fake
