#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/posix/pac_fetch.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::posix {

// The local path a file: URL names: "file:///p", "file://localhost/p" or
// "file:/p", percent escapes undone;
// nothing for another host, a relative or empty path, or an escape that yields a NUL.
std::optional<std::string> PathOfFileUrl(std::string_view url);

// Reads the script a file: URL names: a regular file of at most kMaxPacScriptBytes.
PacFetchResult ReadPacFile(const std::string& url);

// file: URLs read with ReadPacFile; http: and https: through `http`; every other scheme fails.
PacFetch PacUrlFetch(PacFetch http);

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::posix
