#include <windows.h>

#include "native-src/Shared/src/startup_registration.h"

namespace {

// Node frees an add-on once the last environment that loaded it ends, while thread-pool work
// items and watch threads may still be running its code. Pinning keeps the library mapped until
// the process ends; the pin cannot be undone, so the handle needs no release.
void PinLibraryForProcessLifetime() {
  static const char anchor = 0;
  HMODULE library = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                     reinterpret_cast<LPCWSTR>(&anchor), &library);
}

}  // namespace

// The C run-time calls every function pointer in the ".CRT$XCU" section while the DLL loads.
// The pointer is exported under the name hosts look for.
extern "C" {

static void __cdecl RegisterProxyResolverAtLoad() {
  PinLibraryForProcessLifetime();
  norvo::qvlibrary::nodeproxyresolver::RegisterModuleRecord();
}

#if defined(_MSC_VER)
#pragma section(".CRT$XCU", read)
__declspec(dllexport, allocate(".CRT$XCU")) void(__cdecl* _register_proxyResolver_)(void) =
    RegisterProxyResolverAtLoad;
#else
__declspec(dllexport) void (*_register_proxyResolver_)(void)
    __attribute__((section(".CRT$XCU"), used)) = RegisterProxyResolverAtLoad;
#endif

}  // extern "C"
