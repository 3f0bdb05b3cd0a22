#pragma once

#include <optional>

#include "platform/caller_context.h"
#include "platform/winhttp.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::posix {

// KDE's settings from kioslaverc in $XDG_CONFIG_HOME (when it is an absolute path), else in
// $HOME/.config, where KDE 5 and 6 keep it; nothing when the file cannot be read or is larger
// than a settings file can reasonably be (1 MiB).
std::optional<IeProxyConfig> ReadKdeSettings(const CallerContext& caller);

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::posix
