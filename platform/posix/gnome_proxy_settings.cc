#include "platform/posix/gnome_proxy_settings.h"

#include <algorithm>
#include <optional>

#include "platform/proxy_list_separators.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::posix {

namespace {

// "host:port", an IPv6 host in brackets; nothing when no host is set, or when it would not be
// one server of the rule list.
std::optional<std::string> ServerOf(const GnomeProxyServer& server) {
  if (server.host.empty() || std::any_of(server.host.begin(), server.host.end(),
                                         [](char c) { return IsRuleSeparator(c) || c == '='; })) {
    return std::nullopt;
  }
  const bool bare_ipv6 = server.host.find(':') != std::string::npos && server.host.front() != '[';
  const std::string host = bare_ipv6 ? "[" + server.host + "]" : server.host;
  return host + ":" + std::to_string(server.port);
}

std::string Joined(const std::vector<std::string>& entries) {
  std::string text;
  for (const std::string& entry : entries) {
    text += (text.empty() ? "" : ",") + entry;
  }
  return text;
}

std::string ManualRules(const GnomeProxySettings& settings) {
  const std::optional<std::string> http = ServerOf(settings.http);
  std::optional<std::string> https = ServerOf(settings.https);
  if (!https) {
    https = http;
  }
  const std::optional<std::string> ftp = ServerOf(settings.ftp);
  const std::optional<std::string> socks = ServerOf(settings.socks);
  std::string rules;
  const auto add = [&rules](const char* key, const std::optional<std::string>& server) {
    if (server) {
      rules += (rules.empty() ? std::string() : ";") + key + *server;
    }
  };
  add("http=", http);
  add("https=", https);
  add("ftp=", ftp);
  add("socks=", socks);
  // A SOCKS server serves every other scheme; without one, use-same-proxy lets the http one.
  if (!socks && settings.use_same_proxy) {
    add("", http);
  }
  return rules;
}

}  // namespace

IeProxyConfig GnomeProxyConfig(const GnomeProxySettings& settings) {
  IeProxyConfig config;
  config.source = SettingsSource::kGnome;
  config.bypass_syntax = BypassSyntax::kIgnoreHosts;
  if (settings.mode == "manual") {
    std::string rules = ManualRules(settings);
    if (!rules.empty()) {
      config.proxy = WinHttpString::Text(std::move(rules));
    }
  } else if (settings.mode == "auto") {
    if (settings.autoconfig_url.empty()) {
      config.auto_detect = true;
    } else {
      config.auto_config_url = WinHttpString::Text(settings.autoconfig_url);
    }
  } else {
    return config;
  }
  config.proxy_bypass = WinHttpString::Text(Joined(settings.ignore_hosts));
  return config;
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::posix
