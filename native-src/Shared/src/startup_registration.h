#pragma once

namespace norvo::qvlibrary::nodeproxyresolver {

// Hands the module record to the host. Called once by the start-up initializer while the library
// is being loaded: the module registers itself instead of exporting a registration symbol.
void RegisterModuleRecord();

}  // namespace norvo::qvlibrary::nodeproxyresolver
