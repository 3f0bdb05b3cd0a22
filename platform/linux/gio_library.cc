/*
 * Opens libgio at run time and fills a table of function pointers, so that GLib is called without
 * being linked. LoadedGio() runs Open() once and keeps its outcome; a caller passes the table it
 * returns to SettingsContext(), which makes the one shared main context and the default settings
 * backend under it.
 */
#include "platform/linux/gio_library.h"

#include <dlfcn.h>

#include <mutex>
#include <optional>

#include "platform/linux/opened_library.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend {

namespace {

// The name with the ABI version is the one that runtime packages install; the plain ".so" name
// usually comes with development packages.
constexpr char kLibraryName[] = "libgio-2.0.so.0";

std::optional<GioLibrary> Open() {
  // RTLD_NOW makes an unresolved symbol fail here instead of at a later call, and RTLD_LOCAL keeps
  // the library's symbols out of the lookup for objects loaded afterwards.
  OpenedLibrary opened(dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL));
  if (!opened.is_valid()) {
    return std::nullopt;
  }
  void* library = opened.get();
  // GObject's and GLib's functions are found through libgio's own dependencies.
  GioLibrary table{};
  // All or nothing: the chain stops at the first function not found, so a table that gets out has
  // no null entry and callers need not test its pointers.
  const bool complete =
      ResolveFunction(library, "g_settings_schema_source_get_default",
                      table.schema_source_get_default) &&
      ResolveFunction(library, "g_settings_schema_source_lookup", table.schema_source_lookup) &&
      ResolveFunction(library, "g_settings_schema_unref", table.schema_unref) &&
      ResolveFunction(library, "g_settings_schema_has_key", table.schema_has_key) &&
      ResolveFunction(library, "g_settings_schema_list_keys", table.schema_list_keys) &&
      ResolveFunction(library, "g_settings_new_full", table.settings_new_full) &&
      ResolveFunction(library, "g_settings_backend_get_default", table.backend_get_default) &&
      ResolveFunction(library, "g_settings_get_string", table.get_string) &&
      ResolveFunction(library, "g_settings_get_strv", table.get_strv) &&
      ResolveFunction(library, "g_settings_get_int", table.get_int) &&
      ResolveFunction(library, "g_settings_get_boolean", table.get_boolean) &&
      ResolveFunction(library, "g_settings_get_value", table.get_value) &&
      ResolveFunction(library, "g_variant_unref", table.variant_unref) &&
      ResolveFunction(library, "g_signal_connect_data", table.signal_connect_data) &&
      ResolveFunction(library, "g_main_context_new", table.main_context_new) &&
      ResolveFunction(library, "g_main_context_push_thread_default",
                      table.main_context_push_thread_default) &&
      ResolveFunction(library, "g_main_context_pop_thread_default",
                      table.main_context_pop_thread_default) &&
      ResolveFunction(library, "g_main_context_iteration", table.main_context_iteration) &&
      ResolveFunction(library, "g_main_context_wakeup", table.main_context_wakeup) &&
      ResolveFunction(library, "g_object_unref", table.object_unref) &&
      ResolveFunction(library, "g_free", table.free) &&
      ResolveFunction(library, "g_strfreev", table.strfreev);
  if (!complete) {
    return std::nullopt;
  }
  // Never closed: GLib starts threads and registers types that outlive any one read.
  opened.release();
  return table;
}

}  // namespace

// A failure is remembered as well: a libgio installed later is not noticed until the process
// restarts. The pointer returned is the same on every successful call.
const GioLibrary* LoadedGio() {
  static const std::optional<GioLibrary> loaded = Open();
  return loaded ? &*loaded : nullptr;
}

GMainContext* SettingsContext(const GioLibrary& gio) {
  static GMainContext* context = nullptr;
  static std::once_flag made;
  // Threads that arrive during the first call wait here until both the context and the backend
  // exist.
  std::call_once(made, [&gio] {
    context = gio.main_context_new();
    gio.main_context_push_thread_default(context);
    // GLib keeps the default backend for the process; this reference is only the one returned.
    gio.object_unref(gio.backend_get_default());
    // Popping gives the calling thread its former default context back and releases this one, so
    // that the watch thread can acquire it.
    gio.main_context_pop_thread_default(context);
  });
  return context;
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend
