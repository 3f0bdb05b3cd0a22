#pragma once

#include <functional>
#include <optional>

#include "platform/caller_context.h"
#include "platform/winhttp.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::posix {

// The desktop whose proxy settings apply.
enum class Desktop { kOther, kGnome, kKde };

// XDG_CURRENT_DESKTOP's first entry we know (a colon-separated list, compared without regard to
// case): GNOME and the desktops that keep their proxy in GNOME's settings (Unity, Cinnamon,
// Budgie, Pantheon), or KDE. Where it is unset: KDE_FULL_SESSION=true, then DESKTOP_SESSION.
Desktop DesktopOf(const CallerContext& caller);

// The readers of each desktop's settings; nothing where they cannot be read (libgio or the
// schema missing, no kioslaverc).
struct DesktopReaders {
  std::function<std::optional<IeProxyConfig>(const CallerContext&)> gnome;
  std::function<std::optional<IeProxyConfig>(const CallerContext&)> kde;
};

// The settings that apply to the caller: the proxy variables when any names a proxy (a process
// started with them means them); otherwise the desktop's settings; otherwise none, keeping
// no_proxy as the bypass list.
IeProxyConfig ChooseSettings(const CallerContext& caller, const DesktopReaders& readers);

// Whether the settings exempt loopback hosts, as "<local>" in ProxyOverride does on Windows: the
// bypass list holds localhost, a 127.x entry, ::1 or "*" (KDE's NoProxyFor also "<local>"); under
// ReversedException, when the list does not name one.
bool ExemptsLoopback(const IeProxyConfig& config);

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::posix
