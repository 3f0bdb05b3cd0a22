#pragma once

#include <string>

#include "platform/posix/pac_fetch.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend {

// Fetches a PAC script over http: or https: with libcurl, never through a proxy (whatever the
// proxy variables say), following at most a few redirects and only to http: and https:, the
// server's certificate checked against OpenSSL's trust store (SSL_CERT_FILE and SSL_CERT_DIR
// where set, as OpenSSL reads them), within a connect and a total deadline, and refusing a body
// of more than kMaxPacScriptBytes. Any status but 2xx fails. Without libcurl every fetch fails
// with an error that says so.
posix::PacFetchResult FetchPacOverHttp(const std::string& url);

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend
