#include "platform/posix/settings_changes.h"

#include <mutex>
#include <utility>
#include <vector>

#include "platform/never_destroyed.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::posix {

namespace {

struct KindState {
  // Odd while watched: each start, change and stop moves it on, so no mark outlives them.
  ChangeMark count = 2;
  std::vector<ChangeHook> hooks;
};

struct ChangesState {
  std::mutex mutex;
  KindState settings;
  KindState network;

  KindState& Of(ChangeKind kind) { return kind == ChangeKind::kSettings ? settings : network; }
};

// Never destroyed: a watch thread may still note a change while the process exits.
ChangesState& State() {
  static NeverDestroyed<ChangesState> state;
  return state.value;
}

bool Watched(ChangeMark count) { return count % 2 == 1; }

ChangeMark MarkOf(ChangeKind kind) {
  ChangesState& state = State();
  const std::lock_guard<std::mutex> lock(state.mutex);
  const ChangeMark count = state.Of(kind).count;
  return Watched(count) ? count : kUnwatched;
}

bool UnchangedSince(ChangeKind kind, ChangeMark mark) {
  return mark != kUnwatched && MarkOf(kind) == mark;
}

void AddHook(ChangeKind kind, ChangeHook hook) {
  ChangesState& state = State();
  const std::lock_guard<std::mutex> lock(state.mutex);
  state.Of(kind).hooks.push_back(std::move(hook));
}

// The hooks run outside the lock, so that one may take a mark; one that throws despite the rule
// keeps neither the others nor the watch from going on.
void RunHooks(ChangeKind kind) {
  std::vector<ChangeHook> hooks;
  {
    ChangesState& state = State();
    const std::lock_guard<std::mutex> lock(state.mutex);
    hooks = state.Of(kind).hooks;
  }
  for (const ChangeHook& hook : hooks) {
    try {
      hook();
    } catch (...) {
    }
  }
}

// Moves the count on to the next watched (odd) or unwatched (even) value; a change moves it on
// only while watched.
void Advance(ChangeKind kind, bool watched, bool change) {
  ChangesState& state = State();
  const std::lock_guard<std::mutex> lock(state.mutex);
  ChangeMark& count = state.Of(kind).count;
  if (change && !Watched(count)) return;
  count += Watched(count) == watched ? 2 : 1;
}

}  // namespace

ChangeMark SettingsMark() { return MarkOf(ChangeKind::kSettings); }
ChangeMark NetworkMark() { return MarkOf(ChangeKind::kNetwork); }
bool SettingsUnchangedSince(ChangeMark mark) { return UnchangedSince(ChangeKind::kSettings, mark); }
bool NetworkUnchangedSince(ChangeMark mark) { return UnchangedSince(ChangeKind::kNetwork, mark); }

void OnSettingsChanged(ChangeHook hook) { AddHook(ChangeKind::kSettings, std::move(hook)); }
void OnNetworkChanged(ChangeHook hook) { AddHook(ChangeKind::kNetwork, std::move(hook)); }

void NoteWatchStarted(ChangeKind kind) { Advance(kind, true, false); }
void NoteChange(ChangeKind kind) { Advance(kind, true, true); }

void AnnounceChange(ChangeKind kind) {
  NoteChange(kind);
  RunHooks(kind);
}

void NoteWatchStopped(ChangeKind kind) {
  Advance(kind, false, false);
  RunHooks(kind);
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::posix
