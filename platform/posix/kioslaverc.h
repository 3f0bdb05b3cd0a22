#pragma once

#include <string>
#include <string_view>

#include "platform/caller_context.h"
#include "platform/winhttp.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::posix {

// KDE's ProxyType values in kioslaverc.
enum class KdeProxyType { kNone = 0, kManual = 1, kPacUrl = 2, kAutoDetect = 3, kEnvironment = 4 };

// The [Proxy Settings] group of kioslaverc, as written: the values are texts still to read (a
// proxy as "http://host:port" or "host port"; with ProxyType 4, the name of a variable).
struct KdeProxySettings {
  KdeProxyType type = KdeProxyType::kNone;
  std::string http_proxy;
  std::string https_proxy;
  std::string ftp_proxy;
  std::string socks_proxy;
  std::string script_url;  // "Proxy Config Script"
  std::string no_proxy_for;
  bool reversed_exception = false;
};

// Reads kioslaverc as KConfig writes it: "[Group]" lines, "key=value" lines (white space around
// both trimmed, KConfig's escapes \s \t \n \r \\ undone, the last of a repeated key winning),
// '#' comments; a key with a locale ("key[de]") is passed over, one with flags ("key[$e]") read.
// Unknown groups, keys and lines are ignored; an unknown ProxyType is kNone.
KdeProxySettings ParseKioslaverc(std::string_view text);

// The settings as Internet Options would hold them: manual (and environment) proxies as the rule
// list "http=h:p;https=h:p;ftp=h:p;socks=h:p" with NoProxyFor as the bypass list (in the
// kNoProxyFor syntax, or kProxyFor where ReversedException turns its meaning round); the PAC URL;
// automatic detection. With ProxyType 4 each value names an environment variable of `caller`
// whose value is read instead. The source is kKde.
IeProxyConfig KdeProxyConfig(const KdeProxySettings& settings, const CallerContext& caller);

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::posix
