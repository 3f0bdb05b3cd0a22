#include "proxy-discovery/localhost_exemption.h"

#include "platform/platform.h"

namespace norvo::qvlibrary::nodeproxyresolver {

namespace {

constexpr uint32_t kProxyOverrideCapacity = 512;

std::string Check(const platform::CallerContext& caller) {
  const platform::OpenedKey opened =
      platform::System().registry.OpenCurrentUserKey(caller, platform::kInternetSettingsKey);
  if (opened.status != platform::kRegistrySuccess) {
    return "Error in RegOpenKeyEx " + std::to_string(opened.status);
  }
  const platform::RegistryData value =
      opened.key->QueryValue("ProxyOverride", kProxyOverrideCapacity);
  if (value.status == platform::kRegistryFileNotFound) {
    return "true";
  }
  if (value.status != platform::kRegistrySuccess) {
    return "Error in RegQueryValueExA " + std::to_string(value.status);
  }
  // A plain byte search: the list is not split into its entries.
  return platform::RegistryText(value.bytes).find("<local>") != std::string::npos ? "false"
                                                                                  : "true";
}

}  // namespace

std::string IsLocalhostProxied(const platform::CallerContext& caller) noexcept {
  try {
    return Check(caller);
  } catch (...) {
    return "false";
  }
}

}  // namespace norvo::qvlibrary::nodeproxyresolver
