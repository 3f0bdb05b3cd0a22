#include "platform/linux/gss_translation.h"

#include <gssapi/gssapi.h>
#include <gtest/gtest.h>
#include <krb5/krb5.h>

namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend {
namespace {

TEST(TargetNameFromSpn, MapsServicePrincipalNamesToGssNames) {
  struct Row {
    const char* spn;
    const char* text;
    bool kerberos_principal;
  };
  constexpr bool kPrincipal = true;
  constexpr bool kHostBased = false;
  const Row rows[] = {
      {"HTTP/proxy.example.com", "HTTP@proxy.example.com", kHostBased},
      {"HTTP/proxy.example.com:8080", "HTTP@proxy.example.com", kHostBased},
      {"HTTP/proxy.example.com@EXAMPLE.COM", "HTTP/proxy.example.com@EXAMPLE.COM", kPrincipal},
      {"HTTP@proxy.example.com", "HTTP@proxy.example.com", kHostBased},
      {"HTTP", "HTTP", kHostBased},
      {"", "", kHostBased},
  };
  for (const Row& row : rows) {
    const GssTargetName name = TargetNameFromSpn(row.spn);
    EXPECT_EQ(name.text, row.text) << row.spn;
    EXPECT_EQ(name.kerberos_principal, row.kerberos_principal) << row.spn;
  }
}

TEST(ClientPrincipal, CombinesUsernameAndDomain) {
  EXPECT_EQ(ClientPrincipal("alice", "example.com"), "alice@EXAMPLE.COM");
  EXPECT_EQ(ClientPrincipal("alice", "CORP"), "alice@CORP");
  EXPECT_EQ(ClientPrincipal("alice", ""), "alice");
  EXPECT_EQ(ClientPrincipal("alice@Other.Realm", "CORP"), "alice@Other.Realm");
}

TEST(SecurityStatusFromGss, FollowsTheOneTable) {
  struct Row {
    const char* label;
    uint32_t major;
    krb5_error_code minor;
    SecurityStatus status;
  };
  const Row rows[] = {
      {"complete", GSS_S_COMPLETE, 0, kSecEOk},
      {"continue", GSS_S_CONTINUE_NEEDED, 0, kSecIContinueNeeded},
      {"wrong password", GSS_S_FAILURE, KRB5KDC_ERR_PREAUTH_FAILED, kSecELogonDenied},
      {"wrong password, old enctypes", GSS_S_NO_CRED, KRB5KRB_AP_ERR_BAD_INTEGRITY,
       kSecELogonDenied},
      {"unknown user", GSS_S_FAILURE, KRB5KDC_ERR_C_PRINCIPAL_UNKNOWN, kSecELogonDenied},
      {"unknown service", GSS_S_FAILURE, KRB5KDC_ERR_S_PRINCIPAL_UNKNOWN, kSecENoCredentials},
      {"no ticket cache", GSS_S_FAILURE, KRB5_FCC_NOFILE, kSecENoCredentials},
      {"no KDC", GSS_S_FAILURE, KRB5_KDC_UNREACH, kSecENoAuthenticatingAuthority},
      {"no credentials", GSS_S_NO_CRED, 0, kSecENoCredentials},
      {"SPNEGO found no mechanism", GSS_S_FAILURE, 100006, kSecENoCredentials},
      {"bad name", GSS_S_BAD_NAME, 0, kSecETargetUnknown},
      {"no such mechanism", GSS_S_BAD_MECH, 0, kSecESecpkgNotFound},
      {"anything else", GSS_S_BAD_SIG, 0, kSecEInternalError},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(SecurityStatusFromGss(row.major, static_cast<uint32_t>(row.minor)), row.status)
        << row.label;
  }
}

}  // namespace
}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend
