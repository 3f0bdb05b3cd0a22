#include "platform/linux/gsettings_watch.h"

#include <pthread.h>
#include <sys/eventfd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

#include "platform/linux/gsettings_proxy.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend {

namespace {

// GSettings may report a key only once it has been read with a handler connected.
void ReadEveryKey(const GioLibrary& gio, GSettingsSchema* schema, GSettings* settings) {
  char** keys = gio.schema_list_keys(schema);
  for (char** key = keys; key != nullptr && *key != nullptr; ++key) {
    gio.variant_unref(gio.get_value(settings, *key));
  }
  gio.strfreev(keys);
}

}  // namespace

std::unique_ptr<GSettingsWatch> GSettingsWatch::Start() {
  const GioLibrary* gio = LoadedGio();
  if (gio == nullptr) {
    return nullptr;
  }
  posix::ScopedFd changed(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!changed.is_valid()) {
    throw std::system_error(errno, std::generic_category(), "eventfd");
  }
  std::unique_ptr<GSettingsWatch> watch(new GSettingsWatch(*gio, std::move(changed)));
  std::promise<bool> connected;
  std::future<bool> answer = connected.get_future();
  // The promise goes with the thread, so that nothing here can end it while the thread sets it.
  watch->thread_ = std::thread(
      [&watch = *watch, connected = std::move(connected)]() mutable { watch.Run(connected); });
  if (!answer.get()) {
    return nullptr;  // the thread has ended by itself and is joined as the watch goes
  }
  return watch;
}

GSettingsWatch::GSettingsWatch(const GioLibrary& gio, posix::ScopedFd changed)
    : gio_(gio), context_(SettingsContext(gio)), changed_(std::move(changed)) {}

GSettingsWatch::~GSettingsWatch() {
  if (thread_.joinable()) {
    stopping_ = true;
    gio_.main_context_wakeup(context_);
    thread_.join();
  }
}

void GSettingsWatch::Drain() {
  eventfd_t ignored;
  eventfd_read(changed_.get(), &ignored);
}

void GSettingsWatch::OnChanged(GSettings*, const char*, void* self) {
  eventfd_write(static_cast<GSettingsWatch*>(self)->changed_.get(), 1);
}

void GSettingsWatch::Run(std::promise<bool>& connected) {
  pthread_setname_np(pthread_self(), "proxy-gsettings");
  // The signals of objects made here are delivered on this thread's default context.
  gio_.main_context_push_thread_default(context_);
  std::vector<GSettings*> watched;
  try {
    GSettingsSchemaSource* source = gio_.schema_source_get_default();
    std::vector<std::string> ids{kGnomeProxySchema};
    for (const char* server : kGnomeProxyServers) {
      ids.push_back(std::string(kGnomeProxySchema) + "." + server);
    }
    watched.reserve(ids.size());
    for (const std::string& id : ids) {
      GSettingsSchema* schema =
          source == nullptr ? nullptr : gio_.schema_source_lookup(source, id.c_str(), 1);
      if (schema == nullptr) {
        continue;
      }
      GSettings* settings = gio_.settings_new_full(schema, nullptr, nullptr);
      watched.push_back(settings);
      gio_.signal_connect_data(settings, "changed", reinterpret_cast<void (*)()>(&OnChanged), this,
                               nullptr, 0);
      ReadEveryKey(gio_, schema, settings);
      gio_.schema_unref(schema);
    }
  } catch (...) {
    // Out of memory: what is connected so far is still heard.
  }
  const bool heard = !watched.empty();
  connected.set_value(heard);
  while (heard && !stopping_) {
    gio_.main_context_iteration(context_, 1);
  }
  for (GSettings* settings : watched) {
    gio_.object_unref(settings);
  }
  gio_.main_context_pop_thread_default(context_);
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend
