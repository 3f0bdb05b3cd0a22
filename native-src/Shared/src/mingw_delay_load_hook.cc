// Node-API is delay-imported from "node.exe". Hosts that embed Node under another name
// (electron.exe) export the same symbols from their own executable, so the import is pointed at
// the executable of the process instead of a file called node.exe.
#include <windows.h>

#include <delayimp.h>

namespace {

FARPROC WINAPI ResolveHostExecutable(unsigned notification, PDelayLoadInfo info) {
  if (notification == dliNotePreLoadLibrary && _stricmp(info->szDll, "node.exe") == 0) {
    return reinterpret_cast<FARPROC>(GetModuleHandleW(nullptr));
  }
  return nullptr;
}

}  // namespace

extern "C" {
PfnDliHook __pfnDliNotifyHook2 = ResolveHostExecutable;
}
