/*
 * Runs the thread that turns address, kioslaverc and GSettings changes into signals for
 * subscribers. It polls the sources and an eventfd that wakes it to stop; a change is noted at
 * once and added to its kind's burst, and a burst that is due is announced. Callers share the
 * subscriber table with the thread under a mutex, while the bursts belong to the thread alone. A
 * holder counts subscriptions, builds the watch for the first one and destroys it with the last.
 */
#include "platform/linux/change_watch.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "platform/linux/address_socket.h"
#include "platform/linux/starting_environment.h"
#include "platform/posix/kioslaverc_file.h"
#include "platform/posix/settings_source.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend {

namespace {

using posix::ChangeKind;
using Clock = ChangeBurst::Clock;

posix::ScopedFd MakeEventFd() {
  posix::ScopedFd fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!fd.is_valid()) {
    throw std::system_error(errno, std::generic_category(), "eventfd");
  }
  return fd;
}

void Drain(int fd) {
  eventfd_t ignored;
  // Reading sets the counter back to zero; otherwise poll would report the descriptor as ready on
  // every pass.
  eventfd_read(fd, &ignored);
}

}  // namespace

WatchPlan PlanFromStartingEnvironment() {
  const CallerContext start = StartingEnvironment();
  // A plan left empty, as on another desktop, still gives a watch that hears network addresses.
  WatchPlan plan;
  switch (posix::DesktopOf(start)) {
    case posix::Desktop::kGnome:
      plan.gnome = true;
      break;
    case posix::Desktop::kKde:
      plan.kioslaverc_folder = posix::KioslavercFolder(start);
      break;
    case posix::Desktop::kOther:
      break;
  }
  return plan;
}

ChangeWatch::ChangeWatch(const WatchPlan& plan, posix::DesktopSettingsCache& cache)
    : cache_(cache), wake_(MakeEventFd()), netlink_(OpenAddressSocket()) {
  if (!netlink_.is_valid()) {
    network_error_ = errno;
  }
  if (plan.kioslaverc_folder) {
    kioslaverc_ = FileInFolderWatch::Start(*plan.kioslaverc_folder, posix::kKioslavercName);
  }
  if (plan.gnome) {
    gsettings_ = GSettingsWatch::Start();
  }
  hears_settings_ = kioslaverc_ != nullptr || gsettings_ != nullptr;
  posix::WatchedSources watched;
  watched.gnome = gsettings_ != nullptr;
  if (kioslaverc_) watched.kioslaverc_folder = plan.kioslaverc_folder;
  // What is kept is trusted only once the marks say the watch runs, so the sources come first.
  cache_.SetWatched(std::move(watched));
  try {
    thread_ = std::thread(&ChangeWatch::Run, this);
  } catch (...) {
    // The destructor does not run for a constructor that throws, so the sources announced above
    // are withdrawn here.
    cache_.SetWatched({});
    throw;
  }
  if (hears_settings_) posix::NoteWatchStarted(ChangeKind::kSettings);
  if (netlink_.is_valid()) posix::NoteWatchStarted(ChangeKind::kNetwork);
}

ChangeWatch::~ChangeWatch() {
  // The flag is set before the wake: the loop tests it after each pass, and without the wake poll
  // could wait with no time limit and the join would hang.
  stopping_ = true;
  eventfd_write(wake_.get(), 1);
  thread_.join();
  gsettings_.reset();
  // The flag from the constructor decides, not the pointers: ReadKioslavercEvents may have dropped
  // kioslaverc_ and gsettings_ was just reset, yet each start noted needs its stop.
  if (hears_settings_) posix::NoteWatchStopped(ChangeKind::kSettings);
  if (netlink_.is_valid()) posix::NoteWatchStopped(ChangeKind::kNetwork);
  cache_.SetWatched({});
}

std::uint64_t ChangeWatch::Subscribe(ChangeKind kind) {
  const std::lock_guard<std::mutex> lock(subscribers_mutex_);
  // Ids count up and are not reused while the watch lives. A new subscriber has missed nothing, so
  // announcements made before it are not reported to it.
  const std::uint64_t id = next_subscriber_++;
  subscribers_.emplace(id, Subscriber{kind, posix::ScopedFd(), false});
  return id;
}

bool ChangeWatch::Arm(std::uint64_t subscriber, const Event& event) {
  if (!event.valid()) {
    errno = EBADF;
    return false;
  }
  // Duplicated before the table is touched, so that a failure leaves an event armed earlier in
  // place.
  posix::ScopedFd armed(fcntl(static_cast<int>(event.value()), F_DUPFD_CLOEXEC, 0));
  if (!armed.is_valid()) {
    return false;
  }
  const std::lock_guard<std::mutex> lock(subscribers_mutex_);
  // at() throws std::out_of_range for an id that is not subscribed.
  Subscriber& entry = subscribers_.at(subscriber);
  // An announcement that was missed is spent on this event, whose duplicate closes on return: the
  // subscriber is then unarmed and must arm again for the next one. Otherwise the duplicate waits
  // in the table, replacing an earlier one.
  if (entry.missed) {
    entry.missed = false;
    eventfd_write(armed.get(), 1);
  } else {
    entry.armed = std::move(armed);
  }
  return true;
}

void ChangeWatch::Unsubscribe(std::uint64_t subscriber) {
  const std::lock_guard<std::mutex> lock(subscribers_mutex_);
  // Erasing closes a duplicate that is still armed; the lock keeps this out of the middle of an
  // announcement.
  subscribers_.erase(subscriber);
}

void ChangeWatch::Run() noexcept {
  // Named, so that a thread list shows whose it is (and tests can tell when the watch runs).
  pthread_setname_np(pthread_self(), "proxy-changes");
  try {
    Loop();
  } catch (...) {
    // The watch falls silent rather than take the process down.
  }
}

void ChangeWatch::Noted(ChangeKind kind, Clock::time_point now) {
  posix::NoteChange(kind);
  (kind == ChangeKind::kSettings ? settings_burst_ : network_burst_).Note(now);
}

// The hooks run first, so that whoever hears "changed" finds what they forget forgotten.
void ChangeWatch::Announce(ChangeKind kind) {
  posix::AnnounceChange(kind);
  const std::lock_guard<std::mutex> lock(subscribers_mutex_);
  for (auto& [id, subscriber] : subscribers_) {
    if (subscriber.kind != kind) continue;
    if (subscriber.armed.is_valid()) {
      eventfd_write(subscriber.armed.get(), 1);
      // One arming gives one signal. Announcements that find the subscriber unarmed collapse into
      // a single missed flag, however many there are.
      subscriber.armed.reset();
    } else {
      subscriber.missed = true;
    }
  }
}

void ChangeWatch::ReadKioslavercEvents(Clock::time_point now) {
  if (kioslaverc_->ReadEvents()) Noted(ChangeKind::kSettings, now);
  if (!kioslaverc_->watching()) {
    // Nothing more can be heard of it: what is kept of it goes, and is no longer kept.
    posix::WatchedSources watched;
    watched.gnome = gsettings_ != nullptr;
    cache_.SetWatched(std::move(watched));
    // Losing the watch counts as a change too. When ReadEvents has just reported one, this second
    // note has the same time and does not move the burst's due time.
    Noted(ChangeKind::kSettings, now);
    kioslaverc_.reset();
  }
}

int ChangeWatch::Timeout(Clock::time_point now) const {
  std::optional<Clock::time_point> due = settings_burst_.Due();
  const std::optional<Clock::time_point> network_due = network_burst_.Due();
  // The earlier of the two bursts sets the wait; with neither, -1 lets poll wait until a
  // descriptor is ready.
  if (!due || (network_due && *network_due < *due)) due = network_due;
  if (!due) return -1;
  if (*due <= now) return 0;
  // Rounded up, so that the burst is due when poll returns.
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(*due - now).count());
}

void ChangeWatch::Loop() {
  while (!stopping_) {
    pollfd fds[4];
    nfds_t count = 0;
    auto add = [&fds, &count](int fd) {
      fds[count] = {fd, POLLIN, 0};
      // For an absent source (-1) the count stays, so the next source overwrites the slot, and the
      // null pointer makes ready() false below.
      return fd < 0 ? nullptr : &fds[count++];
    };
    const pollfd* wake = add(wake_.get());
    const pollfd* netlink = add(netlink_.get());
    const pollfd* kioslaverc = add(kioslaverc_ ? kioslaverc_->fd() : -1);
    const pollfd* gsettings = add(gsettings_ ? gsettings_->fd() : -1);
    // After EINTR the revents are still the zeros set above, so the pass reads no source and only
    // looks at the bursts.
    if (poll(fds, count, Timeout(Clock::now())) < 0 && errno != EINTR) {
      return;
    }
    const Clock::time_point now = Clock::now();
    // A socket error (a receive queue that overflowed) is news as well.
    auto ready = [](const pollfd* fd) { return fd != nullptr && fd->revents != 0; };
    if (ready(wake)) Drain(wake_.get());
    if (ready(netlink) && DrainAddressSocket(netlink_.get())) Noted(ChangeKind::kNetwork, now);
    if (ready(kioslaverc)) ReadKioslavercEvents(now);
    if (ready(gsettings)) {
      gsettings_->Drain();
      Noted(ChangeKind::kSettings, now);
    }
    if (settings_burst_.TakeIfDue(now)) Announce(ChangeKind::kSettings);
    if (network_burst_.TakeIfDue(now)) Announce(ChangeKind::kNetwork);
  }
}

std::unique_ptr<WatchSubscription> ChangeWatchHolder::Subscribe(ChangeKind kind) {
  const std::lock_guard<std::mutex> lock(mutex_);
  // Built under the lock, so that two first subscribers arriving together share one watch.
  if (!watch_) {
    watch_ = std::make_unique<ChangeWatch>(PlanFromStartingEnvironment(), cache_);
  }
  // Counted before Subscribe, which may throw; the handler takes the count back and stops a watch
  // that nobody else uses.
  ++users_;
  try {
    return std::unique_ptr<WatchSubscription>(
        new WatchSubscription(*this, *watch_, watch_->Subscribe(kind)));
  } catch (...) {
    if (--users_ == 0) watch_.reset();
    throw;
  }
}

void ChangeWatchHolder::Release() {
  const std::lock_guard<std::mutex> lock(mutex_);
  // The lock is held while the watch joins its thread, so a Subscribe that comes meanwhile waits
  // and then starts a new watch.
  if (--users_ == 0) watch_.reset();
}

WatchSubscription::~WatchSubscription() {
  // Unsubscribing comes first: Release may destroy the watch that watch_ refers to.
  watch_.Unsubscribe(id_);
  holder_.Release();
}

}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::linux_backend
