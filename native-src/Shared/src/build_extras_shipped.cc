#include "native-src/Shared/src/function_table.h"

namespace norvo::qvlibrary::nodeproxyresolver {

// The shipped add-on exports the nine functions and nothing else.
void AddBuildExtras(Napi::Env, Napi::Object) {}

}  // namespace norvo::qvlibrary::nodeproxyresolver
