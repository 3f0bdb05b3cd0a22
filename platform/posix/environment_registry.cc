#include "platform/posix/environment_registry.h"

#include <map>

#include "platform/posix/settings_source.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::posix {

namespace {

// REG_SZ data as the narrow query returns it: the text and its terminator.
class ValuesKey final : public RegistryKey {
 public:
  explicit ValuesKey(std::map<std::string, std::string> values) : values_(std::move(values)) {}

  RegistryValueSize QueryValueSize(const std::string& name) override {
    const auto found = values_.find(name);
    if (found == values_.end()) {
      return {kRegistryFileNotFound, 0};
    }
    return {kRegistrySuccess, static_cast<uint32_t>(found->second.size())};
  }

  RegistryData QueryValue(const std::string& name, uint32_t capacity) override {
    const auto found = values_.find(name);
    if (found == values_.end()) {
      return {kRegistryFileNotFound, {}};
    }
    if (found->second.size() > capacity) {
      return {kRegistryMoreData, {}};
    }
    return {kRegistrySuccess, found->second};
  }

 private:
  std::map<std::string, std::string> values_;
};

}  // namespace

OpenedKey EnvironmentRegistry::OpenCurrentUserKey(const CallerContext& caller,
                                                  const std::string& subkey) {
  if (subkey != kInternetSettingsKey) {
    return {kRegistryFileNotFound, nullptr};
  }
  std::map<std::string, std::string> values;
  const std::optional<IeProxyConfig> config = settings_.GetIEProxyConfigForCurrentUser(caller);
  if (config && ExemptsLoopback(*config)) {
    values.emplace("ProxyOverride", std::string("<local>", sizeof("<local>")));
  }
  return {kRegistrySuccess, std::make_unique<ValuesKey>(std::move(values))};
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::posix
