/*
 * Opens libcurl at run time and fills a table with the functions the fetch calls. A step that
 * fails gives no table at all rather than a partly filled one, and the first outcome is kept for
 * later callers.
 */
#include "platform/linux/curl_library.h"

#include <dlfcn.h>

#include <optional>

#include "platform/linux/opened_library.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend {

namespace {

constexpr char kLibraryName[] = "libcurl.so.4";

std::optional<CurlLibrary> Open() {
  // RTLD_NOW makes a library with unresolved symbols fail here instead of at a later call;
  // RTLD_LOCAL keeps its symbols from serving libraries loaded afterwards.
  OpenedLibrary opened(dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL));
  if (!opened.is_valid()) {
    return std::nullopt;
  }
  void* library = opened.get();
  CurlLibrary table{};
  decltype(&curl_global_init) global_init = nullptr;
  const bool complete = ResolveFunction(library, "curl_global_init", global_init) &&
                        ResolveFunction(library, "curl_easy_init", table.easy_init) &&
                        ResolveFunction(library, "curl_easy_setopt", table.easy_setopt) &&
                        ResolveFunction(library, "curl_easy_perform", table.easy_perform) &&
                        ResolveFunction(library, "curl_easy_getinfo", table.easy_getinfo) &&
                        ResolveFunction(library, "curl_easy_cleanup", table.easy_cleanup) &&
                        ResolveFunction(library, "curl_easy_strerror", table.easy_strerror);
  // Once, here: curl_easy_init would otherwise initialise on first use, which older libcurls do
  // without a lock.
  if (!complete || global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    return std::nullopt;
  }
  // Never closed: its TLS library keeps state for the process.
  opened.release();
  return table;
}

}  // namespace

const CurlLibrary* LoadedCurl() {
  // A static local is initialised once even when threads race for it, the others waiting. A
  // failure is kept too: the library is not tried again.
  static const std::optional<CurlLibrary> loaded = Open();
  return loaded ? &*loaded : nullptr;
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend
