// The machine's own parts share this and nothing else includes it: the
// state of the emulated PC (one struct, reset by one assignment) and the few
// calls its parts make in one another. Port decoding and interrupt delivery
// are in ports.cpp, servicing, time and the idle policy in idle.cpp, the
// lines in wiring.cpp, signals and end requests in signals.cpp, the kept
// reports in reports.cpp, and the whole machine's reset and end in
// machine.cpp.
#pragma once

#include <poll.h>

#include <cstddef>
#include <cstdint>

#include "platform/clock.h"
#include "platform/line/line_setting.h"
#include "platform/pc/machine.h"
#include "platform/pc/pic.h"
#include "platform/pc/uart.h"

namespace machine_internal {

constexpr int kComCount = 4;
constexpr int kComStandardIrq[kComCount] = {4, 3, 4, 3};

// The masks a PC BIOS leaves: timer, keyboard, cascade and floppy open on
// the master; real-time clock and hard disk on the slave.
constexpr std::uint8_t kBiosMasterMask = 0xB8;
constexpr std::uint8_t kBiosSlaveMask = 0xBE;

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
// A line a wait's poll found empty is not read again for this long unless a
// poll finds it readable (a busy program reads it at its exchanges after).
constexpr std::int64_t kQuietMicros = kExchangeIntervalMicros;
// A real serial port tells of a dropped carrier only when asked (its modem
// lines wake no poll), so a waiting door asks at least this often.
constexpr std::int64_t kModemLineAskMicros = 5'000;

constexpr int kMaxReports = 8;
constexpr int kReportSize = 320;

struct MachineState {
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
  bool start_up_over = false;  // its scratch was given back (machine_start_up_over)
  // Interrupts the processor has taken: a halt returns once one more has.
  std::uint64_t interrupts_taken = 0;
  // The real-time clock's alarm (int 1Ah AH=06h), as the moment of the
  // machine's clock at which the time of day reaches it.
  bool alarm_set = false;
  std::int64_t alarm_at = 0;
  bool caller_ansi = true;  // the caller's terminal is said to take ANSI
  int report_count = 0;
  char reports[kMaxReports][kReportSize] = {};
  // What a line is wired to when its variable is unset (the drop file may
  // name the caller's descriptor); empty: the serial port of its number.
  LineSetting default_line[kComCount];
  Uart uart[kComCount];
  // Last: the buffers of the ports not wired are pages nothing touches.
  UartBuffers uart_buffers[kComCount];
};

// machine.cpp
extern MachineState g;

struct FlagGuard {
  bool& flag;
  explicit FlagGuard(bool& f) : flag(f) { flag = true; }
  ~FlagGuard() { flag = false; }
  FlagGuard(const FlagGuard&) = delete;
  FlagGuard& operator=(const FlagGuard&) = delete;
};

// ---- ports.cpp: interrupt delivery ---------------------------------------

[[gnu::noinline]] void deliver();
// The UART on this IRQ changed its interrupt line: the 8259 follows.
[[gnu::cold, gnu::noinline]] void sync_irq(int irq);

// ---- idle.cpp: time, servicing and the idle policy -------------------------

// The monotonic clock, the machine's clock started at the first reading.
std::int64_t machine_now();
void service(bool exchange);
[[gnu::noinline]] void slow_poll();
// Sends what the transmitters hold.
void flush_all();

[[gnu::always_inline]] inline void count_poll() {
  if (__builtin_expect(--g.polls_left <= 0, 0)) slow_poll();
}

// ---- wiring.cpp: the lines ---------------------------------------------------

// What COM index+1 is wired to: its variable parsed (what is wrong with
// it in why), else the program's default, else its serial port.
LineSetting com_line(int index, char* why, std::size_t why_size);
// Opens the line of COM index+1 and attaches it to the UART.
[[gnu::cold, gnu::noinline]] void wire(int index);
// Gives back the line the machine opened for COM index+1.
void release_owned(int index);
// Releases every line and leaves each UART on a dead one.
void unwire_all();
// The lines' descriptors for a wait, after the n already in fds.
int add_line_fds(pollfd* fds, int n);

// ---- signals.cpp ---------------------------------------------------------------

bool signals_installed();
// A SIGTERM, SIGINT or SIGQUIT that came becomes the end request.
void take_end_signal();
// Whether SIGHUP came since the last look.
bool take_hangup_signal();
// A socket closed by the caller must end in a lost carrier, never in the
// death of the door.
void ignore_sigpipe();
// For machine_reset: no signal came, no end is asked for.
void forget_signals();

// ---- reports.cpp ---------------------------------------------------------------

// Writes the reports kept while the sysop's terminal was up, after giving
// the terminal back.
void write_kept_reports();

}  // namespace machine_internal
