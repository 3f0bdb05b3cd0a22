#pragma once

#include <cstdint>
#include <functional>

namespace norvo::qvlibrary::nodeproxyresolver::platform::posix {

// Where whatever is kept until the desktop's proxy settings or the network change learns that
// they did. Nothing announces a change while no listener runs (the watch runs only then), so
// something kept on the strength of these is kept with a mark, taken before it was learnt, and
// trusted only while that mark is still unchanged.

// A count of the changes heard and of the starts and stops of the watch. kUnwatched while
// nothing is watched, which is never unchanged.
using ChangeMark = std::uint64_t;
inline constexpr ChangeMark kUnwatched = 0;

ChangeMark SettingsMark();
ChangeMark NetworkMark();
bool SettingsUnchangedSince(ChangeMark mark);
bool NetworkUnchangedSince(ChangeMark mark);

// Settings: GNOME's settings or kioslaverc; network: the addresses. Hooks run on the watch thread
// once per burst of changes, before the listener hears "changed", so a request made on that
// message finds them run; and once more when the watch stops (on the thread that stops it), as
// from then on changes go unheard. A hook must be quick, must not throw, and must not start or
// stop the listener. Hooks stay registered for the life of the process: register each once, and
// keep what a hook touches alive as long (a watch thread may still run while the process exits).
using ChangeHook = std::function<void()>;
void OnSettingsChanged(ChangeHook hook);
void OnNetworkChanged(ChangeHook hook);

// For the watch: a change is noted as soon as it is seen (marks taken before it no longer hold),
// announced once its burst is over.
enum class ChangeKind { kSettings, kNetwork };
void NoteWatchStarted(ChangeKind kind);
void NoteChange(ChangeKind kind);
void AnnounceChange(ChangeKind kind);
void NoteWatchStopped(ChangeKind kind);

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::posix
