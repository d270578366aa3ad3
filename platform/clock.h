// The one source of time for the whole program. Every delay, time-of-day
// read and BIOS tick goes through the installed clock, so a test can swap in
// the manual clock and cross midnight or sit out a two-minute send time-out
// in microseconds.
#pragma once

#include <cstdint>

// poll()'s descriptor entry; only the machine and the clocks look inside it,
// so the door kit, which reads the time through this header, sees no Linux
// header.
struct pollfd;

struct TimeOfDay {
  std::uint16_t hour = 0;
  std::uint16_t minute = 0;
  std::uint16_t second = 0;
  std::uint16_t hundredths = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Monotonic microseconds; only differences mean anything.
  virtual std::int64_t NowMicros() = 0;
  // Local time of day at this moment.
  virtual TimeOfDay TimeOfDayNow() = 0;
  // Seconds since 1970-01-01 00:00 UTC: when a post was made.
  virtual std::int64_t UtcSeconds() = 0;
  // Waits until the monotonic time reaches deadline or one of fds is ready,
  // whichever comes first. fds may be empty. Returns the number of ready fds
  // (0 on time-out), with revents filled as poll() does.
  virtual int Block(std::int64_t deadline_micros, pollfd* fds, int nfds) = 0;
  // Whether Block() really watches the descriptors, so that a time-out
  // proves none of them was ready.
  [[gnu::hot]] virtual bool WatchesDescriptors() const { return true; }
  // How often the time has been set or moved by hand (a test's clock): a
  // time of day read before a jump is stale even though no service came.
  std::uint64_t Jumps() const { return jumps_; }

 protected:
  std::uint64_t jumps_ = 0;
};

// Called from a signal handler (async-signal-safe): the real clock's wait
// that is under way, or the next one, ends at once, so a signal is never
// slept through; a signal that arrives during the wait ends it by itself.
// Waking a wait this way costs it no descriptor of its own to poll.
void clock_wake_from_signal();

// The wall clock of the machine: CLOCK_MONOTONIC, localtime, poll().
class RealClock final : public Clock {
 public:
  std::int64_t NowMicros() override;
  TimeOfDay TimeOfDayNow() override;
  std::int64_t UtcSeconds() override;
  int Block(std::int64_t deadline_micros, pollfd* fds, int nfds) override;

 private:
  std::int64_t cached_second_ = -1;  // the wall-clock second cached_ belongs to
  TimeOfDay cached_;
};

// Time that moves only when told to, or when the program waits: Block()
// jumps straight to its deadline (or to the next scripted event a test has
// announced with WakeAt). The time of day is the one set, moved on by the
// monotonic time that passed since, and wraps at midnight.
class ManualClock final : public Clock {
 public:
  std::int64_t NowMicros() override { return now_; }
  TimeOfDay TimeOfDayNow() override;
  // Moves on with the monotonic time from the moment last set (at first
  // 2027-01-04 12:00 UTC, a Monday).
  std::int64_t UtcSeconds() override { return utc_origin_ + (now_ - utc_origin_now_) / 1'000'000; }
  int Block(std::int64_t deadline_micros, pollfd* fds, int nfds) override;
  bool WatchesDescriptors() const override { return false; }

  void Advance(std::int64_t micros) {
    now_ += micros;
    ++jumps_;
  }
  void AdvanceSeconds(double seconds) {
    now_ += static_cast<std::int64_t>(seconds * 1e6);
    ++jumps_;
  }
  // Sets the time of day as of now; later reads count on from it.
  void SetTimeOfDay(int hour, int minute, int second, int hundredths = 0);
  // Sets the UTC time as of now, the same way.
  void SetUtcSeconds(std::int64_t seconds) {
    utc_origin_now_ = now_;
    utc_origin_ = seconds;
    ++jumps_;
  }
  // A Block() that would pass this moment stops there instead; tests use it
  // for keys and line bytes that arrive at a given time. Several may be
  // pending; each Block() stops at the earliest one still ahead, and a
  // wake-up is used up when the clock reaches it.
  void WakeAt(std::int64_t micros);
  // How many times Block() has been called (an idle loop's wake-ups).
  int blocks() const { return blocks_; }

 private:
  static constexpr int kMaxWakes = 32;
  std::int64_t now_ = 1'000'000;  // never 0, so "unset" stays distinguishable
  std::int64_t day_origin_now_ = 1'000'000;
  std::int64_t day_origin_micros_ = 12LL * 3600 * 1'000'000;  // noon
  std::int64_t utc_origin_now_ = 1'000'000;
  std::int64_t utc_origin_ = 1'799'064'000;  // 2027-01-04T12:00:00Z
  std::int64_t wakes_[kMaxWakes] = {};
  int wake_count_ = 0;
  int blocks_ = 0;
};

// The installed clock (the real one unless a test installs another).
Clock& clock_get();
void clock_install(Clock* clock);  // nullptr puts the real clock back

// Microseconds since local midnight of a time of day.
inline std::int64_t clock_day_micros(const TimeOfDay& t) {
  return ((t.hour * 3600LL + t.minute * 60LL + t.second) * 100 + t.hundredths) * 10'000;
}
