#include "platform/linux/gsettings_proxy.h"

#include <dlfcn.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/linux/opened_library.h"
#include "platform/posix/gnome_proxy_settings.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend {

namespace {

constexpr char kLibraryName[] = "libgio-2.0.so.0";
constexpr char kSchema[] = "org.gnome.system.proxy";

// GLib's opaque types and the prototypes of the few functions read, declared here so that the
// build needs no GLib headers.
struct GSettingsSchemaSource;
struct GSettingsSchema;
struct GSettings;
using gboolean = int;

struct GioLibrary {
  GSettingsSchemaSource* (*schema_source_get_default)();
  GSettingsSchema* (*schema_source_lookup)(GSettingsSchemaSource*, const char*, gboolean);
  void (*schema_unref)(GSettingsSchema*);
  gboolean (*schema_has_key)(GSettingsSchema*, const char*);
  GSettings* (*settings_new_full)(GSettingsSchema*, void* backend, const char* path);
  char* (*get_string)(GSettings*, const char*);
  char** (*get_strv)(GSettings*, const char*);
  int (*get_int)(GSettings*, const char*);
  gboolean (*get_boolean)(GSettings*, const char*);
  void (*object_unref)(void*);
  void (*free)(void*);
  void (*strfreev)(char**);
};

std::optional<GioLibrary> Open() {
  OpenedLibrary opened(dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL));
  if (!opened.is_valid()) {
    return std::nullopt;
  }
  void* library = opened.get();
  // GObject's and GLib's functions are found through libgio's own dependencies.
  GioLibrary table{};
  const bool complete =
      ResolveFunction(library, "g_settings_schema_source_get_default",
                      table.schema_source_get_default) &&
      ResolveFunction(library, "g_settings_schema_source_lookup", table.schema_source_lookup) &&
      ResolveFunction(library, "g_settings_schema_unref", table.schema_unref) &&
      ResolveFunction(library, "g_settings_schema_has_key", table.schema_has_key) &&
      ResolveFunction(library, "g_settings_new_full", table.settings_new_full) &&
      ResolveFunction(library, "g_settings_get_string", table.get_string) &&
      ResolveFunction(library, "g_settings_get_strv", table.get_strv) &&
      ResolveFunction(library, "g_settings_get_int", table.get_int) &&
      ResolveFunction(library, "g_settings_get_boolean", table.get_boolean) &&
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

const GioLibrary* LoadedGio() {
  static const std::optional<GioLibrary> loaded = Open();
  return loaded ? &*loaded : nullptr;
}

// One schema, its keys checked before they are read, and a GSettings object over it.
class SchemaReader {
 public:
  SchemaReader(const GioLibrary& gio, GSettingsSchemaSource* source, const std::string& id)
      : gio_(gio), schema_(gio.schema_source_lookup(source, id.c_str(), 1)) {
    if (schema_ != nullptr) {
      settings_ = gio.settings_new_full(schema_, nullptr, nullptr);
    }
  }
  ~SchemaReader() {
    if (settings_ != nullptr) gio_.object_unref(settings_);
    if (schema_ != nullptr) gio_.schema_unref(schema_);
  }
  SchemaReader(const SchemaReader&) = delete;
  SchemaReader& operator=(const SchemaReader&) = delete;

  bool ok() const { return settings_ != nullptr; }
  bool Has(const char* key) const { return gio_.schema_has_key(schema_, key) != 0; }

  std::optional<std::string> String(const char* key) const {
    if (!Has(key)) return std::nullopt;
    const std::unique_ptr<char, void (*)(void*)> value(gio_.get_string(settings_, key), gio_.free);
    if (value == nullptr) return std::nullopt;
    return std::string(value.get());
  }
  std::optional<std::vector<std::string>> Strings(const char* key) const {
    if (!Has(key)) return std::nullopt;
    const std::unique_ptr<char*, void (*)(char**)> values(gio_.get_strv(settings_, key),
                                                          gio_.strfreev);
    std::vector<std::string> texts;
    for (char** value = values.get(); value != nullptr && *value != nullptr; ++value) {
      texts.emplace_back(*value);
    }
    return texts;
  }
  std::optional<int> Int(const char* key) const {
    if (!Has(key)) return std::nullopt;
    return gio_.get_int(settings_, key);
  }
  std::optional<bool> Boolean(const char* key) const {
    if (!Has(key)) return std::nullopt;
    return gio_.get_boolean(settings_, key) != 0;
  }

 private:
  const GioLibrary& gio_;
  GSettingsSchema* schema_;
  GSettings* settings_ = nullptr;
};

std::optional<posix::GnomeProxyServer> ReadServer(const GioLibrary& gio,
                                                  GSettingsSchemaSource* source,
                                                  const char* child) {
  const SchemaReader reader(gio, source, std::string(kSchema) + "." + child);
  if (!reader.ok()) return std::nullopt;
  const std::optional<std::string> host = reader.String("host");
  const std::optional<int> port = reader.Int("port");
  if (!host || !port) return std::nullopt;
  return posix::GnomeProxyServer{*host, *port};
}

std::optional<posix::GnomeProxySettings> ReadSettings(const GioLibrary& gio) {
  GSettingsSchemaSource* source = gio.schema_source_get_default();
  if (source == nullptr) return std::nullopt;
  const SchemaReader proxy(gio, source, kSchema);
  if (!proxy.ok()) return std::nullopt;
  posix::GnomeProxySettings settings;
  const std::optional<std::string> mode = proxy.String("mode");
  const std::optional<std::string> url = proxy.String("autoconfig-url");
  const std::optional<std::vector<std::string>> ignore = proxy.Strings("ignore-hosts");
  const std::optional<bool> same = proxy.Boolean("use-same-proxy");
  if (!mode || !url || !ignore || !same) return std::nullopt;
  settings.mode = *mode;
  settings.autoconfig_url = *url;
  settings.ignore_hosts = *ignore;
  settings.use_same_proxy = *same;
  const std::pair<const char*, posix::GnomeProxyServer*> children[] = {
      {"http", &settings.http},
      {"https", &settings.https},
      {"ftp", &settings.ftp},
      {"socks", &settings.socks},
  };
  for (const auto& [child, server] : children) {
    std::optional<posix::GnomeProxyServer> read = ReadServer(gio, source, child);
    if (!read) return std::nullopt;
    *server = std::move(*read);
  }
  return settings;
}

}  // namespace

std::optional<IeProxyConfig> ReadGnomeSettings() {
  const GioLibrary* gio = LoadedGio();
  if (gio == nullptr) {
    return std::nullopt;
  }
  static std::mutex one_read_at_a_time;
  const std::lock_guard<std::mutex> lock(one_read_at_a_time);
  const std::optional<posix::GnomeProxySettings> settings = ReadSettings(*gio);
  if (!settings) {
    return std::nullopt;
  }
  return posix::GnomeProxyConfig(*settings);
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend
