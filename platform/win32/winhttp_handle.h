#pragma once

#include <windows.h>
#include <winhttp.h>

#include "platform/scoped_resource.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::win32 {

// A session, resolver or request handle of WinHTTP.
using WinHttpHandle = ScopedResource<HINTERNET, FreedBy<HINTERNET, &WinHttpCloseHandle>>;

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::win32
