#include "platform/clock.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <ctime>

namespace {

constexpr std::int64_t kMicrosPerSecond = 1'000'000;
constexpr std::int64_t kMicrosPerDay = 86'400LL * kMicrosPerSecond;

constinit RealClock g_real_clock;

// The installed clock and what a signal tells the real clock's wait, side
// by side: every wait reads both.
struct ClockState {
  Clock* installed = &g_real_clock;
  // A signal that came since the last wait and that the machine may not
  // have looked at yet: the next wait must not sleep past it.
  std::atomic<int> wake_pending{0};
  // The time-out of the wait about to begin: a signal between the look at
  // wake_pending and the kernel's reading of it cuts it to nothing. Once in
  // the kernel, the signal ends the wait itself (no handler restarts it).
  std::atomic<timespec*> armed_timeout{nullptr};
};
constinit ClockState g_clock;

}  // namespace

// ---- RealClock -------------------------------------------------------------

[[gnu::hot]] std::int64_t RealClock::NowMicros() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * kMicrosPerSecond + ts.tv_nsec / 1000;
}

std::int64_t RealClock::UtcSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return ts.tv_sec;
}

[[gnu::hot]] TimeOfDay RealClock::TimeOfDayNow() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  // A waiting door asks for the time many times a second; the time zone
  // work is done once per second, the hundredths come from the clock.
  if (ts.tv_sec != cached_second_) {
    time_t seconds = ts.tv_sec;
    tm local{};
    localtime_r(&seconds, &local);
    cached_.hour = static_cast<std::uint16_t>(local.tm_hour);
    cached_.minute = static_cast<std::uint16_t>(local.tm_min);
    // A leap second shows as 59, which DOS never answers beyond.
    cached_.second = static_cast<std::uint16_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
    cached_second_ = ts.tv_sec;
  }
  TimeOfDay t = cached_;
  t.hundredths = static_cast<std::uint16_t>(ts.tv_nsec / 10'000'000);
  return t;
}

[[gnu::hot]] int RealClock::Block(std::int64_t deadline_micros, pollfd* fds, int nfds) {
  std::int64_t wait = deadline_micros - NowMicros();
  if (wait < 0) wait = 0;
  timespec timeout{};
  timeout.tv_sec = wait / kMicrosPerSecond;
  timeout.tv_nsec = (wait % kMicrosPerSecond) * 1000;
  // The C library's ppoll() waits on a copy of the time-out, out of the
  // handler's reach; the system call reads this one. The store is ordered
  // after the time-out's (as the handler, on this thread, sees them).
  g_clock.armed_timeout.store(&timeout);
  long ready = 0;
  if (g_clock.wake_pending.exchange(0) == 0) {
    ready = ::syscall(SYS_ppoll, nfds > 0 ? fds : nullptr, static_cast<nfds_t>(nfds), &timeout, nullptr, 0);
  }
  g_clock.armed_timeout.store(nullptr);
  // Whatever signal came by now has set its flags, which the machine looks
  // at next.
  g_clock.wake_pending.store(0);
  if (ready < 0) return 0;
  return static_cast<int>(ready);
}

void clock_wake_from_signal() {
  g_clock.wake_pending.store(1);
  if (timespec* armed = g_clock.armed_timeout.load()) {
    armed->tv_sec = 0;
    armed->tv_nsec = 0;
  }
}

// ---- ManualClock -----------------------------------------------------------

TimeOfDay ManualClock::TimeOfDayNow() {
  // The remainder wraps at midnight: noon plus 13 hours is 90,000 s, which leaves 3,600 s, or
  // 01:00. A negative sum keeps its sign in C++, hence the correction below.
  std::int64_t day = (day_origin_micros_ + (now_ - day_origin_now_)) % kMicrosPerDay;
  if (day < 0) day += kMicrosPerDay;
  TimeOfDay t;
  std::int64_t hundredths = day / 10'000;
  t.hundredths = static_cast<std::uint16_t>(hundredths % 100);
  std::int64_t seconds = hundredths / 100;
  t.second = static_cast<std::uint16_t>(seconds % 60);
  t.minute = static_cast<std::uint16_t>(seconds / 60 % 60);
  t.hour = static_cast<std::uint16_t>(seconds / 3600);
  return t;
}

void ManualClock::SetTimeOfDay(int hour, int minute, int second, int hundredths) {
  TimeOfDay t;
  t.hour = static_cast<std::uint16_t>(hour);
  t.minute = static_cast<std::uint16_t>(minute);
  t.second = static_cast<std::uint16_t>(second);
  t.hundredths = static_cast<std::uint16_t>(hundredths);
  // Both halves of the origin must change together, as later reads add the time passed since
  // day_origin_now_ to day_origin_micros_.
  day_origin_now_ = now_;
  day_origin_micros_ = clock_day_micros(t) % kMicrosPerDay;
  ++jumps_;
}

void ManualClock::WakeAt(std::int64_t micros) {
  // Used-up wake-ups make room first; a full table keeps the earliest ones.
  int kept = 0;
  for (int i = 0; i < wake_count_; ++i) {
    if (wakes_[i] > now_) wakes_[kept++] = wakes_[i];
  }
  wake_count_ = kept;
  if (wake_count_ < kMaxWakes) {
    wakes_[wake_count_++] = micros;
    return;
  }
  int latest = 0;
  for (int i = 1; i < wake_count_; ++i) {
    if (wakes_[i] > wakes_[latest]) latest = i;
  }
  // With the table full, a time no earlier than the latest entry is dropped without notice.
  if (micros < wakes_[latest]) wakes_[latest] = micros;
}

int ManualClock::Block(std::int64_t deadline_micros, pollfd* fds, int nfds) {
  ++blocks_;
  ++jumps_;
  std::int64_t target = deadline_micros;
  // With now_ at 1,000,000, a deadline of 5,000,000 and a wake-up at 3,000,000, this call stops at
  // 3,000,000.
  for (int i = 0; i < wake_count_; ++i) {
    if (wakes_[i] > now_ && wakes_[i] < target) target = wakes_[i];
  }
  // A deadline in the past leaves the time alone, so it never runs backwards here.
  if (target > now_) now_ = target;
  int kept = 0;
  for (int i = 0; i < wake_count_; ++i) {
    if (wakes_[i] > now_) wakes_[kept++] = wakes_[i];
  }
  wake_count_ = kept;
  for (int i = 0; i < nfds; ++i) fds[i].revents = 0;
  return 0;
}

// ---- The installed clock ---------------------------------------------------

[[gnu::hot]] Clock& clock_get() { return *g_clock.installed; }

void clock_install(Clock* clock) { g_clock.installed = clock != nullptr ? clock : &g_real_clock; }
