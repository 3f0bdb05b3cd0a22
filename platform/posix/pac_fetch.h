#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace norvo::qvlibrary::nodeproxyresolver::platform::posix {

// The largest script any fetch accepts: a PAC script is a few kilobytes, and a larger answer is
// a fault or an attack that must not fill memory.
inline constexpr std::size_t kMaxPacScriptBytes = 1024 * 1024;

// What fetching a PAC script gave: its text, or why there is none.
struct PacFetchResult {
  std::optional<std::string> script;
  std::string error;  // set when there is no script; names no URL (it may hold credentials)
  // How long the server says the script stays fresh (Cache-Control), when it says so.
  std::optional<std::chrono::seconds> max_age;

  static PacFetchResult Failed(std::string why) { return {std::nullopt, std::move(why), {}}; }
};

// Fetches the script at a URL, blocking until it arrives or its deadline passes.
using PacFetch = std::function<PacFetchResult(const std::string& url)>;

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::posix
