#include "platform/linux/gssapi_library.h"

#include <dlfcn.h>

#include <optional>

#include "platform/linux/opened_library.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend {

namespace {

constexpr char kLibraryName[] = "libgssapi_krb5.so.2";

// The name types are exported as variables holding an OID pointer.
bool ResolveOid(void* library, const char* name, gss_OID& oid) {
  auto* variable = static_cast<gss_OID*>(dlsym(library, name));
  oid = variable != nullptr ? *variable : GSS_C_NO_OID;
  return oid != GSS_C_NO_OID;
}

std::optional<GssapiLibrary> Open() {
  OpenedLibrary opened(dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL));
  if (!opened.is_valid()) {
    return std::nullopt;
  }
  void* library = opened.get();
  GssapiLibrary table{};
  const bool complete =
      ResolveFunction(library, "gss_import_name", table.import_name) &&
      ResolveFunction(library, "gss_release_name", table.release_name) &&
      ResolveFunction(library, "gss_acquire_cred_with_password",
                      table.acquire_cred_with_password) &&
      ResolveFunction(library, "gss_release_cred", table.release_cred) &&
      ResolveFunction(library, "gss_init_sec_context", table.init_sec_context) &&
      ResolveFunction(library, "gss_delete_sec_context", table.delete_sec_context) &&
      ResolveFunction(library, "gss_release_buffer", table.release_buffer) &&
      ResolveOid(library, "GSS_C_NT_HOSTBASED_SERVICE", table.nt_hostbased_service) &&
      ResolveOid(library, "GSS_KRB5_NT_PRINCIPAL_NAME", table.krb5_nt_principal_name);
  if (!complete) {
    return std::nullopt;
  }
  // Never closed: credentials and contexts released later still call into it.
  opened.release();
  return table;
}

}  // namespace

const GssapiLibrary* LoadedGssapi() {
  static const std::optional<GssapiLibrary> loaded = Open();
  return loaded ? &*loaded : nullptr;
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend
