/*
 * Reads GNOME's proxy schemas into a GnomeProxySettings and has posix::GnomeProxyConfig() turn
 * that into the result. ReadGnomeSettings() gets the library, prepares the context and takes the
 * lock; ReadSettings() then reads the parent schema and, through ReadServer(), its four children.
 * A SchemaReader owns the GLib objects for one schema. A missing piece at any level becomes an
 * empty optional that is passed up, so the caller gets a complete configuration or nothing.
 */
#include "platform/linux/gsettings_proxy.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/linux/gio_library.h"
#include "platform/posix/gnome_proxy_settings.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend {

namespace {

// One schema, its keys checked before they are read, and a GSettings object over it.
class SchemaReader {
 public:
  // The 1 makes the lookup search parent schema sources too. The null backend and path select the
  // default backend and the path the schema itself declares. With no schema, settings_ stays null
  // and ok() is false.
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
  // A copy would release the same two GLib references a second time.
  SchemaReader(const SchemaReader&) = delete;
  SchemaReader& operator=(const SchemaReader&) = delete;

  bool ok() const { return settings_ != nullptr; }
  // Needs a schema that was found, so check ok() before calling this or the readers below.
  bool Has(const char* key) const { return gio_.schema_has_key(schema_, key) != 0; }

  std::optional<std::string> String(const char* key) const {
    if (!Has(key)) return std::nullopt;
    // GLib returns a newly allocated string; the pointer frees it with g_free once it has been
    // copied.
    const std::unique_ptr<char, void (*)(void*)> value(gio_.get_string(settings_, key), gio_.free);
    if (value == nullptr) return std::nullopt;
    return std::string(value.get());
  }
  // An empty list gives an empty vector, while a missing key gives nothing; ReadSettings() accepts
  // the first and gives up on the second.
  std::optional<std::vector<std::string>> Strings(const char* key) const {
    if (!Has(key)) return std::nullopt;
    const std::unique_ptr<char*, void (*)(char**)> values(gio_.get_strv(settings_, key),
                                                          gio_.strfreev);
    std::vector<std::string> texts;
    // The array ends with a null pointer, which is the only mark of its length.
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
  // For the child "http" this opens "org.gnome.system.proxy.http".
  const SchemaReader reader(gio, source, std::string(kGnomeProxySchema) + "." + child);
  if (!reader.ok()) return std::nullopt;
  const std::optional<std::string> host = reader.String("host");
  const std::optional<int> port = reader.Int("port");
  if (!host || !port) return std::nullopt;
  return posix::GnomeProxyServer{*host, *port};
}

std::optional<posix::GnomeProxySettings> ReadSettings(const GioLibrary& gio) {
  // GLib keeps ownership of the default source, so it is not released here. It is null when no
  // schemas are installed.
  GSettingsSchemaSource* source = gio.schema_source_get_default();
  if (source == nullptr) return std::nullopt;
  const SchemaReader proxy(gio, source, kGnomeProxySchema);
  if (!proxy.ok()) return std::nullopt;
  posix::GnomeProxySettings settings;
  const std::optional<std::string> mode = proxy.String("mode");
  const std::optional<std::string> url = proxy.String("autoconfig-url");
  const std::optional<std::vector<std::string>> ignore = proxy.Strings("ignore-hosts");
  const std::optional<bool> same = proxy.Boolean("use-same-proxy");
  // Tests that the keys exist, not what they hold: an empty autoconfig-url passes.
  if (!mode || !url || !ignore || !same) return std::nullopt;
  settings.mode = *mode;
  settings.autoconfig_url = *url;
  settings.ignore_hosts = *ignore;
  settings.use_same_proxy = *same;
  // Pairs each child schema with the field it fills, so that one loop serves all four.
  const std::pair<const char*, posix::GnomeProxyServer*> children[] = {
      {"http", &settings.http},
      {"https", &settings.https},
      {"ftp", &settings.ftp},
      {"socks", &settings.socks},
  };
  for (const auto& [child, server] : children) {
    std::optional<posix::GnomeProxyServer> read = ReadServer(gio, source, child);
    // One unreadable child discards everything read so far, so a partial configuration is not
    // taken for a full one.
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
  // Called for its effect, not its result: the backend must be made under that context before
  // ReadSettings() creates the first GSettings object.
  SettingsContext(*gio);
  static std::mutex one_read_at_a_time;
  const std::lock_guard<std::mutex> lock(one_read_at_a_time);
  const std::optional<posix::GnomeProxySettings> settings = ReadSettings(*gio);
  if (!settings) {
    return std::nullopt;
  }
  return posix::GnomeProxyConfig(*settings);
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend
