#pragma once

#include <cstdint>
#include <string>

#include "platform/sspi.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend {

// How a Windows service principal name is named to GSSAPI.
struct GssTargetName {
  std::string text;
  bool kerberos_principal;  // A full "service/host@REALM"; otherwise a host-based "service@host".
};

// "HTTP/host" and "HTTP/host:port" become "HTTP@host" (Kerberos service principals carry no
// port); a name with a realm ("HTTP/host@REALM") is kept whole as a Kerberos principal; a name
// without "/" is handed over as it stands.
GssTargetName TargetNameFromSpn(const std::string& spn);

// The client principal for explicit credentials: a username holding "@" is already a principal;
// otherwise a non-empty domain is its realm, upper-cased ("alice", "example.com" gives
// "alice@EXAMPLE.COM"); with neither, the default realm of krb5.conf applies.
std::string ClientPrincipal(const std::string& username, const std::string& domain);

// The one table from GSSAPI results (major status, and the Kerberos error in the minor status
// where it tells more) to the SSPI statuses whose error texts the callers know.
SecurityStatus SecurityStatusFromGss(uint32_t major, uint32_t minor);

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend
