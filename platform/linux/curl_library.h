#pragma once

// The deprecated CURLOPT_PROTOCOLS is still the only protocol limit a libcurl before 7.85 takes.
#define CURL_DISABLE_DEPRECATION
#include <curl/curl.h>

namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend {

// The libcurl functions the PAC fetch calls, reached through libcurl.so.4 opened at run time, so
// that the add-on loads (and answers everything but PAC scripts over http and https) on machines
// without it.
struct CurlLibrary {
  decltype(&curl_easy_init) easy_init;
  decltype(&curl_easy_setopt) easy_setopt;
  decltype(&curl_easy_perform) easy_perform;
  decltype(&curl_easy_getinfo) easy_getinfo;
  decltype(&curl_easy_cleanup) easy_cleanup;
  decltype(&curl_easy_strerror) easy_strerror;
};

// The library's table, opened and initialised on the first call (thread-safe) and kept for the
// life of the process; null when the library or one of its functions is missing, or it does not
// initialise. Later calls give the same.
const CurlLibrary* LoadedCurl();

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend
