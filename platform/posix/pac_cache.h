#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/portable/pac/pac_script.h"
#include "platform/posix/pac_fetch.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::posix {

// A compiled script shared by every call that uses it, with the host its helpers ask; the
// engine runs one evaluation of a script at a time, so calls take turns.
class LoadedPac {
 public:
  LoadedPac(std::unique_ptr<pac::PacHost> host, std::unique_ptr<pac::PacScript> script)
      : host_(std::move(host)), script_(std::move(script)) {}

  pac::PacResult FindProxy(const std::string& url, const std::string& host);

 private:
  std::mutex mutex_;
  std::unique_ptr<pac::PacHost> host_;  // outlives the script, which asks it
  std::unique_ptr<pac::PacScript> script_;
};

using SteadyTime = std::chrono::steady_clock::time_point;

// How long a fetched script stays fresh: as its server's Cache-Control says, else 30 minutes,
// never more than a day. After a failed fetch the outcome stands for a minute.
inline constexpr std::chrono::minutes kDefaultPacFreshness{30};
inline constexpr std::chrono::hours kMaxPacFreshness{24};
inline constexpr std::chrono::minutes kPacRetryAfterFailure{1};

// What one use of a cached URL does, from what the cache holds for it: run the script it has,
// fail as the last fetch did, or fetch again. A script is used while it is fresh; a failure
// stands until its retry time; anything forgotten since (a change of settings or network), or
// past its time, is fetched again.
enum class PacCacheStep { kUseScript, kFail, kFetch };
struct PacCacheState {
  bool has_script = false;
  bool forgotten = false;
  SteadyTime fresh_until{};  // the script's, or the last failure's retry time
};
PacCacheStep NextPacCacheStep(const PacCacheState& state, SteadyTime now);

// The scripts of the URLs the settings named, each fetched and compiled once and used until it
// goes stale, then fetched again; when that refetch fails (or its text does not load), the last
// good script stays in use for another minute.
class PacCache {
 public:
  enum class Error { kNone, kFetchFailed, kBadScript };
  struct Lookup {
    std::shared_ptr<LoadedPac> script;  // set when error is kNone
    Error error = Error::kNone;
  };
  // Compiles a fetched text with a host of its own.
  using Load = std::function<std::shared_ptr<LoadedPac>(std::string text)>;
  using Clock = std::function<SteadyTime()>;

  PacCache(PacFetch fetch, Load load, Clock clock = &std::chrono::steady_clock::now)
      : fetch_(std::move(fetch)), load_(std::move(load)), clock_(std::move(clock)) {}

  // Blocks while the URL's script is fetched; calls for the same URL wait for that fetch.
  Lookup Get(const std::string& url);

  // The settings changed: every URL is fetched again at its next use (the last good script
  // still stands in when that fails). Never blocks, so that a watch thread may call it.
  void Forget() { ++generation_; }

 private:
  struct Entry {
    std::mutex fetching;  // held while this URL is fetched; guards the fields below
    unsigned generation = 0;
    std::string text;
    std::shared_ptr<LoadedPac> script;
    SteadyTime fresh_until{};
    Error last_error = Error::kNone;
  };

  std::shared_ptr<Entry> EntryFor(const std::string& url);
  void Fetch(Entry& entry, const std::string& url, SteadyTime now);

  const PacFetch fetch_;
  const Load load_;
  const Clock clock_;
  std::atomic<unsigned> generation_{1};
  std::mutex entries_mutex_;
  std::map<std::string, std::shared_ptr<Entry>> entries_;
};

// The system's: PacScript::Load with the system's host and the engine's default limits.
std::shared_ptr<LoadedPac> LoadPacScript(std::string text);

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::posix
