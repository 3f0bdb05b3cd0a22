#include "native-src/Shared/src/startup_registration.h"

// The C run-time calls every function pointer in the ".CRT$XCU" section while the DLL loads.
// The pointer is the library's one export, under the name hosts look for.
extern "C" {

static void __cdecl RegisterProxyResolverAtLoad() {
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
