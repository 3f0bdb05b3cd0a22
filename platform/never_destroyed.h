#pragma once

namespace norvo::qvlibrary::nodeproxyresolver::platform {

// A value constructed in place and never destroyed. For module-wide state that detached watch
// threads may still use while the process runs its static destructors: Node's process.exit()
// calls exit() with those threads running.
template <typename T>
union NeverDestroyed {
  NeverDestroyed() : value() {}
  ~NeverDestroyed() {}
  T value;
};

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform
