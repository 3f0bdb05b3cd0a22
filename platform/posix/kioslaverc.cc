#include "platform/posix/kioslaverc.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "platform/proxy_list_separators.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::posix {

namespace {

constexpr std::string_view kGroup = "Proxy Settings";

std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) {
    return {};
  }
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::string Unescape(std::string_view value) {
  std::string text;
  text.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\' || i + 1 == value.size()) {
      text += value[i];
      continue;
    }
    switch (value[++i]) {
      case 's':
        text += ' ';
        break;
      case 't':
        text += '\t';
        break;
      case 'n':
        text += '\n';
        break;
      case 'r':
        text += '\r';
        break;
      default:
        text += value[i];
    }
  }
  return text;
}

// The key without its flags; nothing for a localized key.
std::optional<std::string_view> KeyName(std::string_view key) {
  const auto bracket = key.find('[');
  if (bracket == std::string_view::npos) {
    return key;
  }
  if (key.substr(bracket + 1, 1) != "$") {
    return std::nullopt;
  }
  return Trim(key.substr(0, bracket));
}

bool IsTrue(std::string_view value) {
  std::string lower(value);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower == "true" || lower == "on" || lower == "yes" || lower == "1";
}

KdeProxyType TypeOf(std::string_view value) {
  if (value.size() == 1 && value[0] >= '0' && value[0] <= '4') {
    return static_cast<KdeProxyType>(value[0] - '0');
  }
  return KdeProxyType::kNone;
}

void Assign(KdeProxySettings& settings, std::string_view key, std::string value) {
  if (key == "ProxyType")
    settings.type = TypeOf(value);
  else if (key == "httpProxy")
    settings.http_proxy = std::move(value);
  else if (key == "httpsProxy")
    settings.https_proxy = std::move(value);
  else if (key == "ftpProxy")
    settings.ftp_proxy = std::move(value);
  else if (key == "socksProxy")
    settings.socks_proxy = std::move(value);
  else if (key == "Proxy Config Script")
    settings.script_url = std::move(value);
  else if (key == "NoProxyFor")
    settings.no_proxy_for = std::move(value);
  else if (key == "ReversedException")
    settings.reversed_exception = IsTrue(value);
}

bool IsDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(),
                                      [](unsigned char c) { return std::isdigit(c) != 0; });
}

// "http://host:port", "host:port", "http://host port" or "host port" as "host:port"; the
// scheme, credentials and path dropped. Nothing when no single server is named.
std::optional<std::string> ServerOf(std::string_view value) {
  value = Trim(value);
  std::string_view port;
  const auto space = value.find_last_of(" \t");
  if (space != std::string_view::npos) {
    port = Trim(value.substr(space + 1));
    value = Trim(value.substr(0, space));
    if (!IsDigits(port)) {
      return std::nullopt;
    }
  }
  const auto scheme_end = value.find("://");
  if (scheme_end != std::string_view::npos) {
    value.remove_prefix(scheme_end + 3);
  }
  const auto at = value.rfind('@');
  if (at != std::string_view::npos) {
    value.remove_prefix(at + 1);
  }
  std::string server(value.substr(0, value.find_first_of("/?#")));
  if (!port.empty()) {
    server += ':';
    server.append(port);
  }
  const bool one_server = !server.empty() && std::none_of(server.begin(), server.end(), [](char c) {
    return IsRuleSeparator(c) || c == '=';
  });
  return one_server ? std::optional<std::string>(std::move(server)) : std::nullopt;
}

}  // namespace

KdeProxySettings ParseKioslaverc(std::string_view text) {
  KdeProxySettings settings;
  bool in_group = false;
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view line = Trim(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.empty() || line.front() == '#') {
      continue;
    }
    if (line.front() == '[') {
      const auto close = line.find(']');
      in_group = close != std::string_view::npos && line.substr(1, close - 1) == kGroup;
      continue;
    }
    const auto equals = line.find('=');
    if (!in_group || equals == std::string_view::npos) {
      continue;
    }
    if (const auto key = KeyName(Trim(line.substr(0, equals)))) {
      Assign(settings, *key, Unescape(Trim(line.substr(equals + 1))));
    }
  }
  return settings;
}

IeProxyConfig KdeProxyConfig(const KdeProxySettings& settings, const CallerContext& caller) {
  IeProxyConfig config;
  config.source = SettingsSource::kKde;
  const bool from_environment = settings.type == KdeProxyType::kEnvironment;
  // With ProxyType 4 a value is the name of the variable that holds it.
  const auto read = [&](const std::string& value) -> std::string {
    if (!from_environment) {
      return value;
    }
    const auto found = caller.environment.find(std::string(Trim(value)));
    return found == caller.environment.end() ? std::string() : found->second;
  };

  switch (settings.type) {
    case KdeProxyType::kPacUrl:
      if (!Trim(settings.script_url).empty()) {
        config.auto_config_url = WinHttpString::Text(std::string(Trim(settings.script_url)));
      }
      return config;
    case KdeProxyType::kAutoDetect:
      config.auto_detect = true;
      return config;
    case KdeProxyType::kNone:
      return config;
    case KdeProxyType::kManual:
    case KdeProxyType::kEnvironment:
      break;
  }

  const std::pair<const char*, const std::string*> sources[] = {
      {"http", &settings.http_proxy},
      {"https", &settings.https_proxy},
      {"ftp", &settings.ftp_proxy},
      {"socks", &settings.socks_proxy},
  };
  std::string rules;
  for (const auto& [key, value] : sources) {
    if (const std::optional<std::string> server = ServerOf(read(*value))) {
      rules += (rules.empty() ? "" : ";") + std::string(key) + "=" + *server;
    }
  }
  if (!rules.empty()) {
    config.proxy = WinHttpString::Text(std::move(rules));
  }
  config.proxy_bypass = WinHttpString::Text(std::string(Trim(read(settings.no_proxy_for))));
  config.bypass_syntax =
      settings.reversed_exception ? BypassSyntax::kProxyFor : BypassSyntax::kNoProxyFor;
  return config;
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::posix
