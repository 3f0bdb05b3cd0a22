#include <windows.h>
#include <winhttp.h>

#include "platform/scoped_resource.h"
#include "platform/win32/text_conversion.h"
#include "platform/win32/winhttp.h"
#include "platform/win32/winhttp_autoproxy_options.h"
#include "platform/win32/winhttp_handle.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::win32 {

namespace {

using EventHandle = ScopedResource<HANDLE, FreedBy<HANDLE, &CloseHandle>>;
using OwnedProxyResult =
    ScopedResource<WINHTTP_PROXY_RESULT*, FreedBy<WINHTTP_PROXY_RESULT*, &WinHttpFreeProxyResult>>;

// How the lookup ended, written by the status callback before it signals `done`.
struct Completion {
  EventHandle done;
  bool succeeded = false;
};

void CALLBACK OnLookupStatus(HINTERNET, DWORD_PTR context, DWORD status, LPVOID, DWORD) {
  auto* completion = reinterpret_cast<Completion*>(context);
  if (status != WINHTTP_CALLBACK_STATUS_GETPROXYFORURL_COMPLETE &&
      status != WINHTTP_CALLBACK_STATUS_REQUEST_ERROR) {
    return;
  }
  completion->succeeded = status == WINHTTP_CALLBACK_STATUS_GETPROXYFORURL_COMPLETE;
  SetEvent(completion->done.get());
}

// The entry's kind by its scheme: a script's PROXY is HTTP, HTTPS is HTTPS, and SOCKS carries no
// version in the structured answer.
ProxyKind KindOf(const WINHTTP_PROXY_RESULT_ENTRY& entry) {
  if (!entry.fProxy) {
    return ProxyKind::kDirect;
  }
  switch (entry.ProxyScheme) {
    case INTERNET_SCHEME_HTTPS:
      return ProxyKind::kHttps;
    case INTERNET_SCHEME_SOCKS:
      return ProxyKind::kSocks;
    default:
      return ProxyKind::kProxy;
  }
}

std::optional<std::vector<ProxyEntry>> ToEntries(const WINHTTP_PROXY_RESULT& result) {
  std::vector<ProxyEntry> entries;
  for (DWORD i = 0; i < result.cEntries; ++i) {
    const WINHTTP_PROXY_RESULT_ENTRY& entry = result.pEntries[i];
    ProxyEntry converted{KindOf(entry), std::string()};
    if (converted.kind != ProxyKind::kDirect) {
      const std::optional<std::string> host =
          WideToUtf8(entry.pwszProxy != nullptr ? entry.pwszProxy : L"");
      if (!host || host->empty()) {
        return std::nullopt;
      }
      // An IPv6 address comes without brackets; the port would run into it.
      const bool bare_ipv6 = host->find(':') != std::string::npos && host->front() != '[';
      converted.server =
          (bare_ipv6 ? "[" + *host + "]" : *host) + ":" + std::to_string(entry.ProxyPort);
    }
    entries.push_back(std::move(converted));
  }
  return entries;
}

}  // namespace

std::optional<std::vector<ProxyEntry>> SystemWinHttp::GetProxyResult(
    const std::string& user_agent, const std::string& url, const AutoProxyOptions& options) {
  const std::wstring wide_agent = Utf8ToWide(user_agent);
  const std::wstring wide_url = Utf8ToWide(url);
  WinHttpAutoProxyOptions auto_proxy(options);

  // Declared before the handles, so that it outlives every callback they can make.
  Completion completion;
  completion.done.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!completion.done.is_valid()) {
    return std::nullopt;
  }
  const WinHttpHandle session(WinHttpOpen(wide_agent.c_str(), WINHTTP_ACCESS_TYPE_NO_PROXY,
                                          WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS,
                                          WINHTTP_FLAG_ASYNC));
  if (!session.is_valid()) {
    return std::nullopt;
  }
  // Set on the session, so that the resolver made from it reports through the same callback.
  if (WinHttpSetStatusCallback(
          session.get(), OnLookupStatus,
          WINHTTP_CALLBACK_FLAG_REQUEST_ERROR | WINHTTP_CALLBACK_FLAG_GETPROXYFORURL_COMPLETE,
          0) == WINHTTP_INVALID_STATUS_CALLBACK) {
    return std::nullopt;
  }
  WinHttpHandle resolver;
  if (WinHttpCreateProxyResolver(session.get(), resolver.receive()) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  // The lookup always completes through the callback; any other return means it never started.
  if (WinHttpGetProxyForUrlEx(resolver.get(), wide_url.c_str(), auto_proxy.get(),
                              reinterpret_cast<DWORD_PTR>(&completion)) != ERROR_IO_PENDING) {
    return std::nullopt;
  }
  WaitForSingleObject(completion.done.get(), INFINITE);
  if (!completion.succeeded) {
    return std::nullopt;
  }
  WINHTTP_PROXY_RESULT result = {};
  if (WinHttpGetProxyResult(resolver.get(), &result) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  const OwnedProxyResult owned(&result);
  return ToEntries(result);
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::win32
