#pragma once

#include <windows.h>
#include <winhttp.h>

#include <string>

#include "platform/win32/text_conversion.h"
#include "platform/winhttp.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::win32 {

// The discovery options as WinHTTP's lookups take them. The record points into its own wide copy
// of the script address, so it is neither copied nor moved.
class WinHttpAutoProxyOptions {
 public:
  explicit WinHttpAutoProxyOptions(const AutoProxyOptions& options)
      : script_url_(Utf8ToWide(options.auto_config_url.value_or(""))) {
    options_.dwFlags = options.flags;
    options_.dwAutoDetectFlags = options.auto_detect_flags;
    options_.lpszAutoConfigUrl = options.auto_config_url ? script_url_.c_str() : nullptr;
    options_.fAutoLogonIfChallenged = options.auto_logon_if_challenged ? TRUE : FALSE;
  }
  WinHttpAutoProxyOptions(const WinHttpAutoProxyOptions&) = delete;
  WinHttpAutoProxyOptions& operator=(const WinHttpAutoProxyOptions&) = delete;

  WINHTTP_AUTOPROXY_OPTIONS* get() { return &options_; }

 private:
  const std::wstring script_url_;
  WINHTTP_AUTOPROXY_OPTIONS options_ = {};
};

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::win32
