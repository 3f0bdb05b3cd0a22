#include "platform/posix/settings_source.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

#include "platform/posix/proxy_environment.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::posix {

namespace {

std::string LowerCase(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

const std::string* Variable(const CallerContext& caller, const char* name) {
  const auto found = caller.environment.find(name);
  return found == caller.environment.end() ? nullptr : &found->second;
}

Desktop DesktopNamed(std::string_view name) {
  const std::string lower = LowerCase(name);
  if (lower == "kde") return Desktop::kKde;
  constexpr std::string_view kGnomeLike[] = {"gnome",  "gnome-classic",  "gnome-flashback",
                                             "unity",  "x-cinnamon",     "cinnamon",
                                             "budgie", "budgie-desktop", "pantheon"};
  for (const std::string_view gnome : kGnomeLike) {
    if (lower == gnome) return Desktop::kGnome;
  }
  return Desktop::kOther;
}

// DESKTOP_SESSION names the session file: "gnome", "ubuntu", "plasma", "kde-plasma"...
Desktop SessionDesktop(std::string_view session) {
  const std::string lower = LowerCase(session);
  if (lower.rfind("plasma", 0) == 0 || lower.rfind("kde", 0) == 0) return Desktop::kKde;
  if (lower == "ubuntu" || lower.rfind("gnome", 0) == 0) return Desktop::kGnome;
  return DesktopNamed(lower);
}

bool NamesLoopback(std::string_view list, bool local_counts) {
  while (!list.empty()) {
    const auto end = list.find_first_of(", \t");
    const std::string entry = LowerCase(list.substr(0, end));
    if ((local_counts && entry == "<local>") || (!entry.empty() && BypassesLoopback(entry))) {
      return true;
    }
    list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
  }
  return false;
}

}  // namespace

Desktop DesktopOf(const CallerContext& caller) {
  if (const std::string* current = Variable(caller, "XDG_CURRENT_DESKTOP")) {
    std::string_view list = *current;
    while (!list.empty()) {
      const auto colon = list.find(':');
      const Desktop desktop = DesktopNamed(list.substr(0, colon));
      if (desktop != Desktop::kOther) return desktop;
      list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
    }
    return Desktop::kOther;
  }
  if (const std::string* kde = Variable(caller, "KDE_FULL_SESSION"); kde && *kde == "true") {
    return Desktop::kKde;
  }
  if (const std::string* session = Variable(caller, "DESKTOP_SESSION")) {
    return SessionDesktop(*session);
  }
  return Desktop::kOther;
}

IeProxyConfig ChooseSettings(const CallerContext& caller, const DesktopReaders& readers) {
  IeProxyConfig environment = ProxyConfigFromEnvironment(caller);
  if (environment.proxy.present) {
    return environment;
  }
  std::optional<IeProxyConfig> desktop;
  switch (DesktopOf(caller)) {
    case Desktop::kGnome:
      desktop = readers.gnome(caller);
      break;
    case Desktop::kKde:
      desktop = readers.kde(caller);
      break;
    case Desktop::kOther:
      break;
  }
  if (desktop) {
    return std::move(*desktop);
  }
  environment.source = SettingsSource::kNone;
  return environment;
}

bool ExemptsLoopback(const IeProxyConfig& config) {
  const std::string_view list =
      config.proxy_bypass.utf8 ? std::string_view(*config.proxy_bypass.utf8) : std::string_view();
  switch (config.bypass_syntax) {
    case BypassSyntax::kProxyFor:
      return !NamesLoopback(list, true);
    case BypassSyntax::kNoProxyFor:
      return NamesLoopback(list, true);
    default:
      return NamesLoopback(list, false);
  }
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::posix
