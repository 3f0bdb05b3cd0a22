#pragma once

#include <string>

#include "platform/caller_context.h"

namespace norvo::qvlibrary::nodeproxyresolver {

inline constexpr char kLanguagePreferenceKey[] = "Software\\Norvo\\KEMRO";
inline constexpr char kLanguagePreferenceValue[] = "QVLangPref";

// The user's locale name: the stored language preference when it is not empty, unchanged; else
// the language table's answer for the user's languages. Never fails: "en_US" is the last
// resort. Runs on pool threads; throws nothing.
std::string ResolveOSLocale(const platform::CallerContext& caller) noexcept;

}  // namespace norvo::qvlibrary::nodeproxyresolver
