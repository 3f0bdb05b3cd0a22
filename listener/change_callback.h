#pragma once

#include <functional>
#include <string>

namespace norvo::qvlibrary::nodeproxyresolver {

// Hands one message text to the JavaScript callback of a start. Copies deliver to the same
// callback; it is called on the watch threads and on the JavaScript thread, and never throws.
using ChangeCallback = std::function<void(const std::string&)>;

}  // namespace norvo::qvlibrary::nodeproxyresolver
