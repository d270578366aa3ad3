// Servicing, time and the idle policy: the hardware brought up to date
// (bytes paced into the FIFOs, the tick word, the time of day), the polls
// counted, and the waits of a program that only polls, that delays, or that
// hands over what it sent.
#include <poll.h>

#include <algorithm>
#include <cstdint>

#include "platform/clock.h"
#include "platform/console/console.h"
#include "platform/pc/machine.h"
#include "platform/pc/machine_state.h"
#include "platform/pc/uart.h"

using namespace machine_internal;

namespace {

// The timer chip's 1193182 Hz divided by 65536 gives the BIOS tick.
constexpr std::int64_t kPitHz = 1'193'182;
constexpr std::int64_t kPitTicksPerBiosTick = 65'536;

// ---- Time ------------------------------------------------------------------

void start_clock(std::int64_t now) {
  if (g.clock_started) return;
  g.clock_started = true;
  // The word counts on from the ticks since midnight, as the BIOS's does.
  std::int64_t since_midnight = clock_day_micros(clock_get().TimeOfDayNow());
  g.tick_origin = now - since_midnight;
  g.last_service = now;
  g.last_exchange = now;
}

std::int64_t ticks_at(std::int64_t now) {
  const std::int64_t elapsed = now - g.tick_origin;
  // Read at every service: the product fits 64 bits for 89 days of
  // elapsed time, and only beyond that takes the slow division.
  constexpr std::int64_t kFits = INT64_MAX / kPitHz;
  if (elapsed >= 0 && elapsed < kFits) return elapsed * kPitHz / (kPitTicksPerBiosTick * 1'000'000);
  return static_cast<std::int64_t>(static_cast<__int128>(elapsed) * kPitHz / (kPitTicksPerBiosTick * 1'000'000));
}

// The first moment at which the tick count reaches tick.
std::int64_t tick_time(std::int64_t tick) {
  __int128 scaled = static_cast<__int128>(tick) * kPitTicksPerBiosTick * 1'000'000;
  return g.tick_origin + static_cast<std::int64_t>((scaled + kPitHz - 1) / kPitHz);
}

// Whether fd was among those polled and showed nothing.
bool polled_quiet(const pollfd* fds, int n, int fd) {
  if (fd < 0) return false;
  for (int i = 0; i < n; ++i) {
    if (fds[i].fd == fd && (fds[i].events & POLLIN)) return fds[i].revents == 0;
  }
  return false;
}

[[gnu::hot]] std::int64_t next_hardware_event(std::int64_t now, std::int64_t limit) {
  for (const Uart& u : g.uart) {
    if (!u.wired) continue;
    std::int64_t t = uart_next_event(u, now);
    if (u.backend != nullptr && u.backend->CarrierMustBeAsked() && (u.msr & kMsrDcd)) {
      t = std::min(t, now + kModemLineAskMicros);
    }
    if (u.backend != nullptr) t = std::min(t, u.backend->HeldUntil());
    if (t < limit) limit = t;
  }
  return limit;
}

// Whether a wired line shows no carrier (after a hang-up, or never had one).
bool a_carrier_is_down() {
  for (const Uart& u : g.uart) {
    if (u.wired && (u.msr & kMsrDcd) == 0) return true;
  }
  return false;
}

}  // namespace

[[gnu::hot]] std::int64_t machine_internal::machine_now() {
  std::int64_t now = clock_get().NowMicros();
  start_clock(now);
  return now;
}

// ---- Servicing ---------------------------------------------------------------

void machine_internal::flush_all() {
  for (Uart& u : g.uart) {
    if (!u.wired) continue;
    bool before = u.line;
    uart_tx_flush(u);
    if (u.line != before) sync_irq(u.irq);
  }
}

[[gnu::hot]] void machine_internal::service(bool exchange) {
  if (g.servicing) return;
  // SIGTERM, SIGINT or SIGQUIT: only noted here. The program carries the
  // end out at a point of its own (see end_if_requested in the DOS room); an end
  // from in here would run the end handler with servicing blocked.
  take_end_signal();
  FlagGuard guard(g.servicing);
  if (!signals_installed() && !g.under_test) machine_startup();
  std::int64_t now = machine_now();
  g.tick_word = static_cast<std::uint16_t>(ticks_at(now));
  g.time_of_day_read = false;
  if (take_hangup_signal()) {
    g.hung_up = true;
    for (Uart& u : g.uart) u.hung_up = true;
    exchange = true;
  }
  if (now - g.last_exchange >= kExchangeIntervalMicros) exchange = true;
  for (Uart& u : g.uart) {
    if (!u.wired) continue;
    bool seen = u.line;
    if (exchange) {
      // A line that a poll found empty just now needs no read to prove
      // it: what comes after that poll wakes the next one.
      const bool receive = u.quiet_at == kUartNever || now - u.quiet_at >= kQuietMicros;
      uart_exchange(u, now, receive);
      if (receive) u.quiet_at = kUartNever;
    }
    if (u.line != seen) sync_irq(u.irq);
    for (;;) {
      seen = u.line;
      bool moved = uart_receive_step(u, now, g.last_service);
      if (u.line != seen) sync_irq(u.irq);
      if (!moved) break;
    }
    seen = u.line;
    uart_finish_service(u, now);
    if (u.line != seen) sync_irq(u.irq);
  }
  if (exchange) g.last_exchange = now;
  g.last_service = now;
  deliver();
}

namespace {

// After a wait's poll: each line it found with nothing to read is known
// quiet until its next read (for at most kQuietMicros); one it found
// readable is read at the next service.
[[gnu::hot]] void note_quiet_lines(const Clock& clock, const pollfd* fds, int n) {
  if (!clock.WatchesDescriptors()) return;
  const std::int64_t now = clock_get().NowMicros();
  for (Uart& u : g.uart) {
    if (!u.wired || u.backend == nullptr) continue;
    // A backend that holds a piece back is asked again all the same.
    const bool quiet =
        uart_queue_has_room(u) && polled_quiet(fds, n, u.backend->ReadFd()) && u.backend->HeldUntil() == INT64_MAX;
    u.quiet_at = quiet ? now : kUartNever;
  }
}

// Whether every wired line tells of what it does by waking the wait: a
// descriptor to poll, or a modem line the wait asks often (a line with
// neither, a test's wire, is looked at as often as the time of day).
bool lines_wake_the_wait() {
  for (const Uart& u : g.uart) {
    if (u.wired && u.backend != nullptr && u.backend->ReadFd() < 0 && !u.backend->CarrierMustBeAsked()) return false;
  }
  return true;
}

// When the time of day next shows a new second. The hundredths are cut, not
// rounded, so this is never early, and at most a hundredth late.
std::int64_t next_second_of_day(std::int64_t now) {
  TimeOfDay t = machine_time_of_day();
  return now + (100 - t.hundredths) * 10'000;
}

// Nothing has happened for a while (or the processor halted): paint, hand
// over what was sent, and sleep until the next tick (the alarm, for a halt
// with one set), the next thing the hardware does on its own, or input,
// whichever comes first.
void idle_wait(bool halted) {
  FlagGuard guard(g.waiting);
  flush_all();
  con_render();
  Clock& clock = clock_get();
  std::int64_t now = machine_now();
  // A loop that counts ticks wakes at every tick. One that reads only the
  // time of day (the input waits and their watchdogs count whole seconds)
  // sees nothing new before the next second, so it sleeps until then: a
  // waiting door then wakes about once a second instead of eighteen times.
  std::int64_t limit = g.ticks_watched ? tick_time(ticks_at(now) + 1) : next_second_of_day(now);
  // A halted processor sees the tick only when it has no alarm to wake it;
  // a line that cannot wake the wait on its own keeps it to the second.
  if (halted) {
    limit = g.alarm_set ? g.alarm_at : tick_time(ticks_at(now) + 1);
    if (!lines_wake_the_wait()) limit = std::min(limit, next_second_of_day(now));
  }
  g.ticks_watched = false;
  std::int64_t deadline = next_hardware_event(now, limit);
  pollfd fds[1 + 2 * kComCount];
  int n = 0;
  int key_fd = g.key_fd_ignored ? -1 : con_key_fd();
  if (key_fd >= 0) fds[n++] = pollfd{key_fd, POLLIN, 0};
  n = add_line_fds(fds, n);
  if (deadline > now) {
    int ready = clock.Block(deadline, fds, n);
    for (int i = 0; i < n && ready > 0; ++i) {
      if (fds[i].revents == 0) continue;
      g.idle_services = 0;
      if (fds[i].fd != key_fd || i != 0) continue;
      if (fds[i].revents & (POLLHUP | POLLERR | POLLNVAL)) {
        // The sysop's terminal went (an ssh session dropped, a pane closed).
        con_terminal_hung_up();
      } else {
        // A key that nobody takes must not wake every later wait at once.
        g.key_fd_ignored = true;
      }
    }
    // A descriptor the poll found empty needs no read to prove it: the
    // wake-up of a waiting door is then the poll alone, and a caller's key
    // costs no look at the sysop's keyboard.
    if (clock.WatchesDescriptors() && key_fd >= 0 && fds[0].revents == 0) con_keys_found_idle();
    note_quiet_lines(clock, fds, n);
  }
  service(true);
}

}  // namespace

[[gnu::noinline, gnu::hot]] void machine_internal::slow_poll() {
  g.polls_left = kPollsPerService;
  if (g.servicing || g.delivering || g.waiting) return;
  if (g.activity) {
    g.activity = false;
    g.idle_services = 0;
    g.key_fd_ignored = false;
    // A tick read while busy (a send's time limit) is not a loop that
    // counts ticks; such a loop reads the word again before it waits.
    g.ticks_watched = false;
    service(false);
    return;
  }
  if (g.idle_services < kIdleServicesBeforeWaiting) ++g.idle_services;
  std::int64_t previous = g.last_service;
  service(false);
  // An interrupt delivered just now is work for the program.
  if (g.activity) return;
  if (g.idle_services >= kIdleServicesBeforeWaiting || g.last_service > previous) {
    idle_wait(false);
    g.polls_left = kPollsWhileIdle;
  }
}

// ---- The BIOS tick and the time of day --------------------------------------

[[gnu::hot]] std::uint16_t bios_tick_word() {
  g.ticks_watched = true;
  count_poll();
  return g.tick_word;
}

[[gnu::hot]] TimeOfDay machine_time_of_day() {
  Clock& clock = clock_get();
  if (!g.time_of_day_read || g.time_of_day_clock != &clock || g.time_of_day_jumps != clock.Jumps()) {
    g.time_of_day = clock.TimeOfDayNow();
    g.time_of_day_read = true;
    g.time_of_day_clock = &clock;
    g.time_of_day_jumps = clock.Jumps();
  }
  return g.time_of_day;
}

namespace {

constexpr std::int64_t kSecondsPerDay = 86'400;

std::int64_t seconds_of_day(const TimeOfDay& t) { return t.hour * 3600 + t.minute * 60 + t.second; }

}  // namespace

void bios_set_alarm(std::uint8_t hour, std::uint8_t minute, std::uint8_t second) {
  Clock& clock = clock_get();
  const std::int64_t now = machine_now();
  const TimeOfDay t = clock.TimeOfDayNow();
  std::int64_t ahead =
      (static_cast<std::int64_t>(hour) * 3600 + minute * 60 + second - seconds_of_day(t) + kSecondsPerDay) %
      kSecondsPerDay;
  g.alarm_set = true;
  if (ahead == 0 || ahead > kSecondsPerDay / 2) {
    g.alarm_at = now;
    return;
  }
  // The second begins when the hundredths already gone in this one are
  // made up; never early, since the hundredths are cut.
  g.alarm_at = now + ahead * 1'000'000 - static_cast<std::int64_t>(t.hundredths) * 10'000;
}

void bios_reset_alarm() { g.alarm_set = false; }

void cpu_halt() {
  if (g.servicing || g.delivering || g.waiting) return;
  // A key at the terminal wakes a halt as the keyboard's interrupt would:
  // a program that halts looks at the keyboard between its halts.
  g.key_fd_ignored = false;
  const std::uint64_t taken = g.interrupts_taken;
  // What the hardware holds is delivered first; the lines are asked only
  // as often as the exchange interval wants when each wakes the wait
  // itself (a byte there ends the wait at once).
  service(!lines_wake_the_wait());
  if (g.interrupts_taken == taken && !machine_end_requested()) idle_wait(true);
  // Woken, the program runs: its next polls are work, not a loop that
  // finds nothing.
  g.activity = true;
}

// ---- Servicing and waiting -------------------------------------------------

void machine_service() { service(true); }

[[gnu::hot]] void machine_poll() { count_poll(); }

[[gnu::hot]] void machine_activity() { g.activity = true; }

namespace {

// False when the wait was cut short by a hang-up (only when asked to be)
// or by an end asked for from outside: a BBS that is shutting down does not
// wait for pauses meant for a caller to read by.
[[gnu::hot]] bool delay(std::uint32_t ms, bool until_hangup) {
  Clock& clock = clock_get();
  std::int64_t deadline = machine_now() + static_cast<std::int64_t>(ms) * 1000;
  machine_flush();
  // The lines were handed what was sent just now; asking them again before
  // the first wait is left to the exchange interval when each line wakes
  // the wait itself: a hang-up or a byte meanwhile ends that wait, and the
  // service after it asks them all.
  bool exchange = !lines_wake_the_wait();
  for (;;) {
    service(exchange);
    exchange = true;
    if (machine_end_requested()) return false;
    if (until_hangup && a_carrier_is_down()) return false;
    std::int64_t now = clock.NowMicros();
    if (now >= deadline) return true;
    std::int64_t until = next_hardware_event(now, deadline);
    if (until <= now) continue;
    // Keys wait for the program to look; only the lines wake a delay.
    pollfd fds[2 * kComCount];
    int n = add_line_fds(fds, 0);
    clock.Block(until, fds, n);
    note_quiet_lines(clock, fds, n);
  }
}

}  // namespace

void machine_delay_ms(std::uint32_t ms) { delay(ms, false); }

[[gnu::hot]] bool machine_delay_ms_unless_hangup(std::uint32_t ms) { return delay(ms, true); }

void machine_flush() {
  flush_all();
  con_render();
}
