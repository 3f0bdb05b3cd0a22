#include "platform/win32/language.h"

#include <windows.h>

namespace norvo::qvlibrary::nodeproxyresolver::platform::win32 {

uint16_t SystemLanguage::GetUserDefaultUILanguage(const CallerContext&) {
  return ::GetUserDefaultUILanguage();
}

uint16_t SystemLanguage::GetUserDefaultLangID(const CallerContext&) {
  return ::GetUserDefaultLangID();
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::win32
