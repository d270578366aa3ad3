// The emulated PC as the door kit sees it: I/O ports, the interrupt flag,
// the interrupt vector table, the BIOS tick word, and the one place where
// the hardware is brought up to date ("serviced").
//
// Interrupts are delivered synchronously. The platform calls that can take
// time or touch the UART (port reads, the key-waiting test, delays, clock
// reads) service the hardware: every so many of them when they only poll,
// at once when they wait. Servicing moves bytes that the line backends have
// into the UARTs' receive FIFOs, paced at the programmed bit rate, and when
// a UART's interrupt line is raised, unmasked at the 8259, nothing of equal
// or higher priority is in service and the interrupt flag is on, it calls
// the hooked vector with the flag off. A register write, an end of
// interrupt or enabling interrupts that lets a pending request through
// delivers it at once, as the processor would. No threads, no races.
//
// A loop that polls and finds nothing is noticed here, as soon as the
// clock has moved on with nothing done: the machine then hands over what
// was sent and blocks in poll() on the keyboard and the lines until the
// next tick (a loop that counts ticks) or the next second of the time of
// day, waking at once on input, so a waiting door costs next to nothing
// while the tick counts and watchdogs see the same time as before. A
// program that knows when it next has something to do says so with the
// real-time clock's alarm and halts (cpu_halt): it then sleeps until the
// alarm or an interrupt, however many seconds that is.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/clock.h"
#include "platform/line/line_setting.h"

// ---- I/O ports and the interrupt flag -------------------------------------

std::uint8_t inb(std::uint16_t port);
void outb(std::uint16_t port, std::uint8_t value);
// REP OUTSB: the bytes written to one port, one after the other, exactly
// as that many outb calls would; a transmitter takes them in one step.
void outsb(std::uint16_t port, const std::uint8_t* bytes, std::size_t n);

// CLI / STI. Enabling lets an interrupt that is already pending in through
// at once, as on the processor.
void cpu_disable_interrupts();
void cpu_enable_interrupts();
bool cpu_interrupts_enabled();
// HLT: the processor sleeps until the next interrupt, and takes one that is
// pending at once. The timer's own (IRQ 0) only counts the BIOS tick, which
// a halted program does not look at, so it wakes no one here: what wakes a
// halted processor is an interrupt or event that the program can see (a
// UART's, a key, the real-time clock's alarm, a hang-up, a signal, a
// line's due event). A program that has time-bound work sets the alarm
// before it halts; without one, a halt ends at the next tick, as on a PC.
void cpu_halt();

// ---- Interrupt vector table (DOS int 21h functions 35h and 25h) -----------

using InterruptHandler = void (*)();
InterruptHandler ivt_get(std::uint8_t vector);
void ivt_set(std::uint8_t vector, InterruptHandler handler);

// ---- BIOS data area --------------------------------------------------------

// The timer tick word at 0040:006C: 1193182 / 65536 ticks a second. Reading
// it is a polling call (see above).
std::uint16_t bios_tick_word();

// The local time of day as of the latest service: a loop that asks many
// times between two services costs no clock read for each question.
TimeOfDay machine_time_of_day();

// int 1Ah AH=06h and AH=07h: the real-time clock's alarm at a time of day
// (hour 0-23, minute, second; binary here, BCD in the registers), which
// raises IRQ 8 and so wakes a halted processor (cpu_halt); and the alarm
// taken off. Setting it replaces one set before. An alarm for a second that
// has just gone (less than half a day ago: the program read the clock a
// moment before it set the alarm) rings at once.
void bios_set_alarm(std::uint8_t hour, std::uint8_t minute, std::uint8_t second);
void bios_reset_alarm();

// ---- Servicing and waiting -------------------------------------------------

// Brings the hardware up to date now, backends included (bytes handed
// over and taken, modem lines read), without ever waiting. The polling
// calls below do this on their own every so often; tests call it to make
// a step happen at a known moment.
void machine_service();
// A polling call that may find nothing: the key-waiting test, a clock read,
// a status-register read. Brings the hardware up to date and, when the
// program has done nothing else for a while, blocks for at most one tick.
void machine_poll();
// Something happened that is not polling (output, a key taken, a byte
// written): the program is busy, so the next polls must not block.
void machine_activity();
// Waits the given time while the hardware keeps being serviced (bytes keep
// arriving and interrupts keep being delivered during a delay, as on a PC).
// An end asked for from outside cuts it short.
void machine_delay_ms(std::uint32_t ms);
// The same wait, cut short also when a wired line shows no carrier (a caller
// who hangs up is not kept waiting for); false when cut short, true after
// the full time.
// Bytes the caller sent before hanging up are all in before the carrier
// shows as gone.
bool machine_delay_ms_unless_hangup(std::uint32_t ms);
// Sends whatever the transmitters hold and paints the sysop's screen; done
// at every waiting call and before any end.
void machine_flush();

// ---- The line backends -----------------------------------------------------

// COM n (1-4) is wired to what the variable TAVREL_COMn names: a device path
// ("/dev/ttyS0", a pty), "fd:N" (a descriptor the BBS left open), "stdio",
// "tcp:HOST:PORT" or "unix:PATH" (connected to once, at wiring); options
// after commas follow, of which ",irq=N" moves the card's interrupt line.
// Unset, COM n is the default the program gave, else /dev/ttyS<n-1>. The backend is opened when the program first
// touches that UART's ports and closed (settings given back) at the end of the program. The caller's line is on
// standard input and output: the console must not take the terminal there.
bool machine_line_is_stdio();

// What COM n is wired to while its variable is unset: a descriptor the BBS
// handed over (LineKind::Fd and its number) or the standard streams
// (LineKind::Stdio); the variable, when set, wins. Given before the port is
// first touched. A caller on the standard streams takes them from the
// sysop's console.
void machine_set_default_line(int com, LineKind kind, int handle = -1);
// Whether the caller's terminal is said to take ANSI (the drop file's word),
// given before the port is first touched: a line that chooses UTF-8 on its
// own asks the terminal with ANSI, so it asks only then. Unless told, it
// does.
void machine_set_caller_ansi(bool ansi);
// Whether COM n is a line the door connects to (tcp: or unix:): a BBS is
// then waiting there for its caller's door, whatever its drop file says.
bool machine_line_connects_out(int com);
// Whether the sysop named COM n's line (its TAVREL_COMn variable is set).
bool machine_line_named(int com);
// The setting COM n is wired to (or would be), for the sysop to read.
void machine_line_name(int com, char* out, std::size_t out_size);
// The width of the caller's window as its terminal told the line (telnet's
// NAWS), or 0 while it has not.
int machine_line_columns(int com);

// Installs the signal handlers: SIGHUP drops the carrier of every line,
// SIGTERM, SIGINT and SIGQUIT ask for the end of the program (below). Each
// of them ends a waiting poll at once. Happens on its own at the first
// service of a program that has not been reset for a test; calling it again
// installs them again.
void machine_startup();

// An end asked for from outside is never carried out inside the machine's
// servicing: the program ends at a point of its own, where nothing is half
// done (end_if_requested, halt.h). The request stays: a wait inside the end
// handler itself then finishes the end at once.
bool machine_end_requested();
// Whether SIGHUP came: on a local call, the sysop's own terminal hung up.
bool machine_hangup_signalled();

// Start-up is over and the program settles into waiting for the caller:
// what its deep calls dirtied of the stack below the present depth goes
// back to the system, so that a host's hundreds of idle doors each keep
// only what waiting uses. Once a run (until machine_reset); later calls do
// nothing.
void machine_start_up_over();

// Gives every backend its settings back (termios, TCP_NODELAY) and closes
// what the machine opened, then writes the reports that were kept. Runs
// once, at the end of the program.
void machine_shutdown();

// One line for the sysop about the machine (a line that cannot be opened).
// Written to standard error at once on a headless console; while the
// sysop's terminal is up it is kept (a few lines) and written after the
// terminal is given back, at machine_shutdown.
void machine_report(const char* line);

// For tests: forget every UART, 8259, vector and backend, as at power-on.
void machine_reset();

// For tests: the caller's line of COM n is a scripted wire that the test
// feeds and reads (see platform/line.h).
// The machine never releases it; irq 0 keeps the card's standard IRQ.
class LineBackend;
void machine_attach_line(int com, LineBackend* line, int irq = 0);
