#pragma once

#include <optional>
#include <string>

#include "platform/caller_context.h"
#include "platform/posix/kioslaverc.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::posix {

inline constexpr char kKioslavercName[] = "kioslaverc";

// The folder of KDE's kioslaverc: $XDG_CONFIG_HOME (when it is an absolute path), else
// $HOME/.config, where KDE 5 and 6 keep it; nothing without either.
std::optional<std::string> KioslavercFolder(const CallerContext& caller);

// kioslaverc in `folder`, as read; nothing when the file cannot be read or is larger than a
// settings file can reasonably be (1 MiB).
std::optional<KdeProxySettings> ReadKioslaverc(const std::string& folder);

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::posix
