#pragma once

#include <gssapi/gssapi.h>
#include <gssapi/gssapi_ext.h>

namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend {

// The GSSAPI functions and name types this backend calls, reached through MIT Kerberos's
// libgssapi_krb5.so.2 opened at run time, so that the add-on loads (and answers everything but
// Negotiate) on machines without Kerberos.
struct GssapiLibrary {
  decltype(&gss_import_name) import_name;
  decltype(&gss_release_name) release_name;
  decltype(&gss_acquire_cred_with_password) acquire_cred_with_password;
  decltype(&gss_release_cred) release_cred;
  decltype(&gss_init_sec_context) init_sec_context;
  decltype(&gss_delete_sec_context) delete_sec_context;
  decltype(&gss_release_buffer) release_buffer;
  gss_OID nt_hostbased_service;
  gss_OID krb5_nt_principal_name;
};

// The library's table, opened on the first call (thread-safe) and kept for the life of the
// process; null when the library or one of its symbols is missing. Later calls give the same.
const GssapiLibrary* LoadedGssapi();

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend
