#pragma once

#include <windows.h>
#define SECURITY_WIN32
#include <security.h>
// The interface is named after the calls; the table names the wide forms it holds itself.
#undef AcquireCredentialsHandle
#undef InitializeSecurityContext

namespace norvo::qvlibrary::nodeproxyresolver::platform::win32 {

// The Secur32 calls the backend makes, as a table: the system's functions in the product, and
// recording ones in the test that checks what reaches the package.
struct Secur32EntryPoints {
  decltype(&::AcquireCredentialsHandleW) acquire_credentials_handle;
  decltype(&::InitializeSecurityContextW) initialize_security_context;
  decltype(&::CompleteAuthToken) complete_auth_token;
  decltype(&::FreeCredentialsHandle) free_credentials_handle;
  decltype(&::DeleteSecurityContext) delete_security_context;
};

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::win32
