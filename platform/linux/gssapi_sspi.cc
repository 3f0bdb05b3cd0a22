#include "platform/linux/gssapi_sspi.h"

#include <cstring>
#include <new>

#include "platform/linux/gss_translation.h"
#include "platform/linux/gssapi_library.h"
#include "platform/scoped_resource.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend {

namespace {

constexpr char kNegotiatePackage[] = "Negotiate";
constexpr char kNtlmPackage[] = "NTLM";

// SPNEGO, 1.3.6.1.5.5.2.
gss_OID_desc spnego_oid{6, const_cast<char*>("\x2b\x06\x01\x05\x05\x02")};
// Kerberos 5, 1.2.840.113554.1.2.2.
gss_OID_desc kerberos_oid{9, const_cast<char*>("\x2a\x86\x48\x86\xf7\x12\x01\x02\x02")};
// SPNEGO's credentials for the context; Kerberos's last, so that when both fail the error
// reported is Kerberos's own, which tells a wrong password from a missing account.
gss_OID_desc credential_oids[] = {spnego_oid, kerberos_oid};
gss_OID_set_desc credential_set{2, credential_oids};
// NTLMSSP, 1.3.6.1.4.1.311.2.2.10: raw NTLM tokens, where the gss-ntlmssp mechanism is installed.
gss_OID_desc ntlm_oid{10, const_cast<char*>("\x2b\x06\x01\x04\x01\x82\x37\x02\x02\x0a")};
gss_OID_set_desc ntlm_credential_set{1, &ntlm_oid};
// GSS_C_NT_USER_NAME, 1.2.840.113554.1.2.1.1: the NTLM mechanism takes "DOMAIN\user" names.
gss_OID_desc user_name_oid{10, const_cast<char*>("\x2a\x86\x48\x86\xf7\x12\x01\x02\x01\x01")};

const GssapiLibrary& Gss() { return *LoadedGssapi(); }

gss_buffer_desc BufferOf(const std::string& text) {
  return gss_buffer_desc{text.size(), const_cast<char*>(text.data())};
}

// The owners below exist only once AcquireCredentialsHandle has found the library.
struct GssNameTraits {
  static gss_name_t InvalidValue() { return GSS_C_NO_NAME; }
  static void Free(gss_name_t name) {
    OM_uint32 ignored = 0;
    Gss().release_name(&ignored, &name);
  }
};
struct GssCredentialsTraits {
  static gss_cred_id_t InvalidValue() { return GSS_C_NO_CREDENTIAL; }
  static void Free(gss_cred_id_t credentials) {
    OM_uint32 ignored = 0;
    Gss().release_cred(&ignored, &credentials);
  }
};
struct GssContextTraits {
  static gss_ctx_id_t InvalidValue() { return GSS_C_NO_CONTEXT; }
  static void Free(gss_ctx_id_t context) {
    OM_uint32 ignored = 0;
    Gss().delete_sec_context(&ignored, &context, GSS_C_NO_BUFFER);
  }
};
struct GssBufferTraits {
  static gss_buffer_desc InvalidValue() { return {0, nullptr}; }
  static bool IsValid(const gss_buffer_desc& buffer) { return buffer.value != nullptr; }
  static void Free(gss_buffer_desc buffer) {
    OM_uint32 ignored = 0;
    Gss().release_buffer(&ignored, &buffer);
  }
};

using GssName = ScopedResource<gss_name_t, GssNameTraits>;
// No credential stands for the signed-in user's default credential cache. The mechanism is the
// package's, for the contexts made with these credentials.
struct GssCredentials final : SecurityHandle {
  explicit GssCredentials(gss_OID package_mechanism) : mechanism(package_mechanism) {}
  ScopedResource<gss_cred_id_t, GssCredentialsTraits> resource;
  gss_OID mechanism;
};
using GssContext = SecurityHandleOf<ScopedResource<gss_ctx_id_t, GssContextTraits>>;
using GssBuffer = ScopedResource<gss_buffer_desc, GssBufferTraits>;

// An imported name, released on every path.
GssName ImportName(const std::string& text, gss_OID type, uint32_t& major, uint32_t& minor) {
  gss_buffer_desc buffer = BufferOf(text);
  GssName name;
  OM_uint32 minor_status = 0;
  major = Gss().import_name(&minor_status, &buffer, type, name.receive());
  minor = minor_status;
  return name;
}

OM_uint32 GssFlags(uint32_t context_requirements) {
  OM_uint32 flags = 0;
  if ((context_requirements & kContextRequestConfidentiality) != 0) flags |= GSS_C_CONF_FLAG;
  if ((context_requirements & kContextRequestMutualAuth) != 0) flags |= GSS_C_MUTUAL_FLAG;
  return flags;
}

// One gss_init_sec_context call, first (`input` null, `context` empty) or later (the context the
// first made, continued in place), with the output copied into the caller's buffer as an SSPI
// package would fill it.
SecurityStatus InitializeLeg(GssCredentials& credentials, gss_ctx_id_t* context,
                             const std::string& target_name, uint32_t context_requirements,
                             const std::vector<uint8_t>* input, std::vector<uint8_t>& token) {
  const GssTargetName target = TargetNameFromSpn(target_name);
  uint32_t major = 0;
  uint32_t minor = 0;
  const GssName name = ImportName(
      target.text,
      target.kerberos_principal ? Gss().krb5_nt_principal_name : Gss().nt_hostbased_service, major,
      minor);
  if (GSS_ERROR(major)) {
    return SecurityStatusFromGss(major, minor);
  }
  gss_buffer_desc input_buffer{0, nullptr};
  if (input != nullptr) {
    input_buffer = {input->size(), const_cast<uint8_t*>(input->data())};
  }
  GssBuffer output;
  OM_uint32 minor_status = 0;
  major = Gss().init_sec_context(&minor_status, credentials.resource.get(), context, name.get(),
                                 credentials.mechanism, GssFlags(context_requirements),
                                 GSS_C_INDEFINITE, GSS_C_NO_CHANNEL_BINDINGS,
                                 input != nullptr ? &input_buffer : GSS_C_NO_BUFFER, nullptr,
                                 output.receive(), nullptr, nullptr);
  if (GSS_ERROR(major)) {
    return SecurityStatusFromGss(major, minor_status);
  }
  // Like an SSPI package, refuse a token that does not fit the caller's buffer.
  if (output.get().length > token.size()) {
    return kSecEBufferTooSmall;
  }
  if (output.get().length > 0) {
    std::memcpy(token.data(), output.get().value, output.get().length);
  }
  token.resize(output.get().length);
  return SecurityStatusFromGss(major, minor_status);
}

}  // namespace

CredentialsResult GssapiSspi::AcquireCredentialsHandle(const std::string& package,
                                                       uint32_t credential_use,
                                                       const AuthIdentity* identity) {
  const bool ntlm = package == kNtlmPackage;
  if ((!ntlm && package != kNegotiatePackage) || credential_use != kCredentialUseOutbound) {
    return {kSecESecpkgNotFound, nullptr};
  }
  // Without Kerberos installed the package is missing, as on a Windows machine without it.
  if (LoadedGssapi() == nullptr) {
    return {kSecESecpkgNotFound, nullptr};
  }
  gss_OID mechanism = ntlm ? &ntlm_oid : &spnego_oid;
  if (identity == nullptr) {
    // As with SSPI, the signed-in user's credentials are looked for when the context is made.
    return {kSecEOk, std::make_unique<GssCredentials>(mechanism)};
  }
  uint32_t major = 0;
  uint32_t minor = 0;
  const GssName principal =
      ntlm ? ImportName(identity->domain.empty() ? identity->user
                                                 : identity->domain + "\\" + identity->user,
                        &user_name_oid, major, minor)
           : ImportName(ClientPrincipal(identity->user, identity->domain),
                        Gss().krb5_nt_principal_name, major, minor);
  if (GSS_ERROR(major)) {
    return {SecurityStatusFromGss(major, minor), nullptr};
  }
  // The buffer points at the caller's password: GSSAPI gets no copy that we would have to wipe.
  gss_buffer_desc password = BufferOf(identity->password);
  // Made first, so whatever the call hands out is released on every path.
  auto handle = std::make_unique<GssCredentials>(mechanism);
  OM_uint32 minor_status = 0;
  major = Gss().acquire_cred_with_password(
      &minor_status, principal.get(), &password, GSS_C_INDEFINITE,
      ntlm ? &ntlm_credential_set : &credential_set, GSS_C_INITIATE, handle->resource.receive(),
      nullptr, nullptr);
  if (GSS_ERROR(major)) {
    return {SecurityStatusFromGss(major, minor_status), nullptr};
  }
  return {kSecEOk, std::move(handle)};
}

bool GssapiSspi::AllocateTokenBuffer(size_t size, std::vector<uint8_t>& buffer) {
  try {
    buffer.assign(size, 0);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

ContextResult GssapiSspi::InitializeSecurityContext(SecurityHandle& credentials,
                                                    const std::string& target_name,
                                                    uint32_t context_requirements,
                                                    std::vector<uint8_t>& token) {
  auto handle = std::make_unique<GssContext>();
  const SecurityStatus status =
      InitializeLeg(static_cast<GssCredentials&>(credentials), handle->resource.receive(),
                    target_name, context_requirements, nullptr, token);
  if (status < 0) {
    return {status, nullptr};
  }
  return {status, std::move(handle)};
}

SecurityStatus GssapiSspi::ContinueSecurityContext(
    SecurityHandle& credentials, SecurityHandle& context, const std::string& target_name,
    uint32_t context_requirements, const std::vector<uint8_t>& input, std::vector<uint8_t>& token) {
  return InitializeLeg(static_cast<GssCredentials&>(credentials),
                       static_cast<GssContext&>(context).resource.in_out(), target_name,
                       context_requirements, &input, token);
}

SecurityStatus GssapiSspi::CompleteAuthToken(SecurityHandle& /*context*/,
                                             std::vector<uint8_t>& /*token*/) {
  return kSecEOk;
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend
