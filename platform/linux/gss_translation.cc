#include "platform/linux/gss_translation.h"

#include <gssapi/gssapi.h>
#include <krb5/krb5.h>

#include <algorithm>
#include <cctype>

namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend {

GssTargetName TargetNameFromSpn(const std::string& spn) {
  const size_t slash = spn.find('/');
  if (spn.find('@') != std::string::npos || slash == std::string::npos) {
    return {spn, spn.find('@') != std::string::npos && slash != std::string::npos};
  }
  const std::string service = spn.substr(0, slash);
  const std::string host_and_port = spn.substr(slash + 1);
  return {service + "@" + host_and_port.substr(0, host_and_port.find(':')), false};
}

std::string ClientPrincipal(const std::string& username, const std::string& domain) {
  if (username.find('@') != std::string::npos || domain.empty()) {
    return username;
  }
  std::string realm = domain;
  std::transform(realm.begin(), realm.end(), realm.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return username + "@" + realm;
}

namespace {

// Kerberos errors arrive in the minor status; they say more than GSS_S_FAILURE does.
bool KerberosStatus(uint32_t minor, SecurityStatus& status) {
  switch (static_cast<krb5_error_code>(minor)) {
    case KRB5KDC_ERR_PREAUTH_FAILED:
    case KRB5KDC_ERR_C_PRINCIPAL_UNKNOWN:
    case KRB5KDC_ERR_CLIENT_REVOKED:
    case KRB5KRB_AP_ERR_BAD_INTEGRITY:
      status = kSecELogonDenied;
      return true;
    case KRB5KDC_ERR_S_PRINCIPAL_UNKNOWN:
    case KRB5_FCC_NOFILE:
    case KRB5_CC_NOTFOUND:
    case KRB5_CC_NOSUPP:
    case KRB5KRB_AP_ERR_TKT_EXPIRED:
      status = kSecENoCredentials;
      return true;
    case KRB5_KDC_UNREACH:
    case KRB5_REALM_UNKNOWN:
    case KRB5_REALM_CANT_RESOLVE:
      status = kSecENoAuthenticatingAuthority;
      return true;
    default:
      return false;
  }
}

}  // namespace

SecurityStatus SecurityStatusFromGss(uint32_t major, uint32_t minor) {
  if (!GSS_ERROR(major)) {
    return (major & GSS_S_CONTINUE_NEEDED) != 0 ? kSecIContinueNeeded : kSecEOk;
  }
  SecurityStatus status = kSecEInternalError;
  if (KerberosStatus(minor, status)) {
    return status;
  }
  switch (GSS_ROUTINE_ERROR(major)) {
    // SPNEGO fails this way when no mechanism can make a token for the target (an unknown
    // service, an empty name): SSPI's Negotiate calls that having no credentials.
    case GSS_S_FAILURE:
    case GSS_S_NO_CRED:
    case GSS_S_DEFECTIVE_CREDENTIAL:
    case GSS_S_CREDENTIALS_EXPIRED:
      return kSecENoCredentials;
    case GSS_S_BAD_NAME:
    case GSS_S_BAD_NAMETYPE:
      return kSecETargetUnknown;
    case GSS_S_BAD_MECH:
    case GSS_S_UNAVAILABLE:
      return kSecESecpkgNotFound;
    default:
      return kSecEInternalError;
  }
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend
