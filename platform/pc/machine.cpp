#include "platform/pc/machine.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/clock.h"
#include "platform/console/console.h"
#include "platform/dos/halt.h"
#include "platform/line/line_fd.h"
#include "platform/line/line_setting.h"
#include "platform/line/line_telnet.h"
#include "platform/line/line_utf8.h"
#include "platform/pc/pic.h"
#include "platform/pc/uart.h"

namespace {

constexpr int kComCount = 4;
constexpr int kComStandardIrq[kComCount] = {4, 3, 4, 3};

// The masks a PC BIOS leaves: timer, keyboard, cascade and floppy open on
// the master; real-time clock and hard disk on the slave.
constexpr std::uint8_t kBiosMasterMask = 0xB8;
constexpr std::uint8_t kBiosSlaveMask = 0xBE;

// The timer chip's 1193182 Hz divided by 65536 gives the BIOS tick.
constexpr std::int64_t kPitHz = 1'193'182;
constexpr std::int64_t kPitTicksPerBiosTick = 65'536;

// A polling call costs a few nanoseconds, since the driver makes about six
// port accesses a byte. Every kPollsPerService of them the hardware is
// brought up to date (one clock read, pacing, delivery); the backends are
// asked at most every kExchangeIntervalMicros while the program is busy.
// A service that finds the clock moved on with nothing done since the one
// before means the program only polls: it waits then, and again every
// kPollsWhileIdle polls, so that a door at a prompt runs only a few rounds
// of its loop per wake-up. Time that stands still (a test's clock) proves
// nothing; the wait then comes after kIdleServicesBeforeWaiting services.
constexpr int kPollsPerService = 64;
constexpr int kPollsWhileIdle = 16;
constexpr int kIdleServicesBeforeWaiting = 128;
constexpr std::int64_t kExchangeIntervalMicros = 200;
// A real serial port tells of a dropped carrier only when asked (its modem
// lines wake no poll), so a waiting door asks at least this often.
constexpr std::int64_t kModemLineAskMicros = 5'000;

constexpr int kMaxReports = 8;
constexpr int kReportSize = 320;
constexpr int kSettingSize = 256;

struct MachineState {
  Uart uart[kComCount];
  Pic master{0, 0, kBiosMasterMask, 0, kPicMasterVectorBase};
  Pic slave{0, 0, kBiosSlaveMask, 0, kPicSlaveVectorBase};
  InterruptHandler ivt[256] = {};
  bool interrupts_on = true;
  bool delivering = false;
  bool servicing = false;
  bool waiting = false;  // in the idle wait (the console paints from there)
  bool activity = false;
  int polls_left = kPollsPerService;
  int idle_services = 0;
  bool key_fd_ignored = false;  // the keys waiting there are nobody's yet
  bool clock_started = false;
  std::int64_t tick_origin = 0;
  std::uint16_t tick_word = 0;
  // Whether the program read the tick word since the last wait: a loop that
  // counts ticks must see every one of them.
  bool ticks_watched = false;
  std::int64_t last_service = 0;
  // The time of day as of the latest service, read from the clock at the
  // first question after it (and again whenever a test's clock jumps).
  TimeOfDay time_of_day{};
  bool time_of_day_read = false;
  const Clock* time_of_day_clock = nullptr;
  std::uint64_t time_of_day_jumps = 0;
  std::int64_t last_exchange = 0;
  bool hung_up = false;
  bool under_test = false;
  char reports[kMaxReports][kReportSize] = {};
  int report_count = 0;
  // What a line is wired to when its variable is unset (the drop file may
  // name the caller's descriptor); empty: the serial port of its number.
  char default_line[kComCount][kSettingSize] = {};
};

MachineState g;
FdLine g_lines[kComCount];
TelnetLine g_telnet[kComCount];
Utf8Line g_utf8[kComCount];
// The top of each line's stack of layers, the one the UART talks to.
LineBackend* g_line_top[kComCount] = {};
DeadLine g_dead_line;
bool g_signals_installed = false;
bool g_sigpipe_ignored = false;
volatile sig_atomic_t g_hangup_signal = 0;
volatile sig_atomic_t g_end_signal = 0;
// The end stays asked for once a signal asked for it: a wait inside the end
// handler that would hold the end up ends the program instead.
bool g_end_requested = false;
// Written by the signal handlers, polled by every wait: a signal that comes
// between the look at the flags and the poll still ends the poll at once.
int g_signal_pipe[2] = {-1, -1};

struct FlagGuard {
  bool& flag;
  explicit FlagGuard(bool& f) : flag(f) { flag = true; }
  ~FlagGuard() { flag = false; }
  FlagGuard(const FlagGuard&) = delete;
  FlagGuard& operator=(const FlagGuard&) = delete;
};

// In a signal handler: errno is put back, so the interrupted code still
// sees its own (a read's ECONNRESET must not turn into the pipe's EAGAIN).
void wake_waits() {
  if (g_signal_pipe[1] < 0) return;
  const int saved_errno = errno;
  const char byte = 0;
  ssize_t ignored = write(g_signal_pipe[1], &byte, 1);
  (void)ignored;
  errno = saved_errno;
}

void on_hangup(int) {
  g_hangup_signal = 1;
  wake_waits();
}
void on_end(int) {
  g_end_signal = 1;
  wake_waits();
}

void drain_signal_pipe() {
  if (g_signal_pipe[0] < 0) return;
  char bytes[64];
  while (read(g_signal_pipe[0], bytes, sizeof bytes) > 0) {
  }
}

int add_signal_fd(pollfd* fds, int n) {
  if (g_signal_pipe[0] >= 0) fds[n++] = pollfd{g_signal_pipe[0], POLLIN, 0};
  return n;
}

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
  __int128 elapsed = now - g.tick_origin;
  return static_cast<std::int64_t>(elapsed * kPitHz / (kPitTicksPerBiosTick * 1'000'000));
}

// The first moment at which the tick count reaches tick.
std::int64_t tick_time(std::int64_t tick) {
  __int128 scaled = static_cast<__int128>(tick) * kPitTicksPerBiosTick * 1'000'000;
  return g.tick_origin + static_cast<std::int64_t>((scaled + kPitHz - 1) / kPitHz);
}

// ---- Interrupts ------------------------------------------------------------

bool uart_level(int irq) {
  for (const Uart& u : g.uart) {
    if (u.wired && u.irq == irq && u.line) return true;
  }
  return false;
}

void sync_cascade() {
  pic_set_line(g.master, kPicCascadeInput, pic_request(g.slave) >= 0 || uart_level(kPicCascadeInput));
}

void call_vector(std::uint8_t vector, bool from_slave) {
  g.activity = true;
  g.interrupts_on = false;
  if (InterruptHandler handler = g.ivt[vector]) {
    handler();
  } else {
    // Nobody hooked it: end the interrupt as the BIOS's default does.
    if (from_slave) {
      pic_eoi(g.slave);
      sync_cascade();
    }
    pic_eoi(g.master);
  }
  // IRET restores the flag as it was on entry.
  g.interrupts_on = true;
}

[[gnu::noinline]] void deliver() {
  if (!g.interrupts_on || g.delivering) return;
  if ((g.master.irr & ~g.master.imr) == 0) return;
  FlagGuard guard(g.delivering);
  while (g.interrupts_on) {
    int input = pic_request(g.master);
    if (input < 0) break;
    pic_acknowledge(g.master, input);
    int slave_input = input == kPicCascadeInput ? pic_request(g.slave) : -1;
    if (slave_input >= 0) {
      pic_acknowledge(g.slave, slave_input);
      sync_cascade();
      call_vector(static_cast<std::uint8_t>(g.slave.vector_base + slave_input), true);
    } else {
      call_vector(static_cast<std::uint8_t>(g.master.vector_base + input), false);
    }
  }
}

[[gnu::cold, gnu::noinline]] void sync_irq(int irq) {
  if (irq >= 8) {
    pic_set_line(g.slave, irq - 8, uart_level(irq));
    sync_cascade();
  } else if (irq == kPicCascadeInput) {
    sync_cascade();
  } else {
    pic_set_line(g.master, irq, uart_level(irq));
  }
  deliver();
}

// ---- Wiring the lines ------------------------------------------------------

[[gnu::cold, gnu::noinline]] void wire(int index);

std::int64_t machine_now() {
  std::int64_t now = clock_get().NowMicros();
  start_clock(now);
  return now;
}

// The setting COM index+1 is wired to: its variable, else the default the
// program gave, else nullptr (the serial port of that number).
const char* com_setting(int index) {
  char name[] = "TAVREL_COM1";
  name[sizeof name - 2] = static_cast<char>('1' + index);
  const char* setting = std::getenv(name);
  if (setting != nullptr && *setting != '\0') return setting;
  return g.default_line[index][0] != '\0' ? g.default_line[index] : nullptr;
}

void wire(int index) {
  Uart& u = g.uart[index];
  const char* setting = com_setting(index);
  LineSetting line;
  char why[kReportSize];
  if (setting == nullptr) {
    std::snprintf(line.target, sizeof line.target, "/dev/ttyS%d", index);
  } else if (!line_setting_parse(setting, line, why, sizeof why)) {
    char report[kReportSize + 32];
    std::snprintf(report, sizeof report, "tavrel: COM%d: %s", index + 1, why);
    machine_report(report);
  }
  if (!g_sigpipe_ignored) {
    // A socket closed by the caller must end in a lost carrier, never in
    // the death of the door.
    signal(SIGPIPE, SIG_IGN);
    g_sigpipe_ignored = true;
  }
  LineBackend* backend = &g_dead_line;
  if (g_lines[index].Open(line.target, why, sizeof why)) {
    backend = &g_lines[index];
    // Telnet sits right on the wire, UTF-8 over it: the characters are
    // recoded before telnet escapes what goes out.
    if (line_setting_wants_telnet(line, backend->TelnetByDefault())) {
      g_telnet[index].Wrap(backend, line.telnet == LineTelnet::On);
      backend = &g_telnet[index];
    }
    if (line.utf8 != LineUtf8::Off) {
      g_utf8[index].Wrap(backend);
      backend = &g_utf8[index];
      if (line.utf8 == LineUtf8::Auto) g_utf8[index].Probe();
    }
  } else {
    char report[kReportSize + 32];
    std::snprintf(report, sizeof report, "tavrel: COM%d: %s", index + 1, why);
    machine_report(report);
  }
  g_line_top[index] = backend;
  u.owned = true;
  u.irq = line.irq >= 0 ? line.irq : kComStandardIrq[index];
  u.hung_up = g.hung_up;
  uart_attach(u, backend, machine_now());
}

void release_owned(int index) {
  Uart& u = g.uart[index];
  if (u.wired && u.owned && g_line_top[index] != nullptr) g_line_top[index]->Release();
  g_line_top[index] = nullptr;
}

int add_line_fds(pollfd* fds, int n) {
  for (Uart& u : g.uart) {
    if (!u.wired || u.backend == nullptr) continue;
    int rfd = u.backend->ReadFd();
    if (rfd >= 0 && uart_queue_has_room(u)) fds[n++] = pollfd{rfd, POLLIN, 0};
    int wfd = u.backend->WriteFd();
    // An output of its own (standard output apart from input) is watched
    // for its reader going away even with nothing to send.
    if (wfd >= 0 && u.tx_len > 0) {
      fds[n++] = pollfd{wfd, POLLOUT, 0};
    } else if (wfd >= 0 && wfd != rfd) {
      fds[n++] = pollfd{wfd, 0, 0};
    }
  }
  return n;
}

// Whether fd was among those polled and showed nothing.
bool polled_quiet(const pollfd* fds, int n, int fd) {
  if (fd < 0) return false;
  for (int i = 0; i < n; ++i) {
    if (fds[i].fd == fd && (fds[i].events & POLLIN)) return fds[i].revents == 0;
  }
  return false;
}

std::int64_t next_hardware_event(std::int64_t now, std::int64_t limit) {
  for (const Uart& u : g.uart) {
    if (!u.wired) continue;
    std::int64_t t = uart_next_event(u, now);
    if (u.backend != nullptr && u.backend->CarrierMustBeAsked() && (u.msr & kMsrDcd)) {
      t = std::min(t, now + kModemLineAskMicros);
    }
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

// ---- Servicing ---------------------------------------------------------------

void flush_all() {
  for (Uart& u : g.uart) {
    if (!u.wired) continue;
    bool before = u.line;
    uart_tx_flush(u);
    if (u.line != before) sync_irq(u.irq);
  }
}

void service(bool exchange) {
  if (g.servicing) return;
  if (g_end_signal) {
    // SIGTERM, SIGINT or SIGQUIT: only noted here. The program carries the
    // end out at a point of its own (see machine_end_if_requested); an end
    // from in here would run the end handler with servicing blocked.
    g_end_signal = 0;
    g_end_requested = true;
    drain_signal_pipe();
  }
  FlagGuard guard(g.servicing);
  if (!g_signals_installed && !g.under_test) machine_startup();
  std::int64_t now = machine_now();
  g.tick_word = static_cast<std::uint16_t>(ticks_at(now));
  g.time_of_day_read = false;
  if (g_hangup_signal) {
    g_hangup_signal = 0;
    drain_signal_pipe();
    g.hung_up = true;
    for (Uart& u : g.uart) u.hung_up = true;
    exchange = true;
  }
  if (now - g.last_exchange >= kExchangeIntervalMicros) exchange = true;
  for (Uart& u : g.uart) {
    if (!u.wired) continue;
    bool seen = u.line;
    if (exchange) uart_exchange(u, now, !u.receive_idle);
    u.receive_idle = false;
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

// Nothing has happened for a while: paint, hand over what was sent, and
// sleep until the next tick, the next thing the hardware does on its own,
// or input, whichever comes first.
// When the time of day next shows a new second. The hundredths are cut, not
// rounded, so this is never early, and at most a hundredth late.
std::int64_t next_second_of_day(std::int64_t now) {
  TimeOfDay t = machine_time_of_day();
  return now + (100 - t.hundredths) * 10'000;
}

void idle_wait() {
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
  g.ticks_watched = false;
  std::int64_t deadline = next_hardware_event(now, limit);
  pollfd fds[2 + 2 * kComCount];
  int n = 0;
  int key_fd = g.key_fd_ignored ? -1 : con_key_fd();
  if (key_fd >= 0) fds[n++] = pollfd{key_fd, POLLIN, 0};
  n = add_line_fds(fds, n);
  n = add_signal_fd(fds, n);
  if (deadline > now) {
    int ready = clock.Block(deadline, fds, n);
    for (int i = 0; i < n && ready > 0; ++i) {
      if (fds[i].revents == 0) continue;
      g.idle_services = 0;
      // A key that nobody takes must not wake every later wait at once.
      if (fds[i].fd == key_fd && i == 0) g.key_fd_ignored = true;
    }
    // A descriptor the poll found empty needs no read to prove it: the
    // wake-up of a waiting door is then the poll alone, and a caller's key
    // costs no look at the sysop's keyboard.
    if (clock.WatchesDescriptors()) {
      if (key_fd >= 0 && fds[0].revents == 0) con_keys_found_idle();
      for (Uart& u : g.uart) {
        if (u.wired && u.backend != nullptr && uart_queue_has_room(u) && polled_quiet(fds, n, u.backend->ReadFd())) {
          u.receive_idle = true;
        }
      }
    }
  }
  service(true);
}

[[gnu::noinline]] void slow_poll() {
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
    idle_wait();
    g.polls_left = kPollsWhileIdle;
  }
}

[[gnu::always_inline]] inline void count_poll() {
  if (__builtin_expect(--g.polls_left <= 0, 0)) slow_poll();
}

// The general register access, with the interrupt line followed up.
[[gnu::noinline]] std::uint8_t uart_in_general(Uart& u, int offset) {
  bool before = u.line;
  std::uint8_t value = uart_read(u, offset);
  if (u.line != before) sync_irq(u.irq);
  return value;
}

[[gnu::noinline]] void uart_out_general(Uart& u, int offset, std::uint8_t value) {
  bool before = u.line;
  uart_write(u, offset, value);
  if (u.line != before) sync_irq(u.irq);
}

[[gnu::noinline]] std::uint8_t uart_in_slow(Uart& u, int offset) {
  if (!u.wired) wire(static_cast<int>(&u - g.uart));
  if (--g.polls_left <= 0) slow_poll();
  return uart_in_general(u, offset);
}

[[gnu::noinline]] void uart_out_slow(Uart& u, int offset, std::uint8_t value) {
  wire(static_cast<int>(&u - g.uart));
  if (offset == kUartThr) g.activity = true;
  uart_out_general(u, offset, value);
}

// The driver sends every byte by reading MSR and LSR and writing MCR and
// THR; those take straight paths when they change nothing else. Every
// call out of them is a tail call, so the straight paths stay leaves.
[[gnu::always_inline]] inline std::uint8_t uart_in(Uart& u, int offset) {
  if (__builtin_expect(!u.wired || g.polls_left <= 1, 0)) return uart_in_slow(u, offset);
  --g.polls_left;
  if (offset == kUartMsr) {
    if ((u.msr & kMsrDeltas) == 0) return u.msr;
  } else if (offset == kUartLsr) {
    if (!u.overrun) return uart_lsr(u);
  } else if (offset == kUartMcr) {
    return u.mcr;
  }
  return uart_in_general(u, offset);
}

// Bytes written to THR that only join the transmit buffer: no divisor
// latch, no loopback, no THRE interrupt to follow up, and the mark not
// reached.
[[gnu::always_inline]] inline bool thr_takes_straight(const Uart& u, std::size_t n) {
  return (u.lcr & kLcrDlab) == 0 && (u.mcr & kMcrLoop) == 0 && (u.ier & kIerThrEmpty) == 0 &&
         u.tx_len + n < kUartTransmitBufferSize;
}

[[gnu::always_inline]] inline void uart_out(Uart& u, int offset, std::uint8_t value) {
  if (__builtin_expect(!u.wired, 0)) return uart_out_slow(u, offset, value);
  if (offset == kUartThr) {
    g.activity = true;
    if (thr_takes_straight(u, 1)) {
      u.tx[u.tx_len++] = value;
      return;
    }
  } else if (offset == kUartMcr && (value & kMcrMask) == u.mcr) {
    return;
  }
  uart_out_general(u, offset, value);
}

// COM1-4 at 3F8h, 2F8h, 3E8h, 2E8h differ only in bits 8 and 4.
constexpr std::uint16_t kComPortMask = 0xFEE8;
constexpr std::uint16_t kComPortMatch = 0x2E8;

// Bits 8 and 4 of the port pick the card: 2E8h, 2F8h, 3E8h, 3F8h.
Uart* const g_uart_by_port_bits[4] = {&g.uart[3], &g.uart[1], &g.uart[2], &g.uart[0]};

inline Uart& uart_at(std::uint16_t port) { return *g_uart_by_port_bits[((port >> 4) & 1) | ((port >> 7) & 2)]; }

}  // namespace

// ---- I/O ports ---------------------------------------------------------------

std::uint8_t inb(std::uint16_t port) {
  if ((port & kComPortMask) == kComPortMatch) return uart_in(uart_at(port), port & 7);
  if ((port | 1) == kPicMasterData) return pic_read(g.master, port & 1);
  if ((port | 1) == kPicSlaveData) return pic_read(g.slave, port & 1);
  // Nothing answers: the data bus floats high.
  return 0xFF;
}

void outb(std::uint16_t port, std::uint8_t value) {
  if ((port & kComPortMask) == kComPortMatch) {
    uart_out(uart_at(port), port & 7, value);
  } else if ((port | 1) == kPicMasterData) {
    pic_write(g.master, port & 1, value);
    deliver();
  } else if ((port | 1) == kPicSlaveData) {
    pic_write(g.slave, port & 1, value);
    sync_cascade();
    deliver();
  }
}

void outsb(std::uint16_t port, const std::uint8_t* bytes, std::size_t n) {
  if ((port & kComPortMask) == kComPortMatch && (port & 7) == kUartThr) {
    Uart& u = uart_at(port);
    if (u.wired && thr_takes_straight(u, n)) {
      g.activity = true;
      std::memcpy(u.tx + u.tx_len, bytes, n);
      u.tx_len += n;
      return;
    }
  }
  for (std::size_t i = 0; i < n; ++i) outb(port, bytes[i]);
}

void cpu_disable_interrupts() { g.interrupts_on = false; }

void cpu_enable_interrupts() {
  g.interrupts_on = true;
  if (g.master.irr & ~g.master.imr) deliver();
}

bool cpu_interrupts_enabled() { return g.interrupts_on; }

InterruptHandler ivt_get(std::uint8_t vector) { return g.ivt[vector]; }

void ivt_set(std::uint8_t vector, InterruptHandler handler) { g.ivt[vector] = handler; }

std::uint16_t bios_tick_word() {
  g.ticks_watched = true;
  count_poll();
  return g.tick_word;
}

TimeOfDay machine_time_of_day() {
  Clock& clock = clock_get();
  if (!g.time_of_day_read || g.time_of_day_clock != &clock || g.time_of_day_jumps != clock.Jumps()) {
    g.time_of_day = clock.TimeOfDayNow();
    g.time_of_day_read = true;
    g.time_of_day_clock = &clock;
    g.time_of_day_jumps = clock.Jumps();
  }
  return g.time_of_day;
}

// ---- Servicing and waiting -------------------------------------------------

void machine_service() { service(true); }

void machine_poll() { count_poll(); }

void machine_activity() { g.activity = true; }

namespace {

// False when the wait was cut short by a hang-up (only when asked to be).
bool delay(std::uint32_t ms, bool until_hangup) {
  Clock& clock = clock_get();
  std::int64_t deadline = machine_now() + static_cast<std::int64_t>(ms) * 1000;
  machine_flush();
  for (;;) {
    service(true);
    if (until_hangup && a_carrier_is_down()) return false;
    std::int64_t now = clock.NowMicros();
    if (now >= deadline) return true;
    std::int64_t until = next_hardware_event(now, deadline);
    if (until <= now) continue;
    // Keys wait for the program to look; only the lines wake a delay.
    pollfd fds[1 + 2 * kComCount];
    int n = add_line_fds(fds, 0);
    n = add_signal_fd(fds, n);
    clock.Block(until, fds, n);
  }
}

}  // namespace

void machine_delay_ms(std::uint32_t ms) { delay(ms, false); }

bool machine_delay_ms_unless_hangup(std::uint32_t ms) { return delay(ms, true); }

bool machine_end_requested() { return g_end_requested; }

void machine_end_if_requested() {
  if (g_end_requested) Halt(0);
}

void machine_flush() {
  flush_all();
  con_render();
}

// ---- The line backends -----------------------------------------------------

bool machine_line_is_stdio() {
  for (int i = 0; i < kComCount; ++i) {
    const char* setting = com_setting(i);
    if (setting == nullptr) continue;
    if (std::strncmp(setting, "stdio", 5) == 0 && (setting[5] == '\0' || setting[5] == ',')) return true;
  }
  return false;
}

void machine_set_default_line(int com, const char* setting) {
  if (com < 1 || com > kComCount) return;
  std::snprintf(g.default_line[com - 1], kSettingSize, "%s", setting != nullptr ? setting : "");
  // The console took the terminal before anyone knew the caller is on it.
  if (machine_line_is_stdio()) con_give_terminal_to_line();
}

bool machine_line_connects_out(int com) {
  if (com < 1 || com > kComCount) return false;
  const char* setting = com_setting(com - 1);
  return setting != nullptr && (std::strncmp(setting, "tcp:", 4) == 0 || std::strncmp(setting, "unix:", 5) == 0);
}

void machine_line_name(int com, char* out, std::size_t out_size) {
  if (out_size == 0) return;
  out[0] = '\0';
  if (com < 1 || com > kComCount) return;
  const char* setting = com_setting(com - 1);
  if (setting != nullptr) {
    std::snprintf(out, out_size, "%s", setting);
  } else {
    std::snprintf(out, out_size, "/dev/ttyS%d", com - 1);
  }
}

void machine_startup() {
  // Installing again is harmless and puts the handlers back after anyone
  // who changed them.
  g_signals_installed = true;
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a signal ends the idle poll at once.
  action.sa_handler = on_hangup;
  sigaction(SIGHUP, &action, nullptr);
  if (g_signal_pipe[0] < 0 && pipe2(g_signal_pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
    g_signal_pipe[0] = g_signal_pipe[1] = -1;
  }
  action.sa_handler = on_end;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  // Ctrl-\ from the sysop: an end like the others, never a core dump with
  // the terminal left raw.
  sigaction(SIGQUIT, &action, nullptr);
  if (!g_sigpipe_ignored) {
    signal(SIGPIPE, SIG_IGN);
    g_sigpipe_ignored = true;
  }
}

void machine_shutdown() {
  machine_flush();
  for (int i = 0; i < kComCount; ++i) {
    Uart& u = g.uart[i];
    if (!u.wired || u.backend == nullptr) continue;
    if (u.owned) {
      release_owned(i);
    } else {
      u.backend->Release();
    }
    u.backend = &g_dead_line;
    u.owned = false;
  }
  if (g.report_count > 0) {
    // The reports were kept for after the sysop's terminal is back.
    con_shutdown();
    for (int i = 0; i < g.report_count; ++i) std::fprintf(stderr, "%s\n", g.reports[i]);
    g.report_count = 0;
  }
}

void machine_report(const char* line) {
  if (con_kind() == ConsoleKind::Terminal) {
    if (g.report_count < kMaxReports) {
      std::snprintf(g.reports[g.report_count], kReportSize, "%s", line);
      ++g.report_count;
    }
    return;
  }
  std::fprintf(stderr, "%s\n", line);
}

void machine_reset() {
  for (int i = 0; i < kComCount; ++i) release_owned(i);
  g = MachineState{};
  g.under_test = true;
  g_hangup_signal = 0;
  g_end_signal = 0;
  g_end_requested = false;
}

void machine_attach_line(int com, LineBackend* line, int irq) {
  if (com < 1 || com > kComCount) return;
  int index = com - 1;
  release_owned(index);
  Uart& u = g.uart[index];
  u.owned = false;
  if (line == nullptr) {
    u.wired = false;
    u.backend = nullptr;
    return;
  }
  u.irq = irq != 0 ? irq : kComStandardIrq[index];
  u.hung_up = g.hung_up;
  uart_attach(u, line, machine_now());
}
