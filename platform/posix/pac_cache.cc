#include "platform/posix/pac_cache.h"
#include "platform/posix/system_pac_host.h"

#include <algorithm>

namespace norvo::qvlibrary::nodeproxyresolver::platform::posix {

pac::PacResult LoadedPac::FindProxy(const std::string& url, const std::string& host) {
  const std::lock_guard<std::mutex> lock(mutex_);
  return script_->FindProxy(url, host);
}

PacCacheStep NextPacCacheStep(const PacCacheState& state, SteadyTime now) {
  if (state.forgotten || now >= state.fresh_until) {
    return PacCacheStep::kFetch;
  }
  return state.has_script ? PacCacheStep::kUseScript : PacCacheStep::kFail;
}

std::shared_ptr<PacCache::Entry> PacCache::EntryFor(const std::string& url) {
  const std::lock_guard<std::mutex> lock(entries_mutex_);
  std::shared_ptr<Entry>& entry = entries_[url];
  if (!entry) entry = std::make_shared<Entry>();
  return entry;
}

PacCache::Lookup PacCache::Get(const std::string& url) {
  const std::shared_ptr<Entry> entry = EntryFor(url);
  const std::lock_guard<std::mutex> lock(entry->fetching);
  const SteadyTime now = clock_();
  const PacCacheState state{entry->script != nullptr, entry->generation != generation_,
                            entry->fresh_until};
  if (NextPacCacheStep(state, now) == PacCacheStep::kFetch) {
    Fetch(*entry, url, now);
  }
  if (entry->script) return {entry->script, Error::kNone};
  return {nullptr, entry->last_error};
}

void PacCache::Fetch(Entry& entry, const std::string& url, SteadyTime now) {
  // Read first: a change that comes during the fetch makes the next use fetch again.
  entry.generation = generation_;
  PacFetchResult fetched = fetch_(url);
  if (fetched.script && *fetched.script == entry.text && entry.script) {
    // The same text: the compiled script stands.
  } else if (fetched.script) {
    if (std::shared_ptr<LoadedPac> loaded = load_(*fetched.script)) {
      entry.text = std::move(*fetched.script);
      entry.script = std::move(loaded);
    } else {
      fetched.script.reset();
      entry.last_error = Error::kBadScript;
    }
  } else {
    entry.last_error = Error::kFetchFailed;
  }
  if (!fetched.script) {
    entry.fresh_until = now + kPacRetryAfterFailure;
    return;
  }
  const std::chrono::seconds freshness = std::min<std::chrono::seconds>(
      fetched.max_age.value_or(kDefaultPacFreshness), kMaxPacFreshness);
  entry.fresh_until = now + freshness;
}

std::shared_ptr<LoadedPac> LoadPacScript(std::string text) {
  std::unique_ptr<pac::PacHost> host = MakeSystemPacHost();
  pac::PacLoadResult loaded = pac::PacScript::Load(std::move(text), *host);
  if (!loaded.script) return nullptr;
  return std::make_shared<LoadedPac>(std::move(host), std::move(loaded.script));
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::posix
