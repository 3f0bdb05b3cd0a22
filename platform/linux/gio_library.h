#pragma once

namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend {

// GLib's opaque types and the prototypes of the functions the settings reader and watch call,
// declared here so that the build needs no GLib headers.
struct GSettingsSchemaSource;
struct GSettingsSchema;
struct GSettings;
struct GSettingsBackend;
struct GMainContext;
struct GVariant;
using gboolean = int;
using SettingsChangedHandler = void (*)(GSettings*, const char* key, void* data);

struct GioLibrary {
  GSettingsSchemaSource* (*schema_source_get_default)();
  GSettingsSchema* (*schema_source_lookup)(GSettingsSchemaSource*, const char*, gboolean);
  void (*schema_unref)(GSettingsSchema*);
  gboolean (*schema_has_key)(GSettingsSchema*, const char*);
  char** (*schema_list_keys)(GSettingsSchema*);
  GSettings* (*settings_new_full)(GSettingsSchema*, void* backend, const char* path);
  GSettingsBackend* (*backend_get_default)();
  char* (*get_string)(GSettings*, const char*);
  char** (*get_strv)(GSettings*, const char*);
  int (*get_int)(GSettings*, const char*);
  gboolean (*get_boolean)(GSettings*, const char*);
  GVariant* (*get_value)(GSettings*, const char*);
  void (*variant_unref)(GVariant*);
  unsigned long (*signal_connect_data)(void* instance, const char* signal, void (*handler)(),
                                       void* data, void* destroy_data, int flags);
  GMainContext* (*main_context_new)();
  void (*main_context_push_thread_default)(GMainContext*);
  void (*main_context_pop_thread_default)(GMainContext*);
  gboolean (*main_context_iteration)(GMainContext*, gboolean may_block);
  void (*main_context_wakeup)(GMainContext*);
  void (*object_unref)(void*);
  void (*free)(void*);
  void (*strfreev)(char**);
};

// libgio-2.0.so.0 opened on the first call and kept open; nothing when it or one of the functions
// is missing.
const GioLibrary* LoadedGio();

// The main context on which GSettings reports changes to this library, made on the first call,
// never freed. The settings backend is made then too, with this context as the thread's default:
// GLib's keyfile backend learns of writes by other processes through a file monitor that reports
// on the context the backend was made under, and keeps its values stale until it does. Call
// before anything of GSettings is made; only the watch thread may then take it for its own.
GMainContext* SettingsContext(const GioLibrary& gio);

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend
